// The rounding scale of a bar's end forces.
#include "analysis/phasing/rounding_scale.hpp"

#include <algorithm>
#include <cmath>

namespace vlx_analysis::phasing {

double bar_moment_scale(const statics::BarResults& bars, size_t p) {
  const auto& f = bars.f_local(p);
  const auto& d = bars.d_local(p);
  const double L = bars.length(p);
  double scale = 0.0;
  for (size_t k : {0, 6}) {
    for (size_t c = 3; c < 6; ++c) scale = std::max(scale, std::abs(f[k + c]));
    scale = std::max({scale, std::abs(f[k + 1]) * L, std::abs(f[k + 2]) * L});
  }
  if (!(L > 0.0)) return scale;
  const auto& c = bars.constants(p);
  // About local z: rotations rz, chord rotation from uy; about y: ry, uz.
  const double turn_z = 4.0 * std::max(std::abs(d[5]), std::abs(d[11])) + 6.0 * std::abs(d[7] - d[1]) / L;
  const double turn_y = 4.0 * std::max(std::abs(d[4]), std::abs(d[10])) + 6.0 * std::abs(d[8] - d[2]) / L;
  return std::max({scale, std::abs(c.eiz) / L * turn_z, std::abs(c.eiy) / L * turn_y});
}

double bar_action_scale(const statics::BarResults& bars, size_t p) {
  const auto& f = bars.f_local(p);
  return std::max({bar_moment_scale(bars, p), std::abs(f[0]), std::abs(f[6])});
}

}  // namespace vlx_analysis::phasing
