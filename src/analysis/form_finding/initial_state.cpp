// The Gauss-Newton iteration of initial-state form finding.
#include "analysis/form_finding/initial_state.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <Eigen/Core>

#include "analysis/cable_static/cable_state.hpp"
#include "analysis/form_finding/initial_state_setup.hpp"
#include "analysis/form_finding/svd_solve.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/sparse_build.hpp"
#include "model/index.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::form_finding {

using vlx_base::Err;
using vlx_base::Result;
using E = FormFindingError;
using Kind = FormFindingUnknown::Kind;
namespace cs = cable_static;

namespace {

// The statics at one set of unknowns and its target deviations.
struct Evaluation {
  cs::CableStaticResults state;
  std::vector<double> r;
  double dev = 0.0;  // the largest deviation above what rounding resolves: the verdict's
  double raw = 0.0;  // the largest deviation: what is reported
};

Result<cs::CableStaticResults, cs::CableStaticError> statics(InitialStateWork& w, const std::vector<double>& x,
                                                             const FormFindingOptions& o, vlx_base::StopCheck& stop,
                                                             const std::vector<double>* u0, uint64_t substeps = 0) {
  write_unknowns(w, x);
  cs::CableStaticOptions inner = o.inner;
  if (substeps > 0) inner.substeps = substeps;
  return cs::solve_cable_static_impl(w.working, inner, u0, stop);
}

bool interrupted(const cs::CableStaticError& e) { return e.kind() == cs::CableStaticError::Kind::Interrupted; }

// Load substeps tried, four times more each, when the statics fails.
constexpr uint64_t kMostSubsteps = 64;

// The statics at x, from u0 when given, with more load substeps when it
// fails with the options' count.
Result<cs::CableStaticResults, cs::CableStaticError> statics_substepped(InitialStateWork& w, const std::vector<double>& x,
                                                                        const FormFindingOptions& o,
                                                                        vlx_base::StopCheck& stop,
                                                                        const std::vector<double>* u0) {
  auto r = statics(w, x, o, stop, u0);
  for (uint64_t sub = 4 * std::max<uint64_t>(o.inner.substeps, 1); !r && !interrupted(r.error()) && sub <= kMostSubsteps;
       sub *= 4)
    r = statics(w, x, o, stop, u0, sub);
  return r;
}

// The unknowns at rest in the placed geometry: every cable at its chord,
// every bar unshortened.
std::vector<double> rest_values(const InitialStateWork& w) {
  std::vector<double> x(w.unknowns.size(), 0.0);
  for (size_t j = 0; j < w.unknowns.size(); ++j) {
    if (w.unknowns[j].kind != Kind::Cable) continue;
    const auto& c = w.working.cable_elements[w.unknowns[j].pos];
    const auto& a = w.working.nodes[*vlx_model::lookup(w.index.nodes, c.n1)].pos;
    const auto& b = w.working.nodes[*vlx_model::lookup(w.index.nodes, c.n2)].pos;
    x[j] = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  return x;
}

// Continuation levels: the first increment of the ramp, and the smallest
// before the ramp gives up.
constexpr double kFirstLevel = 0.25;
constexpr double kSmallestLevel = 1.0 / 1024.0;

// The statics at x from the placed geometry.  Newton goes there directly
// when it can; a start far from equilibrium (a node drawn metres from where
// the lengths x hang it) is reached by continuation instead: the unknowns
// ramped from their values at rest in the placed geometry to x, each level
// warm-started from the equilibrium of the one before, a failed level's
// increment halved and a passed one's doubled.  When the ramp cannot reach
// x either, the direct failure is the one reported.
Result<cs::CableStaticResults, cs::CableStaticError> reach(InitialStateWork& w, const std::vector<double>& x,
                                                           const FormFindingOptions& o, vlx_base::StopCheck& stop) {
  auto direct = statics(w, x, o, stop, nullptr);
  if (direct || interrupted(direct.error())) return direct;
  if (auto more = statics_substepped(w, x, o, stop, nullptr); more || interrupted(more.error())) return more;
  const std::vector<double> x0 = rest_values(w);
  auto at = statics_substepped(w, x0, o, stop, nullptr);
  if (!at) return interrupted(at.error()) ? std::move(at) : std::move(direct);
  double t = 0.0, dt = kFirstLevel;
  std::vector<double> xt(x.size());
  while (t < 1.0) {
    const double tn = std::min(1.0, t + dt);
    for (size_t j = 0; j < x.size(); ++j) xt[j] = tn == 1.0 ? x[j] : x0[j] + tn * (x[j] - x0[j]);
    auto next = statics_substepped(w, xt, o, stop, &at->results.cases.front().u_full);
    if (next) {
      t = tn;
      at = std::move(next);
      dt *= 2.0;
      continue;
    }
    if (interrupted(next.error())) return next;
    dt *= 0.5;
    if (dt < kSmallestLevel) return direct;
  }
  write_unknowns(w, x);
  return at;
}

// The statics at x: for a trial step of the iteration, warm-started from
// the equilibrium `from` of the accepted unknowns (then, if that fails, once
// from the placed geometry: a trial that fails is halved, so it is not
// worth a ramp); the first one reached from the placed geometry.
Result<Evaluation, cs::CableStaticError> evaluate(InitialStateWork& w, const std::vector<double>& x,
                                                  const FormFindingOptions& o, vlx_base::StopCheck& stop,
                                                  const Evaluation* from = nullptr) {
  auto st = from ? statics(w, x, o, stop, &from->state.results.cases.front().u_full) : reach(w, x, o, stop);
  if (!st && from && !interrupted(st.error())) st = statics(w, x, o, stop, nullptr);
  if (!st) return Err{std::move(st).error()};
  Evaluation ev;
  ev.state = std::move(st).value();
  const auto& u = ev.state.results.cases.front().u_full;
  ev.r.reserve(w.targets.size());
  // A node's place comes out of an equilibrium of cables whose chords are
  // differences of the model's coordinates: it is resolved no finer than
  // those, whichever component a target reads (a grid easting blurs an
  // elevation too).
  double place = 0.0;
  for (const auto& node : w.working.nodes)
    place = std::max({place, std::fabs(node.pos.x), std::fabs(node.pos.y), std::fabs(node.pos.z)});
  std::vector<double> terms;
  terms.reserve(w.targets.size());
  for (const auto& t : w.targets) {
    const double d = u[6 * t.node_pos + t.comp];
    ev.r.push_back(t.coord + d - t.value);
    terms.push_back(std::fabs(t.coord) + std::fabs(d) + std::fabs(t.value) + (std::isfinite(place) ? place : 0.0));
  }
  ev.dev = max_abs_deviation(ev.r, terms);
  ev.raw = max_abs_deviation(ev.r);
  return ev;
}

double euclid(const std::vector<double>& r) {
  double s = 0.0;
  for (double v : r) s += v * v;
  return std::sqrt(s);
}

// The cables at the state, the factorised coupled tangent and, per unknown,
// the global change of every target coordinate (a column of the Jacobian).
struct Linearisation {
  Columns jacobian;
  std::vector<cs::CableAtState> cables;
};

Result<Linearisation, FormFindingError> linearise(const InitialStateWork& w, const Evaluation& ev,
                                                  const FormFindingOptions& o) {
  auto cables = cs::eval_cables_at_state(w.working.cable_elements, w.index, cs::node_coords(w.working),
                                     ev.state.results.cases.front().u_full, o.inner.catenary);
  if (!cables) return Err{E::equilibrium(cs::CableStaticError::cable(cables.error().id, cables.error().error))};
  const auto triplets = cs::cable_state_tangent_triplets(w.k, *cables, w.rotations, w.map);
  auto kt = vlx_assembly::build_square(w.map.n_free, triplets);
  if (!kt) return Err{E::tangent(AnalysisError(std::move(kt).error()))};
  vlx_solver::ReusableLdlt factor;
  if (auto st = factor.update(*kt); !st) return Err{E::tangent(AnalysisError(std::move(st).error()))};

  const size_t n = w.map.n_free;
  const size_t nu = w.unknowns.size();
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(nu));
  std::vector<double> full(w.map.n_full());
  for (size_t j = 0; j < nu; ++j) {
    const auto& r = w.unknowns[j];
    const auto col = static_cast<Eigen::Index>(j);
    if (r.kind == Kind::Cable) {
      const auto& c = (*cables)[r.pos];
      cs::cable_l0_rhs_full(full, c.n1, c.n2, c.forces, w.rotations, w.working.cable_elements[r.pos].w);
      for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] == 0.0) continue;  // NaN counts as not zero
        if (auto e = w.map.equation(i)) b(static_cast<Eigen::Index>(*e), col) = full[i];
      }
    } else {
      for (size_t e = 0; e < n; ++e) b(static_cast<Eigen::Index>(e), col) = w.bar_rates[j][e];
    }
  }
  factor.solve_in_place(std::span<double>(b.data(), static_cast<size_t>(b.size())), nu);

  // A target reads its global coordinate, so at a skew node the change is
  // turned out of the node axes; a blocked DOF of an unturned node reads 0.
  Linearisation out;
  out.jacobian.assign(nu, std::vector<double>(w.targets.size(), 0.0));
  for (size_t j = 0; j < nu; ++j) {
    const Eigen::VectorXd du = b.col(static_cast<Eigen::Index>(j));
    for (size_t i = 0; i < w.targets.size(); ++i) {
      const auto& t = w.targets[i];
      out.jacobian[j][i] = statics::node_displacements(w.map, w.rotations, du, {}, t.node_pos)[t.comp];
    }
  }
  out.cables = std::move(cables).value();
  return out;
}

