/*
 * Decides whether a finished linear stage may stand, by looking for a unilateral support whose
 * accumulated reaction has the sign it cannot carry. Both overloads return at once when no
 * unilateral support exists; otherwise they settle which supports are standing and pass them to
 * one shared test, which gives back nothing or the refusal. PhasageRun feeds that test its running
 * state and turns a refusal into a status error.
 */
#include "analysis/phasing/unilateral_stages.hpp"

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/unilateral_hold.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

namespace {

std::optional<AnalysisError> defect_of(const vlx_model::Model& model, const std::vector<vlx_model::Support>& standing,
                                       const vlx_model::IdMap& nodes, const std::vector<double>& reactions,
                                       const std::string& where) {
  const auto dofs = unilateral_dofs(standing, model.supports, nodes);
  // With no unilateral DOF among the standing supports nothing can be refused, so the reactions
  // are not looked at.
  if (dofs.empty()) return std::nullopt;
  const auto pull = unilateral_pull(dofs, reactions);
  if (!pull) return std::nullopt;
  return AnalysisError::unsupported(unilateral_stage_refusal(where, *pull));
}

// Overrides are searched as well, since one may make an ordinary support unilateral. A hit on an
// inactive node is harmless: it only lets the full test run.
bool any_unilateral(const vlx_model::Model& model, const std::map<int64_t, vlx_model::Support>& overrides) {
  for (const auto& s : model.supports)
    if (std::holds_alternative<vlx_model::SupportUnilateral>(s.kind)) return true;
  for (const auto& [node, s] : overrides)
    if (std::holds_alternative<vlx_model::SupportUnilateral>(s.kind)) return true;
  return false;
}

}  // namespace

std::optional<AnalysisError> unilateral_stage_defect(const vlx_model::Model& model, const vlx_model::IdMap& nodes,
                                                     const std::set<int64_t>& active_supports,
                                                     const std::map<int64_t, vlx_model::Support>& overrides,
                                                     const std::vector<double>& reactions, const std::string& where) {
  if (!any_unilateral(model, overrides)) return std::nullopt;
  std::vector<vlx_model::Support> standing;
  for (const auto& s : model.supports) {
    if (!active_supports.contains(s.node)) continue;
    auto it = overrides.find(s.node);
    // An override replaces the model's support whole. One at a node that is inactive or has no
    // model support adds nothing to the standing list.
    standing.push_back(it == overrides.end() ? s : it->second);
  }
  return defect_of(model, standing, nodes, reactions, where);
}

std::optional<AnalysisError> unilateral_stage_defect(const vlx_model::Model& model, const vlx_model::IdMap& nodes,
                                                     const std::vector<double>& reactions, const std::string& where) {
  if (!any_unilateral(model, {})) return std::nullopt;
  return defect_of(model, model.supports, nodes, reactions, where);
}

vlx_base::Status<PhasingError> PhasageRun::unilateral_held(size_t i, const PhaseEvent& event, double clock) const {
  auto e = unilateral_stage_defect(ctx_.model(), ctx_.index().nodes, state_.active_supports,
                                   state_.support_overrides, state_.acc.reactions,
                                   vlx_text::format("phasage event {} ({} at day {})", i, event_name(event), clock));
  if (e) return vlx_base::Err{std::move(*e)};
  return vlx_base::Unit{};
}

}  // namespace vlx_analysis::phasing
