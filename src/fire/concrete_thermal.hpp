// Thermal properties of concrete after EN 1992-1-2 3.3: conductivity (lower
// or upper limit), specific heat with the moisture peak between 100 and
// 200 degC, and density.  The heating of a section reads its material
// through these; the temperature is clamped to [20, 1200] degC.
// Inline: the heating evaluates them for every fibre in every sub-step.
#pragma once
#include "base/panic.hpp"
#include "fiber/hot_table.hpp"

namespace vlx_fire {

// W/(m K).
// J/(kg K) for a moisture content in [0, 3] % (callers check it).
// kg/m3 from the density at 20 degC.
inline double concrete_conductivity(bool upper_limit, double theta) {
  const double x = vlx_fiber::clamp_hot(theta) / 100.0;
  if (upper_limit) return 2.0 - 0.2451 * x + 0.0107 * x * x;
  return 1.36 - 0.136 * x + 0.0057 * x * x;
}

inline double concrete_specific_heat(double moisture_pct, double theta) {
  if (!(moisture_pct >= 0.0 && moisture_pct <= 3.0)) vlx_base::panic("moisture_pct must be in 0..=3");
  const double t = vlx_fiber::clamp_hot(theta), u = moisture_pct;
  if (t <= 100.0) return 900.0;
  if (t <= 200.0) {
    if (u == 0.0) return t - 100.0 + 900.0;
    const double peak = u <= 1.5 ? 900.0 + 570.0 * u / 1.5 : 1470.0 + 550.0 * (u - 1.5) / 1.5;
    if (t <= 115.0) return peak;
    return peak + (t - 115.0) * (1000.0 - peak) / 85.0;
  }
  if (t <= 400.0) return 1000.0 + 0.5 * (t - 200.0);
  return 1100.0;
}

inline double concrete_density(double rho_20, double theta) {
  const double t = vlx_fiber::clamp_hot(theta);
  double f;
  if (t <= 115.0)
    f = 1.0;
  else if (t <= 200.0)
    f = 1.0 - 0.02 * (t - 115.0) / 85.0;
  else if (t <= 400.0)
    f = 0.98 - 0.03 * (t - 200.0) / 200.0;
  else
    f = 0.95 - 0.07 * (t - 400.0) / 800.0;
  return rho_20 * f;
}


}  // namespace vlx_fire
