// The fixed-point loop of the fire analysis around the linear static solve.
#include "fire/fire_solve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "analysis/statics/bar_reads.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "fire/fire_hinge.hpp"
#include "fire/fire_setup.hpp"
#include "fire/fire_slender.hpp"
#include "model/bar_chord.hpp"
#include "pool/pool.hpp"

namespace vlx_fire::newton {

namespace vm = vlx_model;
namespace sec = vlx_fiber::section;
namespace sf = vlx_fiber::steel_fire;
using detail::BarSetup;
using vlx_base::Err;
using K = FireError::Kind;

namespace {

FireError bar_error(K kind, int64_t bar) {
  FireError e;
  e.kind = kind;
  e.bar = bar;
  return e;
}

bool rigid(const sec::CompositeSection& cs) {
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  return cs.ei_zz > 0.0 && cs.ei_yy > 0.0 && std::isfinite(det) && det > 1e-14 * cs.ei_zz * cs.ei_yy;
}

// One section along a fire bar with its own fibre moduli.  A fibre's linear
// stress in the next solve is e (eps - free) + c: after a secant update free
// is the thermal strain and c = 0; after a tangent update (e, free, c) is the
// hot law linearised at the fibre's strain, a fibre without tangent stiffness
// carrying its stress c as a constant.
struct Station {
  double xi = 0.0;
  double weight = 0.0;  // in the integrals along the bar, relative to its length; 0 for a check alone
  int peak = -1;  // -1: a fixed abscissa; 0/1: the largest/smallest Mz along the bar, 2/3: My
  bool tangent = false, tangent_next = false;
  double mismatch = INFINITY;  // of the last recovery: how far its fibres were from balancing the forces
  bool secant_only = false;    // linearised updates stopped helping
  int setbacks = 0;            // periodic secant updates that left it farther from balance
  std::vector<double> e, free, c;
  std::vector<double> e_next, free_next, c_next;
  std::vector<double> secant;  // the secants of the last recovery, if a tangent state is unusable
  sec::CompositeSection cs;
  std::optional<std::array<double, 6>> forces;  // of the last linear solve
  // A plastic hinge: where the bar moment has reached the capacity of the
  // section along `ray`, its fibres stay on the plane of that capacity; the
  // bar takes the station with its elastic hot section and turns there by
  // `phi`, the hinge rotation.
  bool hinge = false;
  double phi = 0.0;
  double excess = 0.0;  // of the last recovery: the bar moment along the ray less the capacity
  bool has_ray = false;
  detail::HingeRay ray;
  detail::HingeCapacity cap;
  double cap_axial = NAN;  // the axial force `cap` was found at
  // A station of the plastic zone beside a hinge (on the plateau just below
  // its capacity, where its moment hardly grows with its curvature): its
  // fibres lie on the plane of the ray at curvature `s_zone`; the bar takes
  // it with its elastic hot section, turning there by `psi` (the part of
  // its curvature along the ray beyond the elastic one, times its length
  // along the bar) and strained by `zone_free` (axial strain at the elastic
  // centroid, plane slopes along z and y across the ray: what else its plane
  // differs from the elastic one by, at the forces of the last solve).
  // `psi` is found by Newton with the hinge rotations; `excess` is then the
  // bar moment `moment` less the moment of that plane, `flex` how the
  // elastic section's curvature along the ray follows the moment.
  bool zone = false;
  double psi = 0.0;
  double s_zone = 0.0, eps0_zone = 0.0;
  std::array<double, 3> zone_free{};
  double moment = 0.0, flex = 0.0;
};

// A secant state of a station's fibres: the moduli given, the thermal
// strains as free strains, no constant stresses.
void secant_state(const BarSetup& su, const std::vector<double>& moduli, std::vector<double>& e,
                  std::vector<double>& free, std::vector<double>& c) {
  e = moduli;
  free.resize(moduli.size());
  for (size_t j = 0; j < free.size(); ++j) free[j] = su.fibers[j].eps_thermal;
  c.assign(moduli.size(), 0.0);
}

// The strain-plane rotations (theta_z, theta_y) of a hot section under the
// bar moments My and Mz, its thermal moments included.
std::array<double, 2> plane_rotations(const sec::CompositeSection& cs, double My, double Mz) {
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  const double mz_t = cs.m_th_z - Mz, my_t = cs.m_th_y + My;
  return {(cs.ei_yy * mz_t - cs.ei_yz * my_t) / det, (cs.ei_zz * my_t - cs.ei_yz * mz_t) / det};
}

struct StationOutcome {
  FireBarState state;
  bool converged = false;
  bool no_plane = false;  // no strain plane of the section carries the axial force
};

// Strains from the internal forces, fibre stresses and secants, the four
// tests, the next moduli of one station.
StationOutcome recover_station(const BarSetup& su, Station& st, const std::array<double, 6>& f, bool use_tangent,
                               const NewtonOptions& o) {
  const sec::CompositeSection& cs = st.cs;
  const double N = f[0], My = f[4], Mz = f[5];
  const double eps_xx = (N + cs.n_th) / cs.es;
  const auto [theta_z, theta_y] = plane_rotations(cs, My, Mz);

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
    const double dy = fb.y - cs.yc, dz = fb.z - cs.zc, force = fb.area * sigma;
    n += force;
    mz += force * dy;
    my += force * dz;
    s_eps = std::max({s_eps, std::fabs(eps), std::fabs(fb.eps_thermal)});
    ly = std::max(ly, std::fabs(dy));
    lz = std::max(lz, std::fabs(dz));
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
    const double eps = eps_xx + theta_z * (fb.y - cs.yc) + theta_y * (fb.z - cs.zc);
    const double m = eps - fb.eps_thermal;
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
    const double eps = eps_xx + theta_z * (fb.y - cs.yc) + theta_y * (fb.z - cs.zc);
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
  if (!st.tangent && mismatch > st.mismatch) ++st.setbacks;
  if ((st.tangent && !(mismatch < st.mismatch)) || mismatch <= 1e-6 || st.setbacks >= 2) st.secant_only = true;
  if (use_tangent && st.secant_only) {
    st.tangent_next = false;
    secant_state(su, st.secant, st.e_next, st.free_next, st.c_next);
  }
  st.mismatch = mismatch;
  return out;
}

// The hot section of a station at its moduli: the E-weighted integrals, the
// free strains in place of the thermal ones, the constant stresses added.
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
    cs.n_th -= force;
    cs.m_th_z -= force * (fibers[j].y - cs.yc);
    cs.m_th_y -= force * (fibers[j].z - cs.zc);
  }
  return cs;
}

