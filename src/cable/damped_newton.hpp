// Damped two-unknown Newton iteration shared by the end-force and the
// unstressed-length solves of the catenary (internal to the cable kernel).
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/result.hpp"
#include "cable/cable_error.hpp"
#include "cable/projection.hpp"

namespace vlx_cable::kernel::detail {

// Largest residual component.  A NaN in either component makes the norm NaN,
// so a state with an undefined projection is never taken as converged or as
// an improvement.
inline double residual_norm(double rx, double rz) {
  if (std::isnan(rx) || std::isnan(rz)) return std::nan("");
  return std::fmax(std::fabs(rx), std::fabs(rz));
}

struct NewtonSettings {
  const char* solver = "";
  uint32_t max_iterations = 0;
  double tol_abs = 0.0;
  // After a failed line search the state is still accepted at this norm.
  double stalled_accept = 0.0;
  // Which unknown must stay strictly positive (0 or 1).
  int positive = 0;
  // The end-force Jacobian is a flexibility and must be positive definite;
  // the length Jacobian only has to be regular.
  bool require_positive_det = true;
};

struct NewtonResult {
  double x0 = 0.0;
  double x1 = 0.0;
  Projection proj;
  std::size_t steps = 0;
};

// Drives project(x0, x1) onto the target projections (dx, dz).  jac(proj)
// returns the 2x2 Jacobian {a, b, c, d} of (lx, lz) in (x0, x1), by rows.
template <class Project, class Jacobian>
vlx_base::Result<NewtonResult, CableError> damped_newton(const NewtonSettings& s, double dx,
                                                         double dz, double x0, double x1,
                                                         Project project, Jacobian jac) {
  NewtonResult st{x0, x1, project(x0, x1), 0};
  double rx = st.proj.lx - dx;
  double rz = st.proj.lz - dz;
  double norm = residual_norm(rx, rz);
  if (norm <= s.tol_abs) return st;
  const auto fail = [&](std::size_t n) {
    return vlx_base::Err{CableError::not_converged(s.solver, n)};
  };
  for (;;) {
    if (st.steps == s.max_iterations) return fail(s.max_iterations);
    ++st.steps;
    const auto j = jac(st.proj);
    const double det = j[0] * j[3] - j[1] * j[2];
    const bool regular = std::isfinite(det) && (s.require_positive_det ? det > 0.0 : det != 0.0);
    if (!regular) return fail(st.steps);
    const double d0 = -(j[3] * rx - j[1] * rz) / det;
    const double d1 = -(j[0] * rz - j[2] * rx) / det;

    const double xp = s.positive == 0 ? st.x0 : st.x1;
    const double dp = s.positive == 0 ? d0 : d1;
    double t = 1.0;
    while (xp + t * dp <= 0.0) {
      t *= 0.5;
      if (t < 1e-300) return fail(st.steps);
    }

    bool accepted = false;
    for (int trial = 0; trial < 40; ++trial) {
      const double y0 = st.x0 + t * d0;
      const double y1 = st.x1 + t * d1;
      const Projection p = project(y0, y1);
      const double ux = p.lx - dx;
      const double uz = p.lz - dz;
      const double u = residual_norm(ux, uz);
      if (u < norm || u <= s.tol_abs) {
        st.x0 = y0;
        st.x1 = y1;
        st.proj = p;
        rx = ux;
        rz = uz;
        norm = u;
        if (u <= s.tol_abs) return st;
        accepted = true;
        break;
      }
      t *= 0.5;
    }
    if (!accepted) {
      if (norm <= s.stalled_accept) return st;
      return fail(st.steps);
    }
  }
}

}  // namespace vlx_cable::kernel::detail
