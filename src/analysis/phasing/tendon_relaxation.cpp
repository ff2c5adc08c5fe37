// The EN 1992-1-1 relaxation expressions (3.28) to (3.30) of a tendon.
#include "analysis/phasing/tendon_relaxation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/panic.hpp"

namespace vlx_analysis::phasing {

namespace {

// (c, k) of the EN 1992-1-1 relaxation expressions of classes 1, 2, 3.
std::array<double, 2> relaxation_coeffs(uint8_t cls) {
  switch (cls) {
    case 1: return {43.12, 6.7};
    case 2: return {1.65, 9.1};
    case 3: return {7.92, 8.0};
  }
  // An unset class returns 0 in both callers, so only a value other than 1, 2 or 3 ends here.
  vlx_base::panic("relaxation class outside 1..3");
}

}  // namespace

double relaxation_rho(const vlx_model::prestress::TendonLosses& l, double hours) {
  if (!l.relaxation || l.fpk <= 0.0 || l.sigma_pi <= 0.0 || hours <= 0.0) return 0.0;
  const auto [c, k] = relaxation_coeffs(*l.relaxation);
  // Capped at 1 so that the time exponent 0.75 (1 - mu) cannot turn negative and make the loss
  // shrink with age.
  const double mu = std::min(l.sigma_pi / l.fpk, 1.0);
  // Class 2 at mu = 0.75 and 1000 hours: 1.65 exp(6.825) 1e-5, about 1.5 % of sigma_pi.
  return c * std::exp(k * mu) * std::pow(hours / 1000.0, 0.75 * (1.0 - mu)) * 1e-5 * l.sigma_pi;
}

double relaxation_final(const vlx_model::prestress::TendonLosses& l) {
  if (!l.relaxation || l.sigma_pi <= 0.0 || l.fpk <= 0.0) return 0.0;
  const auto [c, k] = relaxation_coeffs(*l.relaxation);
  const double mu = std::min(l.sigma_pi / l.fpk, 1.0);
  // 36,500 days are 876,000 hours, hence 876: this is 5/6 of `relaxation_rho` at that age.
  return (5.0 / 6.0) * c * std::exp(k * mu) * std::pow(876.0, 0.75 * (1.0 - mu)) * 1e-5 * l.sigma_pi;
}

}  // namespace vlx_analysis::phasing
