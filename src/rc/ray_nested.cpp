// The fast search for the capacity on an action's ray, by two nested
// one-dimensional root finds on the boundary of the section's domain.  Take
// a plane through the ray (the one holding the N axis, and then the one
// across it), with normal f1 and f2 across the ray within it.  Inner: along
// the meridian of one neutral-axis direction theta (profiles t from 0 to 3,
// uniform tension to uniform compression) the point where it pierces the
// plane.  Outer: the direction whose piercing point lies on the ray, where
// the point's angle psi about the origin within the plane, from the ray, is
// zero (the angle, unlike an offset over the distance along the ray, stays
// finite and continuous where the point passes behind the origin).  Each
// root is bracketed first (the inner from the last root found, or over a
// coarse look along the meridian; the outer over directions stepped away
// from the action's moment about the load point of a pole) and closed by
// Brent's method; the search ends as soon as a point is on the ray.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "base/brent.hpp"
#include "rc/ray_search.hpp"

namespace vlx_rc::ray {

namespace {

// Cells of the coarse look along a meridian, and of the steps over directions.
constexpr int kProfileCells = 24;
constexpr int kThetaCells = 24;
// The first half-width of the bracket about the last inner root.
constexpr double kWarmWidth = 1.0 / 128.0;
constexpr uint32_t kBrentIterations = 100;
// Crossings of one meridian through the plane closed, nearest the ray first.
constexpr size_t kCrossings = 3;
// Steps of the first plane's scan before the second plane's starts.
constexpr int kLead = 3;

double dot(const double* x, const std::array<double, 3>& v) { return x[0] * v[0] + x[1] * v[1] + x[2] * v[2]; }

struct Foot {
  double t = 0.0;
  Seen s;
  double psi = 0.0;     // the angle from the ray within the plane
  bool rising = true;  // whether the offset along f1 grows with t through the root
};

struct Nested {
  const RaySearch& rs;
  vlx_base::StopCheck& stop;
  Seen& best;
  std::array<double, 3> f1, f2;
  const Seen& pole0;
  const Seen& pole3;
  bool stopped = false;

  bool done() const { return stopped || best.off <= kOnRay; }

  std::optional<Seen> look(const ProfileParams& p, double t) {
    if (stop.requested()) {
      stopped = true;
      return std::nullopt;
    }
    const Seen s = rs.see_with(p, t);
    if (s.off < best.off) best = s;
    return s;
  }
  double g(const Seen& s) const { return dot(s.x, f1); }
  double psi(const Seen& s) const { return std::atan2(dot(s.x, f2), dot(s.x, rs.dir)); }

  // Closes the inner bracket [ta, tb] (g of opposite signs or zero at an
  // end); none when stopped or when the root is the origin.
  std::optional<Foot> close(const ProfileParams& p, double ta, const Seen& sa, double tb, const Seen& sb,
                            bool rising = true) {
    const double ga = g(sa), gb = g(sb);
    Foot out;
    out.rising = ta == tb ? rising : ta < tb ? ga < gb : gb < ga;
    if (ga == 0.0 || gb == 0.0) {
      out.t = ga == 0.0 ? ta : tb;
      out.s = ga == 0.0 ? sa : sb;
    } else {
      // The points looked at, to hand back the one the root ends on.
      std::vector<std::pair<double, Seen>> seen = {{ta, sa}, {tb, sb}};
      auto f = [&](double t) -> std::optional<double> {
        if (done()) return std::nullopt;
        const auto s = look(p, t);
        if (!s) return std::nullopt;
        seen.emplace_back(t, *s);
        return g(*s);
      };
      const auto r = vlx_base::brent_root(f, ta, tb, ga, gb, 8.0 * DBL_EPSILON, kBrentIterations);
      if (stopped) return std::nullopt;
      out.t = r.x;
      for (const auto& [t, s] : seen)
        if (t == r.x) out.s = s;
    }
    // The origin, where the tension profiles of a section without bars
    // carry nothing, lies in every plane but on no side of the ray.
    if (out.s.x[0] == 0.0 && out.s.x[1] == 0.0 && out.s.x[2] == 0.0) return std::nullopt;
    out.psi = psi(out.s);
    return out;
  }

