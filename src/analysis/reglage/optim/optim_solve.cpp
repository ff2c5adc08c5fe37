// Normalisation, optimality residuals, and the mapping of a candidate back
// to the caller's rows and weights.
#include "analysis/reglage/optim/optim_solve.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/reglage/optim/candidate.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::reglage::optim {

using vlx_base::Err;
using vlx_base::Result;

namespace {

constexpr double kZeroRhs = 1e-11;
constexpr double kKktTol = 1e-9;

// Divides each row by its largest coefficient magnitude; a zero row is
// dropped when it holds trivially, else its label is offending.
void normalise(const std::vector<LinRow>& in, bool equality, std::vector<LinRow>& out, std::vector<double>& scales,
               std::vector<size_t>& positions, std::vector<ConstraintRef>& offending) {
  // The three output lists grow together, so entry i of each describes the same kept row. The row
  // 4x - 2y <= 8 is stored as x - 0.5y <= 2 with scale 4 and its original position.
  for (size_t p = 0; p < in.size(); ++p) {
    const auto& row = in[p];
    const double s = max_abs(row.coefficients);
    if (s != 0.0) {
      LinRow r{row.label, row.coefficients, row.rhs / s};
      for (double& c : r.coefficients) c /= s;
      out.push_back(std::move(r));
      scales.push_back(s);
      positions.push_back(p);
      continue;
    }
    // With no coefficients left the row reads 0 = rhs or 0 <= rhs. An equality therefore needs rhs
    // near zero, while an inequality fails only for a negative rhs: 5 is dropped silently, -5 is
    // offending.
    const bool bad = equality ? std::fabs(row.rhs) > kZeroRhs : row.rhs < -kZeroRhs;
    if (bad) offending.push_back(row.label);
  }
}

// Raises acc to v; a NaN sticks.
void worst(double& acc, double v) {
  // Once acc is NaN, v > acc is false for any number, so a later finite residual cannot hide it.
  if (std::isnan(v) || v > acc) acc = v;
}

}  // namespace

double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) {
    const double a = std::fabs(x);
    if (a > m) m = a;
  }
  return m;
}

double dot(const std::vector<double>& a, const std::vector<double>& x) {
  double s = 0.0;
  const size_t n = std::min(a.size(), x.size());
  for (size_t k = 0; k < n; ++k) s += a[k] * x[k];
  return s;
}

// Takes g as the objective's gradient or subgradient at x and measures how far the candidate is
// from optimal. lambda and mu must have one entry per normalised row, since they are indexed by
// row.
Result<KktResiduals, OptimError> check_kkt(const std::vector<double>& x, const std::vector<double>& g,
                                           const NormRows& rows, double gscale, const std::vector<double>& lambda,
                                           const std::vector<double>& mu) {
  const size_t n = x.size();
  const double xs = std::max(1.0, max_abs(x) + 1.0);
  // Sized to x: a longer g is cut and a shorter one is padded with zeros.
  std::vector<double> r(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(std::min(n, g.size())));
  r.resize(n, 0.0);
  for (size_t i = 0; i < rows.equalities.size(); ++i)
    for (size_t k = 0; k < n && k < rows.equalities[i].coefficients.size(); ++k)
      r[k] += lambda[i] * rows.equalities[i].coefficients[k];
  for (size_t j = 0; j < rows.inequalities.size(); ++j)
    for (size_t k = 0; k < n && k < rows.inequalities[j].coefficients.size(); ++k)
      r[k] += mu[j] * rows.inequalities[j].coefficients[k];
  const double mm = std::max({0.0, max_abs(lambda), max_abs(mu)});
  const double m1 = std::max(mm, 1.0);

  KktResiduals out;
  double stat = 0.0;
  for (double v : r) worst(stat, std::fabs(v));
  // Measured against the size of the terms that should cancel, but never against less than 1. A
  // raw 3e-9 with gscale 1 and largest multiplier 5 becomes 5e-10 and passes.
  out.stationarity = stat / std::max(gscale + mm, 1.0);
  double primal = 0.0;
  for (const auto& row : rows.equalities) worst(primal, std::fabs(dot(row.coefficients, x) - row.rhs));
  double dual = 0.0, comp = 0.0;
  for (size_t j = 0; j < rows.inequalities.size(); ++j) {
    const auto& row = rows.inequalities[j];
    const double v = dot(row.coefficients, x) - row.rhs;
    // v is signed, so slack in an inequality does not count as a primal error. Likewise -mu[j]
    // counts only when the multiplier is negative. The product must vanish: a row with slack may
    // not carry a multiplier.
    worst(primal, v);
    worst(dual, -mu[j]);
    worst(comp, std::fabs(v * mu[j]));
  }
  out.primal = primal / xs;
  out.dual = dual / m1;
  out.complementarity = comp / (xs * m1);
  const std::pair<const char*, double> checks[] = {{"stationarity", out.stationarity},
                                                   {"primal feasibility", out.primal},
                                                   {"dual feasibility", out.dual},
                                                   {"complementary slackness", out.complementarity}};
  for (const auto& [name, v] : checks)
    if (!(v <= kKktTol)) return Err{OptimError::kkt_violated(name, v, kKktTol)};
  return out;
}

