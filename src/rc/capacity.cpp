// Capacity on the action's ray.  The ultimate strain profiles of one
// neutral-axis direction theta, swept from uniform tension (t = 0) to uniform
// compression (t = 3), trace one meridian of the boundary of the section's
// interaction domain; all directions together trace the whole boundary.  The
// capacity is the boundary point on the action's own ray, found by nested
// root finds over theta and t (ray_nested.cpp); where they do not reach the
// ray, by the slower search here: a fine (theta, t) grid, then Newton steps
// on (theta, t) with a pattern search behind them where the surface has
// kinks.  Every point searched is the resultant of an admissible plane, so a
// ray carried by none of them has no capacity rather than one off the ray.
// The search takes moments about the middle of the section, wherever its
// origin lies, and runs on the section scaled to its proportions (Scaling
// below), where a long wall is searched as a round pier is.
#include "rc/capacity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "rc/ray_search.hpp"

namespace vlx_rc {

namespace ray {

ProfileParams params_at(const std::vector<Point>& pts, size_t nf, const ProfileParams& base, double theta) {
  ProfileParams p = base;
  p.u_y = std::cos(theta);
  p.u_z = std::sin(theta);
  auto depth = [&](const Point& q) { return p.u_z * q.y - p.u_y * q.z; };
  const size_t c1 = nf > 0 ? nf : pts.size();  // concrete fibres, or the bars when there are none
  p.d_top = -std::numeric_limits<double>::infinity();
  p.d_bot = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < c1; ++i) {
    p.d_top = std::fmax(p.d_top, depth(pts[i]));
    p.d_bot = std::fmin(p.d_bot, depth(pts[i]));
  }
  if (pts.size() > nf) {
    p.d_s = std::numeric_limits<double>::infinity();
    for (size_t i = nf; i < pts.size(); ++i) p.d_s = std::fmin(p.d_s, depth(pts[i]));
  } else {
    p.d_s = p.d_bot;
  }
  return p;
}

Seen RaySearch::see_with(const ProfileParams& p, double t) const {
  Seen s;
  s.c = action_at(pts, p, t);
  s.x[0] = s.c[0] / n_scale;
  s.x[1] = s.c[1] / m_scale;
  s.x[2] = s.c[2] / m_scale;
  const double* x = s.x;
  s.along = x[0] * dir[0] + x[1] * dir[1] + x[2] * dir[2];
  if (!(s.along > 0.0)) return s;
  s.across[0] = (x[0] * e1[0] + x[1] * e1[1] + x[2] * e1[2]) / s.along;
  s.across[1] = (x[0] * e2[0] + x[1] * e2[1] + x[2] * e2[2]) / s.along;
  s.off = std::hypot(s.across[0], s.across[1]);
  return s;
}


double wrap(double theta) {
  theta = std::fmod(theta, kTwoPi);
  return theta < 0.0 ? theta + kTwoPi : theta;
}

bool move_closer(const RaySearch& rs, double& theta, double& t, Seen& here, double th2, double t2) {
  const Seen c = rs.see(th2, t2);
  if (!(c.off < here.off)) return false;
  here = c;
  theta = wrap(th2);
  t = t2;
  return true;
}

bool newton_steps(const RaySearch& rs, double& theta, double& t, Seen& here, int max_iterations,
                  vlx_base::StopCheck& stop) {
  auto closer = [&](double th2, double t2) { return move_closer(rs, theta, t, here, th2, t2); };
  for (int it = 0; it < max_iterations && here.off > kOnRay; ++it) {
    if (stop.requested()) return false;
    const double h_th = 1e-7, h_t = t + 1e-7 <= 3.0 ? 1e-7 : -1e-7;
    const Seen a_th = rs.see(theta + h_th, t), a_t = rs.see(theta, t + h_t);
    if (!std::isfinite(a_th.off) || !std::isfinite(a_t.off)) break;
    const double j00 = (a_th.across[0] - here.across[0]) / h_th, j10 = (a_th.across[1] - here.across[1]) / h_th;
    const double j01 = (a_t.across[0] - here.across[0]) / h_t, j11 = (a_t.across[1] - here.across[1]) / h_t;
    // Gauss-Newton with a touch of damping: a section that bends about one
    // axis only leaves one offset at zero and the Jacobian of rank one.
    const double a00 = j00 * j00 + j10 * j10, a01 = j00 * j01 + j10 * j11, a11 = j01 * j01 + j11 * j11;
    const double mu = 1e-14 * (a00 + a11);
    const double g0 = -(j00 * here.across[0] + j10 * here.across[1]);
    const double g1 = -(j01 * here.across[0] + j11 * here.across[1]);
    const double det = (a00 + mu) * (a11 + mu) - a01 * a01;
    if (!(det > 0.0) || !std::isfinite(det)) break;
    const double d_th = ((a11 + mu) * g0 - a01 * g1) / det;
    const double d_t = ((a00 + mu) * g1 - a01 * g0) / det;
    bool moved = false;
    for (double step = 1.0; step > 1e-6; step *= 0.5) {
      if (stop.requested()) return false;
      if (closer(theta + step * d_th, std::clamp(t + step * d_t, 0.0, 3.0))) {
        moved = true;
        break;
      }
    }
    if (!moved) break;
  }
  return true;
}

}  // namespace ray

