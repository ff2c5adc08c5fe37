/*
 * Builds each convoy as a fresh ConvoyPattern value, with axles as (offset, load) pairs and blocks
 * as (start, length, total); the lookup by enumerator draws on the named builders, and the kN
 * variant scales what the lookup returns.
 */
#include "analysis/traffic/catalogue.hpp"

namespace vlx_analysis::traffic {

ConvoyPattern cv_c1() { return {{{0.0, 6.0}, {2.75, 12.0}, {4.1, 12.0}}, {{8.325, 7.75, 64.0}}}; }
ConvoyPattern cv_c2() { return {{{0.0, 7.0}, {2.75, 12.75}, {4.1, 12.75}}, {{6.825, 7.75, 87.5}}}; }
ConvoyPattern cv_d3f1() { return {{}, {{0.0, 17.05, 250.0}}}; }
ConvoyPattern cv_d3f2() { return {{}, {{0.0, 9.3, 125.0}, {24.0, 9.3, 125.0}}}; }
ConvoyPattern cv_e2f1() { return {{}, {{0.0, 31.0, 350.0}}}; }
ConvoyPattern cv_e3f1() { return {{}, {{0.0, 26.35, 400.0}}}; }
ConvoyPattern cv_e3f2() { return {{}, {{0.0, 12.4, 188.0}, {24.0, 12.4, 188.0}}}; }

ConvoyPattern bc_convoy(double front_axle_distance) {
  // A distance of 12 puts the second truck's axles at 12, 16.5 and 18; a distance of 8 is raised,
  // giving 10.5, 15 and 16.5.
  const double d = front_axle_distance > 10.5 ? front_axle_distance : 10.5;
  return {{{0.0, 6.0}, {4.5, 12.0}, {6.0, 12.0}, {d, 6.0}, {d + 4.5, 12.0}, {d + 6.0, 12.0}}, {}};
}

ConvoyPattern special_vehicle_pattern(SpecialVehicle v) {
  switch (v) {
    case SpecialVehicle::C1: return cv_c1();
    case SpecialVehicle::C2: return cv_c2();
    case SpecialVehicle::D2F1: return {{}, {{0.0, 21.7, 245.0}}};
    case SpecialVehicle::D3F1: return cv_d3f1();
    case SpecialVehicle::D3F2: return cv_d3f2();
    case SpecialVehicle::E2F1: return cv_e2f1();
    case SpecialVehicle::E3F1: return cv_e3f1();
    case SpecialVehicle::E3F2: return cv_e3f2();
    case SpecialVehicle::VS_48_GRUE: return {{{0.0, 24.0}, {1.65, 24.0}, {3.68, 24.0}, {5.33, 24.0}}, {}};
  }
  // Reached only by a value outside the enumerators; lm3_vehicle_lane_extreme answers such an
  // empty pattern with zero extremes.
  return {};
}

ConvoyPattern special_vehicle_pattern_kn(SpecialVehicle v) {
  ConvoyPattern p = special_vehicle_pattern(v);
  // Only loads are scaled, never offsets or lengths: a 6 t axle becomes 58.86 kN and a 64 t block
  // 627.84 kN.
  for (auto& a : p.axles) a.second *= 9.81;
  for (auto& b : p.segments) b.total *= 9.81;
  return p;
}

}  // namespace vlx_analysis::traffic
