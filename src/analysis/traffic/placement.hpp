// Lane placement: how the loads of the lanes of a carriageway combine into
// its governing effect on a longitudinal influence line (every lane loaded
// and summed with transverse weights, the single worst lane, numbered loads
// assigned to the lane positions where they do most harm, or all convoys
// side by side), and the regulatory transverse-degressivity weights.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/traffic/lanes.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::traffic {

struct GoverningPlacement {
  std::vector<double> lane_weights;  // the weight used per lane position
  std::vector<Extremes> per_lane;    // each lane's own (max, min), before weighting
  double max = 0.0;
  double min = 0.0;
};

enum class LaneMode : uint8_t {
  ConvoyLongitudinal,
  ConvoyFileCumul,
  ConvoyFileNumbering,
  ConvoyFrontAbreast,
  ConvoyDamier,
  DistributedLongitudinal,
  DistributedVoieCumul,
  DistributedDamier,
};

// The Fascicule 61 degressivity tables: a1 (System A) and bc (System B).
enum class DegressivityTable : uint8_t { A1, Bc };

struct DegressivityScheme {
  enum class Kind : uint8_t { None, Equal, Fascicule61, EnClass };
  Kind kind = Kind::None;
  DegressivityTable table = DegressivityTable::A1;  // Fascicule61
  BridgeClass bridge_class = BridgeClass::First;    // Fascicule61
  EurocodeClass en_class = EurocodeClass::C1;       // EnClass
};

// The coefficient of a Fascicule 61 table for a bridge class and a number of
// loaded files (5 or more share a row); none for an empty cell.
std::optional<double> fascicule61_coefficient(DegressivityTable table, BridgeClass c, uint64_t files);

// One weight per loaded file.
vlx_base::Result<std::vector<double>, TrafficError> degressivity_weights(const DegressivityScheme& scheme,
                                                                         uint64_t files);

// The best injective assignment of items (rows) to positions (columns),
// each item possibly left off.  Item by item, the best of: the item off, then
// each free position in increasing order, each followed by the best of the
// remaining items on the remaining positions; a later choice replaces an
// earlier one only when strictly better (ties keep an item off, then take the
// lowest position), values summed from the last item back to the first.  The
// best of the remaining items depends only on which positions are taken, so
// it is computed once per set; a position whose value added to a bound on the
// remaining items cannot beat the choice in hand is not explored.  The result
// is that of trying every assignment, bit for bit.  `stop` is asked between
// steps; a search it stops comes back marked `stopped`.
// At most `max_items` items are placed (the others stay off).
struct LaneAssignment {
  double value = 0.0;
  std::vector<std::optional<size_t>> position;  // per item
  bool stopped = false;
};
LaneAssignment best_lane_assignment(const std::vector<std::vector<double>>& value, size_t positions, bool maximise,
                                    vlx_base::StopCheck& stop = vlx_base::StopCheck::never(),
                                    size_t max_items = SIZE_MAX);

// The transverse weight of each lane position (given, or 1.0 each) and, for
// a Fascicule 61 degressivity, its coefficient for 1, 2, .. n loaded files
// (entry k - 1 for k files; empty when none applies).  With coefficients the
// placement loads every number of files k, each loaded lane weighing its
// weight times the coefficient of k, the unloaded ones nothing, and keeps
// the most onerous maximum and minimum (each on its own): the files the
// transverse weights leave unloaded do not count in the coefficient.
// `lane_weights` then reports the weights of every file loaded.
struct LaneWeighting {
  std::optional<std::vector<double>> weights;
  std::vector<double> by_files;
};

// (adverse, relieving) of a lane extreme pair under a transverse weight.
Extremes weighted_extreme(const Extremes& e, double w);

vlx_base::Result<GoverningPlacement, PlacementError> worst_lane_placement_per_lane(
    const statics::InfluenceLine& line, const Carriageway& cw, const std::vector<LaneLoad>& loads,
    const std::optional<std::vector<double>>& weights, uint64_t steps,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

vlx_base::Result<GoverningPlacement, PlacementError> worst_lane_placement(
    const statics::InfluenceLine& line, const Carriageway& cw, const LaneLoad& load,
    const std::optional<std::vector<double>>& weights, uint64_t steps,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

vlx_base::Result<GoverningPlacement, PlacementError> place_lanes(
    const statics::InfluenceLine& line, const Carriageway& cw, const std::vector<LaneLoad>& loads, LaneMode mode,
    const std::optional<std::vector<double>>& weights, uint64_t steps,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The same procedures with a Fascicule 61 coefficient per number of loaded
// files (LaneWeighting); without coefficients they are the ones above.  The
// longitudinal modes load one file, the worst lane with its weight (times
// the coefficient of one file), the maximum and the minimum each on its own
// lane, and refuse weights of the wrong length; the numbering mode tries
// every count of files as the cumul does; front abreast tries every count of
// lanes side by side, with or without coefficients (the lanes of largest and
// of smallest weight for one lane load on every lane, every set of lanes
// otherwise), so that no lane relieving for an extreme is loaded for it.
vlx_base::Result<GoverningPlacement, PlacementError> worst_lane_placement_per_lane(
    const statics::InfluenceLine& line, const Carriageway& cw, const std::vector<LaneLoad>& loads,
    const LaneWeighting& w, uint64_t steps, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
vlx_base::Result<GoverningPlacement, PlacementError> place_lanes(
    const statics::InfluenceLine& line, const Carriageway& cw, const std::vector<LaneLoad>& loads, LaneMode mode,
    const LaneWeighting& w, uint64_t steps, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::traffic
