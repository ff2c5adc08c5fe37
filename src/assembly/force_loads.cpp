// Equivalent nodal loads of distributed and point forces.
#include "assembly/force_loads.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/exact_end_loads.hpp"
#include "assembly/load_quadrature.hpp"
#include "elements/area_load.hpp"
#include "elements/force_flow.hpp"
#include "elements/hermite.hpp"
#include "elements/pressure_load.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_assembly {
namespace {

// The rows of r are the bar's local axes in global components, so this takes global to local.
Vec3d mul(const Mat3& r, const Vec3d& w) {
  Vec3d out;
  for (int i = 0; i < 3; ++i) out[i] = r(i, 0) * w[0] + r(i, 1) * w[1] + r(i, 2) * w[2];
  return out;
}

// Adds weight * (shape functions times q) at xi.
void add_distributed(Vec12& f, double xi, double weight, const Vec3d& q, double L) {
  // The weight must already be a length along the bar. Callers whose rule works in xi multiply by
  // L first.
  const auto n = vlx_elements::hermite(xi, L);
  f[0] += weight * ((1.0 - xi) * q[0]);
  f[6] += weight * (xi * q[0]);
  f[1] += weight * (n[0] * q[1]);
  f[5] += weight * (n[1] * q[1]);
  f[7] += weight * (n[2] * q[1]);
  f[11] += weight * (n[3] * q[1]);
  f[2] += weight * (n[0] * q[2]);
  // A positive rotation about local y moves the bar towards negative z, so the rotation terms of
  // the xz plane have the opposite sign to those of the xy plane.
  f[4] += weight * (-n[1] * q[2]);
  f[8] += weight * (n[2] * q[2]);
  f[10] += weight * (-n[3] * q[2]);
}

// Closed form for a load covering the bar. With q1 = 0, q2 = 60 and L = 2 the transverse forces
// are 18 and 42, which add up to the total of 60, and the end moments about z are 8 and -12.
Vec12 linear_full_span(const Vec3d& q1, const Vec3d& q2, double L) {
  Vec12 f = Vec12::Zero();
  const double L2 = L * L;
  f[0] = (2.0 * q1[0] + q2[0]) * L / 6.0;
  f[6] = (q1[0] + 2.0 * q2[0]) * L / 6.0;
  f[1] = (7.0 * q1[1] + 3.0 * q2[1]) * L / 20.0;
  f[7] = (3.0 * q1[1] + 7.0 * q2[1]) * L / 20.0;
  f[2] = (7.0 * q1[2] + 3.0 * q2[2]) * L / 20.0;
  f[8] = (3.0 * q1[2] + 7.0 * q2[2]) * L / 20.0;
  f[5] = (3.0 * q1[1] + 2.0 * q2[1]) * L2 / 60.0;
  f[11] = -(2.0 * q1[1] + 3.0 * q2[1]) * L2 / 60.0;
  f[4] = -(3.0 * q1[2] + 2.0 * q2[2]) * L2 / 60.0;
  f[10] = (2.0 * q1[2] + 3.0 * q2[2]) * L2 / 60.0;
  return f;
}

}  // namespace

// Local loads pass unchanged and Global ones are only turned. Other frames are treated as
// projected: for a vertical load of 10 on a bar at 60 degrees to the horizontal, the sine of the
// angle between them is 0.5 and the intensity becomes 5.
Vec3d to_local_load(const Vec3d& w0, vlx_model::LoadFrame frame, const Mat3& r) {
  if (frame == vlx_model::LoadFrame::Local) return w0;
  Vec3d w = w0;
  if (frame != vlx_model::LoadFrame::Global) {
    const double s = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    // A zero load has no direction, and its cosine would be 0 / 0.
    if (!(s == 0.0)) {
      const double c = (w[0] * r(0, 0) + w[1] * r(0, 1) + w[2] * r(0, 2)) / std::sqrt(s);
      // Rounding can push c * c just above 1 for a load along the bar; the max keeps the root
      // real.
      const double sin_theta = std::sqrt(std::max(0.0, 1.0 - c * c));
      w = Vec3d(w[0] * sin_theta, w[1] * sin_theta, w[2] * sin_theta);
    }
  }
  return mul(r, w);
}

Vec12 uniform_local_load(const Vec3d& q, double L) {
  // For q = 2 and L = 6 each end takes a force of 6 and a moment of size 6, opposite at the two
  // ends.
  const double h = L / 2.0, m = L * L / 12.0;
  Vec12 f;
  f << q[0] * h, q[1] * h, q[2] * h, 0.0, -q[2] * m, q[1] * m, q[0] * h, q[1] * h, q[2] * h, 0.0, q[2] * m,
      -q[1] * m;
  return f;
}

Vec12 linear_local_load(const Vec3d& q1, const Vec3d& q2, double x1, double x2, double L) {
  if (x1 <= 1e-12 && x2 >= 1.0 - 1e-12) return linear_full_span(q1, q2, L);
  const double lo = std::clamp(std::min(x1, x2), 0.0, 1.0);
  const double hi = std::clamp(std::max(x1, x2), 0.0, 1.0);
  Vec12 f = Vec12::Zero();
  // Written as a negation so that a NaN length also returns zero loads.
  if (!(L * (hi - lo) > 0.0)) return f;
  // A linear load times cubic shape functions has degree 4, within the degree 5 that three Gauss
  // points integrate exactly.
  for_each_point(gauss3(), lo, hi, L, [&](double xi, double w) {
    Vec3d q = q1;
    if (x2 != x1) {
      const double t = (xi - x1) / (x2 - x1);
      for (int c = 0; c < 3; ++c) q[c] = q1[c] + (q2[c] - q1[c]) * t;
    }
    add_distributed(f, xi, w, q, L);
  });
  return f;
}

