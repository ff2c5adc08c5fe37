// Deck camber: the fabrication camber of chosen deck nodes such that the
// deck, deformed under its dead load, meets target elevations.  Each pass
// re-solves the dead-load equilibrium of a cambered copy from scratch
// (coupled cable statics when the model has cables, the linear static solve
// otherwise).  A linear frame moves a cambered node one for one, so its
// camber is a fixed point with unit gain; cables that hold the deck make the
// gain small, and the camber then follows Newton steps on the sensitivity of
// the deformed elevations to the camber (from the coupled tangent, refined
// by Broyden updates, a step cut back when a pass does not improve).
#pragma once
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/statics/static_results.hpp"
#include "analysis/suspension/suspension_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::suspension {

struct CamberOptions {
  cable_static::CableStaticOptions inner;  // every pass's cable statics
  uint64_t max_iterations = 30;            // camber corrections
  double tol_dev_rel = 1e-9;               // relative to the span scale
};

// (node id, target elevation z), in the caller's order.
using CamberTarget = std::pair<int64_t, double>;

// The dead-load equilibrium of the last pass: cable statics or the linear
// solve (alternative order: Cable, Linear).
using CamberState = std::variant<cable_static::CableStaticResults, statics::StaticResults>;

struct CamberResults {
  CamberState state;
  std::vector<double> camber;           // vertical offset added to each target node's elevation
  std::vector<double> deviations;       // deformed elevation minus target, at the final camber
  // Largest |deviation| of every pass, pass 0 (no camber) first; a pass
  // whose statics failed (and was retried with a shorter step) reads inf.
  std::vector<double> deviation_trace;
  double max_deviation = 0.0;
  double span_scale = 1.0;
  uint64_t passes = 0;  // dead-load re-solves after pass 0 (a retry with a shorter step counts)
};

// The model is read only: the camber is applied to a copy.  `stop`, asked
// before every pass and every Newton iteration, ends the run with
// Interrupted.
vlx_base::Result<CamberResults, SuspensionError> solve_deck_camber(
    const vlx_model::Model& model, const std::vector<CamberTarget>& targets, const CamberOptions& options,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::suspension
