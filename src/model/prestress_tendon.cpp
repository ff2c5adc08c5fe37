// Closed forms of the parabolic and the polyline tendon.
#include "model/prestress_tendon.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "text/format.hpp"

namespace vlx_model::prestress {

namespace {

// The polyline's vertices (x, e), ends included.
std::vector<std::pair<double, double>> vertices(const Tendon& t, double length) {
  // Both ends are added even without points, so there are at least two vertices, and points[i]
  // sits at vertex i + 1.
  std::vector<std::pair<double, double>> v;
  v.reserve(t.points.size() + 2);
  v.emplace_back(0.0, t.e_start);
  for (const auto& p : t.points) v.push_back(p);
  v.emplace_back(length, t.e_end);
  return v;
}

// The polyline's value at x on a bar of the given length.
double polyline_at(const Tendon& t, double x, double length) {
  const auto v = vertices(t, length);
  // The search starts at 1 and halts at the last vertex, so an x outside the bar extrapolates the
  // first or last piece. An x on a vertex uses the piece ending there.
  size_t k = 1;
  while (k + 1 < v.size() && v[k].first < x) ++k;
  const auto& [x0, e0] = v[k - 1];
  const auto& [x1, e1] = v[k];
  return e0 + (e1 - e0) * ((x - x0) / (x1 - x0));
}

}  // namespace

std::optional<std::string> Tendon::points_fault() const {
  // Starting from 0 makes a point at the origin itself a fault, since it would coincide with the
  // start vertex.
  double before = 0.0;
  for (size_t k = 0; k < points.size(); ++k) {
    const auto [x, e] = points[k];
    if (!std::isfinite(x) || !std::isfinite(e))
      return vlx_text::format("tendon on bar {}: profile point {} ({}, {}) is not finite", bar, k, x, e);
    if (!(x > before))
      return vlx_text::format(
          "tendon on bar {}: profile point {} lies at x = {}, not beyond {} (the points' x are distances from the "
          "bar's origin, strictly increasing and inside the bar)",
          bar, k, x, k == 0 ? std::string("the bar's origin (0)") : vlx_text::format("point {} (x = {})", k - 1, before));
    before = x;
  }
  return std::nullopt;
}

std::optional<std::string> Tendon::points_fault(double length) const {
  if (points.empty()) return std::nullopt;
  // These checks come first because the later steps divide by the gaps between vertices and need
  // them ascending.
  if (auto f = points_fault()) return f;
  const auto [x_last, e_last] = points.back();
  if (!(x_last < length))
    return vlx_text::format(
        "tendon on bar {}: profile point {} lies at x = {}, not inside the bar (its flexible length is {}); the "
        "points' x are distances from the bar's origin along it",
        bar, points.size() - 1, x_last, length);
  // A piece too short to carry its kinks' forces to the rounding of the rest.
  const auto v = vertices(*this, length);
  for (size_t k = 0; k + 1 < v.size(); ++k) {
    // On a bar of length 20 the shortest accepted piece is 2e-5. The end vertices count too, so a
    // point can be too close to an end of the bar.
    if (v[k + 1].first - v[k].first >= kMinPieceRatio * length) continue;
    // The final piece ends at the bar's end, which is no profile point, so the message blames its
    // starting point, vertex k, which is points[k - 1]. Otherwise the blame falls on vertex k + 1,
    // which is points[k].
    const bool last = k + 2 == v.size();
    const std::string from = last     ? vlx_text::format("the bar's end (x = {})", length)
                             : k == 0 ? std::string("the bar's origin (x = 0)")
                                      : vlx_text::format("point {} (x = {})", k - 1, v[k].first);
    return vlx_text::format(
        "tendon on bar {}: profile point {} (x = {}) lies {} from {}, less than {} of the bar's length {}: a kink "
        "that close is no part of a tendon's profile, and its forces (the force times the change of slope) could "
        "not be carried to the precision of the results; leave the point out, or put a node there",
        bar, last ? k - 1 : k, last ? v[k].first : v[k + 1].first, v[k + 1].first - v[k].first, from,
        kMinPieceRatio, length);
  }
  // The tolerance follows the largest eccentricity, whatever the unit. For an all-zero profile it
  // is 0, and the <= below still accepts the exact match.
  double scale = std::max({std::abs(e_start), std::abs(e_mid), std::abs(e_end)});
  for (const auto& p : points) scale = std::max(scale, std::abs(p.second));
  const double mid = polyline_at(*this, 0.5 * length, length);
  if (!(std::abs(e_mid - mid) <= 1e-9 * scale))
    return vlx_text::format(
        "tendon on bar {}: e_mid = {} is not the value {} its profile points give at mid-length (x = {}); with "
        "points the profile is the polyline through them, and e_mid must be its value there",
        bar, e_mid, mid, 0.5 * length);
  return std::nullopt;
}

std::vector<EccentricityPiece> Tendon::pieces(double length) const {
  if (points.empty()) {
    // Same coefficients as the one-argument e_at: eccentricities 0, -0.3, 0 give c1 = -1.2 and c2
    // = 1.2, hence 0.3 - 0.6 = -0.3 at xi = 0.5.
    const double quad = 2.0 * (e_start - 2.0 * e_mid + e_end);
    return {EccentricityPiece{0.0, 1.0, e_start, 4.0 * e_mid - 3.0 * e_start - e_end, quad}};
  }
  const auto v = vertices(*this, length);
  std::vector<EccentricityPiece> out;
  out.reserve(v.size() - 1);
  for (size_t k = 0; k + 1 < v.size(); ++k) {
    // The outer limits are set to exactly 0 and 1, and neighbours compute their shared limit by
    // the same division, so the pieces leave no gap or overlap.
    const double lo = k == 0 ? 0.0 : v[k].first / length;
    const double hi = k + 2 == v.size() ? 1.0 : v[k + 1].first / length;
    // The slope per unit of xi, from the points' own abscissae.
    const double c1 = (v[k + 1].second - v[k].second) / (v[k + 1].first - v[k].first) * length;
    // c0 is the line's value at xi = 0, not at lo. From (4, -0.2) to (10, 0.1) on a length of 10,
    // c1 = 0.5 and c0 = -0.2 - 0.5 * 0.4 = -0.4, which returns 0.1 at xi = 1.
    out.push_back(EccentricityPiece{lo, hi, v[k].second - c1 * lo, c1, 0.0});
  }
  return out;
}

double Tendon::e_at(double xi, double length) const {
  // Only the polyline needs the length, as its points are stored as distances while xi is
  // relative.
  if (points.empty()) return e_at(xi);
  return polyline_at(*this, xi * length, length);
}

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
  // A sag of -0.3 with force 1000 on a length of 20 gives -0.3 * -8000 / 400 = 6: the load acts
  // against the side the tendon sags to.
  return sag() * (force * -8.0) / (length * length);
}

