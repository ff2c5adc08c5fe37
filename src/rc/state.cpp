// Section state.  Residuals are scaled per component by the target or by
// the sup-stiffness at a reference strain of 0.001, whichever is larger
// (state_detail::measures_of).
// Where the Newton loses the plane (an iterate past crushing, where the
// concrete carries nothing and the tangent says nothing of the way back),
// or ends on a plane with crushed concrete, the descent of
// state_descent.cpp, which cannot lose it, finds the plane whose concrete
// all carries; the Newton stays first so that the planes it finds keep their
// values.
#include "rc/state.hpp"

#include <cmath>
#include <limits>

#include "rc/state_descent.hpp"

namespace vlx_rc {

using K = RcError::Kind;
namespace small_lu = vlx_base::small_lu;

namespace {

// A tangent is singular only when a whole pivot column is exactly zero.
std::optional<small_lu::LuFactors<3>> tangent_lu(const Mat3& a) {
  return small_lu::lu_pp<3>(a, small_lu::Singular::ExactZero);
}

}  // namespace

Resultants assemble(const std::vector<Point>& pts, const Vec3& plane) {
  Resultants r;
  for (const Point& p : pts) {
    const double eps = (p.z * plane[1] + plane[0]) - plane[2] * p.y;
    const double sig = stress(p.law, eps);
    const double et = tangent(p.law, eps);
    r.s[0] += sig * p.area;
    r.s[1] += p.z * sig * p.area;
    r.s[2] -= p.y * sig * p.area;
    const double v[3] = {1.0, p.z, -p.y};
    const double c = et * p.area;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) r.k[i * 3 + j] += c * v[i] * v[j];
  }
  return r;
}

vlx_base::Result<RcState, RcError> solve_state(const ConcreteSection& s, const RebarLayout& l, const Action& t,
                                               vlx_base::StopCheck& stop) {
  auto pts_r = checked_points(s, l, t, false);
  if (!pts_r) return vlx_base::Err{pts_r.error()};
  const std::vector<Point>& pts = *pts_r;

  const state_detail::Measures measures = state_detail::measures_of(pts, t);
  const Mat3& k0 = measures.k0;
  const state_detail::Scaled& residual = measures.residual;
  const auto f0 = tangent_lu(k0);
  if (!f0) return vlx_base::Err{RcError::of(K::Singular)};

  Vec3 plane{0.0, 0.0, 0.0};
  Resultants cur = assemble(pts, plane);
  double r = residual(cur.s);
  if (r <= 1e-12) return RcState{plane[0], plane[1], plane[2], true};
  for (int it = 0; it < 400; ++it) {
    const Vec3 rhs{t[0] - cur.s[0], t[1] - cur.s[1], t[2] - cur.s[2]};
    const auto fk = tangent_lu(cur.k);
    const Vec3 x = fk ? small_lu::lu_solve<3>(*fk, rhs) : small_lu::lu_solve<3>(*f0, rhs);
    double best = std::numeric_limits<double>::infinity(), best_alpha = 1.0;
    double alpha = 1.0;
    for (int m = 0; m < 40; ++m, alpha *= 0.5) {
      if (stop.requested()) return vlx_base::Err{RcError::of(K::Interrupted)};
      const Vec3 cand{plane[0] + alpha * x[0], plane[1] + alpha * x[1], plane[2] + alpha * x[2]};
      const double rc = residual(assemble(pts, cand).s);
      if (m == 0 || rc < best) {
        best = rc;
        best_alpha = alpha;
      }
    }
    if (best < r || best <= 1e-12) {
      for (size_t i = 0; i < 3; ++i) plane[i] += best_alpha * x[i];
    } else {
      const Vec3 d = small_lu::lu_solve<3>(*f0, rhs);
      for (size_t i = 0; i < 3; ++i) plane[i] += d[i];
    }
    cur = assemble(pts, plane);
    r = residual(cur.s);
    if (r <= 1e-12) {
      if (!state_detail::crushed(pts, plane)) return RcState{plane[0], plane[1], plane[2], true};
      // Concrete past crushing carries nothing, so near the capacity a
      // plane with its most compressed fibres crushed can balance the
      // action beside the plane whose fibres all carry it: that one, where
      // the descent finds it, is the section's state.  Else the crushed
      // plane is the only balance there is.
      auto carried = state_detail::descend(pts, residual, k0, stop);
      if (carried || carried.error().kind == K::Interrupted) return carried;
      return RcState{plane[0], plane[1], plane[2], true};
    }
  }
  return state_detail::descend(pts, residual, k0, stop);
}

}  // namespace vlx_rc
