// End-force solve of the planar elastic catenary, its start values and the
// quantities derived from a solved state.
#include "cable/catenary.hpp"

#include <array>
#include <cmath>

#include "cable/damped_newton.hpp"
#include "cable/projection.hpp"

namespace vlx_cable::kernel {

using vlx_base::Err;

const char* regime_name(CableRegime regime) {
  return regime == CableRegime::Exact ? "exact" : "linear_surrogate";
}

double CableEndForces::t1() const { return std::hypot(h, v1); }
double CableEndForces::t2() const { return std::hypot(h, v2()); }

double CableEndForces::stretched_length() const {
  const double ta = t1();
  const double tb = t2();
  const double vb = v2();
  double tension_integral;
  // Weight at most 0.5 % of the horizontal force: h = 1000 with w l0 = 4 goes here. With h > 0 a
  // weightless cable does too, so the closed form never divides by w = 0.
  if (0.005 * h >= w * l0) {
    // Nearly straight: the tension barely varies along the cable, so three
    // Simpson points suffice, while the closed form below would cancel
    // digits and divide by a vanishing weight.
    const double tm = std::hypot(h, v1 + w * l0 / 2.0);
    tension_integral = (ta + 4.0 * tm + tb) * l0 / 6.0;
  } else {
    // Integral of sqrt(h^2 + v^2) over the unstressed length, taken over v instead, since dv = w
    // ds.
    tension_integral =
        ((std::asinh(vb / h) - std::asinh(v1 / h)) * h * h + tb * vb - ta * v1) / (2.0 * w);
  }
  return l0 + tension_integral / ea;
}

// Differentiates the two span equations at fixed dx and dz: the changes of h and v1 must cancel
// the direct effect of l0 on both spans. The 2x2 system is solved by Cramer's rule at the stored
// state.
CableEndForces::L0Rates CableEndForces::d_dl0() const {
  const Projection p = projection(h, v1, l0, ea, w);
  const double det = p.f11 * p.f22 - p.f12 * p.f12;
  L0Rates r;
  r.dh = -(p.f22 * p.dlx_dl0 - p.f12 * p.dlz_dl0) / det;
  r.dv1 = -(p.f11 * p.dlz_dl0 - p.f12 * p.dlx_dl0) / det;
  return r;
}

namespace {

// Root a > 0 of sinh(a) = r a: half the catenary's angular spread.
double catenary_parameter(double r) {
  double a;
  // For large r the iteration a = asinh(r a) contracts quickly. Otherwise sinh(a)/a is cut after
  // a^2/6: r = 1.5 starts at 1.73 for a root near 1.62. The floor keeps a positive at r = 1, and
  // fmax drops the NaN if rounding puts r below 1.
  if (r > 3.0) {
    a = std::asinh(r);
    for (int i = 0; i < 19; ++i) a = std::asinh(r * a);
  } else {
    a = std::fmax(std::sqrt(6.0 * (r - 1.0)), 1e-8);
  }
  for (int i = 0; i < 50; ++i) {
    const double slope = std::cosh(a) - r;
    // Left of the minimum of sinh(a) - r a, a Newton step would head for the trivial root 0, so a
    // is doubled until the slope is positive.
    if (slope <= 0.0) {
      a *= 2.0;
      continue;
    }
    const double step = (std::sinh(a) - r * a) / slope;
    a -= step;
    if (std::fabs(step) <= 1e-12 * std::fmax(std::fabs(a), 1.0)) break;
  }
  return a;
}

}  // namespace

StartValues initial_guess(double dx, double dz, double l0, double ea, double w) {
  const double c = std::hypot(dx, dz);
  const double strain = c / l0 - 1.0;
  StartValues sv;
  // Taut: the tension ea * strain, at least w c, is laid along the chord and half the weight is
  // taken off at end 1. dx = 102, dz = 0, l0 = 100, ea = 10000, w = 1 give h = 200, v1 = -50.
  if (strain > 0.0) {
    double t = std::fmax(ea * strain, w * c);
    if (std::isnan(t)) t = ea * strain;
    sv.h = dx * t / c;
    sv.v1 = dz * t / c - w * l0 / 2.0;
    return sv;
  }
  const double smallest_normal = 0x1p-1022;
  // Slack: the inextensible catenary obeys sqrt(l0^2 - dz^2) = dx sinh(a) / a. The floor keeps the
  // root positive when rounding cancels the difference.
  const double r = std::sqrt(std::fmax(l0 * l0 - dz * dz, smallest_normal)) / dx;
  const double a = catenary_parameter(r);
  const double slope_ratio = dz / l0;
  // This is atanh(dz / l0), the shift of the lowest point due to the rise. At dz = 0 it vanishes
  // and v1 becomes -w l0 / 2.
  const double mid = 0.5 * std::log1p(2.0 * slope_ratio / (1.0 - slope_ratio));
  sv.h = w * dx / (2.0 * a);
  sv.v1 = sv.h * std::sinh(mid - a);
  return sv;
}

vlx_base::Result<CableEndForces, CableError> solve_catenary(const CableSolveOptions& options,
                                                            double dx, double dz, double l0,
                                                            double ea, double w) {
  // Finiteness is tested first because a NaN would slip through every comparison below.
  if (!std::isfinite(dx)) return Err{CableError::non_finite("dx")};
  if (!std::isfinite(dz)) return Err{CableError::non_finite("dz")};
  if (!std::isfinite(l0)) return Err{CableError::non_finite("l0")};
  if (!std::isfinite(ea)) return Err{CableError::non_finite("ea")};
  if (!std::isfinite(w)) return Err{CableError::non_finite("w")};
  if (ea <= 0.0) return Err{CableError::non_positive_ea(ea)};
  if (l0 <= 0.0) return Err{CableError::non_positive_l0(l0)};
  if (w < 0.0) return Err{CableError::negative_weight(w)};

  const double c = std::hypot(dx, dz);
  const double scale = std::fmax(c, l0);
  // A negative dx is refused here as well; callers must pass the run as a positive length.
  if (dx <= 1e-12 * scale) return Err{CableError::vertical_chord(dx, scale)};
  // Must agree with kMeanStrainCap, which the error text prints.
  const double cap_length = 1.05 * l0;  // the 5 % mean-strain cap
  if (c >= cap_length) return Err{CableError::chord_beyond_cap(c, cap_length)};
  if (w == 0.0 && l0 >= c) return Err{CableError::weightless_slack(c, l0)};

  detail::NewtonSettings settings;
  settings.solver = "catenary-newton";
  settings.max_iterations = options.max_iter;
  // The residuals are spans, so the tolerance scales with the cable's size.
  settings.tol_abs = options.tol * scale;
  settings.stalled_accept = 1e-11 * scale;
  settings.positive = 0;
  settings.require_positive_det = true;

  const StartValues start = initial_guess(dx, dz, l0, ea, w);
  auto solved = detail::damped_newton(
      settings, dx, dz, start.h, start.v1,
      [&](double h, double v) { return projection(h, v, l0, ea, w); },
      [](const Projection& p) { return std::array<double, 4>{p.f11, p.f12, p.f12, p.f22}; });
  // The Jacobian passed above is symmetric, hence f12 twice.
  if (!solved.ok()) return Err{std::move(solved).error()};
  const detail::NewtonResult& n = solved.value();

  CableEndForces out;
  out.h = n.x0;
  out.v1 = n.x1;
  out.l0 = l0;
  out.ea = ea;
  out.w = w;
  out.dx = dx;
  out.dz = dz;
  out.iters = n.steps;
  out.regime = CableRegime::Exact;
  out.taut_series = n.proj.taut_series;
  return out;
}

}  // namespace vlx_cable::kernel
