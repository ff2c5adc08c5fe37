// Nonlinear Winkler soil without changing the linear stiffness: the model's
// stiffness is factorised once, and per load case an initial-stress fixed
// point finds correction loads that bring every capped spring reaction (a
// nodal force) or every capped mean bed pressure along a bar (a uniform
// local load) back into its admissible band.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/soil_records.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::nonlinear_supports {

// Springs clamped to [f_lo, f_hi]; max_iterations: linear solves per load
// case (none: 2000).  `stop` is asked between iterations; true ends the call
// with an error the caller discards in favour of its own interruption.
vlx_base::Result<statics::StaticResults, AnalysisError> solve_static_plastic_soil_capped(
    const vlx_model::Model& model, const std::vector<SoilSpring>& springs, std::optional<uint64_t> max_iterations,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Mean bed pressures of bars clamped to their bands; same cap.
vlx_base::Result<statics::StaticResults, AnalysisError> solve_static_plastic_soil_bars_capped(
    const vlx_model::Model& model, const std::vector<BarSoilCap>& caps, std::optional<uint64_t> max_iterations,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::nonlinear_supports
