// Newton solve for the unstressed length (and end-1 vertical force) of a
// cable that spans a chord at a prescribed horizontal tension.
#include "cable/unstrained_length.hpp"

#include <array>
#include <cmath>

#include "cable/damped_newton.hpp"
#include "cable/projection.hpp"

namespace vlx_cable::kernel {

using vlx_base::Err;

// Holds h fixed and solves for (v1, l0) by damped_newton on the projections, starting from a
// closed-form estimate. The chord cap is tested last because it depends on the solved length.
vlx_base::Result<CableEndForces, CableError> solve_catenary_l0(const CableSolveOptions& options,
                                                               double dx, double dz, double h,
                                                               double ea, double w) {
  if (!std::isfinite(dx)) return Err{CableError::non_finite("dx")};
  if (!std::isfinite(dz)) return Err{CableError::non_finite("dz")};
  if (!std::isfinite(h)) return Err{CableError::non_finite("h")};
  if (!std::isfinite(ea)) return Err{CableError::non_finite("ea")};
  if (!std::isfinite(w)) return Err{CableError::non_finite("w")};
  if (ea <= 0.0) return Err{CableError::non_positive_ea(ea)};
  if (w < 0.0) return Err{CableError::negative_weight(w)};
  if (h <= 0.0) return Err{CableError::non_positive_target(h)};

  const double c = std::hypot(dx, dz);
  // The test is relative to the chord, and also refuses a negative dx and coincident ends (0 <=
  // 0). The start values below divide by dx.
  if (dx <= 1e-12 * c) return Err{CableError::vertical_chord(dx, c)};

  // Start from the inextensible catenary through the chord at tension h (the
  // straight chord when it is nearly straight), shortened by its mean strain.
  const double a = dx * w / (2.0 * h);
  double length, tension, v;
  // This branch also serves w = 0, where the other one would divide by zero.
  if (a < 1e-8) {
    length = c;
    tension = h * c / dx;
    v = h * dz / dx;
  } else {
    // For dx = 100, dz = 0, w = 1, h = 500: a = 0.1, b = 0, length is about 100.17 and v about
    // -50.08, half the weight, negative because the cable leaves end 1 downward.
    const double b = dz * w / (2.0 * h * std::sinh(a));
    const double root = std::sqrt(1.0 + b * b);
    length = (2.0 * h / w) * root * std::sinh(a);
    tension = h * root;
    v = h * std::sinh(std::asinh(b) - a);
  }
  const double l0_start = length / (1.0 + tension / ea);
  // A very large a overflows sinh, which is reported as non-convergence after 0 steps.
  if (!(std::isfinite(l0_start) && l0_start > 0.0) || !std::isfinite(v)) {
    return Err{CableError::not_converged("catenary-l0-newton", 0)};
  }

  detail::NewtonSettings settings;
  settings.solver = "catenary-l0-newton";
  settings.max_iterations = options.max_iter;
  settings.tol_abs = options.tol * std::fmax(c, l0_start);
  // Looser than the default tolerance, so that a line search stalled by rounding near the solution
  // still counts as solved.
  settings.stalled_accept = 1e-11 * c;
  // Unknown 1 is l0, which must stay positive; v1 may take either sign.
  settings.positive = 1;
  // The determinant is normally not positive here: for a level weightless cable f12 and dlz_dl0
  // vanish, leaving -dlx_dl0 * f22, which is negative.
  settings.require_positive_det = false;

  auto solved = detail::damped_newton(
      settings, dx, dz, v, l0_start,
      [&](double vv, double l0) { return projection(h, vv, l0, ea, w); },
      [](const Projection& p) {
        // Rows are lx and lz, columns v1 and l0, matching the order of the unknowns passed above.
        return std::array<double, 4>{p.f12, p.dlx_dl0, p.f22, p.dlz_dl0};
      });
  if (!solved.ok()) return Err{std::move(solved).error()};
  const detail::NewtonResult& n = solved.value();

  // A solved length of 100 refuses chords of 105 and more.
  const double cap_length = 1.05 * n.x1;
  if (c >= cap_length) return Err{CableError::chord_beyond_cap(c, cap_length)};

  CableEndForces out;
  out.h = h;
  out.v1 = n.x0;
  out.l0 = n.x1;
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
