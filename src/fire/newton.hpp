// The hot concrete law the fire analysis evaluates fibre by fibre: EN
// 1992-1-2 3.2.2.1 in compression (ascending curve to the peak, linear
// descent to the ultimate strain), no tension.  Strains are mechanical,
// stresses tension-positive, so the stress is never positive.
#pragma once
#include "fiber/material.hpp"

namespace vlx_fire::newton {

using vlx_fiber::material::FireMaterial;

// The law's constants at one temperature: f_c,theta, eps_c1, eps_cu1.
struct HotConcrete {
  double fc = 0.0, e1 = 0.0, eu = 0.0;
};
HotConcrete hot_concrete(const FireMaterial& m, double theta);

double concrete_stress(const HotConcrete& h, double eps);
double concrete_secant(const HotConcrete& h, double eps);
double concrete_tangent(const HotConcrete& h, double eps);

double fiber_stress(const FireMaterial& m, double theta, double eps);
// Stress over strain, never negative; the initial hot modulus at eps = 0.
double fiber_secant_modulus(const FireMaterial& m, double theta, double eps);
// The slope of the ascending branch, floored at 0 beyond the peak.
double fiber_tangent_modulus(const FireMaterial& m, double theta, double eps);

}  // namespace vlx_fire::newton