using ray::kOnRay;
using ray::kOnRayFallback;
using ray::kTwoPi;
using ray::params_at;
using ray::RaySearch;
using ray::Seen;

using K = RcError::Kind;

namespace {
constexpr double kTiny = std::numeric_limits<double>::min();
constexpr double kSteelLimit = 0.045;
// Grid of the first look: directions of the neutral axis and profiles.
constexpr int kThetaCells = 48;
constexpr int kProfileCells = 96;
// Local minima of the grid from which the search is closed, closest first.
constexpr size_t kStarts = 8;

// Whether the concrete of a section without bars carries no part of the
// action's ray: its stresses are compressions only, so every resultant is
// sum(lambda_i * (-1, -z_i, y_i)) with lambda_i >= 0, which has N < 0 and its
// load point (-Mz/N, My/N) in the convex hull of the fibres with area (or is
// zero).  An action with N >= 0, or whose load point lies strictly outside
// that hull, meets the domain at the origin only.
bool beyond_plain_concrete(const std::vector<Point>& pts, const Action& a) {
  if (!(a[0] < 0.0)) return true;
  const double py = -a[2] / a[0], pz = a[1] / a[0];
  std::vector<std::pair<double, double>> v;
  for (const Point& q : pts)
    if (q.area > 0.0) v.emplace_back(q.y, q.z);
  if (v.empty()) return true;
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& p1,
                  const std::pair<double, double>& p2) {
    return (p1.first - o.first) * (p2.second - o.second) - (p1.second - o.second) * (p2.first - o.first);
  };
  // Counter-clockwise hull (monotone chain), collinear points dropped.
  std::vector<std::pair<double, double>> h(2 * v.size());
  size_t k = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], v[i]) <= 0.0) --k;
    h[k++] = v[i];
  }
  for (size_t i = v.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], v[i]) <= 0.0) --k;
    h[k++] = v[i];
  }
  h.resize(v.size() == 1 ? 1 : k - 1);
  const std::pair<double, double> p{py, pz};
  if (h.size() == 1) return p != h[0];
  if (h.size() == 2) {
    const bool on_line = cross(h[0], h[1], p) == 0.0;
    const bool between = std::fmin(h[0].first, h[1].first) <= py && py <= std::fmax(h[0].first, h[1].first) &&
                         std::fmin(h[0].second, h[1].second) <= pz && pz <= std::fmax(h[0].second, h[1].second);
    return !(on_line && between);
  }
  for (size_t i = 0; i < h.size(); ++i)
    if (cross(h[i], h[(i + 1) % h.size()], p) < 0.0) return true;
  return false;
}

