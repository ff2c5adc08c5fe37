// Thermal properties of concrete after EN 1992-1-2 3.3: conductivity (lower
// or upper limit), specific heat with the moisture peak between 100 and
// 200 degC, and density.  The heating of a section reads its material
// through these; the temperature is clamped to [20, 1200] degC.
#pragma once

namespace vlx_fire {

// W/(m K).
double concrete_conductivity(bool upper_limit, double theta);
// J/(kg K) for a moisture content in [0, 3] % (callers check it).
double concrete_specific_heat(double moisture_pct, double theta);
// kg/m3 from the density at 20 degC.
double concrete_density(double rho_20, double theta);

}  // namespace vlx_fire
