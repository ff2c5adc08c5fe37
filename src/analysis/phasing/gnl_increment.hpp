// The non-linear stage increments of a phasing run: a load increment solved
// to second order about the axial forces locked into the accumulated state,
// or co-rotationally on the accumulated displaced geometry.
#pragma once
#include <array>
#include <cstdint>
#include <span>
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

// How much of the P-Delta of the held axial forces on the held shape the
// accumulated state already holds.  After a second-order increment it holds
// all of it; an increment solved linearly adds none of its own, so a switch
// to the second-order regime owes the rest: that of the whole held state,
// less, after a return to the linear regime, what the state held when it
// left the second-order or co-rotational regime (`prior`, that state as the
// geometric stiffness read it then: `state_for_geometry`).
struct HeldPDelta {
  bool counted = true;
  const statics::CaseResult* prior = nullptr;
};

// The second-order path on a working model (overrides applied, at least one
// bar); the case of the working model, its bars in working order.  Runs
// always use kSecondOrderPasses; a smaller limit lets a test reach the end
// of the iteration on a structure that settles in a few passes.  `own`: the
// end forces of acc that the members' own tendons hold (model bar order,
// `tendon_own_end_forces`; empty for none), which act on no geometric
// stiffness.
vlx_base::Result<statics::CaseResult, PhasingError> solve_increment_second_order(
    const PhasingCtx& ctx, const vlx_model::Model& working, const statics::CaseResult& acc,
    std::vector<vlx_model::Load> loads, vlx_base::StopCheck& stop = vlx_base::StopCheck::never(),
    GnlPassLog* log = nullptr, int max_passes = kSecondOrderPasses, HeldPDelta held_pdelta = {},
    std::span<const std::array<double, 12>> own = {});

// The accumulated state as the geometric stiffness reads it: `acc` with the
// end forces its live tendons hold in their members taken out of its bars'
// (`vlx_assembly::without_own_forces`), its displacements as they are.
vlx_base::Result<statics::CaseResult, PhasingError> state_for_geometry(const PhasingCtx& ctx,
                                                                      const statics::CaseResult& acc,
                                                                      std::span<const LiveTendon> tendons);

// The increment that brings the accumulated state, whose P-Delta is not all
// counted (`held_pdelta.counted` false), into second-order equilibrium under
// the loads it already carries: no new load, the part of the held axial
// forces' P-Delta on the held shape that the state lacks, solved to second
// order.  Full layout; the zero increment where there is none to count.
// `solved` tells whether an increment was solved.
vlx_base::Result<statics::CaseResult, PhasingError> solve_held_pdelta(
    const PhasingCtx& ctx, const ActiveView& view, const statics::CaseResult& acc, HeldPDelta held_pdelta,
    bool& solved, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The co-rotational path on a working model: the model moved to the
// displacements of acc, the loads applied stress-free.  `stop` is asked
// between the Newton iterations; a stop returns the interrupted kind.
vlx_base::Result<statics::CaseResult, PhasingError> solve_increment_corotational(
    const vlx_model::Model& working, const statics::CaseResult& acc, std::vector<vlx_model::Load> loads,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::phasing
