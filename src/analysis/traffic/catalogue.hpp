// The road convoy catalogue (tonnes): the French special convoys, the
// Fascicule 61 Bc truck file, and the LM3 special-vehicle library.
#pragma once
#include <cstdint>

#include "analysis/convoy_pattern.hpp"

namespace vlx_analysis::traffic {

ConvoyPattern cv_c1();
ConvoyPattern cv_c2();
ConvoyPattern cv_d3f1();
ConvoyPattern cv_d3f2();
ConvoyPattern cv_e2f1();
ConvoyPattern cv_e3f1();
ConvoyPattern cv_e3f2();
// Two Bc trucks, the second at max(front_axle_distance, 10.5) m (NaN reads 10.5).
ConvoyPattern bc_convoy(double front_axle_distance);

enum class SpecialVehicle : uint8_t { C1, C2, D2F1, D3F1, D3F2, E2F1, E3F1, E3F2, VS_48_GRUE };

ConvoyPattern special_vehicle_pattern(SpecialVehicle v);     // tonnes
ConvoyPattern special_vehicle_pattern_kn(SpecialVehicle v);  // kN (g = 9.81)

}  // namespace vlx_analysis::traffic