// Step bound of each unknown: for a cable, half its slack plus its elastic
// stretch at the larger end tension (and a millionth of L0); for a bar, a
// twentieth of its length; each times `growth`.
double step_scale(const InitialStateWork& w, const std::vector<cs::CableAtState>& cables, const std::vector<double>& x,
                  const std::vector<double>& dp, double growth) {
  double alpha = 1.0;
  for (size_t i = 0; i < w.unknowns.size(); ++i) {
    const auto& r = w.unknowns[i];
    double bound;
    if (r.kind == Kind::Cable) {
      const auto& pl = cables[r.pos].forces.planar;
      const double l0 = x[i];
      const double ea = w.working.cable_elements[r.pos].ea;
      const double chord = std::hypot(pl.dx, pl.dz);
      const double tmax = std::max(std::hypot(pl.h, pl.v1), std::hypot(pl.h, pl.v1 + pl.w * pl.l0));
      bound = 0.5 * (std::max(l0 - chord, 0.0) + tmax * l0 / ea) + 1e-6 * l0;
    } else {
      bound = 0.05 * r.length;
    }
    bound *= growth;
    const double a = std::fabs(dp[i]);
    if (bound > 0.0 && bound < a) alpha = std::min(alpha, bound / a);
  }
  return alpha;
}

