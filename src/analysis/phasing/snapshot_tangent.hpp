// The frame tangent of a phasing save point, kept for reuse as a tangent of
// a solved static case is.
#pragma once
#include "analysis/analysis_error.hpp"
#include "analysis/phasing/phasing_snapshot.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// The state of a phasing save point, linearised on its working model.
// Refused, in this order: a snapshot of another model, support overrides,
// an open hinge, active cables.
vlx_base::Result<tangent::TangentState, AnalysisError> tangent_of_snapshot(const vlx_model::Model& model,
                                                                           const PhasingSnapshot& snap);

}  // namespace vlx_analysis::phasing
