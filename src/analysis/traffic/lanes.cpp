/*
 * Divides a carriageway into lanes, builds LM1 lane loads from class factors, and finds a lane
 * load's extremes on an influence line. The lane widths and factors feed
 * lm1_lane_loads_from_alphas, whose LaneLoad results are then evaluated by worst_on, combining
 * whole-line areas with a sweep of the moving part.
 */
#include "analysis/traffic/lanes.hpp"

#include <array>
#include <cmath>

namespace vlx_analysis::traffic {

namespace {

using vlx_base::Err;

// Rows are indexed by the class value, so the empty row must stay to keep the later classes in
// place.
constexpr std::array<EurocodeAlpha, 6> kClassAlphas{{
    {1.0, 1.0, 1.0, 1.2, 1.2, 0.8},
    {0.9, 0.8, 0.7, 1.0, 1.0, 0.8},
    {},  // class 3: not held
    {0.32, 0.48, 0.58, 2.09, 2.09, 0.56},
    {0.2, 0.3, 0.36, 1.3, 1.3, 0.36},
    {0.06, 0.09, 0.21, 0.76, 0.76, 0.15},
}};

}  // namespace

vlx_base::Result<EurocodeAlpha, TrafficError> class_alphas(EurocodeClass c) {
  // Without this refusal the empty row would come back as zero factors and produce zero loads.
  if (c == EurocodeClass::C3) return Err{class3_not_held()};
  return kClassAlphas[static_cast<size_t>(c)];
}

vlx_base::Result<Carriageway, TrafficError> Carriageway::make(std::vector<int64_t> bars, BridgeClass bridge_class,
                                                              double w) {
  if (!std::isfinite(w) || !(w > 0.0)) return Err{TrafficError{InvalidChargeableWidth{w}}};
  Carriageway c;
  c.carried_bars = std::move(bars);
  c.chargeable_width = w;
  c.bridge_class = bridge_class;
  uint64_t n = 0;
  double width = 0.0;
  // A width of 5.4 gives two lanes of 2.7, where the floor rule would give only one.
  if (w >= 5.0 && w < 6.0) {
    n = 2;
    width = w / 2.0;
  } else {
    const double q = std::floor(w / 3.0);
    // The bound is tested on the double, since converting an out-of-range value to an integer is
    // undefined.
    if (q > static_cast<double>(kMostLanes)) return Err{TrafficError{TooManyLanes{w, kMostLanes}}};
    n = static_cast<uint64_t>(q);
    if (n > 0) width = w / static_cast<double>(n);
  }
  c.lanes.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    // Three lanes of 3 m get centres -3, 0 and 3; two of 3.5 m get -1.75 and 1.75.
    const double offset = static_cast<double>(i) - static_cast<double>(n - 1) / 2.0;
    c.lanes.push_back(Lane{i, width, offset * width});
  }
  return c;
}

vlx_base::Result<Extremes, SweepError> LaneLoad::worst_on(const statics::InfluenceLine& line, uint64_t steps,
                                                         vlx_base::StopCheck& stop) const {
  const AreaPair a = signed_integrals(line);
  // An upward (negative) udl raises the effect on the negative areas: each
  // bound takes the area whose product with the udl serves it.
  const double pu = udl * a.positive, nu = udl * a.negative;
  // With areas 10 and -4, a udl of 2 gives 20 and -8, while a udl of -2 gives 8 and -20.
  const double up = pu < nu ? nu : pu, down = pu < nu ? pu : nu;
  if (axles.empty() && segments.empty()) return Extremes{up, down};
  auto c = pattern_extreme(line, ConvoyPattern{axles, segments}, steps, stop);
  if (!c) return c;
  return Extremes{up + c->max, down + c->min};
}

std::vector<LaneLoad> lm1_lane_loads_from_alphas(const EurocodeAlpha& alpha, const std::vector<double>& widths,
                                                 double factor) {
  std::vector<LaneLoad> out;
  out.reserve(widths.size());
  for (size_t i = 0; i < widths.size(); ++i) {
    LaneLoad l;
    double t = 0.0;
    if (i == 0) {
      t = 300.0 * alpha.aQ1;
      l.udl = widths[i] * (alpha.aq1 * 9.0 * factor);
    } else {
      if (i == 1) t = 200.0 * alpha.aQi;
      if (i == 2) t = 100.0 * alpha.aQi;
      l.udl = widths[i] * (factor * (alpha.aqi * 2.5));
    }
    // A zero load, from lane 4 onwards or from a zero factor, leaves the axles empty, so worst_on
    // can skip the sweep.
    if (t != 0.0) l.axles = {{0.0, t}, {1.2, t}};
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace vlx_analysis::traffic