std::pair<double, double> Tendon::anchor_tangents(double length) const {
  if (length <= 0.0) return {0.0, 0.0};
  if (!points.empty()) {
    const auto v = vertices(*this, length);
    const size_t n = v.size();
    // The polyline's end slopes are those of its first and last pieces, already per unit length.
    return {(v[1].second - v[0].second) / (v[1].first - v[0].first),
            (v[n - 1].second - v[n - 2].second) / (v[n - 1].first - v[n - 2].first)};
  }
  // These are the parabola's derivatives at xi = 0 and xi = 1, divided by length to turn a slope
  // per xi into one per unit length.
  return {(4.0 * e_mid - 3.0 * e_start - e_end) / length, (3.0 * e_end + e_start - 4.0 * e_mid) / length};
}

Load Tendon::balancing_load(double length) const {
  BarUniform u;
  u.bar = bar;
  u.wx = 0.0;
  // The line load is worked out along the tendon's direction and only then split into local y and
  // z.
  std::tie(u.wy, u.wz) = transverse(balancing_udl(length));
  u.frame = LoadFrame::Local;
  return u;
}

std::vector<Load> Tendon::balancing_loads(double length) const {
  if (points.empty()) return {balancing_load(length)};
  std::vector<Load> out;
  // With points, a zero, negative or NaN length yields no loads at all, whereas the parabola path
  // above still returns one record.
  if (!(length > 0.0)) return out;
  const auto v = vertices(*this, length);
  // End vertices are skipped: their transverse kicks belong to the anchors and come from
  // anchor_tangents.
  for (size_t k = 1; k + 1 < v.size(); ++k) {
    const double in = (v[k].second - v[k - 1].second) / (v[k].first - v[k - 1].first);
    const double out_slope = (v[k + 1].second - v[k].second) / (v[k + 1].first - v[k].first);
    BarConcentrated c;
    c.bar = bar;
    c.at = v[k].first / length;
    // Slopes of -0.05 before and 0.05 after a point, with force 1000, give 100 along the
    // direction. A point with no change of slope still gets a record, of zero force.
    std::tie(c.fy, c.fz) = transverse(force * (out_slope - in));
    c.frame = LoadFrame::Local;
    out.push_back(c);
  }
  return out;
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
  // Whatever remains is accepted for options other than Plane, including a grillage direction that
  // lies along one local axis.
  if (option != AnalysisOption::Plane || in_xy_plane()) return std::nullopt;
  return vlx_text::format(
      "tendon on bar {}: direction = ({}, {}) leaves the bar's local x-y plane, and a plane model carries no "
      "eccentricity along local z; give a direction along local y ((1, 0) or (-1, 0)) or model the deck as a "
      "spatial frame (Model(\"spatiale\"))",
      bar, dir_y, dir_z);
}

vlx_base::Result<std::pair<double, double>, std::string> unit_direction(double cy, double cz) {
  // hypot avoids overflow in the squares, but the length of two huge finite components can still
  // be infinite, so n is tested separately from cy and cz.
  const double n = std::hypot(cy, cz);
  if (!(std::isfinite(cy) && std::isfinite(cz)) || !(n > 0.0) || !std::isfinite(n))
    return vlx_base::Err{vlx_text::format(
        "direction = ({}, {}) is not a direction in the bar's local y-z plane (it must be finite and not zero)",
        cy, cz)};
  // Dividing by the length makes (3, 4) into (0.6, 0.8), so eccentricities along the direction
  // keep their scale.
  return std::pair<double, double>{cy / n, cz / n};
}

}  // namespace vlx_model::prestress