OptimSolution assemble_solution(const OptimProblem& problem, const NormRows& rows, std::vector<double> x,
                                const std::vector<double>& lambda, const std::vector<double>& mu, double objective,
                                const KktResiduals& kkt) {
  OptimSolution s;
  s.x = std::move(x);
  s.eq_multipliers.assign(problem.equalities.size(), 0.0);
  s.ineq_multipliers.assign(problem.inequalities.size(), 0.0);
  // The normalised row is the original divided by its scale, so its multiplier must be divided by
  // the same scale to give an equal contribution. A multiplier of 2 on a row scaled by 4 becomes
  // 0.5.
  for (size_t i = 0; i < rows.eq_positions.size(); ++i) s.eq_multipliers[rows.eq_positions[i]] = lambda[i] / rows.eq_scales[i];
  for (size_t j = 0; j < rows.ineq_positions.size(); ++j)
    s.ineq_multipliers[rows.ineq_positions[j]] = mu[j] / rows.ineq_scales[j];
  s.objective = objective;
  s.kkt = kkt;
  return s;
}

// Works on rows and weights brought to a largest magnitude of 1, which lets the solvers use fixed
// tolerances, then undoes both scalings. At least one weight must be nonzero, because all are
// divided by the largest.
Result<OptimSolution, OptimError> solve(const OptimProblem& problem, Objective objective) {
  const size_t n = problem.n;
  const double wmax = max_abs(problem.weights);
  std::vector<double> w(problem.weights);
  for (double& v : w) v /= wmax;

  NormRows rows;
  std::vector<ConstraintRef> offending;
  normalise(problem.equalities, true, rows.equalities, rows.eq_scales, rows.eq_positions, offending);
  normalise(problem.inequalities, false, rows.inequalities, rows.ineq_scales, rows.ineq_positions, offending);
  // Checked after both lists are normalised, so the error names the impossible zero rows of
  // equalities and inequalities together.
  if (!offending.empty()) return Err{OptimError::infeasible(std::move(offending))};

  // Only a placeholder to initialise the result; each handled objective overwrites it and an
  // unknown one panics.
  Result<Candidate, OptimError> c = Err{OptimError::singular_kkt("")};
  double scale = wmax;
  switch (objective) {
    case Objective::L2:
      c = solve_qp(rows, w, n);
      // The L2 objective squares the weights, so its scale is squared too. Weights 2 and 10 become
      // 0.2 and 1; the L2 objective is then multiplied back by 100, the L1 and Linf ones by 10.
      scale = wmax * wmax;
      break;
    case Objective::L1:
    case Objective::Linf: c = solve_lp(rows, w, n, objective); break;
    default: vlx_base::panic("reglage optimiser: unknown objective");
  }
  if (!c) return Err{std::move(c).error()};
  auto out = assemble_solution(problem, rows, std::move(c->x), c->lambda, c->mu, c->objective, c->kkt);
  // Scaling the objective scales its gradient, so the multipliers must follow for stationarity to
  // hold in the caller's weights. The minimiser x does not change.
  for (double& v : out.eq_multipliers) v *= scale;
  for (double& v : out.ineq_multipliers) v *= scale;
  out.objective *= scale;
  return out;
}

}  // namespace vlx_analysis::reglage::optim
