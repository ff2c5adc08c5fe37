// Sampling static results into a results store.
#include "io/results_sampling.hpp"

#include <cmath>

#include "analysis/statics/bar_reads.hpp"
#include "text/format.hpp"

namespace vlx_io {

namespace {

// isfinite is false for NaN and for both infinities, so one bad component out of six rejects the
// whole row.
bool finite(const std::array<double, 6>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

IoError non_finite(int64_t case_id, const char* what, int64_t id) {
  return IoError::model(
      vlx_text::format("results contain a non-finite value (NaN/Inf) in case {}, {} {}", case_id, what, id));
}

}  // namespace

// `i` is the position of a case in `results` and in `labels`, while its id finds the load case;
// two cases sharing an id therefore get the same name but keep their own values and label.
vlx_base::Result<StoredResults, IoError> sample_results(const vlx_model::Model& model,
                                                        const vlx_analysis::statics::StaticResults& results,
                                                        Provenance provenance,
                                                        std::span<const std::string> labels) {
  StoredResults store = StoredResults::make(std::move(provenance));
  store.cases.reserve(results.cases.size());
  for (size_t i = 0; i < results.cases.size(); ++i) {
    const vlx_analysis::statics::CaseResult& c = results.cases[i];
    CaseRecord& rec = store.cases.emplace_back();
    rec.case_id = c.case_id;
    // `labels` may be shorter than the case list: a case past its end, or with an empty text,
    // keeps its label unset.
    if (i < labels.size() && !labels[i].empty()) rec.label = labels[i];
    // A case with a negative id is not looked up and stays without a name; otherwise the first
    // load case with the id gives it.
    if (c.case_id >= 0)
      for (const vlx_model::LoadCase& lc : model.load_cases)
        if (lc.id == c.case_id) {
          rec.name = lc.name;
          break;
        }
    for (auto [out, read] : {std::pair{&rec.displacements, &vlx_analysis::statics::StaticResults::node_disp},
                             std::pair{&rec.reactions, &vlx_analysis::statics::StaticResults::reaction}}) {
      out->reserve(model.nodes.size());
      for (const vlx_model::Node& n : model.nodes) {
        NodeRecord& nr = out->emplace_back();
        nr.node = n.id;
        // The 0.0 stands in for an absent value alone; a NaN that the results do hold passes
        // through and is caught by the next line.
        for (size_t k = 0; k < 6; ++k) nr.values[k] = (results.*read)(i, n.id, k).value_or(0.0);
        if (!finite(nr.values)) return vlx_base::Err{non_finite(c.case_id, "node", n.id)};
      }
    }
    rec.bar_forces.reserve(model.bars.size());
    for (const vlx_model::Bar& b : model.bars) {
      // The forces are read by the bar's position in the results, not by its id. Skipping before
      // the record is added keeps a missing bar from appearing as a row of zeros.
      const auto bf = results.bar_position(i, b.id);
      if (!bf) continue;
      BarRecord& br = rec.bar_forces.emplace_back();
      br.bar = b.id;
      for (size_t k = 0; k < 6; ++k) {
        // The ends are readable in every case, envelope extremes included.
        br.origin[k] = vlx_analysis::statics::case_force_at(c, *bf, k, 0.0).value();
        br.extremity[k] = vlx_analysis::statics::case_force_at(c, *bf, k, 1.0).value();
      }
      if (!finite(br.origin) || !finite(br.extremity)) return vlx_base::Err{non_finite(c.case_id, "bar", b.id)};
    }
  }
  return store;
}

}  // namespace vlx_io