// The boundary point of a section without bars whose load point is (py, pz),
// for the search that fails to close on it: while the outermost fibres alone
// are compressed the load point stays on them, so the offset from the ray is
// flat over a stretch of profiles and the profiles that reach the ray fill a
// band the grid can miss.  Here the profile of each neutral-axis direction is
// found by bisection on the load point's depth (which the deepening
// compressed zone moves inward), and the direction by bisection on the load
// point's offset along the neutral axis.  Reports false when stopped.
bool plain_concrete_on_ray(const RaySearch& rs, double py, double pz, vlx_base::StopCheck& stop, Seen& best) {
  // The profile of direction theta whose load point has the depth of (py, pz),
  // and that load point's offset along the neutral axis from it (NaN where
  // no profile of theta reaches that depth).
  auto solve = [&](double theta, Seen& seen, double& w_off) {
    const ProfileParams p = params_at(rs.pts, rs.nf, rs.base, theta);
    auto depth = [&](double y, double z) { return p.u_z * y - p.u_y * z; };
    const double target = depth(py, pz);
    // Depth of the load point of profile t; above every fibre while nothing is compressed.
    auto lp_depth = [&](double t) {
      const Action c = action_at(rs.pts, p, t);
      return c[0] < 0.0 ? depth(-c[2] / c[0], c[1] / c[0]) : std::numeric_limits<double>::infinity();
    };
    w_off = std::numeric_limits<double>::quiet_NaN();
    if (lp_depth(3.0) > target) return true;
    double lo = 0.0, hi = 3.0;
    for (int it = 0; it < 200; ++it) {
      if (stop.requested()) return false;
      const double mid = 0.5 * (lo + hi);
      if (!(mid > lo && mid < hi)) break;
      (lp_depth(mid) > target ? lo : hi) = mid;
    }
    const Seen a = rs.see_with(p, lo), b = rs.see_with(p, hi);
    seen = a.off < b.off ? a : b;
    if (seen.c[0] < 0.0)
      w_off = p.u_y * (-seen.c[2] / seen.c[0] - py) + p.u_z * (seen.c[1] / seen.c[0] - pz);
    return true;
  };
  constexpr int kCells = 96;
  std::vector<double> w(kCells + 1);
  for (int i = 0; i <= kCells; ++i) {
    Seen seen;
    if (!solve(kTwoPi * i / kCells, seen, w[i])) return false;
    if (seen.off < best.off) best = seen;
  }
  for (int i = 0; i < kCells && !(best.off <= kOnRay); ++i) {
    if (!(w[i] * w[i + 1] < 0.0)) continue;
    double lo = kTwoPi * i / kCells, hi = kTwoPi * (i + 1) / kCells, w_lo = w[i];
    for (int it = 0; it < 200 && !(best.off <= kOnRay); ++it) {
      const double mid = 0.5 * (lo + hi);
      if (!(mid > lo && mid < hi)) break;
      Seen seen;
      double w_mid = 0.0;
      if (!solve(mid, seen, w_mid)) return false;
      if (seen.off < best.off) best = seen;
      if (!std::isfinite(w_mid)) break;
      if ((w_mid < 0.0) == (w_lo < 0.0)) {
        lo = mid;
        w_lo = w_mid;
      } else {
        hi = mid;
      }
    }
  }
  return true;
}

