/*
 * Turns every wheeled axle into a single point load placed along the convoy, and builds convoys of
 * evenly spaced copies of a vehicle.
 */
#include "analysis/traffic/vehicles.hpp"

#include <new>

namespace vlx_analysis::traffic {

double axle_load(const Axle& axle) {
  // Negative zero leaves any addend unchanged, sign of zero included, whereas starting at +0.0
  // would turn a -0.0 load into +0.0.
  double s = -0.0;
  for (const auto& w : axle.wheels) s += w.second;
  return s;
}

vlx_base::Result<ConvoyPattern, TrafficError> Convoy::to_pattern() const {
  ConvoyPattern p;
  bool any_load = false;
  for (const auto& [voff, v] : vehicles)
    for (const Axle& a : v.axles) {
      if (a.wheels.empty()) continue;
      const double load = axle_load(a);
      // The axle's sum is tested, so wheels of 5 and -5 cancel and count as no load.
      if (load != 0.0) any_load = true;
      p.axles.emplace_back(a.offset + voff, load);
    }
  if (!any_load) return vlx_base::Err{TrafficError{EmptyConvoy{}}};
  return p;
}

Convoy Convoy::repeated(const Vehicle& vehicle, uint64_t count, double spacing) {
  Convoy c;
  // A count memory cannot hold fails here, before any vehicle is copied.
  if (count > c.vehicles.max_size()) throw std::bad_alloc();
  c.vehicles.reserve(static_cast<size_t>(count));
  for (uint64_t j = 0; j < count; ++j) c.vehicles.emplace_back(static_cast<double>(j) * spacing, vehicle);
  return c;
}

}  // namespace vlx_analysis::traffic
