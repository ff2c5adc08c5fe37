// The provenance gate and the consumers that need only the working model.
#include "analysis/tangent/provenance_gate.hpp"

#include <unordered_map>

#include "analysis/tangent/fingerprint.hpp"
#include "analysis/tangent/refusal_texts.hpp"
#include "text/format.hpp"
#include "assembly/geometric_stiffness.hpp"

namespace vlx_analysis::tangent {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;

// The fingerprint is compared first because the flags and the provenance mean nothing for a
// different model. When the provenance has neither active set nor overrides, the returned
// WorkingModel borrows `model`, so the caller must keep `model` alive for as long as the result is
// used.
Result<WorkingModel, AnalysisError> provenance_gate(const Model& model, const TangentState& tangent) {
  const uint64_t presented = model_fingerprint(model);
  if (presented != tangent.fingerprint)
    return Err{AnalysisError::model_fingerprint_mismatch(tangent.fingerprint, presented)};
  if (!tangent.converged) return Err{AnalysisError::tangent_refused(kRefuseNotConverged)};
  if (tangent.regularized) return Err{AnalysisError::tangent_refused(kRefuseRegularized)};
  return resolve_working_model(model, tangent.provenance);
}

// Bars are matched by id, since the working model may hold fewer bars than the state. With full
// ids 10, 20, 30 and working ids 30, 10, the records read are 2 and then 0.
Result<std::vector<std::array<double, 12>>, AnalysisError> state_end_forces(
    const std::vector<vlx_model::Bar>& full_bars, const std::vector<vlx_model::Bar>& working_bars,
    const statics::CaseResult& state, std::span<const std::array<double, 12>> own) {
  // This must come before the loop below: positions run up to the size of `full_bars`, and they
  // index `state.bar_forces` with no further check.
  if (state.bar_forces.size() != full_bars.size())
    return Err{AnalysisError::snapshot_layout_mismatch("tangent.state.bar_forces", state.bar_forces.size(),
                                                       full_bars.size())};
  std::unordered_map<vlx_model::Id, size_t> position;
  position.reserve(full_bars.size());
  // `emplace` ignores an id already present, so a duplicate id resolves to its first position, the
  // same bar apply_section_overrides picks.
  for (size_t k = 0; k < full_bars.size(); ++k) position.emplace(full_bars[k].id, k);
  std::vector<std::array<double, 12>> out;
  out.reserve(working_bars.size());
  for (const auto& b : working_bars) {
    auto it = position.find(b.id);
    if (it == position.end())
      return Err{AnalysisError(vlx_assembly::AssemblyError::unsupported(
          vlx_text::format("tangent: working-model bar {} is not in the model's bar pool", b.id)))};
    // A bar beyond the end of `own` keeps its full recorded forces, which is how an empty span
    // comes to mean that nothing is taken out.
    out.push_back(it->second < own.size()
                      ? vlx_assembly::without_own_forces(state.bar_forces.f_local(it->second), own[it->second])
                      : state.bar_forces.f_local(it->second));
  }
  return out;
}

// Entries 0 and 6 of the twelve are the axial components at the two bar ends. The layout checks
// and the removal of own forces happen in state_end_forces, whose error is passed on unchanged.
Result<std::vector<double>, AnalysisError> state_axial_field(const std::vector<vlx_model::Bar>& full_bars,
                                                             const std::vector<vlx_model::Bar>& working_bars,
                                                             const statics::CaseResult& state,
                                                             std::span<const std::array<double, 12>> own) {
  auto forces = state_end_forces(full_bars, working_bars, state, own);
  if (!forces) return Err{std::move(forces).error()};
  std::vector<double> n;
  n.reserve(forces->size());
  for (const auto& f : *forces) n.push_back(vlx_assembly::mean_axial(f[0], f[6]));
  return n;
}

Result<statics::InfluenceLine, AnalysisError> influence_line_about(const Model& model, const TangentState& tangent,
                                                                   const statics::InfluenceEffect& effect,
                                                                   const std::vector<int64_t>& load_nodes,
                                                                   size_t load_comp, vlx_base::StopCheck& stop) {
  // Tested ahead of the gate, so a cable-state tangent gets this reason even when its fingerprint
  // also differs.
  if (std::holds_alternative<CableStateSource>(tangent.provenance.source))
    return Err{AnalysisError::tangent_refused(kRefuseCableStateSweep)};
  auto working = provenance_gate(model, tangent);
  if (!working) return Err{std::move(working).error()};
  // `working` has to live through the sweep, because `get()` may refer to the copy it owns.
  return statics::influence_line_with_section(working->get(), effect, load_nodes, load_comp, stop);
}

}  // namespace vlx_analysis::tangent