  // Where the meridian of direction theta pierces the plane: first from the
  // last root `warm`, stepping the way the offset says until it changes
  // sign; else over the coarse look, the crossing nearest the ray.
  std::optional<Foot> foot(double theta, const Foot* warm) {
    const ProfileParams p = params_at(rs.pts, rs.nf, rs.base, theta);
    if (warm) {
      const auto s0 = look(p, warm->t);
      if (!s0) return std::nullopt;
      const double g0 = g(*s0);
      if (g0 == 0.0) return close(p, warm->t, *s0, warm->t, *s0, warm->rising);
      // Toward the root: down when the offset is already past it.
      const double way = (g0 > 0.0) == warm->rising ? -1.0 : 1.0;
      double t_in = warm->t;
      Seen s_in = *s0;
      for (double w = kWarmWidth; !done(); w *= 2.0) {
        const double t = std::fmin(3.0, std::fmax(0.0, warm->t + way * w));
        const auto s = look(p, t);
        if (!s) return std::nullopt;
        if ((g(*s) > 0.0) != (g0 > 0.0) || g(*s) == 0.0) {
          if (auto f = close(p, t_in, s_in, t, *s)) return f;
          break;
        }
        if (t == 0.0 || t == 3.0) break;
        t_in = t;
        s_in = *s;
      }
      if (done()) return std::nullopt;
    }
    std::array<Seen, kProfileCells + 1> row;
    row[0] = pole0;
    row[kProfileCells] = pole3;
    for (int j = 1; j < kProfileCells; ++j) {
      const auto s = look(p, 3.0 * j / kProfileCells);
      if (!s) return std::nullopt;
      row[j] = *s;
    }
    // Crossings, those whose ends lie nearest the ray first.
    std::vector<std::pair<double, int>> cells;
    for (int j = 0; j < kProfileCells; ++j) {
      const double ga = g(row[j]), gb = g(row[j + 1]);
      const bool changes = (ga < 0.0 && gb >= 0.0) || (ga > 0.0 && gb <= 0.0) || (ga == 0.0 && gb != 0.0);
      if (changes) cells.emplace_back(std::fmin(std::fabs(psi(row[j])), std::fabs(psi(row[j + 1]))), j);
    }
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::optional<Foot> nearest;
    for (size_t k = 0; k < cells.size() && k < kCrossings; ++k) {
      const int j = cells[k].second;
      const auto f = close(p, 3.0 * j / kProfileCells, row[j], 3.0 * (j + 1) / kProfileCells, row[j + 1]);
      if (done()) return std::nullopt;
      if (f && (!nearest || std::fabs(f->psi) < std::fabs(nearest->psi))) nearest = f;
    }
    return nearest;
  }

  // Closes the outer bracket between two directions whose piercing points
  // lie on either side of the ray.
  void close_theta(double ta, const Foot& fa, double tb, const Foot& fb) {
    Foot last = fa;
    auto f = [&](double theta) -> std::optional<double> {
      if (done()) return std::nullopt;
      auto r = foot(theta, &last);
      if (!r) return std::nullopt;
      last = *r;
      return r->psi;
    };
    vlx_base::brent_root(f, ta, tb, fa.psi, fb.psi, 4.0 * DBL_EPSILON, kBrentIterations);
  }

  // Whether the angles of two piercing points bracket the ray (not its
  // opposite, where the angle wraps from pi to -pi).
  static bool brackets(const Foot& a, const Foot& b) {
    if (a.psi == 0.0 || b.psi == 0.0) return true;
    return (a.psi > 0.0) != (b.psi > 0.0) && std::fabs(a.psi - b.psi) < std::numbers::pi;
  }

