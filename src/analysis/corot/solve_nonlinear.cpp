// The Newton driver of the co-rotational system.
#include "analysis/corot/solve_nonlinear.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "analysis/corot/corot_system.hpp"
#include "analysis/loose_motion.hpp"
#include "analysis/corot/newton_step.hpp"
#include "model/index.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::corot {
namespace {

using vlx_base::Err;

constexpr double kSmallestNormal = std::numeric_limits<double>::min();
// Halvings of a substep's load increment after a divergence.
constexpr uint64_t kMaxLevelCuts = 10;

NonlinearError solve_failure(vlx_solver::SolveError e) { return NonlinearError::analysis(AnalysisError(std::move(e))); }

}  // namespace

vlx_base::Status<NonlinearError> check_options(const NonlinearOptions& o) {
  auto bad = [](const char* t) { return Err{NonlinearError::bad_options(t)}; };
  if (o.max_iterations == 0) return bad("max_iterations must be >= 1");
  if (o.substeps == 0) return bad("substeps must be >= 1");
  if (o.max_backtracks == 0) return bad("max_backtracks must be >= 1");
  if (!(std::isfinite(o.tol_rel) && o.tol_rel > 0.0)) return bad("tol_rel must be finite and > 0");
  if (!(std::isfinite(o.tol_abs) && o.tol_abs >= 0.0)) return bad("tol_abs must be finite and >= 0");
  if (!(std::isfinite(o.tol_energy_rel) && o.tol_energy_rel > 0.0)) return bad("tol_energy_rel must be finite and > 0");
  if (!(std::isfinite(o.tol_energy_abs) && o.tol_energy_abs >= 0.0))
    return bad("tol_energy_abs must be finite and >= 0");
  return vlx_base::Unit{};
}

