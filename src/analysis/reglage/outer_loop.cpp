// The outer loop of passes, and the linear path, where every observable is
// the base response plus the unit responses of the template cases times
// their factors, exactly.
#include <cmath>
#include <tuple>

#include "analysis/reglage/paths.hpp"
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

double drift_of(const std::vector<double>& x_new, const std::vector<double>& x) {
  double d = 0.0, s = 1.0;
  for (size_t k = 0; k < x.size(); ++k) {
    const double a = std::fabs(x_new[k] - x[k]);
    if (a > d) d = a;
    const double b = std::fabs(x_new[k]);
    if (b > s) s = b;
  }
  return d / s;
}

// The observable of target t in one solved case.
double read_case(const CaseResult& c, const CompiledTarget& t) {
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
  double drift = 0.0, violation = 0.0;
  for (uint64_t pass = 1; pass <= o.max_outer; ++pass) {
    if (in.stop->requested()) return Err{ReglageError::interrupted()};
    auto rows = steps.sensitivities(x);
    if (!rows) return Err{std::move(rows).error()};
    std::vector<EqualityEntry> eq;
    for (size_t i = 0; i < targets.size(); ++i)
      if (targets[i].equality) eq.push_back({(*rows)[i], i, targets[i].value});
    if (auto st = check_equality_structure(eq, o.svd_rank_tol); !st) return Err{std::move(st).error()};

    const auto problem = compile_problem(n, in.weights, in.bounds, *rows, targets, y, x);
    auto sol = optim::solve(problem, in.objective);
    if (!sol) {
      auto e = std::move(sol).error();
      if (e.kind() != optim::OptimError::Kind::Infeasible) return Err{ReglageError::optimizer(std::move(e))};
      std::vector<std::string> texts;
      for (const auto& l : e.labels()) texts.push_back(describe(l, in.targets, in.unknowns));
      return Err{ReglageError::infeasible_set(std::move(texts))};
    }
    drift = drift_of(sol->x, x);
    // Step control: the optimiser's step is taken whole when the measured
    // violation falls (or meets the tolerance) there; otherwise it is halved
    // until it does.  The full step of a linearisation can overshoot on a
    // nonlinear response and cycle between two states with a constant
    // drift; the violation measured at the re-analysed state is the merit.
    // When no halving helps, the shortest trial is taken and the passes go
    // on from there.
    const double v0 = pass == 1 ? max_scaled_violation(targets, y) : violation;
    std::vector<double> xt(n);
    double s = 1.0;
    for (uint64_t k = 0;; ++k, s *= 0.5) {
      for (size_t j = 0; j < n; ++j) xt[j] = k == 0 ? sol->x[j] : x[j] + s * (sol->x[j] - x[j]);
      if (in.stop->requested()) return Err{ReglageError::interrupted()};
      auto measured = steps.measure(xt);
      if (!measured) {
        if (k == kMaxStepHalvings || measured.error().kind() == ReglageError::Kind::Interrupted)
          return Err{std::move(measured).error()};
        continue;
      }
      const double v = max_scaled_violation(targets, *measured);
      const bool better = v < v0 || v <= o.tol_feas_rel;
      if (better || k == kMaxStepHalvings || drift <= o.tol_drift_rel) {
        y = std::move(measured).value();
        violation = v;
        break;
      }
    }
    x = xt;
    trace.push_back(violation);
    // A NaN observable never counts as a met goal.
    if (drift <= o.tol_drift_rel && violation <= o.tol_feas_rel && !any_nan(y)) {
      ReglageResults r;
      std::tie(r.target_multipliers, r.bound_multipliers) = net_multipliers(*sol, problem, targets.size(), n);
      r.factors = std::move(x);
      r.observables = std::move(y);
      r.objective = sol->objective;
      r.kkt = sol->kkt;
      r.iterations = pass;
      r.max_violation = violation;
      r.violation_trace = std::move(trace);
      return r;
    }
  }
  return Err{ReglageError::no_convergence(o.max_outer, violation, drift, std::move(trace))};
}

Result<ReglageResults, ReglageError> solve_linear_path(const PathInput& in) {
  auto solved = solve_static(in.model, *in.stop);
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
  steps.sensitivities = [&](const std::vector<double>&) -> Result<Rows, ReglageError> { return unit; };
  steps.measure = [&](const std::vector<double>& x) -> Result<std::vector<double>, ReglageError> {
    std::vector<double> y(m);
    for (size_t i = 0; i < m; ++i) y[i] = optim::dot(unit[i], x) + y0[i];
    return y;
  };
  return outer_loop(in, y0, steps);
}

}  // namespace vlx_analysis::reglage
