// Deviation forces of polyline tendons.
#include "model/prestress_cable_trace.hpp"

#include <algorithm>
#include <cmath>

namespace vlx_model::prestress {

namespace {

// Unit vector from a to b; zero for a degenerate (or NaN-length) segment so
// that coincident points add no spurious kink.
Vec3 unit_between(const Vec3& a, const Vec3& b) {
  const Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
  if (!(len2 > 0.0)) return Vec3{};
  const double len = std::sqrt(len2);
  return Vec3{d.x / len, d.y / len, d.z / len};
}

Vec3 scaled_difference(double p, const Vec3& u, const Vec3& v) {
  return Vec3{p * (u.x - v.x), p * (u.y - v.y), p * (u.z - v.z)};
}

}  // namespace

std::vector<DeviationForce> CableTrace::deviation_forces() const {
  std::vector<DeviationForce> out;
  if (points.size() < 3) return out;
  out.reserve(points.size() - 2);
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec3 u_in = unit_between(points[i - 1], points[i]);
    const Vec3 u_out = unit_between(points[i], points[i + 1]);
    out.push_back(DeviationForce{points[i], scaled_difference(force, u_out, u_in)});
  }
  return out;
}

Vec3 CableTrace::total_deviation() const {
  const size_t n = points.size();
  if (n < 2) return Vec3{};
  const Vec3 t_first = unit_between(points[0], points[1]);
  const Vec3 t_last = unit_between(points[n - 2], points[n - 1]);
  return scaled_difference(force, t_last, t_first);
}

std::vector<Load> CableTrace::equivalent_loads(double length) const {
  std::vector<Load> out;
  if (length <= 0.0 || points.empty()) return out;
  const double x0 = points.front().x;
  for (const DeviationForce& d : deviation_forces()) {
    BarConcentrated c;
    c.bar = bar;
    // std::clamp keeps a NaN position NaN rather than inventing a place.
    c.at = std::clamp((d.position.x - x0) / length, 0.0, 1.0);
    c.fx = d.force.x;
    c.fy = d.force.y;
    c.fz = d.force.z;
    c.frame = LoadFrame::Local;
    out.push_back(c);
  }
  return out;
}

}  // namespace vlx_model::prestress
