// Brent's method for a root of f inside a bracket [a, b] over which f
// changes sign: inverse quadratic interpolation and secant steps kept within
// the bracket, bisection where they would not shrink it fast enough.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>

namespace vlx_base {

struct BrentRoot {
  enum class Status { Converged, Aborted, MaxIterations };
  Status status = Status::Aborted;
  double x = 0.0, fx = 0.0;  // the best end of the last bracket
};

// f(x) returns the value at x, or none to abort the search.  The bracket
// closes when it is no wider than 2 (2 eps |x| + abs_tol / 2) about the best
// end, or f there is exactly zero.  fa and fb are f(a) and f(b), of opposite
// signs (or one of them zero).
template <class F>
BrentRoot brent_root(F&& f, double a, double b, double fa, double fb, double abs_tol, uint32_t max_iterations) {
  constexpr double eps = 0x1p-52;
  double c = b, fc = fb, d = 0.0, e = 0.0;
  for (uint32_t iter = 0; iter < max_iterations; ++iter) {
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
    const double tol1 = 2.0 * eps * std::fabs(b) + 0.5 * abs_tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return {BrentRoot::Status::Converged, b, fb};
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
    b += std::fabs(d) > tol1 ? d : (xm >= 0.0 ? std::fabs(tol1) : -std::fabs(tol1));
    const std::optional<double> fb_next = f(b);
    if (!fb_next) return {BrentRoot::Status::Aborted, b, fb};
    fb = *fb_next;
  }
  return {BrentRoot::Status::MaxIterations, b, fb};
}

}  // namespace vlx_base
