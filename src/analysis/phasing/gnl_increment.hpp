// The non-linear stage increments of a phasing run: a load increment solved
// to second order about the axial forces locked into the accumulated state,
// or co-rotationally on the accumulated displaced geometry.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phase_event.hpp"
#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// What the second-order iteration of one increment did: symbolic analyses
// of its tangent and the wall time of each pass (factorisation, solve and
// residual).  Read by benchmarks; no result depends on it.
struct GnlPassLog {
  uint64_t symbolic_analyses = 0;
  std::vector<double> pass_seconds;
};

// The increment of `loads` on the active substructure under a non-linear
// regime, full layout, non-superposable.  Every call builds its own working
// model; the context's working-model cache is neither read nor replaced.
// Bars whose values inside cannot be recovered from their end values and
// span loads (an axial force under second order, any co-rotational change)
// are marked to be read at their ends only.
// `stop` is asked between the passes of the iteration; a stop
// returns the interrupted kind.
vlx_base::Result<statics::CaseResult, PhasingError> solve_increment_gnl(
    const PhasingCtx& ctx, const ActiveView& view, const statics::CaseResult& acc, AnalysisRegime regime,
    std::vector<vlx_model::Load> loads, vlx_base::StopCheck& stop = vlx_base::StopCheck::never(),
    GnlPassLog* log = nullptr);

// Passes of the second-order fixed point before it gives up.
inline constexpr int kSecondOrderPasses = 30;

// The second-order path on a working model (overrides applied, at least one
// bar); the case of the working model, its bars in working order.  Runs
// always use kSecondOrderPasses; a smaller limit lets a test reach the end
// of the iteration on a structure that settles in a few passes.
vlx_base::Result<statics::CaseResult, PhasingError> solve_increment_second_order(
    const PhasingCtx& ctx, const vlx_model::Model& working, const statics::CaseResult& acc,
    std::vector<vlx_model::Load> loads, vlx_base::StopCheck& stop = vlx_base::StopCheck::never(),
    GnlPassLog* log = nullptr, int max_passes = kSecondOrderPasses);

// The co-rotational path on a working model: the model moved to the
// displacements of acc, the loads applied stress-free.  `stop` is asked
// between the Newton iterations; a stop returns the interrupted kind.
vlx_base::Result<statics::CaseResult, PhasingError> solve_increment_corotational(
    const vlx_model::Model& working, const statics::CaseResult& acc, std::vector<vlx_model::Load> loads,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::phasing
