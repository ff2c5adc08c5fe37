// Capacity search: a scan of 512 profiles for the first sign change of the
// cross product between the action and the capacity curve on the action's
// side, then 80 bisections.
#include "rc/capacity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlx_rc {

using K = RcError::Kind;

namespace {
constexpr double kTiny = std::numeric_limits<double>::min();
constexpr double kSteelLimit = 0.045;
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

vlx_base::Result<Action, RcError> ultimate_capacity(const ConcreteSection& s, const RebarLayout& l, const Action& a,
                                                    vlx_base::StopCheck& stop) {
  auto pts_r = checked_points(s, l, a, true);
  if (!pts_r) return vlx_base::Err{pts_r.error()};
  const std::vector<Point>& pts = *pts_r;
  if (pts.empty()) return vlx_base::Err{RcError::of(K::Singular)};
  const auto& law = std::get<ParabolaRectangle>(s.law);

  ProfileParams p;
  p.eps_c2 = law.eps_c2;
  p.eps_cu2 = law.eps_cu2;
  const double m = std::hypot(a[1], a[2]);
  const bool moment = m > 1e-12 * std::fmax(std::fabs(a[0]), kTiny);
  if (moment) {
    p.u_y = a[1] / m;
    p.u_z = a[2] / m;
  }
  const size_t nf = s.fibres.size();
  auto depth = [&](const Point& q) { return p.u_z * q.y - p.u_y * q.z; };
  const size_t c0 = 0, c1 = nf > 0 ? nf : pts.size();  // concrete fibres, or the bars when there are none
  p.d_top = -std::numeric_limits<double>::infinity();
  p.d_bot = std::numeric_limits<double>::infinity();
  for (size_t i = c0; i < c1; ++i) {
    p.d_top = std::fmax(p.d_top, depth(pts[i]));
    p.d_bot = std::fmin(p.d_bot, depth(pts[i]));
  }
  if (pts.size() > nf) {
    p.d_s = std::numeric_limits<double>::infinity();
    for (size_t i = nf; i < pts.size(); ++i) p.d_s = std::fmin(p.d_s, depth(pts[i]));
  } else {
    p.d_s = p.d_bot;
  }

  if (!moment) return action_at(pts, p, a[0] < 0.0 ? 3.0 : 0.0);

  auto curve = [&](double t) {
    const Action c = action_at(pts, p, t);
    const double mp = c[1] * p.u_y + c[2] * p.u_z;
    return std::array<double, 2>{a[0] * mp - m * c[0], a[0] * c[0] + m * mp};  // cross, dot
  };
  double lo = 0.0, hi = 0.0;
  bool found = false;
  auto prev = curve(0.0);
  double t_prev = 0.0;
  for (int i = 1; i <= 512; ++i) {
    if (stop.requested()) return vlx_base::Err{RcError::of(K::Interrupted)};
    const double ti = 3.0 * i / 512.0;
    const auto cur = curve(ti);
    const bool sign_change = (prev[0] < 0.0) != (cur[0] < 0.0) || prev[0] == 0.0 || cur[0] == 0.0;
    if (sign_change && (prev[1] > 0.0 || cur[1] > 0.0)) {
      lo = t_prev;
      hi = ti;
      found = true;
      break;
    }
    prev = cur;
    t_prev = ti;
  }
  if (!found) return vlx_base::Err{RcError::of(K::NoBracket)};
  double c_lo = curve(lo)[0];
  for (int it = 0; it < 80; ++it) {
    if (stop.requested()) return vlx_base::Err{RcError::of(K::Interrupted)};
    const double mid = (lo + hi) * 0.5;
    const double c_mid = curve(mid)[0];
    if ((c_mid >= 0.0) == (c_lo >= 0.0)) {
      lo = mid;
      c_lo = c_mid;
    } else {
      hi = mid;
    }
  }
  return action_at(pts, p, hi);
}

vlx_base::Result<Justification, RcError> justify_uls(const ConcreteSection& s, const RebarLayout& l,
                                                      const Action& a, vlx_base::StopCheck& stop) {
  Justification j{"ULS interaction utilization (N,My,Mz)", "", "EN 1992-1-1 §6.1", 0.0, 0.0, false};
  const double a2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
  if (a2 != 0.0) {
    auto c = ultimate_capacity(s, l, a, stop);
    if (!c) return vlx_base::Err{c.error()};
    const double c2 = (*c)[0] * (*c)[0] + (*c)[1] * (*c)[1] + (*c)[2] * (*c)[2];
    if (c2 == 0.0) return vlx_base::Err{RcError::of(K::NoBracket)};
    j.value = std::sqrt(a2) / std::sqrt(c2);
  }
  j.margin = 1.0 - j.value;
  j.failed = !(j.margin >= 0.0);
  return j;
}

}  // namespace vlx_rc
