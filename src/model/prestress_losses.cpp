// Closed-form prestress losses.  The operation order of each formula is
// part of its result: keep it.
#include "model/prestress_losses.hpp"

#include <cmath>

#include "model/creep.hpp"

namespace vlx_model::prestress {

// Turns arguments straight into a loss, a force or a slope: no state is kept between calls and no
// call order is needed. The two relaxation functions take their law from the creep module, and the
// rest is plain arithmetic. Guards on divisors and on law inputs give zero where a formula has no
// meaning.
double friction_force(double p0, double mu, double alpha, double k, double s) {
  const double s_plus = s > 0.0 ? s : 0.0;
  return p0 * std::exp(-(k * s_plus + mu * std::abs(alpha)));
}

double anchor_stress_slope(double sigma0, double mu, double alpha, double k, double s) {
  // With sigma0 = 1400, mu = 0.2, alpha = 0.1, k = 0.001 and s = 10 this is 1400 * 0.03 / 10 = 4.2
  // per unit length.
  return s > 0.0 ? sigma0 * (mu * std::abs(alpha) + k * s) / s : 0.0;
}

double relaxation_loss(size_t relaxation_class, double t_hours, double sigma_pi, double fpk) {
  if (t_hours <= 0.0 || sigma_pi <= 0.0 || fpk <= 0.0) return 0.0;
  return creep::relaxation_law(relaxation_class, t_hours, sigma_pi, fpk);
}

double relaxation_increment(size_t relaxation_class, double sigma_pi, double fpk, double cum_loss, double dt,
                            std::optional<double> horizon_hours) {
  // A NaN horizon fails the > 0 test and so also becomes 500000.
  const double horizon = !horizon_hours ? 1e9 : *horizon_hours > 0.0 ? *horizon_hours : 500000.0;
  const double t_eq = creep::equivalent_time_relaxation(relaxation_class, horizon_hours, sigma_pi, fpk, cum_loss);
  double reached = 0.0;
  if (!(sigma_pi <= 0.0 || fpk <= 0.0)) {
    // The law is read at the total age: t_eq = 200 and dt = 800 read it at 1000 hours.
    const double t = (dt < 0.0 ? 0.0 : dt) + t_eq;
    const double t_capped = t < horizon ? t : horizon;  // a NaN time stops at the horizon
    if (t_capped > 0.0) reached = creep::relaxation_law(relaxation_class, t_capped, sigma_pi, fpk);
  }
  // When the stress guard left reached at 0, the difference is -cum_loss and the clamp returns 0.
  const double gained = reached - cum_loss;
  return gained < 0.0 ? 0.0 : gained;
}

double elastic_shortening_loss(double ep, double ec, double sigma_c) {
  if (ec <= 0.0) return 0.0;
  return ep / ec * sigma_c;
}

double deferred_loss(double ep, double ec, double eps_shrinkage, double phi_creep, double sigma_c,
                     double relaxation, double cf) {
  const double creep = ec > 0.0 ? ep / ec * phi_creep * sigma_c : 0.0;
  // cf scales the relaxation alone, not shrinkage or creep.
  return relaxation * cf + (eps_shrinkage * ep + creep);
}

double thermal_prestress_loss(double ep, double alpha_b, double dtheta, double lambda) {
  return (1.0 - lambda) * (ep * alpha_b * dtheta);
}

}  // namespace vlx_model::prestress
