// The active working model: bars and supports filtered by the active sets,
// end releases added, idle nodes held.
#include "analysis/tangent/active_working_model.hpp"

#include <unordered_map>

namespace vlx_analysis::tangent {

using vlx_model::Id;
using vlx_model::Model;

Model active_structure(const Model& model, const std::unordered_set<Id>& active_bars,
                       const std::unordered_set<Id>& active_supports, const std::vector<EndRelease>& releases) {
  Model out = model.clone_without_cases();
  out.bars.clear();
  out.supports.clear();
  out.cable_elements.clear();  // active cables enter the coupled increment through its own list
  for (const auto& b : model.bars)
    if (active_bars.contains(b.id)) out.bars.push_back(b);
  for (const auto& s : model.supports)
    if (active_supports.contains(s.node)) out.supports.push_back(s);

  // First kept bar of each id: the one a release acts on.
  std::unordered_map<Id, size_t> first_bar;
  for (size_t k = 0; k < out.bars.size(); ++k) first_bar.try_emplace(out.bars[k].id, k);
  for (const auto& h : releases) {
    auto it = first_bar.find(h.bar);
    if (it == first_bar.end()) continue;
    auto& r = out.bars[it->second].releases;
    if (!h.at_extremity) {
      r.ry_or = r.ry_or || h.ry;
      r.rz_or = r.rz_or || h.rz;
    } else {
      r.ry_ex = r.ry_ex || h.ry;
      r.rz_ex = r.rz_ex || h.rz;
    }
  }

  return out;
}

void hold_idle_nodes(const Model& model, Model& working, const std::unordered_set<Id>& also_reached) {
  std::unordered_set<Id> reached(also_reached);
  for (const auto& b : working.bars) {
    reached.insert(b.n1);
    reached.insert(b.n2);
  }
  for (const auto& n : model.nodes) {
    if (reached.contains(n.id)) continue;
    vlx_model::Support fixed;
    fixed.node = n.id;
    fixed.blocked.fill(true);
    fixed.kind = vlx_model::SupportRigid{};
    working.supports.push_back(fixed);
  }
}

Model active_working_model(const Model& model, const std::unordered_set<Id>& active_bars,
                           const std::unordered_set<Id>& active_supports, const std::vector<EndRelease>& releases) {
  Model out = active_structure(model, active_bars, active_supports, releases);
  hold_idle_nodes(model, out);
  return out;
}

}  // namespace vlx_analysis::tangent