// The slow search, where the nested one does not reach the ray: the offsets
// over a fine grid of (theta, t), then from each local minimum, closest
// first, Newton steps and a pattern search.  Keeps in `best` the point
// closest to the ray; an error when stopped, or when the grid of a section
// with bars has no minimum.
std::optional<RcError> grid_search(const RaySearch& rs, bool bars, vlx_base::StopCheck& stop, Seen& best) {
  // First look: the offsets over a grid of (theta, t); the two poles (uniform
  // tension and uniform compression) do not depend on theta.
  const int nt = kProfileCells + 1;
  std::vector<double> off(static_cast<size_t>(kThetaCells) * nt);
  auto at = [&](int i, int j) -> double& { return off[static_cast<size_t>(i) * nt + j]; };
  const double pole0 = rs.see(0.0, 0.0).off, pole3 = rs.see(0.0, 3.0).off;
  // `stop` is asked before every evaluation: one sums the whole section.
  for (int i = 0; i < kThetaCells; ++i) {
    at(i, 0) = pole0;
    at(i, kProfileCells) = pole3;
    const ProfileParams row = params_at(rs.pts, rs.nf, rs.base, kTwoPi * i / kThetaCells);
    for (int j = 1; j < kProfileCells; ++j) {
      if (stop.requested()) return RcError::of(K::Interrupted);
      at(i, j) = rs.see_with(row, 3.0 * j / kProfileCells).off;
    }
  }
  // Starts: the grid's local minima, closest first (a point of the surface
  // near a pole, where every theta meets, can hold a false minimum).
  std::vector<std::pair<double, std::pair<int, int>>> starts;
  // A pole is one point: a start when no point of the next ring is closer.
  for (const int j : {0, kProfileCells}) {
    const int ring = j == 0 ? 1 : kProfileCells - 1;
    bool lowest = std::isfinite(at(0, j));
    for (int i = 0; i < kThetaCells && lowest; ++i) lowest = !(at(i, ring) < at(0, j));
    if (lowest) starts.push_back({at(0, j), {0, j}});
  }
  for (int i = 0; i < kThetaCells; ++i)
    for (int j = 1; j < kProfileCells; ++j) {
      const double v = at(i, j);
      if (!std::isfinite(v)) continue;
      bool lowest = true;
      for (int di = -1; di <= 1 && lowest; ++di)
        for (int dj = -1; dj <= 1 && lowest; ++dj) {
          if (di == 0 && dj == 0) continue;
          const double w = at((i + di + kThetaCells) % kThetaCells, j + dj);
          // Ties go to the neighbour that comes first in the grid's order.
          lowest = w > v || (w == v && (di > 0 || (di == 0 && dj > 0))) || std::isnan(w);
        }
      if (lowest) starts.push_back({v, {i, j}});
    }
  std::sort(starts.begin(), starts.end());
  if (starts.empty() && bars) return RcError::of(K::NoBracket);

  for (size_t k = 0; k < starts.size() && k < kStarts && !(best.off <= kOnRay); ++k) {
    double theta = kTwoPi * starts[k].second.first / kThetaCells, t = 3.0 * starts[k].second.second / kProfileCells;
    Seen here = rs.see(theta, t);
    auto closer = [&](double th2, double t2) { return ray::move_closer(rs, theta, t, here, th2, t2); };
    if (!ray::newton_steps(rs, theta, t, here, 60, stop)) return RcError::of(K::Interrupted);
    // Where the surface has a kink the steps stall: a pattern search about
    // the point, the pattern shrinking whenever no neighbour comes closer.
    double s_th = kTwoPi / kThetaCells, s_t = 3.0 / kProfileCells;
    for (int it = 0; it < 4000 && here.off > kOnRay && (s_th > 1e-16 || s_t > 1e-16); ++it) {
      bool moved = false;
      for (int di = -1; di <= 1 && !moved; ++di)
        for (int dj = -1; dj <= 1 && !moved; ++dj) {
          if (di == 0 && dj == 0) continue;
          if (stop.requested()) return RcError::of(K::Interrupted);
          moved = closer(theta + di * s_th, std::clamp(t + dj * s_t, 0.0, 3.0));
        }
      if (!moved) {
        s_th *= 0.5;
        s_t *= 0.5;
      }
    }
    if (here.off < best.off) best = here;
  }
  return std::nullopt;
}

}  // namespace

