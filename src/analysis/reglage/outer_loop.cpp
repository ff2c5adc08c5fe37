// The outer loop of passes, and the linear path, where every observable is
// the base response plus the unit responses of the template cases times
// their factors, exactly.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "analysis/reglage/paths.hpp"
#include "analysis/residual_check.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::reglage {

using vlx_base::Err;
using vlx_base::Result;

namespace {

// Halvings of an outer step before the shortest trial is taken anyway.
constexpr uint64_t kMaxStepHalvings = 10;

bool any_nan(const std::vector<double>& y) {
  for (double v : y)
    if (std::isnan(v)) return true;
  return false;
}

// The largest change of a factor, relative to the largest of 1 and the new
// factors; a change within the factor's floor (what the observables can
// tell of it) counts 0.
double drift_of(const std::vector<double>& x_new, const std::vector<double>& x, const std::vector<double>& floors) {
  double d = 0.0, s = 1.0;
  for (size_t k = 0; k < x.size(); ++k) {
    const double a = std::fabs(x_new[k] - x[k]);
    if (!(k < floors.size() && a <= floors[k]) && a > d) d = a;
    const double b = std::fabs(x_new[k]);
    if (b > s) s = b;
  }
  return d / s;
}

// The norm the optimiser minimises, at x.
double norm_of(optim::Objective objective, const std::vector<double>& w, const std::vector<double>& x) {
  double f = 0.0;
  for (size_t k = 0; k < x.size(); ++k) {
    const double v = w[k] * std::fabs(x[k]);
    switch (objective) {
      case optim::Objective::L1: f += v; break;
      case optim::Objective::L2: f += v * v; break;
      case optim::Objective::Linf: f = std::max(f, v); break;
    }
  }
  return f;
}

// The summed violation of the goals, in the observables' own units (those
// of the constraint rows and so of their multipliers), and of the unknowns'
// bounds (the factors start at 0, which a bound may exclude); a NaN is
// infinite.
double total_violation(const std::vector<CompiledTarget>& targets, const std::vector<double>& y,
                       const std::vector<std::pair<double, double>>& bounds, const std::vector<double>& x) {
  double p = 0.0;
  for (size_t k = 0; k < x.size() && k < bounds.size(); ++k)
    p += std::max({bounds[k].first - x[k], x[k] - bounds[k].second, 0.0});
  for (size_t i = 0; i < targets.size() && i < y.size(); ++i) {
    const double v = goal_violation(targets[i], y[i]);
    if (std::isnan(v)) return std::numeric_limits<double>::infinity();
    p += v;
  }
  return p;
}

// The observable of target t in one solved case.
double read_case(const statics::CaseResult& c, const CompiledTarget& t) {
  switch (t.observable) {
    case RegObservable::Kind::Displacement: return c.u_full[t.slot];
    case RegObservable::Kind::Reaction: return c.reactions[t.slot];
    case RegObservable::Kind::BarForce: return c.bar_forces.f_local(t.slot)[t.component];
    case RegObservable::Kind::CableTension: break;
  }
  vlx_base::panic("reglage: cable tension target on the linear path");
}

}  // namespace

