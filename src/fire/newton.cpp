/*
 * Evaluates the hot concrete law for one fibre. hot_concrete turns a temperature into the three
 * constants of the curve, and the stress, secant and tangent functions take those constants with a
 * strain. The fiber_ wrappers do both steps on each call, so a caller with many strains at one
 * temperature can build the constants once.
 */
#include "fire/newton.hpp"

namespace vlx_fire::newton {

// k_c is read at the unclamped temperature (the table clamps it itself).
HotConcrete hot_concrete(const FireMaterial& m, double theta) {
  return {vlx_fiber::material::kc(m.calcareous, theta) * m.fck_20, vlx_fiber::material::eps_c1(theta),
          vlx_fiber::material::eps_cu1(theta)};
}

double concrete_stress(const HotConcrete& h, double eps) {
  if (eps >= 0.0) return 0.0;
  const double x = -eps, u = x / h.e1;
  if (x <= h.e1) return 3.0 * eps * h.fc / (h.e1 * (2.0 + u * u * u));
  // At x = e1 the ascending branch gives 3 fc / 3 = fc, the value this descent starts from, so the
  // branches meet.
  if (x <= h.eu) return -h.fc * (h.eu - x) / (h.eu - h.e1);
  return 0.0;
}

double concrete_secant(const HotConcrete& h, double eps) {
  // Strict, unlike the stress test: zero strain must pass on to give 3 fc / (2 e1) instead of 0.
  if (eps > 0.0) return 0.0;
  const double x = -eps, u = x / h.e1;
  if (x <= h.e1) return 3.0 * h.fc / (h.e1 * (2.0 + u * u * u));
  if (x <= h.eu) return h.fc * (h.eu - x) / ((h.eu - h.e1) * x);
  return 0.0;
}

double concrete_tangent(const HotConcrete& h, double eps) {
  if (eps > 0.0) return 0.0;
  const double x = -eps, u = x / h.e1;
  if (x <= h.e1) {
    const double d = 2.0 + u * u * u;
    const double t = 6.0 * h.fc * (1.0 - u * u * u) / (h.e1 * (d * d));
    return t > 0.0 ? t : 0.0;
  }
  return 0.0;
}

double fiber_stress(const FireMaterial& m, double theta, double eps) {
  return concrete_stress(hot_concrete(m, theta), eps);
}

double fiber_secant_modulus(const FireMaterial& m, double theta, double eps) {
  return concrete_secant(hot_concrete(m, theta), eps);
}

double fiber_tangent_modulus(const FireMaterial& m, double theta, double eps) {
  return concrete_tangent(hot_concrete(m, theta), eps);
}

}  // namespace vlx_fire::newton