Vec12 parabolic_local_load(const Vec3d& q0, const Vec3d& qm, const Vec3d& q1, double L) {
  Vec12 f = Vec12::Zero();
  for_each_point(gauss3(), 0.0, 1.0, L, [&](double xi, double w) {
    Vec3d q = qm;
    // At the middle the basis would be 0, 1, 0, so qm is taken as it is, free of rounding. The
    // integrand reaches degree 5, the limit of the three-point rule.
    if (xi != 0.5) {
      // Lagrange basis on the nodes 0, 0.5, 1.
      const double l0 = 2.0 * (xi - 0.5) * (xi - 1.0);
      const double lm = -4.0 * xi * (xi - 1.0);
      const double l1 = 2.0 * xi * (xi - 0.5);
      for (int c = 0; c < 3; ++c) q[c] = l0 * q0[c] + lm * qm[c] + l1 * q1[c];
    }
    add_distributed(f, xi, w, q, L);
  });
  return f;
}

Vec12 pressure_local_load(const Vec3d& w, double mx, const vlx_model::PressureAlong& along, double L) {
  Vec12 f = Vec12::Zero();
  // The stretches come from the pressure's own cuts, and the weights are in xi, so they are
  // multiplied by L.
  vlx_elements::for_each_area_point(vlx_elements::pressure_cuts(along), 0.0, 1.0, [&](double xi, double weight) {
    const double q = along.at(xi);
    add_distributed(f, xi, weight * L, q * w, L);
    // The torque on the twist's linear shape functions, as the axial force.
    const double t = weight * L * (q * mx);
    f[3] += (1.0 - xi) * t;
    f[9] += xi * t;
  });
  return f;
}

Vec12 force_flow_local_load(const vlx_model::BarForceFlow& load) {
  Vec12 f = Vec12::Zero();
  if (!load.flow) return f;
  const std::array<double, 6> e = vlx_elements::flow_end_loads(*load.flow);
  // (x, t, r) at each end: t along the tendon's direction (0, dir_y,
  // dir_z), r about its plane's normal (0, -dir_z, dir_y).
  for (int end = 0; end < 2; ++end) {
    const double x = load.scale * e[3 * end], t = load.scale * e[3 * end + 1], r = load.scale * e[3 * end + 2];
    const int o = 6 * end;
    // The axial part does not depend on the tendon's direction; the transverse parts are left at
    // zero where that direction has no component.
    f[o] = x;
    if (load.dir_y != 0.0) f[o + 1] = t * load.dir_y, f[o + 5] = r * load.dir_y;
    if (load.dir_z != 0.0) f[o + 2] = t * load.dir_z, f[o + 4] = -r * load.dir_z;
  }
  return f;
}

Vec12 concentrated_local_load(const Vec3d& p, double a, double L) {
  // The abscissa is used as given, with no clamping here. A force of 10 at a = 0.5 on a bar of
  // length 4 gives 5 at each end, with moments 5 and -5.
  const auto n = vlx_elements::hermite(a, L);
  Vec12 f;
  f << (1.0 - a) * p[0], n[0] * p[1], n[0] * p[2], 0.0, -n[1] * p[2], n[1] * p[1], a * p[0], n[2] * p[1],
      n[2] * p[2], 0.0, -n[3] * p[2], n[3] * p[1];
  return f;
}

namespace {

// The choice of case must stay in step with self_weight_action, which describes the same weight to
// the force method.
Vec12 hermite_self_weight(const BarKinematics& bar, const Vec3d& g) {
  auto local_at = [&](double area) {
    const double m = bar.rho * area;
    return mul(bar.frame, Vec3d(m * g[0], m * g[1], m * g[2]));
  };
  const double L = bar.length;
  switch (bar.section_kind().index()) {
    case 0: return uniform_local_load(local_at(bar.area), L);
    case 1:
      return linear_full_span(local_at(vlx_model::props_at(bar.section_kind(), 0.0).sx),
                              local_at(vlx_model::props_at(bar.section_kind(), 1.0).sx), L);
    default: {
      // The section's own area law, by the rule that integrates it to rounding.
      Vec12 f = Vec12::Zero();
      const Vec3d q = local_at(1.0);
      vlx_elements::for_each_area_point(vlx_elements::area_cuts(bar.section_kind()), 0.0, 1.0, [&](double xi, double w) {
        add_distributed(f, xi, w * L, vlx_model::area_at(bar.section_kind(), xi) * q, L);
      });
      return f;
    }
  }
}

}  // namespace

Vec12 self_weight_local_load(const BarKinematics& bar, const Vec3d& g) {
  // The Hermite loads are formed in either case, because the closure keeps their components for
  // the parts it does not replace.
  const Vec12 f = hermite_self_weight(bar, g);
  if (!needs_flexibility_closure(bar)) return f;
  return closed_by_flexibility(bar, f, self_weight_action(bar, g));
}

}  // namespace vlx_assembly