// Integration stations along a bar: Simpson's rule on each of kPieces
// equal pieces of its flexible part (both ends, the middle and every
// sixteenth between).  A cracked or yielding section makes the flexibility a
// kinked function of the abscissa, which many low-order pieces integrate far
// better than one high-order rule; and a hinge forms where the moment is
// largest, often at a bar end, which the rule must see.
constexpr int kPieces = 8;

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

// Keeps of a bar's free strain integrals (eps, kappa_y, kappa_z) what the
// model's option carries: a plane frame bends about global Z alone, a
// grillage about horizontal axes alone and has no axial DOF.  A free strain
// the absent DOFs hold would come back as forces the member does not carry
// (a plane frame's hot member bows out of its plane freely).  The bar's
// local axes are those of a bar in the XY plane rolled by beta: y = cos b y0
// + sin b Z, z = cos b Z - sin b y0.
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

// The imposed strain linear along a bar whose integrals against 1 and xi
// are th (eps_x, kappa_y, kappa_z): it runs from 4 m0 - 6 m1 to 6 m1 - 2 m0.
void write_linear_strain(const std::array<std::array<double, 2>, 3>& th, vm::ImposedStrainLinear& load) {
  const int comp[3] = {0, 2, 3};  // eps_x, kappa_y, kappa_z in the load's strains
  load.e1 = {};
  load.e2 = {};
  for (int c = 0; c < 3; ++c) {
    load.e1[comp[c]] = 4.0 * th[c][0] - 6.0 * th[c][1];
    load.e2[comp[c]] = 6.0 * th[c][1] - 2.0 * th[c][0];
  }
}

enum class WorkingFault { None, Singular };

// How a fire bar's working section carries its stations: exactly, or with a
// uniform flexibility whose difference to the stations' is carried by the
// free strain at the forces of the last solve.  That flexibility envelops
// the bar's, so that the forces of successive solves converge (a softer
// stand-in only slows them; a stiffer one may make them diverge).
enum class Carried { Exactly, ByForces };

