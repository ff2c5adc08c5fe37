// Section state by descent.  The resultants of a plane are the gradient of
// the section's strain energy, the sum over its points of area times the
// integral of the stress up to the point's strain.  Every law here has a
// stress that never falls as the strain grows, except the parabola-rectangle
// law, which drops to zero past crushing; with its plateau carried on past
// crushing the energy is convex, and the plane carrying an action is a least
// point of the energy less the action's work.  A plane of the section as it
// is that carries the action (every action within the capacity has one, as
// its strains stay within the ultimate ones) is such a least point, and
// where the tangent is regular it is the only one.  So the search descends:
// Newton directions (the tangent with a trace of the sup-tangent, which
// keeps them defined where cracked concrete and yielded bars leave the
// tangent singular), each followed to where the energy stops falling along
// it.  No step raises the energy, so the search cannot wander off.  The
// plane found stands only if the section as it is carries the action there
// (no fibre past crushing); where the least point has concrete past
// crushing, or the energy has no least point, the action is beyond what any
// plane carries.
#include "rc/state_descent.hpp"

#include <cmath>
#include <limits>

namespace vlx_rc::state_detail {

namespace small_lu = vlx_base::small_lu;
using K = RcError::Kind;

double Scaled::operator()(const Vec3& s) const {
  double r = 0.0;
  for (size_t i = 0; i < 3; ++i) {
    const double v = std::fabs(s[i] - target[i]) / scale[i];
    if (v > r) r = v;
  }
  return r;
}

Measures measures_of(const std::vector<Point>& pts, const Action& t) {
  Measures m{{}, {t, {}}};
  double sum_e = 0.0, sum_ez = 0.0, sum_ey = 0.0;
  for (const Point& p : pts) {
    const double c = sup_tangent(p.law) * p.area;
    const double v[3] = {1.0, p.z, -p.y};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) m.k0[i * 3 + j] += c * v[i] * v[j];
    sum_e += c;
    sum_ez += c * std::fabs(p.z);
    sum_ey += c * std::fabs(p.y);
  }
  const double tiny = std::numeric_limits<double>::min();
  const double sums[3] = {sum_e, sum_ez, sum_ey};
  for (size_t i = 0; i < 3; ++i) m.residual.scale[i] = std::fmax(std::fmax(std::fabs(t[i]), 0.001 * sums[i]), tiny);
  return m;
}

namespace {

constexpr double kTolerance = 1e-12;
constexpr int kSteps = 100;
// The share of the sup-tangent in the matrix of the Newton direction.
constexpr double kSupShare = 1e-8;
// A step length is taken where the slope of the energy along the direction
// lies between kSlope times its slope at the start and zero: the energy has
// fallen, and by enough.
constexpr double kSlope = 0.25;
constexpr int kDoublings = 60;
constexpr int kNarrowings = 100;

bool past_crushing(const RcConcreteLaw& law, double eps) {
  const auto* p = std::get_if<ParabolaRectangle>(&law);
  return p && -eps > p->eps_cu2 * 1.000000000001;
}

// The stress of a law with the parabola-rectangle plateau carried on past
// crushing (the same stress up to it).
double carried_stress(const RcConcreteLaw& law, double eps) {
  if (past_crushing(law, eps)) return -std::get<ParabolaRectangle>(law).fcd;
  return stress(law, eps);
}

double strain_at(const Point& p, const Vec3& plane) { return (p.z * plane[1] + plane[0]) - plane[2] * p.y; }

struct Sums {
  Vec3 carried{};  // resultants with the plateau carried on
  Vec3 actual{};   // resultants of the laws as they are
  Mat3 k{};        // tangent (the same for both)
};

Sums sums(const std::vector<Point>& pts, const Vec3& plane, bool with_tangent) {
  Sums r;
  for (const Point& p : pts) {
    const double eps = strain_at(p, plane);
    const double v[3] = {1.0, p.z, -p.y};
    const double sig = carried_stress(p.law, eps) * p.area;
    for (size_t i = 0; i < 3; ++i) r.carried[i] += v[i] * sig;
    if (!with_tangent) continue;
    const double act = stress(p.law, eps) * p.area;
    for (size_t i = 0; i < 3; ++i) r.actual[i] += v[i] * act;
    const double c = tangent(p.law, eps) * p.area;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) r.k[i * 3 + j] += c * v[i] * v[j];
  }
  return r;
}

}  // namespace

