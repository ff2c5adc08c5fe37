// Study-section rows from the bar records of each case.
#include "analysis/statics/study_sections.hpp"

#include <unordered_map>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics {

std::string StudyError::message() const {
  switch (kind) {
    case Kind::UnknownBar: return vlx_text::format("study section on bar {}: the results hold no such bar", bar);
    case Kind::Abscissa: return vlx_text::format("study section on bar {}: {}", bar, abscissa.message());
    case Kind::AlongBar: return vlx_text::format("study section on bar {}: {}", bar, along.message());
  }
  return "study section rejected";
}

vlx_base::Result<std::vector<std::vector<StudySectionForces>>, StudyError> study(
    const StaticResults& results, const std::vector<vlx_model::StudySection>& requests) {
  std::vector<std::vector<StudySectionForces>> out;
  if (results.cases.empty()) return out;

  std::unordered_map<int64_t, size_t> position;
  const BarResults& bars0 = results.cases.front().bar_forces;
  for (size_t p = 0; p < bars0.size(); ++p) position[bars0.bar(p)] = p;

  // Every request is checked before any row is made.
  std::vector<size_t> found(requests.size());
  for (size_t r = 0; r < requests.size(); ++r) {
    auto it = position.find(requests[r].bar);
    if (it == position.end()) return vlx_base::Err{StudyError{StudyError::Kind::UnknownBar, requests[r].bar, {}}};
    found[r] = it->second;
    // A section beyond its bar is a slip in the request, refused as the
    // readers along a bar refuse it rather than moved to the bar's end.
    if (auto off = requests[r].abscissa.off_bar(bars0.length(it->second)))
      return vlx_base::Err{StudyError{StudyError::Kind::Abscissa, requests[r].bar, *off}};
  }

  out.resize(results.cases.size());
  for (size_t c = 0; c < results.cases.size(); ++c) {
    const BarResults& bars = results.cases[c].bar_forces;
    for (size_t r = 0; r < requests.size(); ++r) {
      const vlx_model::StudySection& req = requests[r];
      const size_t p = found[r];
      // Every case of one result carries the same bars in the same order.
      if (p >= bars.size() || bars.bar(p) != req.bar)
        vlx_base::panic(vlx_text::format("study sections: case {} does not hold bar {} at position {}", c, req.bar, p));
      auto points = req.abscissa.resolve(bars.length(p));
      if (!points.ok()) return vlx_base::Err{StudyError{StudyError::Kind::Abscissa, req.bar, points.error()}};
      for (const vlx_model::StudyPoint& pt : points.value()) {
        StudySectionForces row;
        row.bar_id = req.bar;
        row.name = req.name;
        row.xi = pt.xi;
        row.s_abs = pt.s;
        auto forces = case_forces_at(results.cases[c], p, pt.xi);
        if (!forces) return vlx_base::Err{StudyError{StudyError::Kind::AlongBar, req.bar, {}, forces.error()}};
        auto disp = case_disps_at(results.cases[c], p, pt.xi);
        if (!disp) return vlx_base::Err{StudyError{StudyError::Kind::AlongBar, req.bar, {}, disp.error()}};
        row.forces = *forces;
        row.disp_local = *disp;
        out[c].push_back(std::move(row));
      }
    }
  }
  return out;
}

}  // namespace vlx_analysis::statics