Action action_at(const std::vector<Point>& pts, const ProfileParams& p, double t) {
  const double g_c2 = p.eps_c2, g_cu2 = p.eps_cu2;
  const double dc = p.d_top - (1.0 - g_c2 / g_cu2) * std::fmax(p.d_top - p.d_bot, kTiny);
  const double g = std::fmax(p.d_top - dc, kTiny);
  double eps_top = 0.0, eps_s = 0.0;
  if (t <= 1.0) {
    eps_s = kSteelLimit;
    eps_top = kSteelLimit + t * (-kSteelLimit - g_cu2);
  } else if (t <= 2.0) {
    eps_top = -g_cu2;
    const double bc = (p.d_s - p.d_top) * (g_c2 - g_cu2) / g - g_cu2;
    eps_s = kSteelLimit + (t - 1.0) * (bc - kSteelLimit);
  } else {
    eps_top = (g_cu2 - g_c2) * (t - 2.0) - g_cu2;
    eps_s = (p.d_s - dc) * (g_c2 + eps_top) / g - g_c2;
  }
  double k = 0.0, e0 = 0.0;
  if (std::fabs(p.d_top - p.d_s) > kTiny) {
    k = (eps_top - eps_s) / (p.d_top - p.d_s);
    e0 = eps_s - p.d_s * k;
  } else {
    e0 = (eps_s + eps_top) * 0.5;
  }
  Action out{0.0, 0.0, 0.0};
  for (const Point& q : pts) {
    const double d = p.u_z * q.y - p.u_y * q.z;
    const double sig = stress(q.law, d * k + e0);
    out[0] += sig * q.area;
    out[1] += q.z * sig * q.area;
    out[2] -= q.y * sig * q.area;
  }
  return out;
}

namespace {

// The power of two that brings the largest component of the nonzero action
// `a` to order one (scaling by it is exact).
int order_of(const Action& a) {
  return std::ilogb(std::fmax(std::fabs(a[0]), std::fmax(std::fabs(a[1]), std::fabs(a[2]))));
}

// The section scaled to its proportions: its points turned onto its
// principal axes and divided by its radii of gyration there (r1 along the
// first axis, r2 across it), the points weighted by their strengths.  The
// scaled section's strain plane of neutral-axis direction theta strains every
// point as the original's plane of the matching direction does (depths along
// one direction keep their ratios), so its domain is the original's under a
// linear map: N kept, the moment along the first axis divided by r2, the one
// along the second by r1.  A ray maps onto a ray at the same fraction of the
// action.  Over the scaled section, round in its proportions, uniform steps
// of direction are as dense across the few degrees within which a long wall's
// neutral axis runs from end to end (its weak-axis bending) as over a round
// pier's, however long or turned the section is.
struct Scaling {
  double c = 1.0, s = 0.0, r1 = 1.0, r2 = 1.0;

  // From the points (about the middle of the section) and their strengths
  // `f`.  Points on one line are scaled as a section a thousandth as thick
  // as it is long; points all at one place are left as they are.
  static Scaling of(const std::vector<Point>& pts, const std::vector<double>& f) {
    double w = 0.0, wy = 0.0, wz = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
      w += f[i] * pts[i].area;
      wy += f[i] * pts[i].area * pts[i].y;
      wz += f[i] * pts[i].area * pts[i].z;
    }
    Scaling out;
    if (!(w > 0.0)) return out;
    const double yg = wy / w, zg = wz / w;
    double syy = 0.0, syz = 0.0, szz = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const double wi = f[i] * pts[i].area / w, dy = pts[i].y - yg, dz = pts[i].z - zg;
      syy += wi * dy * dy, syz += wi * dy * dz, szz += wi * dz * dz;
    }
    const double mid = 0.5 * (syy + szz), dev = std::hypot(0.5 * (syy - szz), syz);
    const double r1 = std::sqrt(mid + dev);
    if (!(r1 > 0.0) || !std::isfinite(r1)) return out;
    const double alpha = 0.5 * std::atan2(2.0 * syz, syy - szz);
    out.c = std::cos(alpha);
    out.s = std::sin(alpha);
    out.r1 = r1;
    out.r2 = std::fmax(std::sqrt(std::fmax(mid - dev, 0.0)), 1e-3 * r1);
    return out;
  }
  Point point(const Point& q) const {
    return Point{(c * q.y + s * q.z) / r1, (c * q.z - s * q.y) / r2, q.area, q.law};
  }
  Action action(const Action& a) const { return Action{a[0], (c * a[1] + s * a[2]) / r2, (c * a[2] - s * a[1]) / r1}; }
};