bool lengths_valid(const InitialStateWork& w, const std::vector<double>& x) {
  for (size_t j = 0; j < w.unknowns.size(); ++j)
    if (w.unknowns[j].kind == Kind::Cable && !(std::isfinite(x[j]) && x[j] > 0.0)) return false;
  return true;
}

// Least squares: |J_j . r| <= |J_j| tol for every column, i.e. no unknown can
// still reduce the Euclidean deviation by more than the tolerance.
bool stationary(const Columns& jac, const std::vector<double>& r, double tol_abs) {
  double g = 0.0, c = 0.0;
  for (const auto& col : jac) {
    double d = 0.0, nn = 0.0;
    for (size_t i = 0; i < col.size(); ++i) {
      d += col[i] * r[i];
      nn += col[i] * col[i];
    }
    g = std::max(g, std::fabs(d));
    c = std::max(c, std::sqrt(nn));
  }
  return g <= c * tol_abs;
}

}  // namespace

Result<FormFindingResults, FormFindingError> solve_initial_state(const vlx_model::Model& model,
                                                                 const std::vector<FormFindingUnknown>& unknowns,
                                                                 const std::vector<FormFindingTarget>& targets,
                                                                 const std::vector<double>& init,
                                                                 const FormFindingOptions& options,
                                                                 vlx_base::StopCheck& stop) {
  auto prepared = prepare_initial_state(model, unknowns, targets, init, options);
  if (!prepared) return Err{std::move(prepared).error()};
  InitialStateWork& w = *prepared;
  const double tol = w.tol_abs;
  // With more targets than unknowns the step minimises the Euclidean norm of
  // the deviations, so that norm (not the largest deviation) judges a trial.
  const bool least_squares = options.least_squares && targets.size() > unknowns.size();

  std::vector<double> x = init;
  auto first = evaluate(w, x, options, stop);
  if (!first) return Err{E::equilibrium(std::move(first).error())};
  Evaluation cur = std::move(first).value();
  std::vector<double> trace{cur.raw};
  uint64_t iterations = 0;
  double sigma_ratio = 1.0;
  // The bounds keep a step from flipping a cable between its taut and slack
  // regimes.  A stiff stay's stretch is small beside the length change its
  // deck needs, so a bounded step that did what the linearisation promised
  // doubles the bounds of the next; a halved step resets them.
  double growth = 1.0;
  constexpr double kMaxGrowth = 1048576.0;

  while (cur.dev > tol) {
    if (iterations == options.max_iterations)
      return Err{E::no_convergence(options.max_iterations, cur.dev, tol, std::move(trace))};
    if (stop.requested()) return Err{E::interrupted()};
    write_unknowns(w, x);  // a rejected trial may have left its own
    auto lin = linearise(w, cur, options);
    if (!lin) return Err{std::move(lin).error()};
    std::vector<double> minus_r(cur.r.size());
    for (size_t i = 0; i < cur.r.size(); ++i) minus_r[i] = -cur.r[i];
    auto step = svd_solve(lin->jacobian, minus_r, options.svd_rank_tol);
    if (!step) return Err{std::move(step).error()};
    sigma_ratio = step->sigma_ratio;
    if (least_squares && stationary(lin->jacobian, cur.r, tol)) break;

    double alpha = step_scale(w, lin->cables, x, step->x, growth);
    const double bounded = alpha;
    ++iterations;
    const double norm = euclid(cur.r);
    bool accepted = false;
    for (uint64_t k = 0; k <= options.max_step_halvings; ++k, alpha *= 0.5) {
      const bool last = k == options.max_step_halvings;
      std::vector<double> xt(x.size());
      for (size_t j = 0; j < x.size(); ++j) xt[j] = x[j] + alpha * step->x[j];
      if (!lengths_valid(w, xt)) continue;
      auto trial = evaluate(w, xt, options, stop, &cur);
      if (!trial) {
        if (last || trial.error().kind() == cs::CableStaticError::Kind::Interrupted)
          return Err{E::equilibrium(std::move(trial).error())};
        continue;
      }
      const bool better = least_squares ? euclid(trial->r) < norm : trial->dev < cur.dev;
      if (!better && trial->dev > tol) continue;
      const bool as_promised = k == 0 && bounded < 1.0 && trial->dev <= (1.0 - 0.5 * bounded) * cur.dev;
      growth = k > 0 ? 1.0 : as_promised ? std::min(2.0 * growth, kMaxGrowth) : growth;
      x = std::move(xt);
      cur = std::move(trial).value();
      trace.push_back(cur.raw);
      accepted = true;
      break;
    }
    if (!accepted) return Err{E::no_convergence(iterations, cur.dev, tol, std::move(trace))};
  }

  FormFindingResults out;
  out.values = std::move(x);
  out.deviations = std::move(cur.r);
  out.deviation_trace = std::move(trace);
  out.state = std::move(cur.state);
  out.max_deviation = cur.raw;
  out.span_scale = w.span_scale;
  out.iterations = iterations;
  out.sigma_ratio = sigma_ratio;
  return out;
}

}  // namespace vlx_analysis::form_finding