Result<ReglageResults, ReglageError> outer_loop(const PathInput& in, std::vector<double> y, const PassSteps& steps) {
  const size_t n = in.compiled_unknowns.size();
  const auto& targets = in.compiled_targets;
  const auto& o = in.options;
  std::vector<double> x(n, 0.0);
  std::vector<double> trace;
  double drift = 0.0, violation = max_scaled_violation(targets, y);
  double mu = 0.0;  // the penalty weight of the merit, never lowered
  double radius = std::numeric_limits<double>::infinity();  // of the trust region
  for (uint64_t pass = 1; pass <= o.max_outer; ++pass) {
    if (in.stop->requested()) return Err{ReglageError::interrupted()};
    auto lin = steps.sensitivities(x);
    if (!lin) return Err{std::move(lin).error()};
    const Rows* rows = &lin->rows;
    const std::vector<double>& floors = lin->floors;
    std::vector<EqualityEntry> eq;
    for (size_t i = 0; i < targets.size(); ++i)
      if (targets[i].equality) eq.push_back({(*rows)[i], i, targets[i].value});
    if (auto st = check_equality_structure(eq, o.svd_rank_tol); !st) return Err{std::move(st).error()};

    // The unknowns' own bounds, narrowed to a trust region of radius r
    // around x (infinite: not narrowed).
    auto within = [&](double r) {
      auto bounds = in.bounds;
      if (std::isfinite(r))
        for (size_t k = 0; k < n; ++k)
          bounds[k] = {std::max(bounds[k].first, x[k] - r), std::min(bounds[k].second, x[k] + r)};
      return compile_problem(n, in.weights, bounds, *rows, targets, y, x);
    };
    const auto problem = within(std::numeric_limits<double>::infinity());
    auto sol = optim::solve(problem, in.objective);
    if (!sol) {
      auto e = std::move(sol).error();
      if (e.kind() != optim::OptimError::Kind::Infeasible) return Err{ReglageError::optimizer(std::move(e))};
      std::vector<std::string> texts;
      for (const auto& l : e.labels()) texts.push_back(describe(l, in.targets, in.unknowns));
      return Err{ReglageError::infeasible_set(std::move(texts))};
    }
    // Step control: a trust region on the factors, judged by the exact
    // penalty merit
    //   phi = norm(x) + mu * (summed violation of the goals and bounds),
    // measured at the re-analysed state, with mu above every multiplier of
    // the linearised problem (so that its solution is a descent direction of
    // phi).  The full step of a linearisation can overshoot on a nonlinear
    // response and cycle between two states with a constant drift, each as
    // good as the other on the violation alone, and a linear programme (L1,
    // Linf) jumps between far vertices when the optimum is not one.  A trial
    // is taken when phi falls by a tenth of what the linearisation promises,
    // or falls at all with the goals met, or when the factors have settled;
    // otherwise the radius becomes half the trial's step and the linearised
    // problem is solved again within it.  Where no solution of it lies
    // within the radius, the trial is the least change that meets the
    // linearised goals, cut to the radius.  A trial that keeps less than
    // half its promise is first corrected to second order (below).  A trial
    // taken at the radius keeping half its promise doubles the radius for
    // the next pass; the radius starts unbounded, so a problem the full
    // steps solve takes them.  When no trial helps, the shortest is taken
    // and the passes go on from there.
    {
      const auto [tm, bm] = net_multipliers(*sol, problem, targets.size(), n);
      for (double l : tm) mu = std::max(mu, 2.0 * std::fabs(l));
      for (double l : bm) mu = std::max(mu, 2.0 * std::fabs(l));
    }
    const double phi0 = norm_of(in.objective, in.weights, x) + mu * total_violation(targets, y, in.bounds, x);
    // The full step's solution, whose multipliers are reported: at the end
    // the factors solve the linearised problem, whatever vertex the
    // optimiser picked among its optima.
    const optim::OptimSolution& full_sol = *sol;
    const std::vector<double>& full = full_sol.x;
    // The floor of each factor: how far the optimum of the linearised
    // problem moves when the observables move within their floors (two
    // probes, the floors added and added with alternate signs).  A factor
    // that changes by less has stopped moving as far as the observables can
    // tell.
    std::vector<double> x_floors(n, 0.0);
    for (int probe = 0; probe < 2; ++probe) {
      std::vector<double> yp(y);
      bool any = false;
      for (size_t i = 0; i < yp.size() && i < floors.size(); ++i) {
        const double f = probe == 1 && i % 2 == 1 ? -floors[i] : floors[i];
        yp[i] += f;
        any = any || f != 0.0;
      }
      if (!any) break;
      auto moved = optim::solve(compile_problem(n, in.weights, in.bounds, *rows, targets, yp, x), in.objective);
      if (!moved) continue;
      for (size_t k = 0; k < n; ++k) {
        const double d = std::fabs(moved->x[k] - full[k]);
        if (std::isfinite(d)) x_floors[k] = std::max(x_floors[k], d);
      }
    }
    double full_step = 0.0;
    for (size_t j = 0; j < n; ++j) full_step = std::max(full_step, std::fabs(full[j] - x[j]));
    std::vector<double> xt(n);
    std::optional<std::vector<double>> restoration;
    bool at_radius = false;
    for (uint64_t k = 0;; ++k) {
      at_radius = std::isfinite(radius) && radius < full_step;
      double promised;
      if (!at_radius) {
        xt = full;
        promised = phi0 - norm_of(in.objective, in.weights, full);
      } else if (auto cut = optim::solve(within(radius), in.objective); cut) {
        xt = cut->x;
        promised = phi0 - norm_of(in.objective, in.weights, xt);
      } else {
        // No solution within the radius: the restoration step, the least
        // change of the factors (largest component) that meets the
        // linearised goals, cut to the radius.  The full step of a linear
        // programme would swing between far vertices instead.
        if (!restoration) {
          std::vector<std::pair<double, double>> b(in.bounds);
          for (size_t j = 0; j < n; ++j) b[j] = {b[j].first - x[j], b[j].second - x[j]};
          const std::vector<double> ones(n, 1.0), origin(n, 0.0);
          auto r = optim::solve(compile_problem(n, ones, b, *rows, targets, y, origin), optim::Objective::Linf);
          restoration = r ? r->x : std::vector<double>(n, 0.0);
          for (size_t j = 0; j < n; ++j) (*restoration)[j] += x[j];
          if (!r)  // (the full problem is feasible, so this is the full step)
            *restoration = full;
        }
        double rs = 0.0;
        for (size_t j = 0; j < n; ++j) rs = std::max(rs, std::fabs((*restoration)[j] - x[j]));
        const double s = rs > radius ? radius / rs : 1.0;
        for (size_t j = 0; j < n; ++j) xt[j] = x[j] + s * ((*restoration)[j] - x[j]);
        promised = s * (phi0 - norm_of(in.objective, in.weights, *restoration));
      }
      drift = drift_of(xt, x, x_floors);
      double step = 0.0;
      for (size_t j = 0; j < n; ++j) step = std::max(step, std::fabs(xt[j] - x[j]));
      const bool settled = drift <= o.tol_drift_rel;
      const bool last = k == kMaxStepHalvings;
      if (in.stop->requested()) return Err{ReglageError::interrupted()};
      auto measured = steps.measure(xt);
      if (!measured) {
        if (last || settled || measured.error().kind() == ReglageError::Kind::Interrupted)
          return Err{std::move(measured).error()};
        radius = 0.5 * step;
        continue;
      }
      double v = max_scaled_violation(targets, *measured, floors);
      double phi = norm_of(in.objective, in.weights, xt) + mu * total_violation(targets, *measured, in.bounds, xt);
      bool kept = (promised > 0.0 && phi <= phi0 - 0.1 * promised) || (v <= o.tol_feas_rel && phi <= phi0);
      // The path's state (of which the next sensitivities are taken) is that
      // of the last measurement: a correction measured and not taken leaves
      // it stale.
      bool stale = false;
      if (!settled && promised > 0.0 && phi > phi0 - 0.5 * promised) {
        // Second-order correction: the goals the trial missed through the
        // curvature of the responses, met again by the least change (with
        // the sensitivities of this pass).  A curved response otherwise
        // makes every step along it look worse than it is, and the radius
        // never grows.
        std::vector<std::pair<double, double>> b(in.bounds);
        for (size_t j = 0; j < n; ++j) b[j] = {b[j].first - xt[j], b[j].second - xt[j]};
        const std::vector<double> ones(n, 1.0), origin(n, 0.0);
        auto c = optim::solve(compile_problem(n, ones, b, *rows, targets, *measured, origin), optim::Objective::Linf);
        if (c) {
          std::vector<double> xc(xt);
          for (size_t j = 0; j < n; ++j) xc[j] += c->x[j];
          if (in.stop->requested()) return Err{ReglageError::interrupted()};
          if (auto mc = steps.measure(xc); mc) {
            const double phic = norm_of(in.objective, in.weights, xc) + mu * total_violation(targets, *mc, in.bounds, xc);
            if (phic < phi) {
              xt = std::move(xc);
              measured = std::move(mc);
              phi = phic;
              v = max_scaled_violation(targets, *measured, floors);
              kept = (phi <= phi0 - 0.1 * promised) || (v <= o.tol_feas_rel && phi <= phi0);
              drift = drift_of(xt, x, x_floors);
            } else {
              stale = true;
            }
          } else if (mc.error().kind() == ReglageError::Kind::Interrupted) {
            return Err{std::move(mc).error()};
          }
        }
      }
      if (kept || last || settled) {
        if (stale) {
          auto again = steps.measure(xt);
          if (!again) return Err{std::move(again).error()};
        }
        y = std::move(measured).value();
        violation = v;
        if (at_radius && phi <= phi0 - 0.5 * promised) radius *= 2.0;
        break;
      }
      radius = 0.5 * step;
    }
    x = xt;
    trace.push_back(violation);
    // A NaN observable never counts as a met goal.  A step the radius cut
    // short counts as settled when it is within the drift tolerance: the
    // radius, halved on every trial the merit rejects, has closed in on the
    // optimum as far as the tolerance asks.
    if (drift <= o.tol_drift_rel && violation <= o.tol_feas_rel && !any_nan(y)) {
      ReglageResults r;
      std::tie(r.target_multipliers, r.bound_multipliers) = net_multipliers(full_sol, problem, targets.size(), n);
      r.objective = at_radius ? norm_of(in.objective, in.weights, x) : full_sol.objective;
      r.factors = std::move(x);
      r.observables = std::move(y);
      r.kkt = full_sol.kkt;
      r.iterations = pass;
      r.max_violation = violation;
      r.violation_trace = std::move(trace);
      return r;
    }
  }
  return Err{ReglageError::no_convergence(o.max_outer, violation, drift, std::move(trace))};
}