// Writes one fire bar's stiffness and free thermal deformation, integrated
// over its integration stations, into the working model.  Under forces at
// its ends alone, the bar's end behaviour depends on its flexibility 1/EI
// along it only through the
// integrals of 1/EI against 1, xi and xi^2 (per bending plane), on its axial
// flexibility through the integral of 1/ES, and on a free strain through its
// integrals against 1 and xi.  The working bar therefore carries a section
// whose 1/EI is the quadratic with the stations' three integrals (a
// parabolic section) and a free strain linear along it with the stations'
// two: its end stiffness and thermal end forces are those of the integrated
// stations, exactly.  The area stays the cold one (the weight is unchanged);
// the modulus takes the mean axial flexibility, the shear and torsion areas
// are scaled to keep their cold rigidities.  A quadratic that is not
// positive where the section stores it cannot be carried: the flexibility
// then concentrates too sharply for one quadratic, and the bar takes a
// uniform flexibility instead, the stations' own flexibility entering its free
// curvature at the moments of the last solve (exact once they no longer
// change, which the loop checks).  `with_forces`: whether every station had
// the forces of a solve; `coupled`: whether the bar carries a product
// flexibility at those forces.
WorkingFault update_working_bar(vm::Model& w, const BarSetup& su, const std::vector<Station>& stations,
                                size_t section_slot, size_t material_slot, size_t load_slot, Carried& carried,
                                bool& with_forces, bool& coupled, vm::AnalysisOption option, double beta,
                                double length, const sec::CompositeSection& elastic) {
  // A hinge stands in the bar with the bar's elastic hot section: its
  // plastic rotation is the hinge's own.
  auto used = [&](const Station& st) -> const sec::CompositeSection& {
    return st.hinge || st.zone ? elastic : st.cs;
  };
  double axial = 0.0;  // integral of 1 / ES
  std::array<double, 3> qy{}, qz{};  // integrals of the flexibilities yy and zz against 1, xi, xi^2
  coupled = false;
  std::array<std::array<double, 2>, 3> th{};  // integrals of the free eps, kappa_y, kappa_z against 1, xi
  for (const Station& st : stations) {
    if (st.weight == 0.0) continue;
    const sec::CompositeSection& cs = used(st);
    if (!rigid(cs)) return WorkingFault::Singular;
    const double x = st.xi, wt = st.weight;
    const double p[3] = {wt, wt * x, wt * x * x};
    axial += wt / cs.es;
    const Flexibility fl = bending_flexibility(cs);
    coupled = coupled || fl.yz != 0.0;
    for (int k = 0; k < 3; ++k) {
      qy[k] += p[k] * fl.yy;
      qz[k] += p[k] * fl.zz;
    }
    const auto f = free_strains(cs);
    for (int c = 0; c < 3; ++c) {
      th[c][0] += p[0] * f[c];
      th[c][1] += p[1] * f[c];
    }
  }
  const vm::Props& cold = su.cold_props;
  if (!(cold.sx > 0.0)) return WorkingFault::Singular;  // no area to carry the hot axial rigidity
  const double sx = cold.sx;
  const double e_eq = 1.0 / (sx * axial);
  auto ry = quadratic_of_moments(qy), rz = quadratic_of_moments(qz);
  carried = Carried::Exactly;
  for (int k = 0; k < 3; ++k)
    if (!(std::isfinite(ry[k]) && ry[k] > 0.0 && std::isfinite(rz[k]) && rz[k] > 0.0)) carried = Carried::ByForces;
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
      const auto [theta_z, theta_y] = plane_rotations(cs, My, Mz);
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

// Whether the load case acts between the ends of a bar: then the moment may
// peak inside it.
bool loaded_along(const vm::LoadCase& lc, int64_t bar) {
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

// The abscissa of the largest (sign +1) or smallest (-1) moment component
// (4 = My, 5 = Mz) along a bar: the best of kPeakSamples + 1 samples,
// refined by golden sections between its neighbours, where these find more
// than the rounding of the bar's moments (`scale`) above the best sample (a
// peak at a bar end stays there).  The station stays at `previous` unless
// the peak found exceeds the moment there by more than that rounding: a
// flat diagram must not move it about.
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
  return top - *at_previous <= 1e-9 * scale ? previous : xi;
}

// The largest moment magnitude of a bar over the samples of the peak search.
std::optional<double> moment_scale(const vlx_analysis::statics::CaseResult& c, size_t position) {
  double scale = 0.0;
  for (int j = 0; j <= kPeakSamples; ++j) {
    const auto f = vlx_analysis::statics::case_forces_at(c, position, static_cast<double>(j) / kPeakSamples);
    if (!f) return std::nullopt;
    scale = std::max({scale, std::fabs((*f)[4]), std::fabs((*f)[5])});
  }
  return scale;
}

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

// The moment of the bar forces f along a station's ray.
double fire_ray_moment(const detail::HingeRay& ray, const std::array<double, 6>& f) {
  return ray.my * f[4] - ray.mz * f[5];
}

// The elastic hot section of a bar (its fibres at their initial moduli) and
// its free thermal plane, where the capacity search of its stations starts.
struct ThermalStart {
  sec::CompositeSection cs;
  double theta_y = 0.0, theta_z = 0.0;
};

// The stations of a bar share its section: a capacity found along one
// direction at one axial force serves every station that asks for it
// again (its strain read at the asking station's ray origin).
struct CapacityMemo {
  detail::HingeRay ray;
  double axial = 0.0;
  detail::HingeCapacity cap;
};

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

// A hinge's fibres on the plane of its section's capacity: its state at the
// bar forces f, the four tests, the secants of that plane as the next
// moduli, and how far the bar moment along the ray exceeds the capacity.
// False when no plane carries the axial force.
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
  s.eps_xx = st.cap.eps0 + tz * (cs.yc - r.y0) + ty * (cs.zc - r.z0);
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
  s.mz = p.fy - p.n * cs.yc;
  s.my = p.fz - p.n * cs.zc;
  double s_eps = 0.0, ly = 0.0, lz = 0.0, d_e = 0.0;
  for (size_t j = 0; j < nf; ++j) {
    const auto& fb = su.fibers[j];
    s_eps = std::max({s_eps, std::fabs(strain[j]), std::fabs(fb.eps_thermal)});
    ly = std::max(ly, std::fabs(fb.y - cs.yc));
    lz = std::max(lz, std::fabs(fb.z - cs.zc));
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

// The elastic hot section's plane under the bar forces f: its axial strain
// at its centroid and its plane slopes (theta_y, theta_z).
std::array<double, 3> fire_elastic_plane(const ThermalStart& start, const std::array<double, 6>& f) {
  const sec::CompositeSection& el = start.cs;
  const auto [tz, ty] = plane_rotations(el, f[4], f[5]);
  return {(f[0] + el.n_th) / el.es, ty, tz};
}

// What the plane of curvature s along a zone station's ray (strain eps0 at
// its origin) differs from the elastic plane under the forces f by, across
// the ray: the axial strain at the elastic centroid and the slopes off the
// ray.  The part along the ray is the station's turn.
std::array<double, 3> fire_zone_free(const Station& st, const ThermalStart& start, const std::array<double, 6>& f,
                                     double s, double eps0) {
  const auto el = fire_elastic_plane(start, f);
  const detail::HingeRay& r = st.ray;
  const double eps = eps0 + s * (r.cz * (start.cs.yc - r.y0) + r.cy * (start.cs.zc - r.z0));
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
  const double guess = now.eps_xx + now.theta_z * (r.y0 - now.section.yc) + now.theta_y * (r.z0 - now.section.zc);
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

// A zone station's fibres on the plane of its ray at the curvature the
// solve gives it (the elastic one under its forces and its turn over its
// length): its state at the bar forces f, the four tests, and how far the
// bar moment exceeds that plane's.  It leaves the zone where its moment
// falls well below the capacity, reaches it away from a peak, or no plane
// carries the axial force, and turns into a hinge where it reaches the
// capacity at a peak; back on the ascending branch where the solve
// strained it past the capacity's plane.
enum class ZoneOutcome { Stays, Leaves, Hinges };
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
  const auto unit = plane_rotations(start.cs, f[4] + r.my, f[5] - r.mz);
  st.flex = r.cy * unit[1] + r.cz * unit[0] - s_el;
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
  state.eps_xx = p->eps0 + s * (r.cz * (cs.yc - r.y0) + r.cy * (cs.zc - r.z0));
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
  state.mz = sums.fy - sums.n * cs.yc;
  state.my = sums.fz - sums.n * cs.zc;
  double s_eps = 0.0, ly = 0.0, lz = 0.0;
  for (size_t j = 0; j < nf; ++j) {
    const auto& fb = su.fibers[j];
    s_eps = std::max({s_eps, std::fabs(strain[j]), std::fabs(fb.eps_thermal)});
    ly = std::max(ly, std::fabs(fb.y - cs.yc));
    lz = std::max(lz, std::fabs(fb.z - cs.zc));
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

// A station whose fibres yield: once its section's capacity along a ray of
// the bar moment is known, it turns into a hinge where that moment reaches
// the capacity and peaks among its neighbours along the bar; within a tenth
// below the capacity it joins the zone beside the hinges, where there are
// settled hinges (`beside_hinge`) and the station counts in the bar's
// integrals, or else takes the secants of the plane that carries the
// moment; strained past the capacity's plane it takes that plane's.  Beside
// hinges, steel past its proportional limit counts as yielding for those
// two.
void check_yield(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                 const ThermalStart& start, std::vector<CapacityMemo>& memo, double length, bool peak,
                 bool beside_hinge, StationOutcome& out) {
  const bool yielding = fire_station_yielding(su, out.state, false);
  if (!yielding && !(beside_hinge && fire_station_yielding(su, out.state, true))) return;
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
  if (moment < st.cap.moment || !peak || !yielding) {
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
      } else if (const auto plane = fire_plane_of_moment(su, st, f[0], moment, o, start)) {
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

// A hinge or zone station whose turn the loop finds: whether it still has
// one (`active`: it may have closed or left the zone in the recovery that
// read it), whether it is of the zone, and its length along the bar.
struct TurnRow {
  const BarSetup* su = nullptr;
  const Station* st = nullptr;
  bool active = false, zone = false;
  double wl = 0.0;
};

struct TurnSteps {
  std::vector<double> first;  // the first Newton step, linear in the hinges
  std::vector<double> step;   // the turns that balance hinges and zone stations
};

// The changes of the turns that bring every hinge's moment to its capacity
// and every zone station's to that of the plane the solve strains it to,
// with the moments linear in the turns (`moved`: the moment along the ray
// at row a per unit turn at row b).  A zone station's moment grows far from
// linearly with its curvature on the plateau: Newton, each step halved
// while the largest relative residual does not fall.  Of least norm where
// hinges turn alike.
TurnSteps fire_solve_turns(const std::vector<TurnRow>& rows, const std::vector<double>& moved, double s_ref,
                           double eps_dead) {
  const size_t h = rows.size();
  TurnSteps out{std::vector<double>(h, 0.0), std::vector<double>(h, 0.0)};
  std::vector<double>& turn = out.step;
  // The residuals at the turns t, and the slopes of the zone stations'
  // moments along their rays there; false where a plane carries no axial
  // force.
  std::vector<double> res(h, 0.0), slope(h, 0.0);
  auto evaluate = [&](const std::vector<double>& t, std::vector<double>& r, std::vector<double>* sl) {
    for (size_t a = 0; a < h; ++a) {
      r[a] = 0.0;
      if (!rows[a].active) continue;
      double change = 0.0;
      for (size_t b = 0; b < h; ++b) change += moved[a * h + b] * t[b];
      const Station& st = *rows[a].st;
      if (!rows[a].zone) {
        r[a] = st.excess + change;
        continue;
      }
      const double s = st.s_zone + st.flex * change + t[a] / rows[a].wl;
      const double axial = (*st.forces)[0];
      const auto p = detail::hinge_ray_point(*rows[a].su, eps_dead, axial, st.ray, s, st.eps0_zone);
      if (!p) return false;
      r[a] = st.moment + change - p->moment;
      if (sl) {
        const double d = 1e-6 * std::max(std::fabs(s), 1e-3 * std::fabs(st.cap.s));
        const auto up = detail::hinge_ray_point(*rows[a].su, eps_dead, axial, st.ray, s + d, p->eps0);
        const auto down = detail::hinge_ray_point(*rows[a].su, eps_dead, axial, st.ray, s - d, p->eps0);
        (*sl)[a] = up && down ? (up->moment - down->moment) / (2.0 * d) : 0.0;
      }
    }
    return true;
  };
  auto worst = [&](const std::vector<double>& r) {
    double w = 0.0;
    for (size_t a = 0; a < h; ++a)
      if (rows[a].active) w = std::max(w, std::fabs(r[a]) / std::max(std::fabs(rows[a].st->cap.moment), 1e-300));
    return w;
  };
  if (!evaluate(turn, res, &slope)) return out;
  std::vector<double> jac(h * h), rhs(h), trial(h), res_trial(h);
  for (int it = 0; it < 60 && worst(res) > 1e-15; ++it) {
    for (size_t a = 0; a < h; ++a) {
      rhs[a] = -res[a];
      for (size_t b = 0; b < h; ++b) {
        double v = moved[a * h + b];
        if (rows[a].active && rows[a].zone) {
          v *= 1.0 - slope[a] * rows[a].st->flex;
          if (a == b) v -= slope[a] / rows[a].wl;
        }
        jac[a * h + b] = v;
      }
    }
    const std::vector<double> step = detail::min_norm_solve(jac, rhs, 1e-9 * s_ref);
    if (it == 0) out.first = step;
    const double now = worst(res);
    bool taken = false;
    for (double alpha = 1.0; alpha > 1e-12 && !taken; alpha *= 0.5) {
      for (size_t a = 0; a < h; ++a) trial[a] = turn[a] + alpha * step[a];
      taken = evaluate(trial, res_trial, nullptr) && worst(res_trial) < now;
    }
    if (!taken) break;
    turn = trial;
    evaluate(turn, res, &slope);
  }
  return out;
}

// The overload of each hinge of a mechanism: the moment beyond its
// capacity that the loads need there.  No turn of the hinges changes the
// virtual work of the bar moments on the mechanism's motion, which equals
// the loads' work; what the first step leaves at the hinges (`left`) is
// that motion, at each copy of a hinge (a node's hinge is one on either
// bar; a check station may stand beside an integration station) divided
// among its copies.  Per hinge, the overload is the loads' work on the
// motion beyond what the capacities dissipate, shared in proportion to the
// hinges' rotations in it: the same however many copies a hinge has, so
// however the member is cut.
std::vector<double> fire_mechanism_overload(const std::vector<TurnRow>& rows, const std::vector<double>& moved,
                                            const std::vector<double>& left) {
  const size_t h = rows.size();
  double g_scale = 0.0, m_scale = 0.0;
  for (size_t a = 0; a < h; ++a) {
    if (!rows[a].active || rows[a].zone) continue;
    m_scale = std::max(m_scale, std::fabs(rows[a].st->cap.moment));
    for (size_t b = 0; b < h; ++b) g_scale = std::max(g_scale, std::fabs(moved[a * h + b]));
  }
  // Copies of one hinge: the same moment and the same response to every
  // turn (read from the bars on either side of a node, within a millionth).
  std::vector<size_t> group(h, h);
  for (size_t a = 0; a < h; ++a) {
    if (!rows[a].active || rows[a].zone) continue;
    group[a] = a;
    for (size_t g = 0; g < a && group[a] == a; ++g) {
      if (group[g] != g || std::fabs(rows[a].st->excess - rows[g].st->excess) > 1e-6 * m_scale) continue;
      bool same = true;
      for (size_t b = 0; b < h && same; ++b) same = std::fabs(moved[a * h + b] - moved[g * h + b]) <= 1e-6 * g_scale;
      if (same) group[a] = g;
    }
  }
  std::vector<double> motion(h, 0.0);
  for (size_t a = 0; a < h; ++a)
    if (group[a] < h) motion[group[a]] += left[a];
  double work = 0.0, norm = 0.0;
  for (size_t a = 0; a < h; ++a)
    if (group[a] == a) {
      work += motion[a] * rows[a].st->excess;
      norm += motion[a] * motion[a];
    }
  std::vector<double> out(h, 0.0);
  for (size_t a = 0; a < h; ++a)
    if (group[a] < h && norm > 0.0) out[a] = motion[group[a]] * work / norm;
  return out;
}

// The stations of a fire bar: the recovery abscissa first (its reported
// state), both ends, when loads act along the bar the abscissae of the
// extreme moments, and last the integration stations.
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
    const double weight = (j == 0 || j == nodes ? 1.0 : j % 2 == 1 ? 4.0 : 2.0) / (3.0 * nodes);
    auto same = std::find_if(st.begin(), st.end(), [&](const Station& s) { return s.peak < 0 && s.xi == xi; });
    if (same != st.end())
      same->weight = weight;
    else
      add(xi, -1, weight);
  }
  return st;
}

}  // namespace

vlx_base::Result<FireSolution, FireError> solve_fire(const vm::Model& model, const std::vector<FireBar>& bars,
                                                     const NewtonOptions& options, vlx_base::StopCheck& stop) {
  VLX_TRY(setups, detail::check_and_set_up(model, bars, options));
  detail::WorkSlots slots;
  vm::Model work = detail::working_model(model, setups, slots);

  const size_t nb = setups.size();
  std::vector<std::vector<Station>> stations(nb);
  std::vector<std::vector<sec::CompositeFiber>> fibers(nb);
  for (size_t k = 0; k < nb; ++k) {
    stations[k] = stations_of(setups[k], model.load_cases.front(), options.recovery_xi);
    fibers[k] = setups[k].fibers;
  }
  // The flexible length of each fire bar and its elastic hot section.
  std::vector<double> lengths(nb, 0.0);
  std::vector<ThermalStart> starts(nb);
  {
    std::unordered_map<vm::Id, size_t> node_at;
    for (size_t n = 0; n < model.nodes.size(); ++n) node_at.emplace(model.nodes[n].id, n);
    for (size_t k = 0; k < nb; ++k) {
      const vm::Bar& bar = model.bars[setups[k].position];
      const auto a = node_at.find(bar.n1), b = node_at.find(bar.n2);
      if (a != node_at.end() && b != node_at.end())
        lengths[k] = vm::flexible_length(model.nodes[a->second].pos, model.nodes[b->second].pos, bar);
      std::vector<sec::CompositeFiber> f = setups[k].fibers;
      const std::vector<double> e0 = setups[k].initial_moduli();
      for (size_t j = 0; j < f.size(); ++j) f[j].e = e0[j];
      if (auto cs = sec::CompositeSection::integrate(f); cs && rigid(*cs)) {
        starts[k].cs = *cs;
        const auto [tz, ty] = plane_rotations(*cs, 0.0, 0.0);
        starts[k].theta_z = tz;
        starts[k].theta_y = ty;
      }
    }
  }
  std::vector<std::vector<CapacityMemo>> memos(nb);
  // Where a fire bar's end meets one other bar alone (a member running on),
  // that bar's position and the abscissa of its first integration station
  // from the shared node: a hinge forms at the node only where the moment
  // peaks across it.
  std::vector<std::array<std::optional<std::pair<size_t, double>>, 2>> across(nb);
  {
    std::unordered_map<vm::Id, std::vector<size_t>> at_node;
    for (size_t b = 0; b < model.bars.size(); ++b) {
      at_node[model.bars[b].n1].push_back(b);
      if (model.bars[b].n2 != model.bars[b].n1) at_node[model.bars[b].n2].push_back(b);
    }
    const double inside = 1.0 / (2.0 * kPieces);
    for (size_t k = 0; k < nb; ++k) {
      const vm::Bar& bar = model.bars[setups[k].position];
      for (int end = 0; end < 2; ++end) {
        const std::vector<size_t>& there = at_node[end == 0 ? bar.n1 : bar.n2];
        if (there.size() != 2) continue;
        const size_t other = there[0] == setups[k].position ? there[1] : there[0];
        const vm::Bar& o = model.bars[other];
        across[k][end] = std::pair<size_t, double>{other, o.n1 == (end == 0 ? bar.n1 : bar.n2) ? inside : 1.0 - inside};
      }
    }
  }
  std::vector<Carried> carried(nb, Carried::Exactly);
  std::vector<char> with_forces(nb, 0);  // whether a bar's working section was written from forces
  std::vector<char> coupled(nb, 0);      // whether it carries a product flexibility at those forces
  auto section_error = [&](size_t k, sec::SectionError err) {
    FireError e = bar_error(K::Section, setups[k].bar);
    e.inner = std::move(err);
    return Err{std::move(e)};
  };

  for (size_t i = 1; i <= options.max_iterations; ++i) {
    if (stop.requested()) {
      FireError e = bar_error(K::Kernel, 0);
      e.inner = vlx_analysis::AnalysisError::interrupted();
      return Err{std::move(e)};
    }
    // A. The sections of every station at its moduli, bar by bar on the
    // pool (each bar's stations in order on its own fibre copy).  A
    // linearised state that leaves a station without bending rigidity is
    // replaced by the secants it was taken from.
    std::vector<std::optional<sec::SectionError>> faults(nb);
    vlx_pool::parallel_for(nb, [&](size_t k) {
      for (Station& st : stations[k]) {
        auto r = station_section(st, fibers[k]);
        if (st.tangent && (!r || !rigid(*r))) {
          st.tangent = false;
          secant_state(setups[k], st.secant, st.e, st.free, st.c);
          r = station_section(st, fibers[k]);
        }
        if (!r) {
          faults[k] = std::move(r).error();
          return;
        }
        st.cs = *r;
      }
    });
    for (size_t k = 0; k < nb; ++k)
      if (faults[k]) return section_error(k, std::move(*faults[k]));
    // B. The working model's stiffness and thermal strains of each bar,
    // integrated over its integration stations; every station is checked
    // rigid here, before recovery divides by its determinant.
    for (size_t k = 0; k < nb; ++k) {
      for (const Station& st : stations[k])
        if (!st.hinge && !st.zone && !rigid(st.cs)) return Err{bar_error(K::SingularRigidity, setups[k].bar)};
      bool had = false, product = false;
      const WorkingFault fault = update_working_bar(work, setups[k], stations[k], slots.section[k], slots.material[k],
                                                    slots.load[k], carried[k], had, product, model.option,
                                                    model.bars[setups[k].position].beta, lengths[k],
                                                    starts[k].cs);
      with_forces[k] = had ? 1 : 0;
      coupled[k] = product ? 1 : 0;
      switch (fault) {
        case WorkingFault::None: break;
        case WorkingFault::Singular: return Err{bar_error(K::SingularRigidity, setups[k].bar)};
      }
    }
    // A load case per hinge and zone station: its unit turn alone, whose
    // moments at all of them find their turns.
    std::vector<std::pair<size_t, size_t>> hinged;  // (fire bar, station)
    work.load_cases.resize(1);
    for (size_t k = 0; k < nb; ++k)
      for (size_t j = 0; j < stations[k].size(); ++j) {
        const Station& st = stations[k][j];
        if (!st.hinge && !st.zone) continue;
        std::array<std::array<double, 2>, 3> th{};
        th[1] = {-st.ray.cy / lengths[k], -st.ray.cy * st.xi / lengths[k]};
        th[2] = {-st.ray.cz / lengths[k], -st.ray.cz * st.xi / lengths[k]};
        keep_carried(model.option, model.bars[setups[k].position].beta, th);
        vm::ImposedStrainLinear unit{setups[k].bar, 0.0, 1.0, {}, {}, false};
        write_linear_strain(th, unit);
        vm::LoadCase lc;
        lc.id = work.load_cases.front().id + 1 + static_cast<vm::Id>(hinged.size());
        lc.loads.push_back(unit);
        work.load_cases.push_back(std::move(lc));
        hinged.emplace_back(k, j);
      }
    // Stations join the zone beside the hinges once these carry close to
    // their capacities (the loop's first solves may strain far from the
    // redistributed state).
    bool any_hinge = false, settled = true;
    for (const auto& list : stations)
      for (const Station& st : list)
        if (st.hinge) {
          any_hinge = true;
          settled = settled && std::fabs(st.excess) <= 1e-2 * std::fabs(st.cap.moment);
        }
    any_hinge = any_hinge && settled;
    // C. The linear solve.
    auto solved = vlx_analysis::statics::solve_static(work, stop);
    if (!solved) {
      FireError e = bar_error(K::Kernel, 0);
      e.inner = std::move(solved).error();
      return Err{std::move(e)};
    }
    vlx_analysis::statics::CaseResult& c = solved->cases.front();
    c.non_superposable = true;
    // D, E.
    const bool use_tangent = (i + 1) % options.periode != 0;
    if (nb == 0) return FireSolution{std::move(c), {}, 1};
    // F. Fibre states at every station, bar by bar on the pool; the first
    // bar in order that fails stops the loop.
    std::vector<std::optional<FireBarState>> bar_states(nb);
    std::vector<char> bar_converged(nb, 0), bar_failed(nb, 0);
    std::vector<std::optional<size_t>> no_plane(nb);  // the first station where no plane carries N
    vlx_pool::parallel_for(nb, [&](size_t k) {
      const BarSetup& su = setups[k];
      if (su.position >= c.bar_forces.size() || c.bar_forces.bar(su.position) != su.bar) {
        bar_failed[k] = 1;
        return;
      }
      double moment_floor = 0.0;  // the largest moment at the stations in the last solve
      for (const Station& st : stations[k])
        if (st.forces) moment_floor = std::max({moment_floor, std::fabs((*st.forces)[4]), std::fabs((*st.forces)[5])});
      std::optional<double> scale;
      if (std::any_of(stations[k].begin(), stations[k].end(), [](const Station& st) { return st.peak >= 0; }))
        scale = moment_scale(c, su.position);
      bool converged = true;
      for (Station& st : stations[k]) {
        if (st.peak >= 0 && !st.hinge) {  // a hinge stays where it formed
          const auto xi = scale ? moment_peak(c, su.position, st.peak < 2 ? 5 : 4, st.peak % 2 == 0 ? 1.0 : -1.0,
                                              st.xi, *scale)
                                : std::nullopt;
          if (!xi) {
            bar_failed[k] = 1;
            return;
          }
          st.xi = *xi;
        }
      }
      // The bending moment at each station: a hinge forms only where it
      // peaks among its neighbours along the bar, and across a node where
      // the member runs on into another bar.
      std::array<double, 2> beyond{0.0, 0.0};
      for (int end = 0; end < 2; ++end) {
        if (!across[k][end]) continue;
        const auto f = vlx_analysis::statics::case_forces_at(c, across[k][end]->first, across[k][end]->second);
        if (!f) {
          bar_failed[k] = 1;
          return;
        }
        beyond[end] = std::hypot((*f)[4], (*f)[5]);
      }
      std::vector<double> bending(stations[k].size(), 0.0);
      for (size_t j = 0; j < stations[k].size(); ++j) {
        const auto f = vlx_analysis::statics::case_forces_at(c, su.position, stations[k][j].xi);
        if (!f) {
          bar_failed[k] = 1;
          return;
        }
        bending[j] = std::hypot((*f)[4], (*f)[5]);
      }
      auto peaks_here = [&](size_t j) {
        const double x = stations[k][j].xi;
        double below = -INFINITY, above = INFINITY, m_below = 0.0, m_above = 0.0;
        for (size_t t = 0; t < stations[k].size(); ++t) {
          const double y = stations[k][t].xi;
          if (y < x && y > below) {
            below = y;
            m_below = bending[t];
          }
          if (y > x && y < above) {
            above = y;
            m_above = bending[t];
          }
        }
        if (x == 0.0) m_below = beyond[0];
        if (x == 1.0) m_above = beyond[1];
        return bending[j] >= m_below && bending[j] >= m_above;
      };
      for (Station& st : stations[k]) {
        const auto f = vlx_analysis::statics::case_forces_at(c, su.position, st.xi);
        if (!f) {
          bar_failed[k] = 1;
          return;
        }
        StationOutcome o;
        const bool peak = peaks_here(static_cast<size_t>(&st - stations[k].data()));
        bool checked = st.hinge, formed = false;
        if (st.zone) {
          checked = true;
          switch (recover_zone(su, st, *f, options, starts[k], memos[k], lengths[k], peak, o)) {
            case ZoneOutcome::Stays: break;
            case ZoneOutcome::Leaves:  // a station again, from the secants of its last plane
              st.zone = false;
              st.psi = 0.0;
              st.zone_free = {};
              o = recover_station(su, st, *f, use_tangent, options);
              o.converged = false;
              break;
            case ZoneOutcome::Hinges:  // the hinge takes on the zone station's turn
              formed = true;
              st.zone = false;
              st.hinge = true;
              st.phi = st.psi;
              st.psi = 0.0;
              st.zone_free = {};
              break;
          }
        }
        if (st.hinge) {
          o.no_plane = !recover_hinge(su, st, *f, options, starts[k], memos[k], o);
          if (formed) o.converged = false;
        } else if (!st.zone && !checked) {
          o = recover_station(su, st, *f, use_tangent, options);
          if (!o.no_plane) check_yield(su, st, *f, options, starts[k], memos[k], lengths[k], peak, any_hinge, o);
        }
        if (o.no_plane) {
          no_plane[k] = static_cast<size_t>(&st - stations[k].data());
          return;
        }
        // Under loads along the bar, its working section is complete only
        // once written from the forces of a solve.
        converged = converged && o.converged && (st.peak < 0 || with_forces[k]);
        // A bar carried by the forces of the last solve is compatible only
        // once its moments have stopped changing.
        if ((carried[k] == Carried::ByForces || coupled[k]) && st.weight != 0.0) {
          const double m = st.forces ? std::max({std::fabs((*f)[4]), std::fabs((*f)[5]), std::fabs((*st.forces)[4]),
                                                 std::fabs((*st.forces)[5]), moment_floor})
                                     : 0.0;
          converged = converged && st.forces && std::fabs((*f)[4] - (*st.forces)[4]) <= options.tol_force * m &&
                      std::fabs((*f)[5] - (*st.forces)[5]) <= options.tol_force * m;
        }
        st.forces = *f;
        if (&st == &stations[k].front()) bar_states[k] = std::move(o.state);
      }
      bar_converged[k] = converged ? 1 : 0;
    });
    for (size_t k = 0; k < nb; ++k) {
      if (bar_failed[k]) return Err{bar_error(K::NoForces, setups[k].bar)};
      if (no_plane[k]) {
        const Station& st = stations[k][*no_plane[k]];
        FireError e = bar_error(K::AxialCapacity, setups[k].bar);
        e.at = st.xi * lengths[k];
        e.value = (*st.forces)[0];
        return Err{std::move(e)};
      }
    }
    std::vector<FireBarState> states;
    states.reserve(nb);
    bool all = true;
    for (size_t k = 0; k < nb; ++k) {
      all = all && bar_converged[k];
      states.push_back(std::move(*bar_states[k]));
    }
    // The turns of the hinges and zone stations, by Newton: the moments of
    // the unit cases give how the bar moments there follow the turns, in
    // this solve's working model exactly; a zone station's own moment also
    // follows its plane along the ray (the curvature there that the elastic
    // section and its turn give).  What no turn can remove at a hinge is a
    // mechanism: loaded beyond the capacities of its hinges the member
    // fails; a hinge it leaves below its capacity unloads.  A hinge whose
    // rotation would turn back closes.
    if (!hinged.empty()) {
      const size_t h = hinged.size();
      std::vector<TurnRow> rows(h);
      std::vector<double> moved(h * h, 0.0);
      double s_ref = 0.0;
      for (size_t a = 0; a < h; ++a) {
        const auto [k, j] = hinged[a];
        const vm::Props& cold = setups[k].cold_props;
        s_ref = std::max(s_ref, setups[k].cold_material.e * std::max(cold.iy, cold.iz) / lengths[k]);
        const Station& st = stations[k][j];
        rows[a] = TurnRow{&setups[k], &st, st.hinge || st.zone, st.zone, st.weight * lengths[k]};
      }
      for (size_t a = 0; a < h; ++a) {
        if (!rows[a].active) continue;
        const auto [k, j] = hinged[a];
        const Station& st = stations[k][j];
        for (size_t b = 0; b < h; ++b) {
          if (!rows[b].active) continue;
          const auto fu = vlx_analysis::statics::case_forces_at(solved->cases[1 + b], setups[k].position, st.xi);
          if (!fu) return Err{bar_error(K::NoForces, setups[k].bar)};
          moved[a * h + b] = fire_ray_moment(st.ray, *fu);
        }
      }
      const TurnSteps steps = fire_solve_turns(rows, moved, s_ref, options.eps_dead);
      // What the first step leaves at each hinge, relative to its capacity.
      size_t under = h;
      double worst_over = 0.0, worst_under = 0.0;
      std::vector<double> left(h, 0.0);
      for (size_t a = 0; a < h; ++a) {
        const Station& st = stations[hinged[a].first][hinged[a].second];
        if (!st.hinge) continue;
        left[a] = st.excess;
        for (size_t b = 0; b < h; ++b) left[a] += moved[a * h + b] * steps.first[b];
        const double relative = left[a] / std::max(std::fabs(st.cap.moment), 1e-300);
        worst_over = std::max(worst_over, relative);
        if (relative < -1e-6 && relative < worst_under) {
          worst_under = relative;
          under = a;
        }
      }
      if (worst_over > 1e-6 && under == h) {
        // The hinge named is the first, in bar and station order, of those
        // the mechanism overloads the most.
        const std::vector<double> overload = fire_mechanism_overload(rows, moved, left);
        double most = 0.0;
        for (size_t a = 0; a < h; ++a)
          if (rows[a].active && !rows[a].zone) most = std::max(most, overload[a] / std::fabs(rows[a].st->cap.moment));
        size_t over = h;
        for (size_t a = 0; a < h && over == h; ++a)
          if (rows[a].active && !rows[a].zone && overload[a] / std::fabs(rows[a].st->cap.moment) >= most * (1.0 - 1e-6))
            over = a;
        const auto [k, j] = hinged[over];
        const Station& st = stations[k][j];
        FireError e = bar_error(K::Mechanism, setups[k].bar);
        e.at = st.xi * lengths[k];
        e.value = st.cap.moment + overload[over];
        e.capacity = st.cap.moment;
        return Err{std::move(e)};
      }
      for (size_t a = 0; a < h; ++a) {
        Station& st = stations[hinged[a].first][hinged[a].second];
        if (st.zone) {
          st.psi += steps.step[a];
          continue;
        }
        if (!st.hinge) continue;
        st.phi += steps.step[a];
        if (a == under || st.phi < 0.0) {  // the section carries its moment again
          st.hinge = false;
          st.phi = 0.0;
          all = false;
        }
      }
    }
    // G, H.
    if (all) {
      FireSolution done{std::move(c), std::move(states), i};
      if (auto e = detail::slender_member(model, setups, done, stop)) return Err{std::move(*e)};
      return done;
    }
    for (auto& list : stations)
      for (Station& st : list) {
        std::swap(st.e, st.e_next);
        std::swap(st.free, st.free_next);
        std::swap(st.c, st.c_next);
        st.tangent = st.tangent_next;
      }
  }
  FireError e = bar_error(K::NotConverged, 0);
  e.count = options.max_iterations;
  return Err{std::move(e)};
}

}  // namespace vlx_fire::newton
