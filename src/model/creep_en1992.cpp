// EN 1992-1-1 Annex B creep and section 3.1.4 shrinkage (code Ec2).
#include <algorithm>
#include <cmath>

#include "model/creep_detail.hpp"

namespace vlx_model::creep::detail {

// Gives the creep coefficient for a load applied at age t0 and the shrinkage strain at age t, both
// from the mean strength fck + 8 and the cement constants. Creep is a product of humidity,
// strength, loading-age and duration factors. Shrinkage adds an autogenous part counted from
// casting to a drying part counted from ts.
double ec2_creep(const TimeDependentConcrete& law, double t, double t0) {
  const CementConstants& cc = cement_constants(law.cement);
  double f = fcm(law);
  double d = t - t0;
  double dry = (1.0 - law.rh / 100.0) / (0.1 * std::pow(law.h0, 1.0 / 3.0));
  double hum = 1.5 * (1.0 + std::pow(0.012 * law.rh, 18.0)) * law.h0;
  double phi_rh;
  double beta_h;
  if (f <= 35.0) {
    phi_rh = 1.0 + dry;
    beta_h = std::min(hum + 250.0, 1500.0);
  } else {
    // These factors are 1 at f = 35, so the two branches meet without a jump.
    double a1 = std::pow(35.0 / f, 0.7);
    double a2 = std::pow(35.0 / f, 0.2);
    double a3 = std::pow(35.0 / f, 0.5);
    phi_rh = (1.0 + dry * a1) * a2;
    beta_h = std::min(hum + 250.0 * a3, 1500.0 * a3);
  }
  double t0a = t0_adjusted(t0, cc.alpha);
  return phi_rh * (16.8 / std::sqrt(f)) * (1.0 / (0.1 + std::pow(t0a, 0.2))) *
         std::pow(d / (beta_h + d), 0.3);
}

// Table 3.3 coefficient k_h, interpolated linearly between its sizes.
static double ec2_kh(double h0) {
  if (h0 <= 100.0) return 1.0;
  if (h0 <= 200.0) return 1.0 + (h0 - 100.0) / 100.0 * (0.85 - 1.0);
  // For h0 = 250 this gives 0.85 + 0.5 * (0.75 - 0.85) = 0.80.
  if (h0 <= 300.0) return 0.85 + (h0 - 200.0) / 100.0 * (0.75 - 0.85);
  if (h0 <= 500.0) return 0.75 + (h0 - 300.0) / 200.0 * (0.70 - 0.75);
  return 0.70;
}

double ec2_shrinkage(const TimeDependentConcrete& law, double t) {
  const CementConstants& cc = cement_constants(law.cement);
  double autogenous =
      2.5e-6 * std::max(law.fck - 10.0, 0.0) * (1.0 - std::exp(-0.2 * std::sqrt(t)));
  double beta_ds = 0.0;
  // Before ts the ratio below would turn negative, or blow up where x cancels the size term.
  if (t > law.ts) {
    double x = t - law.ts;
    beta_ds = x / (x + 0.04 * std::pow(law.h0, 1.5));
  }
  double drying = beta_rh(law.rh) * cc.ec2_ds1_term * std::exp(-cc.ec2_ds2 * fcm(law) / 10.0) *
                  1e-6 * ec2_kh(law.h0) * beta_ds;
  return autogenous + drying;
}

}  // namespace vlx_model::creep::detail