Result<ReglageResults, ReglageError> solve_linear_path(const PathInput& in) {
  auto solved = statics::solve_static(in.model, *in.stop);
  if (!solved) {
    if (in.stop->requested()) return Err{ReglageError::interrupted()};
    return Err{ReglageError::linear_analysis(std::move(solved).error())};
  }
  const auto& cases = solved->cases;
  const size_t n = in.compiled_unknowns.size(), m = in.compiled_targets.size();

  std::vector<bool> is_template(cases.size(), false);
  for (const auto& u : in.compiled_unknowns) {
    if (u.kind != RegUnknown::Kind::CaseFactor) vlx_base::panic("reglage: cable unknown on the linear path");
    is_template[u.position] = true;
  }
  std::vector<double> y0(m, 0.0);
  Rows unit(m, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < m; ++i) {
    const auto& t = in.compiled_targets[i];
    for (size_t c = 0; c < cases.size(); ++c)
      if (!is_template[c]) y0[i] += read_case(cases[c], t);
    for (size_t k = 0; k < n; ++k) unit[i][k] = read_case(cases[in.compiled_unknowns[k].position], t);
  }

  PassSteps steps;
  // The observables are sums of the unit responses: resolved to the rounding
  // of their terms.
  steps.sensitivities = [&](const std::vector<double>& x) -> Result<Linearised, ReglageError> {
    Linearised lin{unit, std::vector<double>(m, 0.0)};
    constexpr double eps = std::numeric_limits<double>::epsilon();
    for (size_t i = 0; i < m; ++i) {
      double terms = std::fabs(y0[i]);
      for (size_t k = 0; k < n; ++k) terms += std::fabs(unit[i][k] * x[k]);
      lin.floors[i] = kRoundingUlps * eps * terms;
    }
    return lin;
  };
  steps.measure = [&](const std::vector<double>& x) -> Result<std::vector<double>, ReglageError> {
    std::vector<double> y(m);
    for (size_t i = 0; i < m; ++i) y[i] = optim::dot(unit[i], x) + y0[i];
    return y;
  };
  return outer_loop(in, y0, steps);
}

}  // namespace vlx_analysis::reglage
