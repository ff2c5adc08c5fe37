// CEB-FIP Model Code 1990 (Ceb90) and fib Model Code 2010 (Fib2010) creep
// and shrinkage.
#include <algorithm>
#include <cmath>

#include "model/creep_detail.hpp"

namespace vlx_model::creep::detail {

// Gives creep coefficients and shrinkage strains for two model codes from the same mean strength
// fck + 8. The 1990 creep is one product with a bounded growth in time, while the 2010 creep adds
// a basic part and a drying part. Only the 2010 pair applies the reinforcement factor, and only
// its creep adjusts the loading age for the cement.
double ceb90_creep(const TimeDependentConcrete& law, double t, double t0) {
  double f = fcm(law);
  double d = t - t0;
  double beta_h = 150.0 * (1.0 + std::pow(1.2 * law.rh / 100.0, 18.0)) * (law.h0 / 100.0) + 250.0;
  // The 18th power above counts only near saturation: 0.6^18 is about 0.0001 at rh = 50, but
  // 1.2^18 is about 27 at rh = 100, where this cap takes over for h0 = 100.
  double bh = std::min(beta_h, 1500.0);
  double phi_rh = 1.0 + (1.0 - law.rh / 100.0) / (0.46 * std::pow(law.h0 / 100.0, 1.0 / 3.0));
  // MC90 loads at the true age: no cement adjustment of t0.
  return std::pow(d / (bh + d), 0.3) * (5.3 / std::sqrt(f / 10.0)) * phi_rh /
         (0.1 + std::pow(t0, 0.2));
}

double ceb90_shrinkage(const TimeDependentConcrete& law, double t) {
  const CementConstants& cc = cement_constants(law.cement);
  double f = fcm(law);
  // Saturated surroundings swell the concrete instead of drying it.
  double brh = law.rh < 99.0 ? beta_rh(law.rh) : -0.25;
  double x = std::max(t - law.ts, 0.0);
  // For h0 = 200 the size term is 1400 days, so x = 1400 gives sqrt(0.5), about 0.71.
  double beta_s = x == 0.0 ? 0.0 : std::sqrt(x / (0.035 * law.h0 * law.h0 + x));
  // Normal cement at f = 38 gives 160 + 50 * (9 - 3.8) = 420 microstrain before the humidity and
  // time factors.
  return (160.0 + cc.ceb_beta_sc10 * (9.0 - f / 10.0)) * 1e-6 * brh * beta_s;
}

double fib2010_creep(const TimeDependentConcrete& law, double t, double t0) {
  const CementConstants& cc = cement_constants(law.cement);
  double f = fcm(law);
  double d = t - t0;
  double t0a = t0_adjusted(t0, cc.alpha);
  // The logarithm keeps growing with d, whereas the drying part below levels off.
  double basic = (1.8 / std::pow(f, 0.7)) * std::log(std::pow(30.0 / t0a + 0.035, 2.0) * d + 1.0);
  double a3 = std::sqrt(35.0 / f);
  // Unlike the Ec2 law, a3 also acts below f = 35, where it exceeds 1 and lengthens beta_h.
  double beta_h = std::min(1.5 * law.h0 + 250.0 * a3, 1500.0 * a3);
  // The exponent rises with the adjusted age: about 0.34 at 28 days, towards 1 / 2.3 for old
  // concrete.
  double gamma = 1.0 / (2.3 + 3.5 / std::sqrt(t0a));
  double drying = (412.0 / std::pow(f, 1.4)) *
                  ((1.0 - law.rh / 100.0) / std::pow(0.1 * law.h0 / 100.0, 1.0 / 3.0)) *
                  (1.0 / (0.1 + std::pow(t0a, 0.2))) * std::pow(d / (beta_h + d), gamma);
  return reinforcement_factor(law) * (basic + drying);
}

double fib2010_shrinkage(const TimeDependentConcrete& law, double t) {
  const CementConstants& cc = cement_constants(law.cement);
  double f = fcm(law);
  double x = std::max(t - law.ts, 0.0);
  double beta_ds = std::sqrt(x / (0.035 * law.h0 * law.h0 + x));
  double basic = cc.fib_bs * std::pow((f / 10.0) / (6.0 + f / 10.0), 2.5) * 1e-6 *
                 (1.0 - std::exp(-0.2 * std::sqrt(t)));
  double drying = cc.fib_ds1_term * std::exp(-cc.fib_ds2 * f / 10.0) * 1e-6 * beta_rh(law.rh) * beta_ds;
  return reinforcement_factor(law) * (basic + drying);
}

}  // namespace vlx_model::creep::detail
