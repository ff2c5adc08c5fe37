// BPEL admissible shear.  tau_max^2 is the smaller of the two bounds of the
// resistance domain; a longitudinal tension keeps the first bound only.
#include "rc/bpel_shear.hpp"

#include <cmath>

#include "text/format.hpp"

namespace vlx_rc {

std::string BpelLimitsError::message() const {
  using vlx_text::format;
  switch (kind) {
    case Kind::TensionStrength: return format("TAULIMITE BPELELS: tension strength f_tj = {} must be > 0", value);
    case Kind::CompressionStrength:
      return format(
          "TAULIMITE BPELELS: compression strength f_cj = {} must exceed 4*f_tj = {} (manual §12.9: v2 > 4*v1)",
          value, bound);
    case Kind::Reduction: return format("TAULIMITE BPELELS: reduction coefficient k = {} must be > 0", value);
  }
  // Reached only if `kind` holds a value outside its enumerators.
  return {};
}

vlx_base::Result<BpelElsLimits, BpelLimitsError> bpel_els_limits(double f_tj, double f_cj, double k) {
  using K = BpelLimitsError::Kind;
  // The negated comparisons catch NaN; `f_tj <= 0.0` would let it through.
  if (!(f_tj > 0.0)) return vlx_base::Err{BpelLimitsError{K::TensionStrength, f_tj, 0.0}};
  // With f_tj > 0 already known, this also keeps f_cj above zero for the division in bpel_tau_max.
  if (!(f_cj > 4.0 * f_tj)) return vlx_base::Err{BpelLimitsError{K::CompressionStrength, f_cj, 4.0 * f_tj}};
  if (!(k > 0.0)) return vlx_base::Err{BpelLimitsError{K::Reduction, k, 0.0}};
  return BpelElsLimits{f_tj, f_cj, k};
}

std::optional<double> bpel_tau_max(double f_tj, double f_cj, double sigma_x, double sigma_t) {
  constexpr double kTwoThirds = 2.0 / 3.0;
  double t = 0.0;
  if (sigma_x < 0.0) {
    t = (sigma_t * kTwoThirds + f_tj) * (0.4 * f_tj);
  } else {
    const double s = sigma_x + sigma_t;
    const double a = kTwoThirds * s + f_tj;
    if (!(a >= 0.0)) return std::nullopt;
    // Leaving here matters: for f_tj = 3, f_cj = 40 and both stresses 13, b is -2, yet sigma_x *
    // sigma_t = 169 would keep t2 positive.
    const double b = 0.6 * f_cj - s;
    if (!(b >= 0.0)) return std::nullopt;
    const double t1 = (0.4 * f_tj) * a + sigma_x * sigma_t;
    const double t2 = (f_tj / f_cj) * 2.0 * b * a + sigma_x * sigma_t;
    // The bounds cross at s = 0.4 f_cj: with f_cj = 40, t1 governs below 16 and t2 above. An
    // infinite f_cj makes t2 NaN, which leaves t1.
    t = (t1 < t2 || std::isnan(t1) || std::isnan(t2)) ? t1 : t2;
  }
  // Stresses of opposite sign can drive t below zero, where the root would be NaN.
  if (!(t >= 0.0)) return std::nullopt;
  return std::sqrt(t);
}

BpelShearCheck bpel_shear_check(const BpelElsLimits& limits, double tau, double sigma_x, double sigma_t) {
  BpelShearCheck c;
  c.tau = tau;
  c.tau_admissible = bpel_tau_max(limits.f_tj, limits.f_cj, sigma_x, sigma_t);
  if (c.tau_admissible) {
    const double lim = limits.k * *c.tau_admissible;
    const double d1 = lim - c.tau, d2 = c.tau + lim;
    // The smaller distance equals lim - |tau|: lim = 2 and tau = -1.5 give 3.5 and 0.5, so 0.5. A
    // NaN tau fails the check.
    c.delta_tau = (d2 < d1) ? d2 : d1;
    c.passed = c.delta_tau >= 0.0;
  } else {
    c.delta_tau = -1e40;
    c.passed = false;
  }
  return c;
}

}  // namespace vlx_rc