// The capacity on the ray of the nonzero action `a` of the points `pts`
// (about the middle of the section), as its fraction lambda: the capacity is
// lambda a.
vlx_base::Result<double, RcError> ray_capacity(const ConcreteSection& s, const RebarLayout& l,
                                               const std::vector<Point>& pts_in, const Action& a_in,
                                               vlx_base::StopCheck& stop) {
  const auto& law = std::get<ParabolaRectangle>(s.law);
  if (l.bars.empty() && beyond_plain_concrete(pts_in, a_in)) {
    // No area at all resists nothing either: that stays a degenerate section.
    if (std::all_of(pts_in.begin(), pts_in.end(), [](const Point& q) { return !(q.area > 0.0); }))
      return vlx_base::Err{RcError::of(K::Singular)};
    return 0.0;
  }

  // The largest force of the section, and the section and action scaled to
  // its proportions.
  double n_scale = 0.0;
  std::vector<double> strength(pts_in.size());
  for (size_t i = 0; i < pts_in.size(); ++i) {
    strength[i] = i < s.fibres.size() ? law.fcd : std::get<Bilinear>(pts_in[i].law).fy;
    n_scale += strength[i] * pts_in[i].area;
  }
  // A section without area resists nothing.
  if (!(n_scale > 0.0)) return vlx_base::Err{RcError::of(K::Singular)};
  const Scaling sc = Scaling::of(pts_in, strength);
  std::vector<Point> pts;
  pts.reserve(pts_in.size());
  for (const Point& q : pts_in) pts.push_back(sc.point(q));
  const Action a = sc.action(a_in);

  // Scales that make forces and moments comparable: the largest force of the
  // section and that force at its farthest point.
  double reach = 0.0;
  for (const Point& q : pts) reach = std::fmax(reach, std::hypot(q.y, q.z));
  if (!(reach > 0.0)) reach = 1.0;
  const double m_scale = n_scale * reach;

  RaySearch rs{pts, s.fibres.size(), {}, n_scale, m_scale, {}, {}, {}};
  rs.base.eps_c2 = law.eps_c2;
  rs.base.eps_cu2 = law.eps_cu2;
  const double x[3] = {a[0] / n_scale, a[1] / m_scale, a[2] / m_scale};
  const double len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  if (!(len > 0.0)) return vlx_base::Err{RcError::of(K::NoBracket)};
  {
    rs.dir = {x[0] / len, x[1] / len, x[2] / len};
    // e1 across the ray from the coordinate axis least aligned with it.
    int m = 0;
    for (int i = 1; i < 3; ++i)
      if (std::fabs(rs.dir[i]) < std::fabs(rs.dir[m])) m = i;
    std::array<double, 3> ax{0.0, 0.0, 0.0};
    ax[m] = 1.0;
    const double d = ax[0] * rs.dir[0] + ax[1] * rs.dir[1] + ax[2] * rs.dir[2];
    for (int i = 0; i < 3; ++i) rs.e1[i] = ax[i] - d * rs.dir[i];
    const double n1 = std::sqrt(rs.e1[0] * rs.e1[0] + rs.e1[1] * rs.e1[1] + rs.e1[2] * rs.e1[2]);
    for (double& v : rs.e1) v /= n1;
    rs.e2 = {rs.dir[1] * rs.e1[2] - rs.dir[2] * rs.e1[1], rs.dir[2] * rs.e1[0] - rs.dir[0] * rs.e1[2],
             rs.dir[0] * rs.e1[1] - rs.dir[1] * rs.e1[0]};
  }

  Seen best;
  if (!ray::nested_search(rs, stop, best)) return vlx_base::Err{RcError::of(K::Interrupted)};
  if (!(best.off <= kOnRay))
    if (auto e = grid_search(rs, !l.bars.empty(), stop, best)) return vlx_base::Err{*e};
  if (!(best.off <= kOnRayFallback) && l.bars.empty() &&
      !plain_concrete_on_ray(rs, -a[2] / a[0], a[1] / a[0], stop, best))
    return vlx_base::Err{RcError::of(K::Interrupted)};
  if (!(best.off <= kOnRayFallback)) return vlx_base::Err{RcError::of(K::NoBracket)};
  // The distance found along the ray, over the action's own.
  return best.along / len;
}

}  // namespace

