// The fixed-point loop of the fire analysis around the linear static solve.
#include "fire/fire_solve.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/bar_reads.hpp"
#include "analysis/static_pipeline.hpp"
#include "fire/fire_setup.hpp"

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

// Writes the hot section, material and free thermal strain of one fire bar
// into the working model.
bool update_working_bar(vm::Model& w, const BarSetup& su, const sec::CompositeSection& cs, size_t section_slot,
                        size_t material_slot, size_t load_slot) {
  const vm::Props& cold = su.cold_props;
  const double e_eq = cs.es / cold.sx;
  const double iy = cs.ei_yy / e_eq, iz = cs.ei_zz / e_eq;
  if (!(iy > 0.0 && iz > 0.0)) return false;
  const double r = su.cold_material.e / e_eq;
  vm::Props hot = cold;
  if (hot.sy) *hot.sy *= r;
  if (hot.sz) *hot.sz *= r;
  hot.ix *= r;
  hot.iy = iy;
  hot.iz = iz;
  std::get<vm::SectionConstant>(w.sections[section_slot].kind).props = hot;
  w.materials[material_slot].e = e_eq;
  if (!rigid(cs)) return false;
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  auto& load = std::get<vm::ImposedStrain>(w.load_cases.front().loads[load_slot]);
  load.eps_x = cs.n_th / cs.es;
  load.kappa_x = 0.0;
  load.kappa_y = -(cs.ei_zz * cs.m_th_y - cs.ei_yz * cs.m_th_z) / det;
  load.kappa_z = -(cs.ei_yy * cs.m_th_z - cs.ei_yz * cs.m_th_y) / det;
  return true;
}

struct BarOutcome {
  FireBarState state;
  bool converged = false;
};

// Steps F2 to F10 for one bar: strains from the internal forces, fibre
// stresses and secants, the four tests, the next moduli.
BarOutcome recover_bar(const BarSetup& su, const sec::CompositeSection& cs, const std::array<double, 6>& f,
                       const std::vector<double>& current, std::vector<double>& next, bool use_tangent,
                       const NewtonOptions& o) {
  const double N = f[0], My = f[4], Mz = f[5];
  const double det = cs.ei_zz * cs.ei_yy - cs.ei_yz * cs.ei_yz;
  const double eps_xx = (N + cs.n_th) / cs.es;
  const double mz_t = cs.m_th_z - Mz, my_t = cs.m_th_y + My;
  const double theta_z = (cs.ei_yy * mz_t - cs.ei_yz * my_t) / det;
  const double theta_y = (cs.ei_zz * my_t - cs.ei_yz * mz_t) / det;

  BarOutcome out;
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
  for (size_t j = 0; j < nc; ++j) {
    const sec::CompositeFiber& fb = su.fibers[j];
    const double eps = eps_xx + theta_z * (fb.y - cs.yc) + theta_y * (fb.z - cs.zc);
    const double m = eps - fb.eps_thermal;
    const double e = m > o.eps_dead ? m : std::min(m, 0.0);
    const double sigma = concrete_stress(su.concrete[j], e), secant = concrete_secant(su.concrete[j], e);
    accumulate(fb, eps, sigma, secant, current[j]);
    next[j] = use_tangent ? concrete_tangent(su.concrete[j], e) : secant;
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
    accumulate(fb, eps, sigma, secant, current[nc + j]);
    next[nc + j] = use_tangent ? std::max(sf::steel_tangent_params(p, m), 0.0) : secant;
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
  return out;
}

}  // namespace

vlx_base::Result<FireSolution, FireError> solve_fire(const vm::Model& model, const std::vector<FireBar>& bars,
                                                     const NewtonOptions& options, vlx_base::StopCheck& stop) {
  VLX_TRY(setups, detail::check_and_set_up(model, bars, options));
  detail::WorkSlots slots;
  vm::Model work = detail::working_model(model, setups, slots);

  const size_t nb = setups.size();
  std::vector<std::vector<double>> current(nb), next(nb);
  std::vector<std::vector<sec::CompositeFiber>> fibers(nb);
  for (size_t k = 0; k < nb; ++k) {
    current[k] = setups[k].initial_moduli();
    next[k].assign(current[k].size(), 0.0);
    fibers[k] = setups[k].fibers;
  }
  std::vector<sec::CompositeSection> cs(nb);

  for (size_t i = 1; i <= options.max_iterations; ++i) {
    if (stop.requested()) {
      FireError e = bar_error(K::Kernel, 0);
      e.inner = vlx_analysis::AnalysisError::interrupted();
      return Err{std::move(e)};
    }
    // A. Sections at the current moduli.
    for (size_t k = 0; k < nb; ++k) {
      for (size_t j = 0; j < fibers[k].size(); ++j) fibers[k][j].e = current[k][j];
      auto r = sec::CompositeSection::integrate(fibers[k]);
      if (!r) {
        FireError e = bar_error(K::Section, setups[k].bar);
        e.inner = std::move(r).error();
        return Err{std::move(e)};
      }
      cs[k] = *r;
    }
    // B. The working model's hot sections, materials and thermal strains;
    // every section is checked rigid here, before recovery divides by its determinant.
    for (size_t k = 0; k < nb; ++k)
      if (!update_working_bar(work, setups[k], cs[k], slots.section[k], slots.material[k], slots.load[k]))
        return Err{bar_error(K::SingularRigidity, setups[k].bar)};
    // C. The linear solve.
    auto solved = vlx_analysis::solve_static(work, stop);
    if (!solved) {
      FireError e = bar_error(K::Kernel, 0);
      e.inner = std::move(solved).error();
      return Err{std::move(e)};
    }
    vlx_analysis::CaseResult& c = solved->cases.front();
    c.non_superposable = true;
    // D, E.
    const bool use_tangent = (i + 1) % options.periode != 0;
    if (nb == 0) return FireSolution{std::move(c), {}, 1};
    // F. Fibre states.
    std::vector<FireBarState> states;
    states.reserve(nb);
    bool all = true;
    for (size_t k = 0; k < nb; ++k) {
      const BarSetup& su = setups[k];
      if (su.position >= c.bar_forces.size() || c.bar_forces.bar(su.position) != su.bar)
        return Err{bar_error(K::NoForces, su.bar)};
      const auto f = vlx_analysis::case_forces_at(c, su.position, options.recovery_xi);
      if (!f) return Err{bar_error(K::NoForces, su.bar)};
      BarOutcome o = recover_bar(su, cs[k], *f, current[k], next[k], use_tangent, options);
      all = all && o.converged;
      states.push_back(std::move(o.state));
    }
    // G, H.
    if (all) return FireSolution{std::move(c), std::move(states), i};
    std::swap(current, next);
  }
  FireError e = bar_error(K::NotConverged, 0);
  e.count = options.max_iterations;
  return Err{std::move(e)};
}

}  // namespace vlx_fire::newton
