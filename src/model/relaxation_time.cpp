// The EN 1992-1-1 3.3.2 relaxation law of prestressing steel, and its
// equivalent time: the inverse of the law, so that a loss carried over from
// earlier steps is continued at the right point of the curve.
#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "model/creep.hpp"

namespace vlx_model::creep {

double relaxation_law(std::size_t relaxation_class, double hours, double sigma_pi, double fpk) {
  // (A, B) per class; B is 5.39, 0.66 and 1.98 times the 1000-hour losses.
  static const double a_of[3] = {6.7, 9.1, 8.0};
  static const double b_of[3] = {43.12, 1.65, 7.92};
  if (relaxation_class > 2)
    vlx_base::panic("relaxation class index out of range: " + std::to_string(relaxation_class));
  const double ratio = sigma_pi / fpk;
  const double mu = ratio < 1.0 ? ratio : 1.0;
  return std::pow(hours / 1000.0, 0.75 * (1.0 - mu)) * (b_of[relaxation_class] * std::exp(a_of[relaxation_class] * mu)) *
         1e-5 * sigma_pi;
}

double equivalent_time_relaxation(std::size_t relaxation_class, std::optional<double> horizon_hours,
                                  double sigma_pi, double fpk, double loss_incurred) {
  if (relaxation_class > 2)
    vlx_base::panic("relaxation class index out of range: " + std::to_string(relaxation_class));

  double horizon = 1e9;
  if (horizon_hours) horizon = *horizon_hours > 0.0 ? *horizon_hours : 500000.0;
  if (loss_incurred <= 0.0) return 0.0;
  if (sigma_pi <= 0.0 || fpk <= 0.0) return horizon;

  auto loss = [&](double t) {
    if (!(t > 0.0)) return 0.0;
    return relaxation_law(relaxation_class, t, sigma_pi, fpk);
  };
  if (loss_incurred >= loss(horizon)) return horizon;
  double lo = 0.0;
  double hi = horizon;
  for (int i = 0; i < 200; ++i) {
    double m = 0.5 * (lo + hi);
    if (loss_incurred > loss(m))
      lo = m;
    else
      hi = m;
  }
  return 0.5 * (lo + hi);
}

}  // namespace vlx_model::creep
