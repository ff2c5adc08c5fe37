// Loads on what does not stand, found before a staged solve.
#include "analysis/phasing/standing_loads.hpp"

#include <variant>

#include "model/model_error.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_model::Id;

// Starts from a copy of `also`, so those nodes count even where no active bar touches them; a node
// shared by several active bars is held once. With bar 1 on nodes 10-11 active, bar 2 on 11-12
// idle and `also` = {20}, the result is {10, 11, 20}.
std::unordered_set<Id> reached_nodes(const vlx_model::Model& model, const std::function<bool(Id)>& bar_active,
                                     const std::unordered_set<Id>& also) {
  std::unordered_set<Id> out(also);
  for (const vlx_model::Bar& b : model.bars)
    if (bar_active(b.id)) {
      out.insert(b.n1);
      out.insert(b.n2);
    }
  return out;
}

vlx_base::Status<AnalysisError> loads_on_standing_structure(const vlx_model::Model& model,
                                                            const std::function<bool(Id)>& bar_active,
                                                            const std::unordered_set<Id>& reached,
                                                            const std::vector<vlx_model::Load>& loads,
                                                            const std::string& owner, bool bars) {
  // The owner leads the message: "the loads of stage 2" with "missing node 7" reads "the loads of
  // stage 2 reference missing node 7".
  auto refuse = [&](std::string what) {
    return vlx_base::Err{AnalysisError(
        vlx_model::ModelError::loads_missing(vlx_text::format("{} reference {}", owner, what)))};
  };
  // This scan and the node one below run only once a load is being refused, to choose the wording,
  // so accepted loads cost no pass over the model.
  auto in_model_bar = [&](Id id) {
    for (const auto& b : model.bars)
      if (b.id == id) return true;
    return false;
  };
  auto in_model_node = [&](Id id) {
    for (const auto& n : model.nodes)
      if (n.id == id) return true;
    return false;
  };
  auto node_check = [&](Id node) -> vlx_base::Status<AnalysisError> {
    // Asked before the model is searched, so membership in `reached` alone is enough to accept a
    // node.
    if (reached.contains(node)) return vlx_base::Unit{};
    if (!in_model_node(node)) return refuse(vlx_text::format("missing node {}", node));
    return refuse(vlx_text::format("node {}, which no active bar reaches", node));
  };
  for (const vlx_model::Load& load : loads) {
    if (const auto bar = vlx_model::loaded_bar(load)) {
      // Without `bars`, a bar load is passed over and `bar_active` is not called.
      if (!bars || bar_active(*bar)) continue;
      return refuse(vlx_text::format("{} bar {}", in_model_bar(*bar) ? "inactive" : "missing", *bar));
    }
    // A load that is neither on a bar nor one of these two nodal kinds passes unchecked.
    if (const auto* f = std::get_if<vlx_model::NodalForce>(&load)) {
      if (auto st = node_check(f->node); !st) return st;
    } else if (const auto* d = std::get_if<vlx_model::SupportDisp>(&load)) {
      if (auto st = node_check(d->node); !st) return st;
    }
  }
  return vlx_base::Unit{};
}

}  // namespace vlx_analysis::phasing
