// Closed forms of the parabolic tendon.
#include "model/prestress_tendon.hpp"

#include <cmath>
#include <tuple>

#include "text/format.hpp"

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
  std::tie(u.wy, u.wz) = transverse(balancing_udl(length));
  u.frame = LoadFrame::Local;
  return u;
}

std::optional<std::string> Tendon::direction_fault(AnalysisOption option) const {
  // A grillage carries the part along local z (out of its plane) and none
  // along local y: a slanted direction would keep one and lose the other.
  if (option == AnalysisOption::Grill && dir_y != 0.0 && dir_z != 0.0)
    return vlx_text::format(
        "tendon on bar {}: direction = ({}, {}) leans out of local z, and a grillage carries only the part of a "
        "tendon's loads along local z (dz, rx, ry); give a direction along local z ((0, 1) or (0, -1)) or model the "
        "deck as a spatial frame (Model(\"spatiale\"))",
        bar, dir_y, dir_z);
  if (option != AnalysisOption::Plane || in_xy_plane()) return std::nullopt;
  return vlx_text::format(
      "tendon on bar {}: direction = ({}, {}) leaves the bar's local x-y plane, and a plane model carries no "
      "eccentricity along local z; give a direction along local y ((1, 0) or (-1, 0)) or model the deck as a "
      "spatial frame (Model(\"spatiale\"))",
      bar, dir_y, dir_z);
}

vlx_base::Result<std::pair<double, double>, std::string> unit_direction(double cy, double cz) {
  const double n = std::hypot(cy, cz);
  if (!(std::isfinite(cy) && std::isfinite(cz)) || !(n > 0.0) || !std::isfinite(n))
    return vlx_base::Err{vlx_text::format(
        "direction = ({}, {}) is not a direction in the bar's local y-z plane (it must be finite and not zero)",
        cy, cz)};
  return std::pair<double, double>{cy / n, cz / n};
}

}  // namespace vlx_model::prestress
