// The end forces of one bar along a dynamic history: what its end
// displacements strain, less what acts along it at that instant (the loads
// standing on it, its own inertia), recovered as the static recovery does.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// What reading one bar along a history needs of the model, made once for
// all the rows: the free-DOF columns of a row that its end forces read (its
// end nodes' free DOFs, ascending) and the model's free-DOF count, so that a
// reader of long histories reads these columns of each row only.
struct BarHistoryPlan;
struct BarHistoryColumns {
  size_t n_free = 0;
  std::vector<size_t> columns;
  std::shared_ptr<const BarHistoryPlan> plan;
};
// Refuses what bar_force_history refuses before it reads a row: a model
// that fails validation, an unknown bar.
vlx_base::Result<BarHistoryColumns, AnalysisError> bar_history_columns(const vlx_model::Model& model, int64_t bar);
// The refusal of a row whose length is not the model's free-DOF count (s its
// position; `accelerations` for a row of the acceleration channel).
AnalysisError bar_history_row_length_error(size_t s, size_t length, size_t n_free, bool accelerations);

// A history read at the bar's columns only: per row, the values of
// `columns` in their order (displacements: rows x columns values;
// accelerations: empty, or acceleration rows x columns).  The rows' lengths
// were checked by the reader.
struct ColumnHistory {
  std::vector<size_t> columns;
  size_t rows = 0;
  std::vector<double> displacements;
  size_t acceleration_rows = 0;
  std::vector<double> accelerations;
};
// bar_force_history over the bar's columns (those of `bar`, from
// bar_history_columns on the same model), with the same bits.
vlx_base::Result<std::vector<std::array<double, 12>>, AnalysisError> bar_force_history(
    const vlx_model::Model& model, const ColumnHistory& history, const BarHistoryColumns& bar,
    const AlongBarActions& along = {}, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::dynamics
