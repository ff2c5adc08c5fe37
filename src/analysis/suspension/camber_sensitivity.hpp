// The sensitivity of the deformed target elevations to the camber, about a
// converged dead-load cable state.  Raising a node's geometry moves the
// anchors of its cables with it and changes the frame's forces at fixed
// displacements (its bars turn and stretch); the coupled tangent K_T gives
// the response:
//   K_T du = d(F - K u)/dz_k - K_cable e_k   for the camber e_k of target k,
//   J(i, k) = [i == k] + du_z at target i   (global z).
// With soft cables J is close to the identity (the fixed point's unit gain);
// stiff cables that hold the deck make it small, which is where a plain
// fixed point stalls.
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "cable/catenary_options.hpp"
#include "model/model.hpp"

namespace vlx_analysis::suspension {

// J column-major, n x n with n = positions.size(); `positions` are the
// target nodes' places in the model's node list, `state` the converged
// cable statics of `model`.
// `stop`, asked before each target's column, ends the call with nullopt
// in place of the matrix.
vlx_base::Result<std::optional<std::vector<double>>, AnalysisError> camber_sensitivity(
    const vlx_model::Model& model, const statics::StaticResults& state, const std::vector<size_t>& positions,
    const vlx_cable::kernel::CableSolveOptions& catenary, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::suspension
