#include "fire/fire_working_bar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "analysis/statics/bar_reads.hpp"
#include "fire/fire_station.hpp"


namespace vlx_fire::newton::detail {

namespace vm = vlx_model;
namespace sec = vlx_fiber::section;
namespace sf = vlx_fiber::steel_fire;
using K = FireError::Kind;

namespace {

// The free thermal strains of a station's hot section: axial strain and
// curvatures (kappa_y, kappa_z) of the section left free.
std::array<double, 3> free_strains(const sec::CompositeSection& cs) {
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  return {cs.n_th / cs.es, -(cs.ei_zz * cs.m_th_y - cs.ei_yz * cs.m_th_z) / det,
          -(cs.ei_yy * cs.m_th_z - cs.ei_yz * cs.m_th_y) / det};
}

// The bending flexibilities of a station's hot section: the curvature about
// y per unit My and about z per unit Mz, and the product term that bends
// each plane under the other's moment (none below rounding).
struct Flexibility {
  double yy = 0.0, zz = 0.0, yz = 0.0;
};

Flexibility bending_flexibility(const sec::CompositeSection& cs) {
  if (!(std::fabs(cs.ei_yz) > 1e-9 * std::sqrt(cs.ei_yy * cs.ei_zz))) return {1.0 / cs.ei_yy, 1.0 / cs.ei_zz, 0.0};
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  return {cs.ei_zz / det, cs.ei_yy / det, cs.ei_yz / det};
}

// Values at xi = 0, 0.5, 1 of the quadratic whose integrals against 1, xi
// and xi^2 along the bar are m[0], m[1], m[2].
std::array<double, 3> quadratic_of_moments(const std::array<double, 3>& m) {
  return {9.0 * m[0] - 36.0 * m[1] + 30.0 * m[2], -1.5 * m[0] + 15.0 * m[1] - 15.0 * m[2],
          3.0 * m[0] - 24.0 * m[1] + 30.0 * m[2]};
}

// The smallest uniform flexibility (1/EI) that is at least as flexible as
// the bar whose 1/EI has the integrals m against 1, xi and xi^2, in every
// pair of end moments: the largest eigenvalue of B^-1 F, where F is the
// bar's end-rotation flexibility and B that of a unit uniform 1/EI.
double enveloping_flexibility(const std::array<double, 3>& m) {
  const double f11 = m[0] - 2.0 * m[1] + m[2], f22 = m[2], f12 = m[2] - m[1];
  // B^-1 = [[4, 2], [2, 4]].
  const double a11 = 4.0 * f11 + 2.0 * f12, a12 = 4.0 * f12 + 2.0 * f22;
  const double a21 = 2.0 * f11 + 4.0 * f12, a22 = 2.0 * f12 + 4.0 * f22;
  const double tr = a11 + a22, det = a11 * a22 - a12 * a21;
  return 0.5 * (tr + std::sqrt(std::max(tr * tr - 4.0 * det, 0.0)));
}

}  // namespace

void keep_carried(vm::AnalysisOption option, double beta, std::array<std::array<double, 2>, 3>& th) {
  if (option == vm::AnalysisOption::Spatiale) return;
  const double cb = std::cos(beta), sb = std::sin(beta);
  for (int m = 0; m < 2; ++m) {
    const double ky = th[1][m], kz = th[2][m];
    if (option == vm::AnalysisOption::Plane) {
      const double about_z = ky * sb + kz * cb;
      th[1][m] = sb * about_z;
      th[2][m] = cb * about_z;
    } else {
      const double about_y0 = ky * cb - kz * sb;
      th[1][m] = cb * about_y0;
      th[2][m] = -sb * about_y0;
      th[0][m] = 0.0;
    }
  }
}

void write_linear_strain(const std::array<std::array<double, 2>, 3>& th, vm::ImposedStrainLinear& load) {
  const int comp[3] = {0, 2, 3};  // eps_x, kappa_y, kappa_z in the load's strains
  load.e1 = {};
  load.e2 = {};
  for (int c = 0; c < 3; ++c) {
    load.e1[comp[c]] = 4.0 * th[c][0] - 6.0 * th[c][1];
    load.e2[comp[c]] = 6.0 * th[c][1] - 2.0 * th[c][0];
  }
}

WorkingFault update_working_bar(vm::Model& w, const BarSetup& su, const std::vector<Station>& stations,
                                size_t section_slot, size_t material_slot, size_t load_slot, Carried& carried,
                                bool& with_forces, bool& coupled, bool& eccentric, vm::AnalysisOption option,
                                double beta, double length, const sec::CompositeSection& elastic) {
  // A hinge stands in the bar with the bar's elastic hot section: its
  // plastic rotation is the hinge's own.
  auto used = [&](const Station& st) -> const sec::CompositeSection& {
    return st.hinge || st.zone ? elastic : st.cs;
  };
  double axial = 0.0;  // integral of 1 / ES
  std::array<double, 3> qy{}, qz{};  // integrals of the flexibilities yy and zz against 1, xi, xi^2
  coupled = false;
  eccentric = false;
  std::array<std::array<double, 2>, 3> th{};  // integrals of the free eps, kappa_y, kappa_z against 1, xi
  std::array<std::array<double, 2>, 2> couple{};  // of the curvatures the axial force's couple adds
  for (const Station& st : stations) {
    if (st.weight == 0.0) continue;
    const sec::CompositeSection& cs = used(st);
    if (!rigid(cs)) return WorkingFault::Singular;
    const double x = st.xi, wt = st.weight;
    const double p[3] = {wt, wt * x, wt * x * x};
    // About the bar's axis, the axial force also bends a section whose hot
    // centroid stands off it, and its curvature moves the axis strain: the
    // bar takes the section's axial flexibility about the axis, and both
    // couplings enter its free strain at the forces of the last solve (the
    // free strain at the axis alone before the first).
    const double fa = axis_axial_flexibility(cs);
    eccentric = eccentric || std::hypot(cs.yc, cs.zc) > 1e-9 * std::sqrt((cs.ei_yy + cs.ei_zz) / cs.es);
    axial += wt * fa;
    const Flexibility fl = bending_flexibility(cs);
    coupled = coupled || fl.yz != 0.0;
    for (int k = 0; k < 3; ++k) {
      qy[k] += p[k] * fl.yy;
      qz[k] += p[k] * fl.zz;
    }
    auto f = free_strains(cs);
    const double N = st.forces ? (*st.forces)[0] : 0.0;
    const double My = st.forces ? (*st.forces)[4] : 0.0, Mz = st.forces ? (*st.forces)[5] : 0.0;
    f[0] = axis_plane(cs, N, My, Mz).eps - fa * N;
    for (int c = 0; c < 3; ++c) {
      th[c][0] += p[0] * f[c];
      th[c][1] += p[1] * f[c];
    }
    const auto [tz, ty] = moment_rotations(cs, -N * cs.zc, N * cs.yc);
    couple[0][0] -= p[0] * ty;
    couple[0][1] -= p[1] * ty;
    couple[1][0] -= p[0] * tz;
    couple[1][1] -= p[1] * tz;
  }
  const vm::Props& cold = su.cold_props;
  if (!(cold.sx > 0.0)) return WorkingFault::Singular;  // no area to carry the hot axial rigidity
  const double sx = cold.sx;
  const double e_eq = 1.0 / (sx * axial);
  auto ry = quadratic_of_moments(qy), rz = quadratic_of_moments(qz);
  carried = Carried::Exactly;
  for (int k = 0; k < 3; ++k)
    if (!(std::isfinite(ry[k]) && ry[k] > 0.0 && std::isfinite(rz[k]) && rz[k] > 0.0)) carried = Carried::ByForces;
  if (carried == Carried::Exactly)
    for (int c = 0; c < 2; ++c)
      for (int m = 0; m < 2; ++m) th[c + 1][m] += couple[c][m];
  // Loads along the bar add to the moments linear between its ends a part
  // their statics fix; the bar's end behaviour then also depends on higher
  // integrals of its flexibility, which the quadratic does not share.  The
  // difference enters the free curvature at the moments of the last solve
  // (that part does not change from one solve to the next).  A section
  // whose hot fibres are not symmetric bends each plane under the other's
  // moment: the quadratics carry the direct flexibilities, and that product
  // term enters the free curvature at the moments of the last solve too.
  const Station* end0 = nullptr;
  const Station* end1 = nullptr;
  const bool loaded = std::any_of(stations.begin(), stations.end(), [](const Station& st) { return st.peak >= 0; });
  with_forces = true;
  for (const Station& st : stations) {
    if (st.weight == 0.0) continue;
    with_forces = with_forces && st.forces;
    if (st.xi == 0.0) end0 = &st;
    if (st.xi == 1.0) end1 = &st;
  }
  with_forces = with_forces && end0 && end1;
  if (carried == Carried::Exactly && (loaded || coupled) && with_forces) {
    auto at = [](const std::array<double, 3>& r, double x) {
      return r[0] + (-3.0 * r[0] + 4.0 * r[1] - r[2]) * x + 2.0 * (r[0] + r[2] - 2.0 * r[1]) * x * x;
    };
    const auto& f0 = *end0->forces;
    const auto& f1 = *end1->forces;
    for (const Station& st : stations) {
      if (st.weight == 0.0) continue;
      const double x = st.xi, wt = st.weight;
      const double My = (*st.forces)[4], Mz = (*st.forces)[5];
      const double my = loaded ? My - ((1.0 - x) * f0[4] + x * f1[4]) : 0.0;
      const double mz = loaded ? Mz - ((1.0 - x) * f0[5] + x * f1[5]) : 0.0;
      const Flexibility fl = bending_flexibility(used(st));
      const double f[2] = {-my * (fl.yy - at(ry, x)) - Mz * fl.yz, mz * (fl.zz - at(rz, x)) + My * fl.yz};
      for (int c = 0; c < 2; ++c) {
        th[c + 1][0] += wt * f[c];
        th[c + 1][1] += wt * x * f[c];
      }
    }
  }
  if (carried == Carried::ByForces) {
    const double cy = enveloping_flexibility(qy), cz = enveloping_flexibility(qz);
    ry = {cy, cy, cy};
    rz = {cz, cz, cz};
    for (int c = 1; c < 3; ++c) th[c] = {0.0, 0.0};
    for (const Station& st : stations) {
      if (st.weight == 0.0) continue;
      const sec::CompositeSection& cs = used(st);
      const double My = st.forces ? (*st.forces)[4] : 0.0, Mz = st.forces ? (*st.forces)[5] : 0.0;
      const double N = st.forces ? (*st.forces)[0] : 0.0;
      const auto [eps_a, theta_z, theta_y] = axis_plane(cs, N, My, Mz);
      // The station's curvatures less those the uniform flexibility gives.
      const double f[2] = {-theta_y + My * cy, -theta_z - Mz * cz};
      const double x = st.xi, wt = st.weight;
      for (int c = 0; c < 2; ++c) {
        th[c + 1][0] += wt * f[c];
        th[c + 1][1] += wt * x * f[c];
      }
    }
  }
  // Hinge rotations and zone stations' turns: concentrated curvatures (the
  // kernel's curvatures are the negated plane slopes); a zone station also
  // carries the rest of its plane's difference to the elastic one over its
  // length.
  for (const Station& st : stations) {
    const double turn = st.hinge ? st.phi : st.zone ? st.psi : 0.0;
    const double x = st.xi;
    if (turn != 0.0) {
      th[1][0] -= turn * st.ray.cy / length;
      th[1][1] -= turn * st.ray.cy * x / length;
      th[2][0] -= turn * st.ray.cz / length;
      th[2][1] -= turn * st.ray.cz * x / length;
    }
    if (st.zone) {
      const double wt = st.weight;
      th[0][0] += wt * st.zone_free[0];
      th[0][1] += wt * x * st.zone_free[0];
      th[1][0] -= wt * st.zone_free[1];
      th[1][1] -= wt * x * st.zone_free[1];
      th[2][0] -= wt * st.zone_free[2];
      th[2][1] -= wt * x * st.zone_free[2];
    }
  }
  if (!(std::isfinite(e_eq) && e_eq > 0.0)) return WorkingFault::Singular;
  const double r = su.cold_material.e / e_eq;
  vm::Props hot = cold;
  if (hot.sy) *hot.sy *= r;
  if (hot.sz) *hot.sz *= r;
  hot.ix = cold.ix > 0.0 ? cold.ix * r : 1.0;  // a parabolic section needs one; a plane frame reads none
  std::array<vm::Props, 3> at{hot, hot, hot};
  for (int k = 0; k < 3; ++k) {
    at[k].iy = 1.0 / (e_eq * ry[k]);
    at[k].iz = 1.0 / (e_eq * rz[k]);
  }
  std::get<vm::SectionVarPara>(w.sections[section_slot].kind) = vm::SectionVarPara{at[0], at[1], at[2]};
  w.materials[material_slot].e = e_eq;
  keep_carried(option, beta, th);
  write_linear_strain(th, std::get<vm::ImposedStrainLinear>(w.load_cases.front().loads[load_slot]));
  return WorkingFault::None;
}

}  // namespace vlx_fire::newton::detail
