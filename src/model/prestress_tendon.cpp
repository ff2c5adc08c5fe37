// Closed forms of the parabolic tendon.
#include "model/prestress_tendon.hpp"

namespace vlx_model::prestress {

double Tendon::sag() const { return (e_start + e_end) * -0.5 + e_mid; }

double Tendon::e_at(double xi) const {
  // The parabola through (0, e_start), (0.5, e_mid), (1, e_end) in power form.
  const double quad = 2.0 * (e_start - 2.0 * e_mid + e_end);
  const double lin = 4.0 * e_mid - 3.0 * e_start - e_end;
  return quad * (xi * xi) + (lin * xi + e_start);
}

std::pair<double, double> Tendon::end_moments() const { return {force * e_start, force * e_end}; }

double Tendon::balancing_udl(double length) const {
  // A NaN length is not <= 0 and yields NaN on purpose: it must surface
  // downstream instead of passing as a silent zero load.
  if (length <= 0.0) return 0.0;
  return sag() * (force * -8.0) / (length * length);
}

std::pair<double, double> Tendon::anchor_tangents(double length) const {
  if (length <= 0.0) return {0.0, 0.0};
  return {(4.0 * e_mid - 3.0 * e_start - e_end) / length, (3.0 * e_end + e_start - 4.0 * e_mid) / length};
}

Load Tendon::balancing_load(double length) const {
  BarUniform u;
  u.bar = bar;
  u.wx = 0.0;
  u.wy = balancing_udl(length);
  u.wz = 0.0;
  u.frame = LoadFrame::Local;
  return u;
}

}  // namespace vlx_model::prestress
