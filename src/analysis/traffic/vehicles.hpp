// Road vehicles composed from their wheels, and convoys of vehicles at
// longitudinal offsets, lowered to a point-axle pattern.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/convoy_pattern.hpp"
#include "analysis/traffic/traffic_error.hpp"
#include "base/result.hpp"

namespace vlx_analysis::traffic {

struct Axle {
  // (transverse position, load) per wheel; only the loads are read here.
  std::vector<std::pair<double, double>> wheels;
  double offset = 0.0;  // m, the axle's position in the vehicle
};

struct Vehicle {
  std::string name;
  std::vector<Axle> axles;
};

struct Convoy {
  std::vector<std::pair<double, Vehicle>> vehicles;  // (offset m, vehicle), insertion order

  // One point load per axle that has wheels, at axle offset + vehicle
  // offset, the sum of its wheel loads; no load at all (or only zero loads)
  // is refused.
  vlx_base::Result<ConvoyPattern, TrafficError> to_pattern() const;

  // count copies of the vehicle at j * spacing, j = 0 .. count - 1.
  static Convoy repeated(const Vehicle& vehicle, uint64_t count, double spacing);
};

// The sum of an axle's wheel loads, starting from -0.0 (a wheel-less axle
// sums to -0.0).
double axle_load(const Axle& axle);

}  // namespace vlx_analysis::traffic
