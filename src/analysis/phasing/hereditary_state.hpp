// The stress histories of a hereditary creep run: the force changes of every
// bar with their dates, the concrete-stress history at every live tendon,
// and for the Kelvin-chain kernel the bank of unit states that steps the
// creep of a window without re-reading the history.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/static_results.hpp"
#include "model/hereditary.hpp"

namespace vlx_analysis::phasing {

// One change of a bar's local end forces and the date it counts from.
struct HistoryRecord {
  std::array<double, 12> df{};
  double date = 0.0;
};

// Concrete stress at one tendon's level: (date, change) steps and the last
// value seen.
struct TendonHistory {
  std::vector<std::pair<double, double>> steps;
  double last = 0.0;
};

// Per bar, per Kelvin unit (the chain's retardation times in order): the
// unit's creep-force state and the value it tends to, and how many of the
// bar's records are folded into that target.
struct KelvinBank {
  size_t units = 0;
  std::vector<std::array<double, 12>> unit_state;   // bar * units + unit
  std::vector<std::array<double, 12>> unit_target;  // same layout
  std::vector<size_t> folded;                       // per bar

  // Folds the records not yet folded, then moves every unit from t_from to
  // t_to by its exact exponential update.  Returns, per bar, the change of
  // the summed unit states over the window.
  std::vector<std::array<double, 12>> advance_window(const vlx_model::hereditary::KelvinChain& chain,
                                                     const std::vector<std::vector<HistoryRecord>>& records,
                                                     double t_from, double t_to);
};

struct HereditaryState {
  std::vector<std::vector<HistoryRecord>> records;  // per bar, model order
  std::vector<std::array<double, 12>> last_forces;  // per bar
  std::vector<TendonHistory> tendon_history;        // aligned with the live tendons
  std::optional<KelvinBank> bank;

  static HereditaryState make(size_t bar_count, bool with_bank, size_t unit_count);

  // Records, dated `date`, every bar whose local end forces differ (exactly;
  // a NaN always differs) from its last record.
  void record_diffs(const BarResults& bars, double date);
};

}  // namespace vlx_analysis::phasing
