// The Fascicule 61 road-load coefficients written as closed forms: the
// System A length law and lane intensity, the Bt coefficient, the dynamic
// amplification and Courbon's transverse distribution.  The table lookups
// (a1, Bc) stay with the degressivity tables in `placement`.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/traffic/traffic_error.hpp"
#include "base/result.hpp"

namespace vlx_analysis::traffic {

// A(l) = 0.23 + 36 / (l + 12) in t/m² for a loaded length l (m); a negative
// or undefined length is refused (it would give a negative or infinite
// intensity).
vlx_base::Result<double, TrafficError> system_a_length_law(double loaded_length);

// The lane intensity a1·a2·A(l) in t/m², a1·A(l) floored at 0.4 - 0.0002·l,
// a2 = v0 / lane_width (v0 = 3.5, 3.0, 2.75 m by class; 0 for a width that is
// not positive).  The a1 cell of `lanes` loaded lanes must exist, then the
// length must be finite and >= 0; the width is the caller's to check.
vlx_base::Result<double, TrafficError> system_a_intensity(BridgeClass c, uint64_t lanes, double loaded_length,
                                                          double lane_width);

// Bt: 1.0 for the first class, 0.9 for the second, none for the third.
std::optional<double> bt_coefficient(BridgeClass c);

// δ = 1 + 0.4 / (1 + 0.2 L) + 0.6 / (1 + 4 G / S), the last term 0 when S is 0
// (L the span, G the dead and S the live load; the caller checks their signs).
double dynamic_amplification(double span, double dead, double live);

// 1/n + e (x_k - x̄) / Σ (x_i - x̄)² for beam k among beams at `beam_x` and a
// load at eccentricity e from their centroid (1/n when the beams coincide);
// 0 past the last beam.
double courbon_coefficient(const std::vector<double>& beam_x, double load_e, uint64_t beam_index);

}  // namespace vlx_analysis::traffic
