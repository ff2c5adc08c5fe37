// EN 1991-2 Load Model 1 on notional lanes (numbered lanes 1 to 3 where they
// do most harm, the other lanes' uniform load where adverse, the residual
// area), and Load Model 3: a special vehicle on one designated lane with the
// accompanying LM1 at its frequent value everywhere else.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/traffic/placement.hpp"

namespace vlx_analysis::traffic {

// The notional-lane layout of a roulable width.
struct EnNotionalLanes {
  double width = 0.0;
  uint64_t n_lanes = 0;
  double lane_width = 0.0;
  double residual_width = 0.0;
};

// One lane of 3 m below 5.4 m, two of w / 2 up to 6 m, floor(w / 3) lanes of
// 3 m beyond (the count saturating); a width that is not finite or below
// 3 m is refused.
vlx_base::Result<EnNotionalLanes, TrafficError> en_notional_lanes(double width);

struct EnLm1Loads {
  std::vector<LaneLoad> lanes;  // index 0 is lane 1, the heaviest
  LaneLoad residual;            // uniform load only
};

vlx_base::Result<EnLm1Loads, TrafficError> en_lm1_loads(const EnNotionalLanes& lanes, EurocodeClass c);

struct EnLm1Placement {
  std::vector<double> lane_weights;
  std::vector<uint64_t> max_numbering;  // per position: 1..3, or 0 for the other-lane load
  std::vector<uint64_t> min_numbering;
  double max = 0.0;
  double min = 0.0;
  Extremes residual;  // the residual area's share of max and min
};

vlx_base::Result<EnLm1Placement, PlacementError> en_lm1_worst_placement(
    const statics::InfluenceLine& line, const EnNotionalLanes& lanes, EurocodeClass c,
    const std::optional<std::vector<double>>& weights, uint64_t steps,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The special vehicle (kN) swept along the line with the uniform load
// acc_udl on the same-sign areas outside its footprint widened by
// clearance / 2 each side.  Zone areas come from prefix sums, so each
// position costs a few binary searches.
vlx_base::Result<Extremes, SweepError> lm3_vehicle_lane_extreme(
    const statics::InfluenceLine& line, const ConvoyPattern& vehicle, uint64_t steps, double clearance, double acc_udl,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

struct Lm3Placement {
  std::vector<Extremes> per_lane;  // the VS lane holds the vehicle term
  std::vector<double> lane_weights;
  double max = 0.0;
  double min = 0.0;
  Extremes vehicle_term;
};

vlx_base::Result<Lm3Placement, PlacementError> lm3_custom(const statics::InfluenceLine& line, const Carriageway& cw,
                                                          const ConvoyPattern& vehicle,
                                                          const std::vector<uint64_t>& vs_lanes, double clearance,
                                                          EurocodeClass c,
                                                          const std::optional<std::vector<double>>& weights,
                                                          uint64_t steps,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::traffic
