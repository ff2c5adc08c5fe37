/*
 * Carries one heated bar's stations through an iteration: it lays them out, turns fibre states
 * into a section, strains that section under the bar's forces and derives the next fibre states.
 * stations_of sizes the per-fibre arrays, station_section builds rigidities from the current
 * moduli, free strains and constant stresses, and recover_station then writes the next state and
 * the outcome. moment_peak and moment_scale read the solved forces to place a station at a
 * moment's extreme. Fibre arrays share one order, concrete first and steel after.
 */
#include "fire/fire_station.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "analysis/statics/bar_reads.hpp"



namespace vlx_fire::newton::detail {

namespace vm = vlx_model;
namespace sec = vlx_fiber::section;
namespace sf = vlx_fiber::steel_fire;
using K = FireError::Kind;

namespace {

// Whether the load case acts between the ends of a bar: then the moment may
// peak inside it.
bool loaded_along(const vm::LoadCase& lc, int64_t bar) {
  // Self-weight counts for whichever bar is asked about, the other loads for the bar they name. A
  // load kind absent from this chain gives false, and stations_of then adds no peak stations for
  // it.
  for (const vm::Load& l : lc.loads) {
    if (std::holds_alternative<vm::SelfWeight>(l)) return true;
    if (const auto* u = std::get_if<vm::BarUniform>(&l); u && u->bar == bar) return true;
    if (const auto* u = std::get_if<vm::BarLinear>(&l); u && u->bar == bar) return true;
    if (const auto* u = std::get_if<vm::BarParabolic>(&l); u && u->bar == bar) return true;
    if (const auto* u = std::get_if<vm::BarConcentrated>(&l); u && u->bar == bar) return true;
    if (const auto* u = std::get_if<vm::BarWindLoad>(&l); u && u->bar == bar) return true;
    if (const auto* u = std::get_if<vm::BarForceFlow>(&l); u && u->bar == bar) return true;
  }
  return false;
}

// Intervals of the sampling along a bar that starts the search for a moment
// peak.
constexpr int kPeakSamples = 32;

}  // namespace

FireError bar_error(K kind, int64_t bar) {
  FireError e;
  e.kind = kind;
  e.bar = bar;
  return e;
}

// The determinant is the divisor in plane_rotations and moment_rotations, so a section has to pass
// here first. The bound is relative to the product of the rigidities, hence independent of units.
// A NaN fails the comparisons and gives false.
bool rigid(const sec::CompositeSection& cs) {
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  return cs.ei_zz > 0.0 && cs.ei_yy > 0.0 && std::isfinite(det) && det > 1e-14 * cs.ei_zz * cs.ei_yy;
}

// Sets stress = e * (strain - free), with the thermal strain as free strain and no constant part.
void secant_state(const BarSetup& su, const std::vector<double>& moduli, std::vector<double>& e,
                  std::vector<double>& free, std::vector<double>& c) {
  e = moduli;
  free.resize(moduli.size());
  for (size_t j = 0; j < free.size(); ++j) free[j] = su.fibers[j].eps_thermal;
  c.assign(moduli.size(), 0.0);
}

// Solves ei_zz tz + ei_yz ty = m_th_z - Mz and ei_yz tz + ei_yy ty = m_th_y + My by Cramer's rule,
// for moments taken about the centroid (yc, zc).
std::array<double, 2> plane_rotations(const sec::CompositeSection& cs, double My, double Mz) {
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  const double mz_t = cs.m_th_z - Mz, my_t = cs.m_th_y + My;
  return {(cs.ei_yy * mz_t - cs.ei_yz * my_t) / det, (cs.ei_zz * my_t - cs.ei_yz * mz_t) / det};
}

// Moves the moments from the axis to the centroid, where axial force and bending uncouple, then
// carries the strain back to the axis. With N = 100, yc = 0.02 and Mz = 0, the moment passed on is
// Mz = 2.
AxisPlane axis_plane(const sec::CompositeSection& cs, double N, double My, double Mz) {
  const auto [tz, ty] = plane_rotations(cs, My - N * cs.zc, Mz + N * cs.yc);
  return {(N + cs.n_th) / cs.es - tz * cs.yc - ty * cs.zc, tz, ty};
}

// The rotations of plane_rotations without the thermal terms, so they are linear in the moments.
std::array<double, 2> moment_rotations(const sec::CompositeSection& cs, double My, double Mz) {
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  return {(cs.ei_yy * -Mz - cs.ei_yz * My) / det, (cs.ei_zz * My + cs.ei_yz * Mz) / det};
}

// Axis strain per unit axial force at the axis, including the couple it makes about the centroid.
// With yc = 0.1, zc = 0 and ei_yz = 0 the rotation is -0.1 / ei_zz and the result 1 / es + 0.01 /
// ei_zz.
double axis_axial_flexibility(const sec::CompositeSection& cs) {
  const auto [tz, ty] = moment_rotations(cs, -cs.zc, cs.yc);
  return 1.0 / cs.es - tz * cs.yc - ty * cs.zc;
}

// Strains the fibres with the plane of the linear section st.cs, then sums the stresses of the
// true hot laws; the gap between those sums and f measures the error. st.cs must match the current
// st.e, st.free and st.c, which stay untouched here.
StationOutcome recover_station(const BarSetup& su, Station& st, const std::array<double, 6>& f, bool use_tangent,
                               const NewtonOptions& o) {
  const sec::CompositeSection& cs = st.cs;
  const double N = f[0], My = f[4], Mz = f[5];
  const auto [eps_xx, theta_z, theta_y] = axis_plane(cs, N, My, Mz);

  StationOutcome out;
  FireBarState& s = out.state;
  s.bar = su.bar;
  s.section = cs;
  s.eps_xx = eps_xx;
  s.theta_z = theta_z;
  s.theta_y = theta_y;
  const size_t nc = su.concrete.size(), ns = su.steel.size();
  s.fiber_strain.resize(nc);
  s.fiber_stress.resize(nc);
  s.fiber_modulus.resize(nc);
  s.steel_strain.resize(ns);
  s.steel_stress.resize(ns);
  s.steel_modulus.resize(ns);
  st.tangent_next = use_tangent;

  double n = 0.0, mz = 0.0, my = 0.0, s_eps = 0.0, ly = 0.0, lz = 0.0, d_e = 0.0;
  bool finite = true;
  auto accumulate = [&](const sec::CompositeFiber& fb, double eps, double sigma, double secant, double cur) {
    const double force = fb.area * sigma;
    n += force;
    mz += force * fb.y;
    my += force * fb.z;
    s_eps = std::max({s_eps, std::fabs(eps), std::fabs(fb.eps_thermal)});
    ly = std::max(ly, std::fabs(fb.y));
    lz = std::max(lz, std::fabs(fb.z));
    // The change is against the modulus the section was integrated with, a slope after a
    // linearised update. The finite flag is needed because std::max would drop a NaN change.
    const double change = std::fabs(secant - cur);
    finite = finite && std::isfinite(change);
    d_e = std::max(d_e, change);
  };
  // The next state of fibre j: the secant, or the law linearised at the
  // mechanical strain m where it gives the stress sigma with slope t.
  auto next = [&](size_t j, const sec::CompositeFiber& fb, double m, double sigma, double secant, double t) {
    st.secant[j] = secant;
    if (!use_tangent) {
      st.e_next[j] = secant;
      st.free_next[j] = fb.eps_thermal;
      st.c_next[j] = 0.0;
    } else if (t > 0.0) {
      st.e_next[j] = t;
      // Shifts the free strain so that the line of slope t passes through the point (m, sigma).
      // With eps_thermal = 0.001, m = -0.002, sigma = -20 and t = 5000, free becomes 0.003, and t
      // * (-0.001 - 0.003) gives -20 again.
      st.free_next[j] = fb.eps_thermal + (m - sigma / t);
      st.c_next[j] = 0.0;
    } else {
      st.e_next[j] = 0.0;
      st.free_next[j] = fb.eps_thermal;
      st.c_next[j] = sigma;
    }
  };
  for (size_t j = 0; j < nc; ++j) {
    const sec::CompositeFiber& fb = su.fibers[j];
    const double eps = eps_xx + theta_z * fb.y + theta_y * fb.z;
    const double m = eps - fb.eps_thermal;
    // A tensile strain within the dead band becomes exactly zero, so rounding noise about zero
    // does not count as tension; compression passes unchanged.
    const double e = m > o.eps_dead ? m : std::min(m, 0.0);
    const double sigma = concrete_stress(su.concrete[j], e), secant = concrete_secant(su.concrete[j], e);
    accumulate(fb, eps, sigma, secant, st.e[j]);
    next(j, fb, e, sigma, secant, use_tangent ? concrete_tangent(su.concrete[j], e) : 0.0);
    s.fiber_strain[j] = eps;
    s.fiber_stress[j] = sigma;
    s.fiber_modulus[j] = secant;
  }
  for (size_t j = 0; j < ns; ++j) {
    const sec::CompositeFiber& fb = su.fibers[nc + j];
    const sf::HotSteelParams& p = su.steel[j];
    const double eps = eps_xx + theta_z * fb.y + theta_y * fb.z;
    const double m = eps - fb.eps_thermal;
    const double sigma = sf::steel_stress_params(p, m), secant = sf::steel_secant_params(p, m);
    accumulate(fb, eps, sigma, secant, st.e[nc + j]);
    next(nc + j, fb, m, sigma, secant, use_tangent ? std::max(sf::steel_tangent_params(p, m), 0.0) : 0.0);
    s.steel_strain[j] = eps;
    s.steel_stress[j] = sigma;
    s.steel_modulus[j] = secant;
  }
  s.n = n;
  s.mz = mz;
  s.my = my;

  // The strain floor keeps the force scale above zero for an unloaded, unstrained station, since
  // the mismatch is divided by it.
  const double f_ref = std::fabs(n) + std::fabs(N) + cs.es * std::max(s_eps, 1e-12);
  const double tol = o.tol_force * f_ref;
  out.converged = finite && d_e <= o.tol_modulus * su.e_ref && std::fabs(n - N) <= tol &&
                  std::fabs(mz + Mz) <= std::max(ly, 1e-12) * tol && std::fabs(my - My) <= std::max(lz, 1e-12) * tol;
  // Linearised updates bring a station close to balance fast; the loop
  // converges on secant moduli, whose fixed point differs slightly from the
  // linearised one.  So a station takes secants for the rest of the
  // solve once it is close (the fibres balance to 1e-6 of the force scale),
  // or once a linearised update did not bring it closer (cracks opening and
  // closing, fibres passing a peak), or once the periodic secant updates
  // have twice thrown it back (linearised updates closing in too slowly to
  // get close between them would cycle for ever).
  const double mismatch = std::max({std::fabs(n - N), std::fabs(mz + Mz) / std::max(ly, 1e-12),
                                    std::fabs(my - My) / std::max(lz, 1e-12)}) / f_ref;
  // Counts setbacks in a row: a step that is no worse, after a moment_plane update, returns the
  // count to zero. The flag is used up here.
  if (st.moment_plane) st.moment_plane_setbacks = mismatch > st.mismatch ? st.moment_plane_setbacks + 1 : 0;
  st.moment_plane = false;
  if (!st.tangent && mismatch > st.mismatch) ++st.setbacks;
  // Written as a negated comparison so that a NaN mismatch also counts as no improvement. Nothing
  // here clears secant_only again.
  if ((st.tangent && !(mismatch < st.mismatch)) || mismatch <= 1e-6 || st.setbacks >= 2) st.secant_only = true;
  // The loops above have already written linearised states, so they are replaced from the secants
  // that next stored for this case.
  if (use_tangent && st.secant_only) {
    st.tangent_next = false;
    secant_state(su, st.secant, st.e_next, st.free_next, st.c_next);
  }
  st.mismatch = mismatch;
  return out;
}

// Overwrites e and eps_thermal of the fibers passed in, so these must be a working copy:
// recover_station still needs the true thermal strains in su.fibers.
vlx_base::Result<sec::CompositeSection, sec::SectionError> station_section(const Station& st,
                                                                           std::vector<sec::CompositeFiber>& fibers) {
  bool constant = false;
  for (size_t j = 0; j < fibers.size(); ++j) {
    fibers[j].e = st.e[j];
    fibers[j].eps_thermal = st.free[j];
    constant = constant || st.c[j] != 0.0;
  }
  auto r = sec::CompositeSection::integrate(fibers);
  if (!r || !constant) return r;
  sec::CompositeSection cs = *r;
  for (size_t j = 0; j < fibers.size(); ++j) {
    if (st.c[j] == 0.0) continue;
    const double force = st.c[j] * fibers[j].area;
    // A constant stress adds no stiffness, so its force moves to the thermal side with opposite
    // sign. A stress of -20 on an area of 0.01 raises n_th by 0.2, and the moments use its lever
    // about the centroid of the stiff fibres.
    cs.n_th -= force;
    cs.m_th_z -= force * (fibers[j].y - cs.yc);
    cs.m_th_y -= force * (fibers[j].z - cs.zc);
  }
  return cs;
}

std::vector<Station> stations_of(const BarSetup& su, const vm::LoadCase& lc, double recovery_xi) {
  std::vector<Station> st;
  auto add = [&](double xi, int peak, double weight = 0.0) {
    Station s;
    s.xi = xi;
    s.weight = weight;
    s.peak = peak;
    secant_state(su, su.initial_moduli(), s.e, s.free, s.c);
    s.e_next.assign(s.e.size(), 0.0);
    s.free_next.assign(s.e.size(), 0.0);
    s.c_next.assign(s.e.size(), 0.0);
    s.secant.assign(s.e.size(), 0.0);
    st.push_back(std::move(s));
  };
  // The recovery station comes first, at index 0. Stations that never receive a Simpson weight
  // keep weight zero and add nothing to an integral along the bar.
  add(recovery_xi, -1);
  if (recovery_xi != 0.0) add(0.0, -1);
  if (recovery_xi != 1.0) add(1.0, -1);
  if (loaded_along(lc, su.bar))
    for (int p = 0; p < 4; ++p) add(0.5, p);
  // Simpson's rule on each piece; a check station already at a node takes
  // its weight.
  const int nodes = 2 * kPieces;
  for (int j = 0; j <= nodes; ++j) {
    const double xi = static_cast<double>(j) / nodes;
    // The weights sum to one: with eight pieces there are 16 intervals, and (2 * 1 + 8 * 4 + 7 *
    // 2) / 48 = 1.
    const double weight = (j == 0 || j == nodes ? 1.0 : j % 2 == 1 ? 4.0 : 2.0) / (3.0 * nodes);
    // Peak stations are passed over even when they sit on a node, because their abscissa is meant
    // to move and a Simpson weight must stay at its node.
    auto same = std::find_if(st.begin(), st.end(), [&](const Station& s) { return s.peak < 0 && s.xi == xi; });
    if (same != st.end())
      same->weight = weight;
    else
      add(xi, -1, weight);
  }
  return st;
}

// Finds where sign * component is largest, by sampling the bar and then a golden-section search
// around the best sample; sign = -1 finds the minimum. A force that cannot be read gives nullopt.
std::optional<double> moment_peak(const vlx_analysis::statics::CaseResult& c, size_t position, size_t component,
                                  double sign, double previous, double scale) {
  auto value = [&](double xi) -> std::optional<double> {
    auto f = vlx_analysis::statics::case_force_at(c, position, component, xi);
    if (!f) return std::nullopt;
    return sign * *f;
  };
  const auto at_previous = value(previous);
  if (!at_previous) return std::nullopt;
  double best_xi = 0.0, best = -INFINITY;
  for (int j = 0; j <= kPeakSamples; ++j) {
    const double xi = static_cast<double>(j) / kPeakSamples;
    const auto v = value(xi);
    if (!v) return std::nullopt;
    if (*v > best) {
      best = *v;
      best_xi = xi;
    }
  }
  const double r = 0.5 * (std::sqrt(5.0) - 1.0);
  double a = std::max(0.0, best_xi - 1.0 / kPeakSamples), b = std::min(1.0, best_xi + 1.0 / kPeakSamples);
  double x1 = b - r * (b - a), x2 = a + r * (b - a);
  auto f1 = value(x1), f2 = value(x2);
  if (!f1 || !f2) return std::nullopt;
  // Each step keeps one interior point and evaluates one new one, as r * r = 1 - r. A bracket of
  // 2/32 shrinks below 1e-12 in about 52 steps, within the limit of 60.
  for (int k = 0; k < 60 && b - a > 1e-12; ++k) {
    if (*f1 < *f2) {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + r * (b - a);
      f2 = value(x2);
    } else {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - r * (b - a);
      f1 = value(x1);
    }
    if (!f1 || !f2) return std::nullopt;
  }
  double xi = 0.5 * (a + b);
  const auto v = value(xi);
  if (!v) return std::nullopt;
  if (*v <= best + 1e-9 * scale) xi = best_xi;  // a sample, a bar end among them, unless the peak is clear of it
  const double top = std::max(*v, best);
  // Keeps the previous abscissa unless the gain is clear, so a constant moment, or a zero one with
  // scale 0, does not make the station wander.
  return top - *at_previous <= 1e-9 * scale ? previous : xi;
}

// One scale for both bending moments, taken from samples; a peak between two samples may be
// slightly higher, which is enough for a tolerance.
std::optional<double> moment_scale(const vlx_analysis::statics::CaseResult& c, size_t position) {
  double scale = 0.0;
  for (int j = 0; j <= kPeakSamples; ++j) {
    const auto f = vlx_analysis::statics::case_forces_at(c, position, static_cast<double>(j) / kPeakSamples);
    if (!f) return std::nullopt;
    scale = std::max({scale, std::fabs((*f)[4]), std::fabs((*f)[5])});
  }
  return scale;
}

}  // namespace vlx_fire::newton::detail
