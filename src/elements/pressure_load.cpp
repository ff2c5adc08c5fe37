// Integrals of loads following the wind's velocity pressure along a bar.
#include "elements/pressure_load.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "base/panic.hpp"

namespace vlx_elements {

std::vector<double> pressure_cuts(const vlx_model::PressureAlong& p, int max_depth) {
  const double dz = p.z2 - p.z1;
  if (!(dz != 0.0) || !std::isfinite(dz)) return {};
  auto xi_of = [&](double z) { return (z - p.z1) / dz; };
  std::vector<double> breaks{0.0};
  for (double z : p.law.kinks()) {
    const double x = xi_of(z);
    if (x > 0.0 && x < 1.0) breaks.push_back(x);
  }
  breaks.push_back(1.0);
  std::sort(breaks.begin(), breaks.end());
  std::vector<double> out;
  for (size_t k = 0; k + 1 < breaks.size(); ++k) {
    if (k > 0) out.push_back(breaks[k]);
    // Only the singular points of the laws that hold between these breaks:
    // a law held below a height is constant there, whatever its logarithm.
    const double mid = p.height(0.5 * (breaks[k] + breaks[k + 1]));
    std::vector<std::complex<double>> singular;
    for (double z : p.law.singular_heights(mid)) singular.emplace_back(xi_of(z), 0.0);
    for (double c : stretch_cuts(singular, breaks[k], breaks[k + 1], max_depth)) out.push_back(c);
  }
  return out;
}

PressureShape::PressureShape(const vlx_model::PressureAlong& along)
    : along_(along),
      cuts_(pressure_cuts(along)),
      moments_([p = along](double xi) { return p.at(xi); }, cuts_, 0.0, 1.0) {}

std::array<double, 4> pressure_force_at(const SpanAction& a, double xi) {
  if (!a.pressure) vlx_base::panic("a load following the wind's pressure without its pressure");
  const double q = a.pressure->at(xi);
  return {a.c[0] * q, a.c[1] * q, a.c[2] * q, a.c[3] * q};
}

}  // namespace vlx_elements
