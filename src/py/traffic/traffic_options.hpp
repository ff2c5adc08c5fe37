// The option tables of the traffic bindings: influence effects, sweep step
// counts, lane placements, LM3 lanes, surface scans and the classes and
// words of the load-model functions.  The values reach the engine one by one
// or as words and class numbers the bindings parse, so the structs live here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "py/binding/option_fields.hpp"

namespace vantelorix::traffic_options {

using vlx_py::field;
using vlx_py::option_table;
using vlx_py::renamed;

// ---- influence lines and surfaces of a model --------------------------------

// The global component (0..5) of the unit load.
struct UnitLoad {
  uint64_t load_comp = 2;
};

// The effect whose influence is swept: the unit load, then a reaction or
// displacement component of `node`, or force component `force_comp` of `bar`
// at relative abscissa `xi`.
struct InfluenceEffect {
  UnitLoad load;
  std::optional<int64_t> node;
  uint64_t comp = 2;
  std::optional<int64_t> bar;
  double xi = 1.0;
  std::string force_comp = "my";
};

inline constexpr auto influence_line = option_table<InfluenceEffect>(
    "Model.influence_line", field<&InfluenceEffect::load, &UnitLoad::load_comp>("load_comp"),
    field<&InfluenceEffect::node>("node"), field<&InfluenceEffect::comp>("comp"), field<&InfluenceEffect::bar>("bar"),
    field<&InfluenceEffect::xi>("xi"), field<&InfluenceEffect::force_comp>("force_comp"));
inline constexpr auto influence_line_about = renamed("Model.influence_line_about", influence_line);
inline constexpr auto influence_surface = renamed("Model.influence_surface", influence_line);
inline constexpr auto scattered_influence_surface = renamed("Model.scattered_influence_surface", influence_line);

inline constexpr auto cable_influence_about =
    option_table<UnitLoad>("Model.cable_influence_about", field<&UnitLoad::load_comp>("load_comp"));

// ---- sweeps along an influence line -----------------------------------------

// The increments of a load slid along the line.
struct SweepSteps {
  uint64_t steps = 1000;
};
// The finer sweep of LM71 and of the LM3 special vehicle on its lane.
struct FineSweepSteps {
  uint64_t steps = 2000;
};
// The track maintenance of a railway dynamic factor: "standard" (Φ3) or
// "careful" (Φ2).
struct TrackMaintenance {
  std::string maintenance = "standard";
};
struct DynamicPatternSweep {
  SweepSteps sweep;
  TrackMaintenance track;
};
struct DynamicLm71Sweep {
  FineSweepSteps sweep;
  TrackMaintenance track;
};

inline constexpr auto moving_load_extreme =
    option_table<SweepSteps>("InfluenceLine.moving_load_extreme", field<&SweepSteps::steps>("steps"));
inline constexpr auto pattern_extreme = renamed("InfluenceLine.pattern_extreme", moving_load_extreme);
inline constexpr auto lm1 = renamed("InfluenceLine.lm1", moving_load_extreme);
inline constexpr auto lm3 = renamed("InfluenceLine.lm3", moving_load_extreme);
inline constexpr auto lm3_with_lm1 = renamed("InfluenceLine.lm3_with_lm1", moving_load_extreme);
inline constexpr auto worst_placement_per_lane = renamed("InfluenceLine.worst_placement_per_lane", moving_load_extreme);
inline constexpr auto lm1_worst_placement = renamed("InfluenceLine.lm1_worst_placement", moving_load_extreme);
inline constexpr auto lm1_en_worst_placement = renamed("InfluenceLine.lm1_en_worst_placement", moving_load_extreme);

inline constexpr auto lm71 = option_table<FineSweepSteps>("InfluenceLine.lm71", field<&FineSweepSteps::steps>("steps"));
inline constexpr auto lm3_vehicle_lane_extreme = renamed("InfluenceLine.lm3_vehicle_lane_extreme", lm71);

inline constexpr auto pattern_extreme_dynamic = option_table<DynamicPatternSweep>(
    "InfluenceLine.pattern_extreme_dynamic", field<&DynamicPatternSweep::sweep, &SweepSteps::steps>("steps"),
    field<&DynamicPatternSweep::track, &TrackMaintenance::maintenance>("maintenance"));
inline constexpr auto lm71_dynamic = option_table<DynamicLm71Sweep>(
    "InfluenceLine.lm71_dynamic", field<&DynamicLm71Sweep::sweep, &FineSweepSteps::steps>("steps"),
    field<&DynamicLm71Sweep::track, &TrackMaintenance::maintenance>("maintenance"));
inline constexpr auto dynamic_factor =
    option_table<TrackMaintenance>("dynamic_factor", field<&TrackMaintenance::maintenance>("maintenance"));

// LM2 on one wheel alone (half the axle).
struct Lm2Wheel {
  bool one_wheel = false;
};
inline constexpr auto lm2_class =
    option_table<Lm2Wheel>("InfluenceLine.lm2_class", field<&Lm2Wheel::one_wheel>("one_wheel"));

// One lane load system placed on every lane of a carriageway: the uniform
// load, the axles (offset, load) and the blocks (start, length, total), the
// transverse weights, the sweep, the lane combination and the degressivity.
struct LanePlacement {
  double udl = 0.0;
  std::vector<std::tuple<double, double>> axles;
  std::vector<std::tuple<double, double, double>> segments;
  std::optional<std::vector<double>> weights;
  SweepSteps sweep;
  std::optional<std::string> lane_mode;
  std::optional<std::string> degressivity;
};
inline constexpr auto worst_placement = option_table<LanePlacement>(
    "InfluenceLine.worst_placement", field<&LanePlacement::udl>("udl"), field<&LanePlacement::axles>("axles"),
    field<&LanePlacement::segments>("segments"), field<&LanePlacement::weights>("weights"),
    field<&LanePlacement::sweep, &SweepSteps::steps>("steps"), field<&LanePlacement::lane_mode>("lane_mode"),
    field<&LanePlacement::degressivity>("degressivity"));

// ---- carriageways ------------------------------------------------------------

// The Fascicule 61 bridge class (1, 2 or 3).
struct BridgeClassArg {
  uint8_t bridge_class = 1;
};
inline constexpr auto add_carriageway =
    option_table<BridgeClassArg>("Model.add_carriageway", field<&BridgeClassArg::bridge_class>("bridge_class"));

// The LM3 vehicle's lanes and the rest of its placement: traffic class,
// clearance around its footprint, transverse weights and sweep.
struct Lm3Lanes {
  std::vector<uint64_t> lanes{0};
  uint8_t cls = 1;
  double clearance = 0.0;
  std::optional<std::vector<double>> weights;
  FineSweepSteps sweep;
};
inline constexpr auto carriageway_lm3 = option_table<Lm3Lanes>(
    "Carriageway.lm3", field<&Lm3Lanes::lanes>("lanes"), field<&Lm3Lanes::cls>("class"),
    field<&Lm3Lanes::clearance>("clearance"), field<&Lm3Lanes::weights>("weights"),
    field<&Lm3Lanes::sweep, &FineSweepSteps::steps>("steps"));
inline constexpr auto carriageway_lm3_custom = renamed("Carriageway.lm3_custom", carriageway_lm3);

// ---- surfaces ----------------------------------------------------------------

// The increments of a wheel pattern over the deck and, for a convoy, both
// travel directions.
struct SurfaceScan {
  uint64_t steps_x = 100;
  uint64_t steps_y = 20;
  bool both_sens = true;
};
inline constexpr auto place_pattern = option_table<SurfaceScan>(
    "InfluenceSurface.place_pattern", field<&SurfaceScan::steps_x>("steps_x"), field<&SurfaceScan::steps_y>("steps_y"));
inline constexpr auto convoy = option_table<SurfaceScan>(
    "InfluenceSurface.convoy", field<&SurfaceScan::steps_x>("steps_x"), field<&SurfaceScan::steps_y>("steps_y"),
    field<&SurfaceScan::both_sens>("both_sens"));
inline constexpr auto scattered_place_pattern = renamed("ScatteredInfluenceSurface.place_pattern", place_pattern);
inline constexpr auto scattered_convoy = renamed("ScatteredInfluenceSurface.convoy", convoy);

// ---- load-model functions ----------------------------------------------------

// The distance between the front axles of two BC trucks (m).
struct BcSpacing {
  double front_axle_distance = 10.5;
};
inline constexpr auto bc_convoy =
    option_table<BcSpacing>("bc_convoy", field<&BcSpacing::front_axle_distance>("front_axle_distance"));

// The classes a degressivity scheme reads: Fascicule 61 and EN.
struct DegressivityClasses {
  uint8_t bridge_class = 1;
  uint8_t eurocode_class = 2;
};
inline constexpr auto degressivity_weights =
    option_table<DegressivityClasses>("degressivity_weights", field<&DegressivityClasses::bridge_class>("bridge_class"),
                                      field<&DegressivityClasses::eurocode_class>("eurocode_class"));

}  // namespace vantelorix::traffic_options
