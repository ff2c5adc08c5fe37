// The end forces of one bar along a dynamic history: what its end
// displacements strain, less what acts along it at that instant (the loads
// standing on it, its own inertia), recovered as the static recovery does.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/convoy_pattern.hpp"
#include "analysis/dynamics/convoy_placement.hpp"
#include "analysis/dynamics/time_integration.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::dynamics {

// A convoy crossing the deck as moving_convoy_force_history moves it: at row
// n its reference stands at r0 + n (speed dt).
struct CrossingConvoy {
  DeckPath path;
  ConvoyPattern pattern;
  size_t comp = 0;
  double speed = 0.0, r0 = 0.0, dt = 0.0;
};

// What acts along the bars at each row besides their end displacements.
struct AlongBarActions {
  // The ground's acceleration: (global direction 0..5, one sample per row),
  // each moving every node, supported or free, by the rigid motion of its
  // direction (rotations about the global origin), as seismic_force_history
  // reads it.  Needs the history's relative accelerations.
  std::vector<std::pair<size_t, std::vector<double>>> ground;
  // The convoy whose axles and segments stand on the deck.
  std::optional<CrossingConvoy> convoy;
};

// 12 local end forces [N, Ty, Tz, Mx, My, Mz] x 2 per displacement row: the
// forces the end nodes exert on the bar, as the static recovery gives them
// (k_local d_local less the bar's equivalent end loads), with as end loads
// the convoy's axles and segments standing on the bar at that row and the
// bar's inertia, the distributed load -m a whose consistent end loads are
// -M a: M the bar's consistent mass (releases condensed), a the absolute
// acceleration of its ends (the history's relative accelerations, when it
// has them, plus the ground's).  Without accelerations and convoy, the
// elastic forces of the end displacements alone.  Damping forces are not
// counted.  `stop` is asked between blocks of rows.
vlx_base::Result<std::vector<std::array<double, 12>>, AnalysisError> bar_force_history(
    const vlx_model::Model& model, const TimeHistory& history, int64_t bar, const AlongBarActions& along = {},
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::dynamics