vlx_base::Result<Action, RcError> ultimate_capacity(const ConcreteSection& s, const RebarLayout& l, const Action& a,
                                                    vlx_base::StopCheck& stop) {
  auto pts_r = checked_points(s, l, a, true);
  if (!pts_r) return vlx_base::Err{pts_r.error()};
  if (pts_r->empty()) return vlx_base::Err{RcError::of(K::Singular)};
  // The search runs about the middle of the section: about a far origin the
  // section's own moments would be a rounding of the action's.  With the
  // points moved by -(yc, zc), My = My' + zc N and Mz = Mz' - yc N.
  std::vector<Point>& pts = *pts_r;
  double y_lo = pts[0].y, y_hi = pts[0].y, z_lo = pts[0].z, z_hi = pts[0].z;
  for (const Point& q : pts) {
    y_lo = std::fmin(y_lo, q.y), y_hi = std::fmax(y_hi, q.y);
    z_lo = std::fmin(z_lo, q.z), z_hi = std::fmax(z_hi, q.z);
  }
  const double yc = 0.5 * (y_lo + y_hi), zc = 0.5 * (z_lo + z_hi);
  for (Point& q : pts) {
    q.y -= yc;
    q.z -= zc;
  }
  // The action brought by a power of two (exactly) to a largest component
  // of order one; a zero action is taken on the tension ray about the
  // middle, as N = 0 without moment.
  if (is_zero(a)) {
    auto found = ray_capacity(s, l, pts, Action{1.0, 0.0, 0.0}, stop);
    if (!found) return vlx_base::Err{found.error()};
    return Action{*found, 0.0 + zc * *found, 0.0 - yc * *found};
  }
  const int e = order_of(a);
  const Action b{std::ldexp(a[0], -e), std::ldexp(a[1], -e), std::ldexp(a[2], -e)};
  auto found = ray_capacity(s, l, pts, Action{b[0], b[1] - zc * b[0], b[2] + yc * b[0]}, stop);
  if (!found) return vlx_base::Err{found.error()};
  if (*found == 0.0) return Action{0.0, 0.0, 0.0};
  // The capacity exactly on the action's ray.
  return Action{*found * b[0], *found * b[1], *found * b[2]};
}

vlx_base::Result<Justification, RcError> justify_uls(const ConcreteSection& s, const RebarLayout& l,
                                                      const Action& a, vlx_base::StopCheck& stop) {
  if (is_zero(a)) return justification(a, Action{0.0, 0.0, 0.0});
  auto c = ultimate_capacity(s, l, a, stop);
  if (!c) return vlx_base::Err{c.error()};
  return justification(a, *c);
}

bool is_zero(const Action& a) { return a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0; }

namespace {

// The length of the nonzero action `a` as m * 2^e: the components are
// brought (exactly) to a largest of order one before they are squared, so
// that a huge or tiny action neither overflows nor underflows.
double length_of(const Action& a, int& e) {
  e = order_of(a);
  const double x = std::ldexp(a[0], -e), y = std::ldexp(a[1], -e), z = std::ldexp(a[2], -e);
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

Justification justification(const Action& a, const Action& c) {
  Justification j{"ULS interaction utilization (N,My,Mz)", "", "EN 1992-1-1 §6.1", 0.0, 0.0, false};
  if (is_zero(c)) {
    j.value = is_zero(a) ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (!is_zero(a)) {
    int ea = 0, ec = 0;
    const double la = length_of(a, ea), lc = length_of(c, ec);
    j.value = std::ldexp(la / lc, ea - ec);
  }
  j.margin = 1.0 - j.value;
  j.failed = !(j.margin >= 0.0);
  return j;
}

}  // namespace vlx_rc