vlx_base::Result<NonlinearResults, NonlinearError> solve_nonlinear(const vlx_model::Model& model,
                                                                   const NonlinearOptions& o,
                                                                   vlx_base::StopCheck& stop) {
  if (auto c = check_options(o); !c) return Err{std::move(c).error()};
  auto built = CorotSystem::build(model);
  if (!built) return Err{std::move(built).error()};
  const CorotSystem& sys = *built;
  const size_t n = sys.n_free();

  std::vector<double> u(n, 0.0), u_t(n), du(n), r(n), r_t(n), f(n);
  std::vector<double> u_full(sys.n_full()), f_int(sys.n_full());
  auto first = sys.eval_all(u, u_full);
  if (!first) return Err{NonlinearError::element(first.error().bar, first.error().failure)};
  std::vector<CorotEval> records = std::move(first).value();

  NonlinearResults out;
  // The symbolic analysis on the first tangent of the run, a numeric
  // refactorisation on the same structure afterwards.
  vlx_solver::ReusableLdlt factor;
  const std::vector<double>& rhs = sys.loads().rhs;
  std::vector<double> u_c(n, 0.0);  // the last converged state, at load factor lambda_c
  double lambda_c = 0.0;
  for (uint64_t step = 1; step <= o.substeps; ++step) {
    const double lambda_end = static_cast<double>(step) / static_cast<double>(o.substeps);
    // The substep's load levels: its end, unless Newton diverges on the way;
    // then the level is halved from the last converged one and the substep
    // goes on from there (its iteration budget is shared by its levels).
    double lambda = lambda_end;
    uint64_t iterations = 0, cuts = 0;
    for (;;) {
      for (size_t e = 0; e < n; ++e) f[e] = lambda * rhs[e];
      ResidualNorms norms = sys.residual(records, f, f_int, r);
      out.residual_trace.push_back(norms.r_inf);
      // A level is accepted only on a residual checked after a step of its
      // own (against the scales of its whole load, forces against forces and
      // moments against moments): a load increment within the tolerance is
      // still taken, never read as already balanced, unless nothing at all
      // is out of balance.  Until the level's first step the floor does not
      // count either.
      ResidualCheck check = check_residual(norms, o.tol_rel, o.tol_abs, false);
      std::array<double, 2> floor = norms.floor;  // of the current state
      std::optional<double> e0;
      double energy = 0.0, energy_tol = 0.0;
      NewtonWatch watch;
      bool diverged = false;
      uint64_t level_iterations = 0;
      // The failure names the test that did not pass: the residual one, or
      // the energy one when the residual met its bound.
      auto failure = [&](uint64_t its) {
        if (check.ok)
          return NonlinearError::energy_not_converged(std::move(out.residual_trace), step, o.substeps, its,
                                                      check.residual, check.tol, energy, energy_tol);
        return NonlinearError::not_converged(std::move(out.residual_trace), step, o.substeps, its, check.residual,
                                             check.tol);
      };
      for (;;) {
        if (e0 ? check.ok && energy <= energy_tol : norms.r_inf == 0.0) break;
        if (iterations == o.max_iterations) return Err{failure(o.max_iterations)};
        if (stop.requested()) return Err{NonlinearError::interrupted()};
        auto k = sys.tangent(records);
        if (!k) return Err{std::move(k).error()};
        if (auto st = factor.update(*k); !st) {
          // A singular tangent before any step is the unloaded structure's:
          // a mechanism, named by what it leaves loose.
          vlx_solver::SolveError e = std::move(st).error();
          if (out.iterations == 0 && e.kind == vlx_solver::SolveErrorKind::SingularMatrix)
            if (auto index = vlx_model::build_index(model))
              if (auto what = loose_motion(model, index->nodes, sys.dofs(), *k)) e.context += "; " + *what;
          return Err{solve_failure(std::move(e))};
        }
        du = r;
        factor.solve_in_place(du);
        ++iterations;
        ++level_iterations;
        ++out.iterations;

        {
          double e_du = 0.0;
          for (size_t e = 0; e < n; ++e) e_du += du[e] * r[e];
          watch.correction(std::fabs(e_du));
          if (watch.diverged() && cuts < kMaxLevelCuts) {
            diverged = true;
            break;
          }
        }
        auto trial = newton_update(sys, u, du, f, o.max_backtracks, u_t, r_t, u_full, f_int);
        if (!trial) {
          if (cuts == kMaxLevelCuts) return Err{failure(iterations)};
          diverged = true;
          break;
        }
        const double s = trial->step;
        double sum = 0.0;
        std::array<double, 2> du_abs{0.0, 0.0};
        for (size_t e = 0; e < n; ++e) {
          sum += (du[e] * s) * r[e];
          du_abs[sys.rotational(e) ? 1 : 0] += std::fabs(du[e] * s);
        }
        energy = std::fabs(sum);
        if (!e0) e0 = std::max(energy, kSmallestNormal);
        energy_tol = energy_bound(o.tol_energy_rel, *e0, o.tol_energy_abs, floor, du_abs);
        u.swap(u_t);
        r.swap(r_t);
        records = std::move(trial->records);
        norms = trial->norms;
        if (switch_charts(sys, u)) {
          // A node turned past pi: the same state on the complement chart.
          auto again = sys.eval_all(u, u_full);
          if (!again) return Err{NonlinearError::element(again.error().bar, again.error().failure)};
          records = std::move(again).value();
          norms = sys.residual(records, f, f_int, r);
        }
        check = check_residual(norms, o.tol_rel, o.tol_abs, true);
        floor = norms.floor;
        out.residual_trace.push_back(norms.r_inf);
        watch.accepted(norms.r_inf);
        if (watch.diverged() && cuts < kMaxLevelCuts && !check.ok) {
          diverged = true;
          break;
        }
      }
      if (diverged) {
        // Back to the last converged state with half the load increment, a
        // quarter when the Newton energy blew up.
        ++cuts;
        u = u_c;
        auto back = sys.eval_all(u, u_full);
        if (!back) return Err{NonlinearError::element(back.error().bar, back.error().failure)};
        records = std::move(back).value();
        lambda = lambda_c + (watch.blown() ? 0.25 : 0.5) * (lambda - lambda_c);
        continue;
      }
      // A level that converged quickly lets the next one be twice as long.
      const double increment = (lambda - lambda_c) * (level_iterations <= 3 ? 2.0 : 1.0);
      lambda_c = lambda;
      u_c = u;
      if (lambda == lambda_end) break;
      lambda = lambda_end - lambda_c < 1.5 * increment ? lambda_end : lambda_c + increment;
    }
  }

  sys.internal_forces(records, f_int);
  const std::vector<double>& load = sys.loads().full;
  out.reactions.assign(sys.n_full(), 0.0);
  for (size_t i = 0; i < sys.n_full(); ++i) out.reactions[i] = f_int[i] - (i < load.size() ? load[i] : 0.0);
  for (size_t i = 0; i < sys.n_full(); ++i) {
    const auto e = sys.dofs().equation(i);
    u_full[i] = e ? u[*e] : 0.0;
  }
  for (size_t i = 0; i < sys.n_full(); ++i)
    if (!std::isfinite(u_full[i]) || !std::isfinite(out.reactions[i]))
      return Err{solve_failure(vlx_solver::SolveError::non_finite_solution("corot converged state"))};
  out.displacements = std::move(u_full);
  out.bar_forces.reserve(records.size());
  out.bar_deformations.reserve(records.size());
  for (size_t k = 0; k < records.size(); ++k) {
    std::array<double, 12> fl;
    for (int c = 0; c < 12; ++c) fl[c] = records[k].f_local(c);
    out.bar_forces.emplace_back(sys.elements()[k].bar, fl);
    out.bar_deformations.emplace_back(sys.elements()[k].bar, records[k].d);
  }
  out.node_ids.reserve(model.nodes.size());
  for (const vlx_model::Node& nd : model.nodes) out.node_ids.push_back(nd.id);
  return out;
}

}  // namespace vlx_analysis::corot
