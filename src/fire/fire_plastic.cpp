#include "fire/fire_plastic.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "analysis/statics/bar_reads.hpp"
#include "fire/fire_station.hpp"
#include "fire/fire_working_bar.hpp"

namespace vlx_fire::newton::detail {

namespace vm = vlx_model;
namespace sec = vlx_fiber::section;
namespace sf = vlx_fiber::steel_fire;
using K = FireError::Kind;

namespace {

// Whether a recovered station has fibres on the plateau or the softening
// branch of their laws (steel at or past the strain of its full strength,
// concrete past its peak): only then can its moment stop growing with its
// curvature.  With `plastic`, steel past its proportional limit counts too
// (a cold bar's stress stays at its strength from there).
bool fire_station_yielding(const BarSetup& su, const FireBarState& s, bool plastic) {
  const size_t nc = su.concrete.size();
  for (size_t j = 0; j < nc; ++j)
    if (s.fiber_strain[j] - su.fibers[j].eps_thermal < -su.concrete[j].e1) return true;
  for (size_t j = 0; j < su.steel.size(); ++j) {
    const double m = std::fabs(s.steel_strain[j] - su.fibers[nc + j].eps_thermal);
    if (plastic ? m > su.steel[j].eps_p : m >= su.steel[j].eps_y) return true;
  }
  return false;
}

// The ray of a station's capacity: through its hot centroid, along the
// curvature its section takes under the bar moments, moments read along
// those bar moments.  None without a moment.
std::optional<detail::HingeRay> fire_hinge_ray(const sec::CompositeSection& cs, double My, double Mz) {
  const double my = My, mz = -Mz, m = std::hypot(my, mz);
  const double cy = cs.ei_zz * my - cs.ei_yz * mz, cz = cs.ei_yy * mz - cs.ei_yz * my, c = std::hypot(cy, cz);
  if (!(m > 0.0 && c > 0.0 && std::isfinite(c))) return std::nullopt;
  return detail::HingeRay{cs.yc, cs.zc, cy / c, cz / c, my / m, mz / m};
}

// A station's capacity along its ray at the axial force, kept while that
// force does not change beyond a thousandth of the force tolerance.
void fire_station_capacity(const BarSetup& su, Station& st, double axial, const NewtonOptions& o,
                           const ThermalStart& start, std::vector<CapacityMemo>& memo) {
  const double scale = std::fabs(axial) + start.cs.es * 1e-3;
  auto same_force = [&](double other) { return std::fabs(axial - other) <= 1e-3 * o.tol_force * scale; };
  if (same_force(st.cap_axial)) return;
  const detail::HingeRay& r = st.ray;
  for (const CapacityMemo& m : memo) {
    if (!same_force(m.axial) || std::fabs(m.ray.cy - r.cy) > 1e-12 || std::fabs(m.ray.cz - r.cz) > 1e-12 ||
        std::fabs(m.ray.my - r.my) > 1e-12 || std::fabs(m.ray.mz - r.mz) > 1e-12)
      continue;
    st.cap = m.cap;
    st.cap.eps0 += m.cap.s * (m.ray.cz * (r.y0 - m.ray.y0) + m.ray.cy * (r.z0 - m.ray.z0));
    st.cap_axial = axial;
    return;
  }
  const double s_from = r.cy * start.theta_y + r.cz * start.theta_z;
  const double eps_hint = (axial + start.cs.n_th) / start.cs.es + start.theta_z * (r.y0 - start.cs.yc) +
                          start.theta_y * (r.z0 - start.cs.zc);
  st.cap = detail::hinge_capacity(su, o.eps_dead, axial, r, s_from, eps_hint);
  st.cap_axial = axial;
  if (memo.size() >= 8) memo.erase(memo.begin());
  memo.push_back({r, axial, st.cap});
}

// The plane of a station's ray, on its ascending branch, whose moment is
// `moment` (below the capacity): its curvature along the ray and strain at
// the ray's origin, by bisection.  None where even the least curvature
// scanned carries more.
std::optional<std::array<double, 2>> fire_plane_of_moment(const BarSetup& su, const Station& st, double axial,
                                                          double moment, const NewtonOptions& o,
                                                          const ThermalStart& start) {
  const double s_from = st.ray.cy * start.theta_y + st.ray.cz * start.theta_z;
  double lo = std::min(s_from, st.cap.s), hi = st.cap.s, guess = st.cap.eps0;
  const auto low = detail::hinge_ray_point(su, o.eps_dead, axial, st.ray, lo, guess);
  if (!low || !(low->moment < moment)) return std::nullopt;
  double e_hi = st.cap.eps0;
  for (int k = 0; k < 200 && hi - lo > 1e-13 * std::max(std::fabs(hi), std::fabs(lo)); ++k) {
    const double mid = 0.5 * (lo + hi);
    const auto p = detail::hinge_ray_point(su, o.eps_dead, axial, st.ray, mid, guess);
    if (!p) break;
    guess = p->eps0;
    if (p->moment < moment) {
      lo = mid;
    } else {
      hi = mid;
      e_hi = p->eps0;
    }
  }
  return std::array<double, 2>{hi, e_hi};
}

// The elastic hot section's plane under the bar forces f: its strain at
// the bar's axis and its plane slopes (theta_y, theta_z).
std::array<double, 3> fire_elastic_plane(const ThermalStart& start, const std::array<double, 6>& f) {
  const AxisPlane p = axis_plane(start.cs, f[0], f[4], f[5]);
  return {p.eps, p.theta_y, p.theta_z};
}

// What the plane of curvature s along a zone station's ray (strain eps0 at
// its origin) differs from the elastic plane under the forces f by, across
// the ray: the axial strain at the elastic centroid and the slopes off the
// ray.  The part along the ray is the station's turn.
std::array<double, 3> fire_zone_free(const Station& st, const ThermalStart& start, const std::array<double, 6>& f,
                                     double s, double eps0) {
  const auto el = fire_elastic_plane(start, f);
  const detail::HingeRay& r = st.ray;
  const double eps = eps0 - s * (r.cz * r.y0 + r.cy * r.z0);
  const double dy = s * r.cy - el[1], dz = s * r.cz - el[2];
  const double along = r.cy * dy + r.cz * dz;
  return {eps - el[0], dy - along * r.cy, dz - along * r.cz};
}

// A station turns into one of the zone beside a hinge at the curvature
// along its ray it has now; false where no plane there carries its axial
// force.
bool fire_enter_zone(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                     const ThermalStart& start, double length, const FireBarState& now) {
  // The curvature the station has now, that the next solve keeps it at:
  // Newton then moves it from there.
  const detail::HingeRay& r = st.ray;
  const double s_now = r.cy * now.theta_y + r.cz * now.theta_z;
  const double guess = now.eps_xx + now.theta_z * r.y0 + now.theta_y * r.z0;
  const auto plane = detail::hinge_ray_point(su, o.eps_dead, f[0], r, s_now, guess);
  if (!plane) return false;
  const auto el = fire_elastic_plane(start, f);
  const double s_el = r.cy * el[1] + r.cz * el[2];
  st.zone = true;
  st.s_zone = s_now;
  st.eps0_zone = plane->eps0;
  st.psi = st.weight * length * (st.s_zone - s_el);
  st.zone_free = fire_zone_free(st, start, f, st.s_zone, st.eps0_zone);
  std::vector<double> secant(su.fibers.size());
  detail::plane_sums(su, o.eps_dead, st.eps0_zone, st.s_zone * st.ray.cy, st.s_zone * st.ray.cz, st.ray.y0,
                     st.ray.z0, nullptr, nullptr, &secant);
  st.tangent_next = false;
  st.secant = secant;
  secant_state(su, secant, st.e_next, st.free_next, st.c_next);
  return true;
}

// The largest distance of a fibre from the bar's axis.
double su_depth(const BarSetup& su) {
  double d = 0.0;
  for (const auto& fb : su.fibers) d = std::max({d, std::fabs(fb.y), std::fabs(fb.z)});
  return d;
}

}  // namespace

double fire_ray_moment(const detail::HingeRay& ray, const std::array<double, 6>& f) {
  return ray.my * f[4] - ray.mz * f[5];
}

bool recover_hinge(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                   const ThermalStart& start, std::vector<CapacityMemo>& memo, StationOutcome& out) {
  fire_station_capacity(su, st, f[0], o, start, memo);
  if (!st.cap.found) return false;
  const detail::HingeRay& r = st.ray;
  const double s_at = st.cap.s;
  const sec::CompositeSection& cs = st.cs;
  const double ty = s_at * r.cy, tz = s_at * r.cz;
  const size_t nf = su.fibers.size(), nc = su.concrete.size();
  std::vector<double> strain(nf), stress(nf), secant(nf);
  const detail::PlaneSums p = detail::plane_sums(su, o.eps_dead, st.cap.eps0, ty, tz, r.y0, r.z0, &strain, &stress, &secant);
  FireBarState& s = out.state;
  s = FireBarState{};
  s.bar = su.bar;
  s.section = cs;
  s.eps_xx = st.cap.eps0 - tz * r.y0 - ty * r.z0;
  s.theta_z = tz;
  s.theta_y = ty;
  const auto split = static_cast<std::ptrdiff_t>(nc);
  s.fiber_strain.assign(strain.begin(), strain.begin() + split);
  s.fiber_stress.assign(stress.begin(), stress.begin() + split);
  s.fiber_modulus.assign(secant.begin(), secant.begin() + split);
  s.steel_strain.assign(strain.begin() + split, strain.end());
  s.steel_stress.assign(stress.begin() + split, stress.end());
  s.steel_modulus.assign(secant.begin() + split, secant.end());
  s.n = p.n;
  s.mz = p.fy;
  s.my = p.fz;
  double s_eps = 0.0, ly = 0.0, lz = 0.0, d_e = 0.0;
  for (size_t j = 0; j < nf; ++j) {
    const auto& fb = su.fibers[j];
    s_eps = std::max({s_eps, std::fabs(strain[j]), std::fabs(fb.eps_thermal)});
    ly = std::max(ly, std::fabs(fb.y));
    lz = std::max(lz, std::fabs(fb.z));
    d_e = std::max(d_e, std::fabs(secant[j] - st.e[j]));
  }
  const double N = f[0], My = f[4], Mz = f[5];
  const double f_ref = std::fabs(s.n) + std::fabs(N) + cs.es * std::max(s_eps, 1e-12);
  const double tol = o.tol_force * f_ref;
  out.converged = std::isfinite(d_e) && d_e <= o.tol_modulus * su.e_ref && std::fabs(s.n - N) <= tol &&
                  std::fabs(s.mz + Mz) <= std::max(ly, 1e-12) * tol &&
                  std::fabs(s.my - My) <= std::max(lz, 1e-12) * tol;
  st.excess = fire_ray_moment(r, f) - st.cap.moment;
  st.tangent_next = false;
  st.secant = secant;
  secant_state(su, secant, st.e_next, st.free_next, st.c_next);
  return true;
}

ZoneOutcome recover_zone(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                         const ThermalStart& start, std::vector<CapacityMemo>& memo, double length, bool peak,
                         StationOutcome& out) {
  fire_station_capacity(su, st, f[0], o, start, memo);
  const double moment = fire_ray_moment(st.ray, f);
  const detail::HingeRay& r = st.ray;
  if (!st.cap.found || moment < 0.8 * st.cap.moment) return ZoneOutcome::Leaves;
  if (moment >= st.cap.moment) return peak ? ZoneOutcome::Hinges : ZoneOutcome::Leaves;
  const auto el = fire_elastic_plane(start, f);
  const double s_el = r.cy * el[1] + r.cz * el[2];
  // The elastic curvature along the ray per unit moment along it.
  const AxisPlane unit = axis_plane(start.cs, f[0], f[4] + r.my, f[5] - r.mz);
  st.flex = r.cy * unit.theta_y + r.cz * unit.theta_z - s_el;
  const double wl = st.weight * length;
  double s = s_el + st.psi / wl;
  if (s > st.cap.s && moment < st.cap.moment) {
    const auto plane = fire_plane_of_moment(su, st, f[0], moment, o, start);
    if (plane) {
      s = (*plane)[0];
      st.psi = wl * (s - s_el);
    }
  }
  const auto p = detail::hinge_ray_point(su, o.eps_dead, f[0], r, s, st.eps0_zone);
  if (!p) return ZoneOutcome::Leaves;
  st.moment = moment;
  st.excess = moment - p->moment;
  st.s_zone = s;
  st.eps0_zone = p->eps0;
  const auto free = fire_zone_free(st, start, f, s, p->eps0);

  const sec::CompositeSection& cs = st.cs;
  const size_t nf = su.fibers.size(), nc = su.concrete.size();
  std::vector<double> strain(nf), stress(nf), secant(nf);
  const detail::PlaneSums sums =
      detail::plane_sums(su, o.eps_dead, p->eps0, s * r.cy, s * r.cz, r.y0, r.z0, &strain, &stress, &secant);
  FireBarState& state = out.state;
  state = FireBarState{};
  state.bar = su.bar;
  state.section = cs;
  state.eps_xx = p->eps0 - s * (r.cz * r.y0 + r.cy * r.z0);
  state.theta_z = s * r.cz;
  state.theta_y = s * r.cy;
  const auto split = static_cast<std::ptrdiff_t>(nc);
  state.fiber_strain.assign(strain.begin(), strain.begin() + split);
  state.fiber_stress.assign(stress.begin(), stress.begin() + split);
  state.fiber_modulus.assign(secant.begin(), secant.begin() + split);
  state.steel_strain.assign(strain.begin() + split, strain.end());
  state.steel_stress.assign(stress.begin() + split, stress.end());
  state.steel_modulus.assign(secant.begin() + split, secant.end());
  state.n = sums.n;
  state.mz = sums.fy;
  state.my = sums.fz;
  double s_eps = 0.0, ly = 0.0, lz = 0.0;
  for (size_t j = 0; j < nf; ++j) {
    const auto& fb = su.fibers[j];
    s_eps = std::max({s_eps, std::fabs(strain[j]), std::fabs(fb.eps_thermal)});
    ly = std::max(ly, std::fabs(fb.y));
    lz = std::max(lz, std::fabs(fb.z));
  }
  const double N = f[0], My = f[4], Mz = f[5];
  const double f_ref = std::fabs(state.n) + std::fabs(N) + cs.es * std::max(s_eps, 1e-12);
  const double tol = o.tol_force * f_ref;
  // The plane the solve strained the station to is the one whose fibres
  // balance its forces, also across the ray.
  const double strain_tol = o.tol_force * std::max(s_eps, 1e-12);
  const bool settled = std::fabs(free[0] - st.zone_free[0]) <= strain_tol &&
                       std::fabs(free[1] - st.zone_free[1]) * std::max(lz, 1e-12) <= strain_tol &&
                       std::fabs(free[2] - st.zone_free[2]) * std::max(ly, 1e-12) <= strain_tol;
  out.converged = settled && std::fabs(state.n - N) <= tol && std::fabs(state.mz + Mz) <= std::max(ly, 1e-12) * tol &&
                  std::fabs(state.my - My) <= std::max(lz, 1e-12) * tol;
  st.zone_free = free;
  st.tangent_next = false;
  st.secant = secant;
  secant_state(su, secant, st.e_next, st.free_next, st.c_next);
  return ZoneOutcome::Stays;
}

void check_yield(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                 const ThermalStart& start, std::vector<CapacityMemo>& memo, double length, bool peak,
                 bool beside_hinge, StationOutcome& out) {
  const bool yielding = fire_station_yielding(su, out.state, false);
  // Steel past its proportional limit counts as yielding beside hinges, and
  // where the forces no longer change from one solve to the next (a
  // determinate member near its capacity, whose secants would otherwise
  // creep up a flat plateau).
  bool settled = false;
  if (st.forces) {
    const auto& g = *st.forces;
    const double scale = std::max({std::fabs(f[4]), std::fabs(f[5]), 1e-300});
    settled = std::fabs(f[4] - g[4]) <= 1e-6 * scale && std::fabs(f[5] - g[5]) <= 1e-6 * scale &&
              std::fabs(f[0] - g[0]) <= 1e-6 * std::max(std::fabs(f[0]), scale / std::max(su_depth(su), 1e-300));
  }
  if (!yielding && !((beside_hinge || settled) && fire_station_yielding(su, out.state, true))) return;
  if (!st.has_ray || fire_ray_moment(st.ray, f) < 0.0) {
    const auto ray = fire_hinge_ray(st.cs, f[4], f[5]);
    if (!ray) return;
    st.ray = *ray;
    st.has_ray = true;
    st.cap_axial = NAN;
  }
  fire_station_capacity(su, st, f[0], o, start, memo);
  if (!st.cap.found) {
    out.no_plane = true;
    return;
  }
  const double moment = fire_ray_moment(st.ray, f);
  // Settled forces beyond the capacity hinge the station whatever strain
  // its linear estimate shows.
  if (moment < st.cap.moment || !peak || !(yielding || settled)) {
    const double s_now = st.ray.cy * out.state.theta_y + st.ray.cz * out.state.theta_z;
    if (moment >= 0.9 * st.cap.moment && moment < st.cap.moment) {
      // On the plateau below the capacity the moment hardly grows with the
      // curvature and secants settle slowly.  A station the bar integrates
      // joins the zone beside the hinge, whose turns Newton finds with the
      // hinges'; a check station takes the secants of the plane of the ray
      // whose moment is the bar moment.
      if (st.weight > 0.0 && length > 0.0 && beside_hinge) {
        if (fire_enter_zone(su, st, f, o, start, length, out.state)) {
          out.converged = false;
          return;
        }
      } else if (const auto plane = st.moment_plane_off ? std::nullopt
                                                        : fire_plane_of_moment(su, st, f[0], moment, o, start)) {
        st.moment_plane = true;
        std::vector<double> secant(su.fibers.size());
        detail::plane_sums(su, o.eps_dead, (*plane)[1], (*plane)[0] * st.ray.cy, (*plane)[0] * st.ray.cz,
                           st.ray.y0, st.ray.z0, nullptr, nullptr, &secant);
        st.tangent_next = false;
        st.secant = secant;
        secant_state(su, secant, st.e_next, st.free_next, st.c_next);
        return;
      }
    }
    if (s_now > st.cap.s && yielding) {
      // Below the capacity but strained past it (the linear estimate
      // overshoots a flat plateau): back to the secants of the capacity's
      // plane, from which the next estimate lands on the ascending branch.
      Station probe = st;
      StationOutcome ignored;
      if (recover_hinge(su, probe, f, o, start, memo, ignored)) {
        st.tangent_next = false;
        st.secant = probe.secant;
        secant_state(su, probe.secant, st.e_next, st.free_next, st.c_next);
        out.converged = false;
      }
    }
    return;
  }
  st.phi = 0.0;
  st.hinge = true;
  StationOutcome h;
  if (!recover_hinge(su, st, f, o, start, memo, h)) {
    out.no_plane = true;
    return;
  }
  out.state = std::move(h.state);
  out.converged = false;
}

}  // namespace vlx_fire::newton::detail
