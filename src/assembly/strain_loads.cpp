// Equivalent nodal loads of imposed deformations.
#include "assembly/strain_loads.hpp"

#include <algorithm>

#include "assembly/load_quadrature.hpp"
#include "elements/hermite.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_assembly {
namespace {

// Section constants at one abscissa, so that the load integrals read constant and varying bars
// alike.
struct SectionValues {
  double a, j, iy, iz;
};

// Index 0 of the section kind is the constant section; every other alternative is sampled along
// the bar.
bool varying_section(const BarKinematics& bar) { return bar.section_kind().index() != 0; }

// The section at xi: the record's values for a constant section.
SectionValues section_at(const BarKinematics& bar, double xi) {
  // The area comes from p.sx on a varying section and from the bar record otherwise.
  if (!varying_section(bar)) return {bar.area, bar.ix, bar.iy, bar.iz};
  const vlx_model::Props p = vlx_model::props_at(bar.section_kind(), xi);
  return {p.sx, p.ix, p.iy, p.iz};
}

// B^T D eps at xi (without the L dxi factor).
Vec12 strain_integrand(const BarKinematics& bar, double xi, const vlx_model::Strain4& eps) {
  const double L = bar.length, E = bar.e, G = bar.g;
  const SectionValues s = section_at(bar, xi);
  const auto d2 = vlx_elements::hermite_d2(xi, L);
  // The axial and twist shape functions are linear, so their derivatives are -1/L and 1/L at any
  // xi.
  const double ea = E * s.a * eps[0] / L;
  const double gj = G * s.j * eps[1] / L;
  const double eiy = E * s.iy * eps[2];
  const double eiz = E * s.iz * eps[3];
  Vec12 g;
  // The iy terms on the two rotations change sign against the iz terms, because the rotation about
  // y is -w' while the one about z is +v'.
  g << -ea, d2[0] * eiz, d2[0] * eiy, -gj, -d2[1] * eiy, d2[1] * eiz, ea, d2[2] * eiz, d2[2] * eiy, gj,
      -d2[3] * eiy, d2[3] * eiz;
  return g;
}

template <class EpsAt>
Vec12 integrate(const BarKinematics& bar, const Rule& rule, double lo, double hi, EpsAt&& eps_at) {
  Vec12 f = Vec12::Zero();
  for_each_point(rule, lo, hi, bar.length, [&](double xi, double w) {
    const Vec12 g = strain_integrand(bar, xi, eps_at(xi));
    for (int k = 0; k < 12; ++k) f[k] += w * g[k];
  });
  return f;
}

}  // namespace

Vec12 imposed_strain_local_load(const BarKinematics& bar, const vlx_model::Strain4& eps) {
  // A varying section leaves no closed form, so it is summed at Gauss points.
  if (varying_section(bar)) return integrate(bar, gauss8(), 0.0, 1.0, [&](double) { return eps; });
  const double E = bar.e, G = bar.g;
  const double n = E * bar.area * eps[0], t = G * bar.ix * eps[1];
  const double my = E * bar.iy * eps[2], mz = E * bar.iz * eps[3];
  Vec12 f;
  // Integral of strain_integrand with constant rigidities: the curvatures of the deflection
  // functions integrate to 0, those of the rotation functions to -1 and 1, so only end moments
  // remain.
  f << -n, 0.0, 0.0, -t, my, -mz, n, 0.0, 0.0, t, -my, mz;
  return f;
}

Vec12 imposed_strain_linear_local_load(const BarKinematics& bar, double x1, double x2,
                                       const vlx_model::Strain4& e1, const vlx_model::Strain4& e2) {
  const double lo = std::clamp(std::min(x1, x2), 0.0, 1.0);
  const double hi = std::clamp(std::max(x1, x2), 0.0, 1.0);
  // Written as a negation so that a NaN length also gives zero.
  if (!(bar.length * (hi - lo) > 0.0)) return Vec12::Zero();
  auto eps_at = [&](double xi) {
    if (x2 == x1) return e1;
    // Measured from the unclamped ends, so clipping keeps the slope: with x1 = -0.5 and x2 = 0.5,
    // t is already 0.5 at xi = 0. Reversed ends work too.
    const double t = (xi - x1) / (x2 - x1);
    vlx_model::Strain4 e;
    for (int c = 0; c < 4; ++c) e[c] = e1[c] + (e2[c] - e1[c]) * t;
    return e;
  };
  // With a constant section the integrand is at most quadratic, which two points integrate
  // exactly.
  return integrate(bar, varying_section(bar) ? gauss8() : gauss2(), lo, hi, eps_at);
}

Vec12 imposed_strain_parabolic_local_load(const BarKinematics& bar, const vlx_model::Strain4& e0,
                                          const vlx_model::Strain4& emid, const vlx_model::Strain4& e1) {
  auto eps_at = [&](double xi) {
    // Lagrange weights, summing to 1: at xi = 0.25 they are 0.375, 0.75 and -0.125.
    const double l0 = 1.0 - 3.0 * xi + 2.0 * xi * xi;
    const double lm = 4.0 * xi - 4.0 * xi * xi;
    const double l1 = 2.0 * xi * xi - xi;
    vlx_model::Strain4 e;
    for (int c = 0; c < 4; ++c) e[c] = l0 * e0[c] + lm * emid[c] + l1 * e1[c];
    return e;
  };
  return integrate(bar, varying_section(bar) ? gauss8() : gauss3(), 0.0, 1.0, eps_at);
}

vlx_model::Strain4 thermal_strains(double alpha, double dt, double gy, double gz) {
  // The order is that of Strain4, so gz feeds w'' and gy feeds v''.
  return {alpha * dt, 0.0, -(alpha * gz), -(alpha * gy)};
}

Vec12 dislocation_local_load(const BarKinematics& bar, double at, const vlx_model::Strain4& jump) {
  // A jump is a strain concentrated at one point, so its integral is the integrand there, with no
  // L dxi factor.
  return strain_integrand(bar, std::clamp(at, 0.0, 1.0), jump);
}

Vec12 shear_dislocation_local_load(const BarKinematics& bar, double at, double vy, double vz) {
  const double L = bar.length, E = bar.e;
  const SectionValues s = section_at(bar, std::clamp(at, 0.0, 1.0));
  // Here my and mz are named after the slip direction: my comes from vy and loads the rotations
  // about z. Each is half of force times L, which keeps the bar in equilibrium.
  const double ty = 12.0 * E * s.iz * vy / (L * L * L), my = 6.0 * E * s.iz * vy / (L * L);
  const double tz = 12.0 * E * s.iy * vz / (L * L * L), mz = 6.0 * E * s.iy * vz / (L * L);
  Vec12 f;
  f << 0.0, ty, tz, 0.0, -mz, my, 0.0, -ty, -tz, 0.0, -mz, my;
  return f;
}

}  // namespace vlx_assembly
