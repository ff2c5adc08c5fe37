// Carriageways and lane loads: the Fascicule 61 division of a chargeable
// width into lanes, the load of one lane and its most adverse value on an
// influence line, and the EN 1991-2 LM1 lane loads built from the
// adjustment factors of a traffic class.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/convoy_pattern.hpp"
#include "analysis/traffic/traffic_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::traffic {

// The EN 1991-2 LM1/LM2 adjustment factors of a traffic class.
struct EurocodeAlpha {
  double aQ1 = 0.0;    // tandem, lane 1
  double aQi = 0.0;    // tandem, lanes 2 and 3
  double aq1 = 0.0;    // uniform load, lane 1
  double aqi = 0.0;    // uniform load, other lanes
  double aqr = 0.0;    // uniform load, residual area
  double betaQ = 0.0;  // LM2 single axle
};

// The factors held for a class (the one table of the system); class 3 is
// refused.
vlx_base::Result<EurocodeAlpha, TrafficError> class_alphas(EurocodeClass c);

struct Lane {
  uint64_t index = 0;
  double width = 0.0;   // m
  double centre = 0.0;  // m, signed offset from the carriageway axis
};

struct Carriageway {
  std::vector<int64_t> carried_bars;
  std::vector<Lane> lanes;
  double chargeable_width = 0.0;
  BridgeClass bridge_class = BridgeClass::First;

  // n = floor(w / 3) lanes of w / n (two lanes of w / 2 for 5 <= w < 6),
  // laid symmetrically about the axis, lane 0 at the most negative offset;
  // below 3 m there are no lanes.  A width that is not finite and > 0 is
  // refused.
  static vlx_base::Result<Carriageway, TrafficError> make(std::vector<int64_t> bars, BridgeClass bridge_class,
                                                          double width);
};

// The load of one lane: moving axles and blocks plus a uniform line load on
// every same-sign zone of the line.
struct LaneLoad {
  std::vector<std::pair<double, double>> axles;  // (offset m, load)
  std::vector<LoadBlock> segments;
  double udl = 0.0;

  // (max(udl * P, udl * N) + cmax, min(udl * P, udl * N) + cmin): the
  // uniform load on the whole line's areas of the sign that serves each
  // bound (udl * P for a downward udl), wherever the moving loads stand.
  vlx_base::Result<Extremes, SweepError> worst_on(const statics::InfluenceLine& line, uint64_t steps,
                                                  vlx_base::StopCheck& stop = vlx_base::StopCheck::never()) const;
};

// One LM1 lane load per width: tandems of 300 aQ1, 200 aQi, 100 aQi kN per
// axle (axles 1.2 m apart) on the first three lanes, 9 aq1 kN/m2 on lane 1
// and 2.5 aqi kN/m2 on the others, times the density factor.
std::vector<LaneLoad> lm1_lane_loads_from_alphas(const EurocodeAlpha& alpha, const std::vector<double>& widths,
                                                 double factor);

}  // namespace vlx_analysis::traffic
