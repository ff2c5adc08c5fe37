// Solid polygon properties by the boundary sums of Green's theorem; voids
// are checked to lie strictly inside the exterior and subtracted.
#include "thinwall/polygon.hpp"

#include <algorithm>
#include <cmath>

namespace vlx_thinwall {

using K = ThinWallError::Kind;
using vlx_base::Err;

namespace {

// S0, Sy, Sz, Syy, Szz, Syz, normalised to a positive S0.
std::array<double, 6> boundary_sums(const std::vector<Pt>& v) {
  std::array<double, 6> s{};
  const size_t n = v.size();
  for (size_t k = 0; k < n; ++k) {
    const Pt& p = v[k];
    const Pt& q = v[(k + 1) % n];
    // Twice the signed area of the triangle formed by the origin, p and q. Its sign follows the
    // winding, and it weights each of the sums below.
    const double e = p[0] * q[1] - p[1] * q[0];
    s[0] += e;
    s[1] += (p[0] + q[0]) * e;
    s[2] += (p[1] + q[1]) * e;
    s[3] += (p[0] * p[0] + p[0] * q[0] + q[0] * q[0]) * e;
    s[4] += (p[1] * p[1] + p[1] * q[1] + q[1] * q[1]) * e;
    s[5] += (2.0 * p[0] * p[1] + p[0] * q[1] + q[0] * p[1] + 2.0 * q[0] * q[1]) * e;
  }
  // Reversing the winding negates all six sums, so they are flipped together to keep the moments
  // consistent with the area.
  if (s[0] < 0.0)
    for (double& x : s) x = -x;
  return s;
}

bool finite_points(const std::vector<Pt>& v) {
  return std::all_of(v.begin(), v.end(), [](const Pt& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); });
}

// Rejects points on the boundary first, because the crossing count that follows gives no
// dependable answer there. An odd number of crossings then means inside.
bool strictly_inside(const std::vector<Pt>& ext, const Pt& p) {
  const size_t n = ext.size();
  for (size_t k = 0; k < n; ++k) {
    const Pt& a = ext[k];
    const Pt& b = ext[(k + 1) % n];
    const bool in_box = std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) &&
                        std::min(a[1], b[1]) <= p[1] && p[1] <= std::max(a[1], b[1]);
    if (in_box && (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) == 0.0) return false;
  }
  bool odd = false;
  for (size_t k = 0; k < n; ++k) {
    const Pt& vk = ext[k];
    const Pt& vj = ext[(k + n - 1) % n];
    // Comparing with < on both ends counts a vertex at the height of p once, and skips level
    // edges, so the division below never has a zero divisor.
    if ((p[1] < vk[1]) != (p[1] < vj[1])) {
      const double ys = (p[1] - vk[1]) * (vj[0] - vk[0]) / (vj[1] - vk[1]) + vk[0];
      if (p[0] < ys) odd = !odd;
    }
  }
  return odd;
}

}  // namespace

vlx_base::Result<PolygonProperties, ThinWallError> Polygon::solid_props() const {
  if (exterior.size() < 3) return Err{ThinWallError::of(K::FewVertices)};
  if (!finite_points(exterior)) return Err{ThinWallError::non_finite("polygon vertex")};
  std::array<double, 6> s = boundary_sums(exterior);
  for (size_t v = 0; v < voids.size(); ++v) {
    const auto& hole = voids[v];
    if (hole.size() < 3) return Err{ThinWallError::at(K::VoidOutside, v)};
    if (!finite_points(hole)) return Err{ThinWallError::non_finite("polygon vertex")};
    const auto h = boundary_sums(hole);
    // A void without area has no interior to subtract and is reported like one that lies outside.
    if (h[0] == 0.0) return Err{ThinWallError::at(K::VoidOutside, v)};
    for (const Pt& p : hole)
      if (!strictly_inside(exterior, p)) return Err{ThinWallError::at(K::VoidOutside, v)};
    // Both sets of sums are already normalised to positive area, so a plain subtraction works for
    // any mix of windings.
    for (size_t i = 0; i < 6; ++i) s[i] -= h[i];
  }
  const double area = s[0] / 2.0;
  if (!std::isfinite(area) || !(area > 0.0)) return Err{ThinWallError::at(K::NetArea, 0, 0, area)};
  PolygonProperties p;
  p.area = area;
  // The sums are 2, 6, 12 and 24 times the integrals. For the unit square s[0] is 2 and s[1] is 3,
  // so the area is 1 and the centroid coordinate 3/6 = 0.5.
  p.centroid = {s[1] / (6.0 * area), s[2] / (6.0 * area)};
  // Moves the moment from the origin to the centroid: for the unit square 4/12 - 0.25 = 1/12.
  p.iz = s[3] / 12.0 - area * p.centroid[0] * p.centroid[0];
  p.iy = s[4] / 12.0 - area * p.centroid[1] * p.centroid[1];
  p.iyz = s[5] / 24.0 - area * p.centroid[0] * p.centroid[1];
  p.principal = principal_axes(p.iy, p.iz, p.iyz);
  return p;
}

}  // namespace vlx_thinwall
