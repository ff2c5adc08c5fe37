// Tension control by upward bracketing on L0 and Brent's method.
#include "cable/tension_control.hpp"

#include <cmath>

namespace vlx_cable::control {

using kernel::CableEndForces;
using vlx_base::Err;
using vlx_base::Result;

namespace {

double tension_of(const TensionTarget& target, const CableEndForces& f) {
  switch (target.kind) {
    case TensionTarget::Kind::H:
      return f.h;
    case TensionTarget::Kind::T1:
      return f.t1();
    case TensionTarget::Kind::T2:
      return f.t2();
  }
  return f.h;
}

double with_sign(double magnitude, double sign_of) {
  return sign_of >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

}  // namespace

Result<TensionControlResult, CableError> solve_tension_control(
    const TensionTarget& target, const kernel::CableSolveOptions& options, double dx, double dz,
    double ea, double w) {
  if (!std::isfinite(target.value)) return Err{CableError::non_finite("target tension")};
  if (target.value <= 0.0) return Err{CableError::non_positive_target(target.value)};

  // Residual: tension reached minus target; it falls as L0 grows until the
  // cable's own weight starts to dominate.
  const auto residual = [&](double l0) -> Result<double, CableError> {
    auto f = kernel::solve_catenary(options, dx, dz, l0, ea, w);
    if (!f.ok()) return Err{std::move(f).error()};
    return tension_of(target, f.value()) - target.value;
  };

  const double chord = std::hypot(dx, dz);
  const double l0_first = chord / 1.045;
  auto g_first = residual(l0_first);
  if (!g_first.ok()) return Err{std::move(g_first).error()};
  if (g_first.value() < 0.0) return Err{CableError::bracket_failed(l0_first, l0_first)};

  double lo = l0_first;
  double g_lo = g_first.value();
  double hi = 0.0;
  double g_hi = 0.0;
  bool bracketed = false;
  for (int k = 1; k <= 60; ++k) {
    const double l0_k = std::pow(1.05, k) * chord / 1.045;
    auto g_k = residual(l0_k);
    if (!g_k.ok()) return Err{std::move(g_k).error()};
    if (g_k.value() <= 0.0) {
      hi = l0_k;
      g_hi = g_k.value();
      bracketed = true;
      break;
    }
    if (g_k.value() > g_lo) return Err{CableError::bracket_failed(lo, l0_k)};
    lo = l0_k;
    g_lo = g_k.value();
  }
  if (!bracketed) {
    return Err{CableError::bracket_failed(l0_first, std::pow(1.05, 60) * chord / 1.045)};
  }

  // Brent's method (inverse quadratic interpolation, secant, bisection).
  const double eps = 0x1p-52;
  double a = lo, b = hi, c = hi;
  double fa = g_lo, fb = g_hi, fc = g_hi;
  double d = 0.0, e = 0.0;
  for (uint32_t iter = 0; iter < options.brent_max_iter; ++iter) {
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 2.0 * eps * std::fabs(b) + 0.5 * options.brent_tol * chord;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) {
      auto f = kernel::solve_catenary(options, dx, dz, b, ea, w);
      if (!f.ok()) return Err{std::move(f).error()};
      return TensionControlResult{b, std::move(f).value()};
    }
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        const double qa = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
      const double min2 = std::fabs(e * q);
      if (2.0 * p < std::fmin(min1, min2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tol1 ? d : with_sign(tol1, xm);
    auto g_b = residual(b);
    if (!g_b.ok()) return Err{std::move(g_b).error()};
    fb = g_b.value();
  }
  return Err{CableError::not_converged("brent-tension-control", options.brent_max_iter)};
}

}  // namespace vlx_cable::control
