// Rebuilding the working model of a tangent from its provenance.
#include "analysis/tangent/working_model.hpp"

#include <unordered_map>
#include <unordered_set>

#include "analysis/tangent/active_working_model.hpp"

namespace vlx_analysis::tangent {

using vlx_model::Id;
using vlx_model::Model;

void apply_section_overrides(Model& model, const std::vector<std::pair<int64_t, int64_t>>& overrides) {
  if (overrides.empty()) return;
  std::unordered_map<Id, size_t> first_bar;
  // One pass builds the lookup, so each override costs a hash lookup instead of a scan over the
  // bars. With the pairs (7, 1) and (7, 3), bar 7 ends on section 3.
  for (size_t k = 0; k < model.bars.size(); ++k) first_bar.try_emplace(model.bars[k].id, k);
  for (const auto& [bar, section] : overrides) {
    auto it = first_bar.find(bar);
    if (it != first_bar.end()) model.bars[it->second].section = section;
  }
}

WorkingModel resolve_working_model(const Model& model, const TangentProvenance& provenance) {
  if (!provenance.active) {
    // The only path that borrows; overrides write into the bars, so they need a copy to leave the
    // caller's model untouched.
    if (provenance.section_overrides.empty()) return WorkingModel::borrowed(model);
    Model copy = model.clone();
    apply_section_overrides(copy, provenance.section_overrides);
    return WorkingModel::owned(std::move(copy));
  }
  // An active set that is present but empty still comes this way and is not treated as the full
  // model.
  const std::unordered_set<Id> bars(provenance.active->bars.begin(), provenance.active->bars.end());
  const std::unordered_set<Id> supports(provenance.active->supports.begin(), provenance.active->supports.end());
  Model working = active_working_model(model, bars, supports, {});
  // Applied after the restriction, so a pair naming a bar left out of the working model finds no
  // match and is skipped.
  apply_section_overrides(working, provenance.section_overrides);
  return WorkingModel::owned(std::move(working));
}

}  // namespace vlx_analysis::tangent
