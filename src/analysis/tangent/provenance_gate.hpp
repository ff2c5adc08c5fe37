// What every consumer of a TangentState runs before anything else, and the
// two consumers built on the working model alone.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/influence_line.hpp"
#include "analysis/statics/static_results.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "analysis/tangent/working_model.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::tangent {

// Checks, in this order: the presented model's fingerprint equals the
// tangent's (saved value first in the error), the state is converged, no
// regularisation was active; then the working model.
vlx_base::Result<WorkingModel, AnalysisError> provenance_gate(const vlx_model::Model& model,
                                                              const TangentState& tangent);

// One axial force per working bar, working-bar order, tension positive: the
// mean of its two ends in the bar's record in the state (laid out over
// `full_bars`), less what the members' own tendons hold there (`own`, one
// entry per full-model bar, or empty).  Fails when the state's record count
// differs from the full model's bar count, or at the first working bar the
// full model lacks.
vlx_base::Result<std::vector<double>, AnalysisError> state_axial_field(
    const std::vector<vlx_model::Bar>& full_bars, const std::vector<vlx_model::Bar>& working_bars,
    const statics::CaseResult& state, std::span<const std::array<double, 12>> own = {});

// The local end forces of every working bar in the state, working-bar
// order, with the same checks and the same share of the members' own
// tendons taken out: what the geometric field of the state is formed from
// (its axial forces and what the rigid arms carry).
vlx_base::Result<std::vector<std::array<double, 12>>, AnalysisError> state_end_forces(
    const std::vector<vlx_model::Bar>& full_bars, const std::vector<vlx_model::Bar>& working_bars,
    const statics::CaseResult& state, std::span<const std::array<double, 12>> own = {});

// The linear influence line of the structure that exists at the tangent's
// state: a cable-state tangent is refused, then the gate, then the ordinary
// sweep on the working model with the section's own point (its result or
// error unchanged), which asks
// `stop` between its unit loads.
vlx_base::Result<statics::InfluenceLine, AnalysisError> influence_line_about(
    const vlx_model::Model& model, const TangentState& tangent, const statics::InfluenceEffect& effect,
    const std::vector<int64_t>& load_nodes, size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::tangent
