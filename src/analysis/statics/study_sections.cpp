// Study-section rows from the bar records of each case.
#include "analysis/statics/study_sections.hpp"

#include <optional>
#include <unordered_map>

#include "base/panic.hpp"
#include "model/bar_chord.hpp"
#include "model/index.hpp"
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

namespace {

// How far the rounding of the coordinates of bar `bar` may move its length:
// from the model when it holds the bar and its nodes, else from the length.
double length_rounding(const vlx_model::Model* model, const vlx_model::Index* index, int64_t bar, double length) {
  if (model && index) {
    const auto b = vlx_model::lookup(index->bars, bar);
    if (b) {
      const vlx_model::Bar& x = model->bars[*b];
      const auto n1 = vlx_model::lookup(index->nodes, x.n1), n2 = vlx_model::lookup(index->nodes, x.n2);
      if (n1 && n2) return vlx_model::flexible_length_rounding(model->nodes[*n1].pos, model->nodes[*n2].pos, x);
    }
  }
  return 1e-12 * length;
}

}  // namespace

vlx_base::Result<std::vector<std::vector<StudySectionForces>>, StudyError> study(
    const StaticResults& results, const std::vector<vlx_model::StudySection>& requests,
    const vlx_model::Model* model) {
  std::vector<std::vector<StudySectionForces>> out;
  if (results.cases.empty()) return out;

  std::unordered_map<int64_t, size_t> position;
  const BarResults& bars0 = results.cases.front().bar_forces;
  for (size_t p = 0; p < bars0.size(); ++p) position[bars0.bar(p)] = p;

  // Every request is checked before any row is made.
  std::optional<vlx_model::Index> index;
  if (model && !requests.empty())
    if (auto built = vlx_model::build_index(*model)) index.emplace(std::move(built).value());
  std::vector<size_t> found(requests.size());
  for (size_t r = 0; r < requests.size(); ++r) {
    auto it = position.find(requests[r].bar);
    if (it == position.end()) return vlx_base::Err{StudyError{StudyError::Kind::UnknownBar, requests[r].bar, {}, {}}};
    found[r] = it->second;
    // A section beyond its bar is a slip in the request, refused as the
    // readers along a bar refuse it rather than moved to the bar's end.
    const double length = bars0.length(it->second);
    if (auto off = requests[r].abscissa.off_bar(length, length_rounding(model, index ? &*index : nullptr,
                                                                         requests[r].bar, length)))
      return vlx_base::Err{StudyError{StudyError::Kind::Abscissa, requests[r].bar, *off, {}}};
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
      if (!points.ok()) return vlx_base::Err{StudyError{StudyError::Kind::Abscissa, req.bar, points.error(), {}}};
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