  // The scan over directions stepped away from theta0 both ways (k steps of
  // a cell, k in (-half, half]); each bracket of the ray between neighbours
  // is closed at once.
  static constexpr int half = kThetaCells / 2;
  double theta0 = 0.0;
  std::array<std::optional<Foot>, 2 * half + 1> at;  // index k + half
  double theta_of(int k) const { return theta0 + kTwoPi * k / kThetaCells; }

  // Looks at the directions of step `step` (0: theta0 itself); at the last
  // step the two ends of the scan meet at the back of the circle.
  void visit(int step) {
    if (step == 0) {
      at[half] = foot(theta0, nullptr);
      return;
    }
    for (const int k : {step, -step}) {
      if (k == -half || done()) continue;  // -half is the direction of +half
      const int near = k > 0 ? k - 1 : k + 1;
      const std::optional<Foot>& from = at[near + half];
      at[k + half] = foot(theta_of(k), from ? &*from : nullptr);
      const auto& here = at[k + half];
      if (!done() && here && from && brackets(*from, *here)) close_theta(theta_of(near), *from, theta_of(k), *here);
    }
    const auto& a = at[2 * half];
    const auto& b = at[1];
    if (step == half && !done() && a && b && brackets(*a, *b))
      close_theta(theta_of(half), *a, theta_of(1 - half) + kTwoPi, *b);
  }
};

}  // namespace

bool nested_search(const RaySearch& rs, vlx_base::StopCheck& stop, Seen& best) {
  const auto& d = rs.dir;
  // The plane holding the ray and the N axis: f2 is the moment across the
  // action's own, f1 across the ray within the plane.  A pure axial action
  // takes the planes of the two moment axes.
  std::array<double, 3> f1{0.0, 1.0, 0.0}, f2{0.0, 0.0, 1.0};
  const double m = std::hypot(d[1], d[2]);
  if (m > 0.0) {
    f2 = {0.0, -d[2] / m, d[1] / m};
    f1 = {m, -d[0] * (d[1] / m), -d[0] * (d[2] / m)};
  }
  // The poles do not depend on the direction.
  const ProfileParams p0 = params_at(rs.pts, rs.nf, rs.base, 0.0);
  Seen poles[2];
  for (int k = 0; k < 2; ++k) {
    if (stop.requested()) return false;
    poles[k] = rs.see_with(p0, 3.0 * k);
    if (poles[k].off < best.off) best = poles[k];
  }
  if (best.off <= kOnRay) return true;
  // The first direction: that of the action's moment about the load point
  // of the pole on its side (uniform compression, or the bars' tension),
  // where a section bent about that moment's axis has its neutral axis.
  const Seen& pole = d[0] > 0.0 && poles[0].x[0] > 0.0 ? poles[0] : poles[1];
  double rel[2] = {d[1], d[2]};
  if (d[0] != 0.0 && pole.x[0] != 0.0)
    for (int k = 0; k < 2; ++k) rel[k] = d[k + 1] - d[0] * (pole.x[k + 1] / pole.x[0]);
  const double theta0 = rel[0] != 0.0 || rel[1] != 0.0 ? std::atan2(rel[1], rel[0]) : 0.0;
  // Both planes through the ray scanned in turn, the second (across the
  // first) once the first has looked within kLead cells of theta0: the
  // meridians may pierce one of them badly (nearly along it, or not at all
  // over a range of directions).
  Nested a{rs, stop, best, f1, f2, poles[0], poles[1], false, theta0, {}};
  Nested b{rs, stop, best, f2, {-f1[0], -f1[1], -f1[2]}, poles[0], poles[1], false, theta0, {}};
  auto go = [&](Nested& n, int step) {
    if (!a.done() && !b.done()) n.visit(step);
  };
  for (int step = 0; step <= kLead; ++step) go(a, step);
  for (int step = 0; step <= kLead; ++step) go(b, step);
  for (int step = kLead + 1; step <= Nested::half; ++step) {
    go(a, step);
    go(b, step);
  }
  return !a.stopped && !b.stopped;
}

}  // namespace vlx_rc::ray
