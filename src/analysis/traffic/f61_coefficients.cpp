// Closed forms of the Fascicule 61 coefficients, evaluated in the order
// written in their header.
#include "analysis/traffic/f61_coefficients.hpp"

#include <array>
#include <cmath>
#include <cstddef>

#include "analysis/traffic/placement.hpp"

namespace vlx_analysis::traffic {

using vlx_base::Err;

namespace {

// Reference lane width v0 (m) per bridge class.
constexpr std::array<double, 3> kV0{3.5, 3.0, 2.75};

// The pole at l = -12 lies outside the lengths valid_loaded_length lets through, so the value
// falls from 3.23 at l = 0 towards 0.23.
double al(double l) { return 36.0 / (l + 12.0) + 0.23; }

bool valid_loaded_length(double l) { return std::isfinite(l) && l >= 0.0; }

}  // namespace

vlx_base::Result<double, TrafficError> system_a_length_law(double loaded_length) {
  if (!valid_loaded_length(loaded_length)) return Err{TrafficError{InvalidLoadedLength{loaded_length}}};
  return al(loaded_length);
}

vlx_base::Result<double, TrafficError> system_a_intensity(BridgeClass c, uint64_t lanes, double l, double v) {
  const auto a1 = fascicule61_coefficient(DegressivityTable::A1, c, lanes);
  if (!a1) return Err{TrafficError{A1TableEmptyCell{c, lanes}}};
  if (!valid_loaded_length(l)) return Err{TrafficError{InvalidLoadedLength{l}}};
  // The floor takes over on long loaded lengths: with a1 = 1 and l = 400, the product is about
  // 0.317 and the floor 0.32, so 0.32 is kept.
  const double product = *a1 * al(l), floor = 0.4 - 0.0002 * l;
  const double base = product > floor ? product : floor;
  // The class value indexes kV0 directly, so the enumerators must stay in the table's order. The
  // width ratio applies after the floor, so a wide lane can bring the result below it.
  const double a2 = v > 0.0 ? kV0[static_cast<size_t>(c)] / v : 0.0;
  return base * a2;
}

std::optional<double> bt_coefficient(BridgeClass c) {
  switch (c) {
    case BridgeClass::First: return 1.0;
    case BridgeClass::Second: return 0.9;
    case BridgeClass::Third: return std::nullopt;
  }
  return std::nullopt;
}

double dynamic_amplification(double span, double dead, double live) {
  // With equal dead and live loads the term is 0.6 / 5 = 0.12; the test keeps a zero live load out
  // of the division.
  const double t = live > 0.0 ? 0.6 / (1.0 + 4.0 * dead / live) : 0.0;
  return (1.0 + 0.4 / (1.0 + 0.2 * span)) + t;
}

double courbon_coefficient(const std::vector<double>& x, double e, uint64_t k) {
  const size_t n = x.size();
  // This also returns for an empty beam list, before the divisions by n.
  if (k >= n) return 0.0;
  double sum = 0.0;
  for (double xi : x) sum += xi;
  const double mean = sum / static_cast<double>(n);
  double s = 0.0;
  for (double xi : x) s += (xi - mean) * (xi - mean);
  const double base = 1.0 / static_cast<double>(n);
  // For beams at 0, 2 and 4 with e = 1 and k = 2, the mean is 2 and s is 8, giving 1/3 + 2/8,
  // about 0.583.
  return s > 0.0 ? base + e * (x[k] - mean) / s : base;
}

}  // namespace vlx_analysis::traffic
