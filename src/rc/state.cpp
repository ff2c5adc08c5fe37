// Section state.  Residuals are scaled per component by the target or by
// the sup-stiffness at a reference strain of 0.001, whichever is larger.
#include "rc/state.hpp"

#include <cmath>
#include <limits>

namespace vlx_rc {

using K = RcError::Kind;

std::optional<Lu3> lu3(const Mat3& a) {
  Lu3 f;
  f.lu = a;
  for (size_t k = 0; k < 3; ++k) {
    size_t r = k;
    for (size_t i = k + 1; i < 3; ++i)
      if (std::fabs(f.lu[i][k]) > std::fabs(f.lu[r][k])) r = i;
    if (f.lu[r][k] == 0.0) return std::nullopt;
    if (r != k) {
      std::swap(f.lu[r], f.lu[k]);
      std::swap(f.perm[r], f.perm[k]);
    }
    for (size_t i = k + 1; i < 3; ++i) {
      const double m = f.lu[i][k] / f.lu[k][k];
      f.lu[i][k] = m;
      for (size_t j = k + 1; j < 3; ++j) f.lu[i][j] -= m * f.lu[k][j];
    }
  }
  return f;
}

Vec3 lu_solve3(const Lu3& f, const Vec3& rhs) {
  Vec3 y{};
  for (size_t i = 0; i < 3; ++i) {
    double v = rhs[f.perm[i]];
    for (size_t j = 0; j < i; ++j) v -= f.lu[i][j] * y[j];
    y[i] = v;
  }
  Vec3 x{};
  for (size_t ii = 3; ii-- > 0;) {
    double v = y[ii];
    for (size_t j = ii + 1; j < 3; ++j) v -= f.lu[ii][j] * x[j];
    x[ii] = v / f.lu[ii][ii];
  }
  return x;
}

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
      for (size_t j = 0; j < 3; ++j) r.k[i][j] += c * v[i] * v[j];
  }
  return r;
}

vlx_base::Result<RcState, RcError> solve_state(const ConcreteSection& s, const RebarLayout& l, const Action& t,
                                               vlx_base::StopCheck& stop) {
  auto pts_r = checked_points(s, l, t, false);
  if (!pts_r) return vlx_base::Err{pts_r.error()};
  const std::vector<Point>& pts = *pts_r;

  Mat3 k0{};
  double sum_e = 0.0, sum_ez = 0.0, sum_ey = 0.0;
  for (const Point& p : pts) {
    const double c = sup_tangent(p.law) * p.area;
    const double v[3] = {1.0, p.z, -p.y};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) k0[i][j] += c * v[i] * v[j];
    sum_e += c;
    sum_ez += c * std::fabs(p.z);
    sum_ey += c * std::fabs(p.y);
  }
  const auto f0 = lu3(k0);
  if (!f0) return vlx_base::Err{RcError::of(K::Singular)};
  const double tiny = std::numeric_limits<double>::min();
  const double sc[3] = {std::fmax(std::fmax(std::fabs(t[0]), 0.001 * sum_e), tiny),
                        std::fmax(std::fmax(std::fabs(t[1]), 0.001 * sum_ez), tiny),
                        std::fmax(std::fmax(std::fabs(t[2]), 0.001 * sum_ey), tiny)};
  auto residual = [&](const Vec3& s3) {
    double r = 0.0;
    for (size_t i = 0; i < 3; ++i) {
      const double v = std::fabs(s3[i] - t[i]) / sc[i];
      if (v > r) r = v;
    }
    return r;
  };

  Vec3 plane{0.0, 0.0, 0.0};
  Resultants cur = assemble(pts, plane);
  double r = residual(cur.s);
  if (r <= 1e-12) return RcState{plane[0], plane[1], plane[2], true};
  for (int it = 0; it < 400; ++it) {
    const Vec3 rhs{t[0] - cur.s[0], t[1] - cur.s[1], t[2] - cur.s[2]};
    const auto fk = lu3(cur.k);
    const Vec3 x = fk ? lu_solve3(*fk, rhs) : lu_solve3(*f0, rhs);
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
      const Vec3 d = lu_solve3(*f0, rhs);
      for (size_t i = 0; i < 3; ++i) plane[i] += d[i];
    }
    cur = assemble(pts, plane);
    r = residual(cur.s);
    if (r <= 1e-12) return RcState{plane[0], plane[1], plane[2], true};
  }
  return vlx_base::Err{RcError::indexed(K::NotConverged, 400)};
}

}  // namespace vlx_rc