bool crushed(const std::vector<Point>& pts, const Vec3& plane) {
  for (const Point& p : pts)
    if (past_crushing(p.law, strain_at(p, plane))) return true;
  return false;
}

vlx_base::Result<RcState, RcError> descend(const std::vector<Point>& pts, const Scaled& residual, const Mat3& k0,
                                           vlx_base::StopCheck& stop) {
  const Action& t = residual.target;
  const auto refused = vlx_base::Err{RcError::indexed(K::NotConverged, 400)};
  const auto stopped = vlx_base::Err{RcError::of(K::Interrupted)};
  Vec3 plane{0.0, 0.0, 0.0};
  for (int it = 0; it < kSteps; ++it) {
    if (stop.requested()) return stopped;
    const Sums here = sums(pts, plane, true);
    // The least point: the state where no concrete is past crushing (an
    // iterate that balances the action with crushed concrete, by chance,
    // is not the least point and descends on), else beyond any plane.
    if (residual(here.carried) <= kTolerance) {
      if (residual(here.actual) <= kTolerance) return RcState{plane[0], plane[1], plane[2], true};
      return refused;
    }
    const Vec3 r{t[0] - here.carried[0], t[1] - here.carried[1], t[2] - here.carried[2]};
    Mat3 b = here.k;
    for (size_t i = 0; i < 9; ++i) b[i] += kSupShare * k0[i];
    const auto fb = small_lu::lu_pp<3>(b, small_lu::Singular::ExactZero);
    if (!fb) return refused;
    const Vec3 x = small_lu::lu_solve<3>(*fb, r);
    // The slope of the energy along x at the step length a.
    auto slope = [&](double a) {
      const Vec3 p{plane[0] + a * x[0], plane[1] + a * x[1], plane[2] + a * x[2]};
      const Vec3 s = sums(pts, p, false).carried;
      return x[0] * (s[0] - t[0]) + x[1] * (s[1] - t[1]) + x[2] * (s[2] - t[2]);
    };
    const double g0 = -(x[0] * r[0] + x[1] * r[1] + x[2] * r[2]);
    if (!(g0 < 0.0)) return refused;
    const double band = kSlope * g0;
    auto taken = [&](double g) { return band <= g && g <= 0.0; };
    // The slope grows with the step length (the energy is convex): the
    // full step, else doublings while it is still steep, then the bracket
    // narrowed by regula falsi (Illinois) onto the band.
    double a = 1.0;
    double g = slope(a);
    if (!taken(g)) {
      double lo = 0.0, g_lo = g0, hi = 1.0, g_hi = g;
      if (g < 0.0) {
        int k = 0;
        for (; k < kDoublings && g < band; ++k) {
          if (stop.requested()) return stopped;
          lo = a, g_lo = g;
          a *= 2.0;
          g = slope(a);
        }
        // Still steep after every doubling: the energy falls without end.
        if (g < band) return refused;
        hi = a, g_hi = g;
      }
      int side = 0;
      for (int k = 0; k < kNarrowings && !taken(g); ++k) {
        if (stop.requested()) return stopped;
        a = (lo * g_hi - hi * g_lo) / (g_hi - g_lo);
        if (!(a > lo && a < hi)) a = 0.5 * (lo + hi);
        if (!(a > lo && a < hi)) break;
        g = slope(a);
        if (g < 0.0) {
          lo = a, g_lo = g;
          if (side < 0) g_hi *= 0.5;
          side = -1;
        } else {
          hi = a, g_hi = g;
          if (side > 0) g_lo *= 0.5;
          side = 1;
        }
      }
      // Short of the band, the longest step on which the energy still falls.
      if (!taken(g)) a = lo;
      if (!(a > 0.0)) return refused;
    }
    for (size_t i = 0; i < 3; ++i) plane[i] += a * x[i];
  }
  return refused;
}

}  // namespace vlx_rc::state_detail
