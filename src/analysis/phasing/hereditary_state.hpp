// The stress histories of a hereditary creep run: the changes of the internal
// forces of every bar with their dates, the concrete-stress history at every
// live tendon, and for the Kelvin-chain kernel the bank of unit states that
// steps the creep of a window without re-reading the history.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/static_results.hpp"
#include "model/hereditary.hpp"

namespace vlx_analysis::phasing {

// The actions a bar creeps under: N, My and Mz at xi = 0, 0.5 and 1, entry
// 3 * station + (0 for N, 1 for My, 2 for Mz).
using StationActions = std::array<double, 9>;

// The part of the station actions the end forces give by themselves (the
// interpolation of the end values with the parabola of the end shears), for
// end forces f of a bar of length L.
StationActions end_station_actions(const std::array<double, 12>& f, double L);
// The station actions of bar b of a state: its end forces together with its
// span-load polynomial and the forces acting between its ends (point and
// partial loads), by the equilibrium of the bar.
StationActions station_actions(const CaseResult& c, size_t b);

// One change of a bar's station actions and the date it counts from.
struct HistoryRecord {
  StationActions ds{};
  double date = 0.0;
};

// Concrete stress at one tendon's level: (date, change) steps and the last
// value seen.
struct TendonHistory {
  std::vector<std::pair<double, double>> steps;
  double last = 0.0;
};

// Per bar, per Kelvin unit (the chain's retardation times in order): the
// unit's creep state and the value it tends to, in station actions, and how
// many of the bar's records are folded into that target.
struct KelvinBank {
  size_t units = 0;
  std::vector<StationActions> unit_state;   // bar * units + unit
  std::vector<StationActions> unit_target;  // same layout
  std::vector<size_t> folded;               // per bar

  // Folds the records not yet folded, then moves every unit from t_from to
  // t_to by its exact exponential update.  Returns, per bar, the change of
  // the summed unit states over the window.
  std::vector<StationActions> advance_window(const vlx_model::hereditary::KelvinChain& chain,
                                             const std::vector<std::vector<HistoryRecord>>& records, double t_from,
                                             double t_to);
};

struct HereditaryState {
  std::vector<std::vector<HistoryRecord>> records;  // per bar, model order
  std::vector<std::array<double, 12>> last_forces;  // per bar: end forces at the last record
  // Per bar: at the last record, what the station actions held beyond
  // end_station_actions of the end forces (zero for a bar with nothing
  // acting between its ends, or only a uniform load).
  std::vector<StationActions> last_inner;
  std::vector<TendonHistory> tendon_history;  // aligned with the live tendons
  std::optional<KelvinBank> bank;

  static HereditaryState make(size_t bar_count, bool with_bank, size_t unit_count);

  // Records, dated `date`, every bar of the state whose end forces or inner
  // station actions differ (exactly; a NaN always differs) from its last
  // record.
  void record_diffs(const CaseResult& state, double date);
  // Bar p starts a new history (cast again): no record, nothing carried, its
  // Kelvin units at rest.
  void restart(size_t p);
};

}  // namespace vlx_analysis::phasing
