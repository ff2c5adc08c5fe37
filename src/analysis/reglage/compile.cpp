// The linear problem of one pass, the rank test of the equality goals, the
// folding of multipliers and the constraint texts.
#include <algorithm>
#include <cmath>

#include "solver/jacobi_svd.hpp"
#include "analysis/reglage/reglage.hpp"
#include "text/format.hpp"

namespace vlx_analysis::reglage {

using optim::ConstraintRef;
using optim::LinRow;
using vlx_base::Err;
using CK = ConstraintRef::Kind;

// Distance by which v misses the goal, in the observable's own unit, and 0 when it is met. For a
// range goal `value` is the lower side and `upper` the upper one, and a side that is not finite is
// simply absent. With value 2 and upper 5, v = 6 gives 1 and v = 3 gives 0.
double goal_violation(const CompiledTarget& t, double v) {
  if (t.equality) return std::fabs(v - t.value);
  double out = 0.0;
  if (std::isfinite(t.value)) out = std::max(out, t.value - v);
  if (std::isfinite(t.upper)) out = std::max(out, v - t.upper);
  // std::max(out, NaN) keeps out, so without this test a NaN observable would read as a goal that
  // is met.
  if (std::isnan(v)) return NAN;
  return out;
}

double max_scaled_violation(const std::vector<CompiledTarget>& targets, const std::vector<double>& y,
                            const std::vector<double>& floors) {
  double m = 0.0;
  for (size_t i = 0; i < targets.size() && i < y.size(); ++i) {
    const double g = goal_violation(targets[i], y[i]);
    // The floor is compared with the unscaled violation, so it must be in the observable's unit. A
    // violation above its floor counts whole, not reduced by it: with floor 0.5 and scale 2, a
    // miss of 0.4 counts 0 and a miss of 0.6 counts 0.3. A target past the end of `floors` gets no
    // such allowance.
    if (i < floors.size() && g <= floors[i]) continue;
    const double v = g / targets[i].scale;
    if (v > m) m = v;
  }
  return m;
}

// Linearises every observable around the measured point: y + j . (x' - x). The constant part moves
// to the right side, so the problem's unknowns are the new factors themselves, not steps from x.
// With y = 10, j = 2, x = 3 and an equality goal of 14, the row is 2 x' = 14 - 10 + 6 = 10, hence
// x' = 5 and a predicted 10 + 2 * 2 = 14.
optim::OptimProblem compile_problem(size_t n, const std::vector<double>& weights,
                                    const std::vector<std::pair<double, double>>& bounds,
                                    const std::vector<std::vector<double>>& rows,
                                    const std::vector<CompiledTarget>& targets, const std::vector<double>& y,
                                    const std::vector<double>& x) {
  optim::OptimProblem p;
  p.n = n;
  p.weights = weights;
  for (size_t i = 0; i < rows.size() && i < targets.size(); ++i) {
    const auto& t = targets[i];
    const auto& j = rows[i];
    const double c = optim::dot(j, x);
    if (t.equality) {
      p.equalities.push_back({{CK::TargetEquality, i}, j, t.value - y[i] + c});
      continue;
    }
    if (std::isfinite(t.upper)) p.inequalities.push_back({{CK::TargetUpper, i}, j, t.upper - y[i] + c});
    if (std::isfinite(t.value)) {
      // Inequality rows all have the form a . x <= b, so a lower side enters with both sides
      // negated. Its label keeps the side, which net_multipliers needs to restore the sign.
      std::vector<double> neg(j);
      for (double& v : neg) v = -v;
      p.inequalities.push_back({{CK::TargetLower, i}, std::move(neg), -(t.value - y[i] + c)});
    }
  }
  for (size_t k = 0; k < n; ++k) {
    const auto [lo, hi] = bounds[k];
    if (std::isfinite(hi)) {
      LinRow r{{CK::UnknownUpper, k}, std::vector<double>(n, 0.0), hi};
      r.coefficients[k] = 1.0;
      p.inequalities.push_back(std::move(r));
    }
    if (std::isfinite(lo)) {
      LinRow r{{CK::UnknownLower, k}, std::vector<double>(n, 0.0), -lo};
      r.coefficients[k] = -1.0;
      p.inequalities.push_back(std::move(r));
    }
  }
  return p;
}

// Detects equality rows that are linearly dependent at this point. The rows become the columns of
// the decomposed matrix, so the vector v[h] of the smallest singular value holds the row weights
// whose combination nearly vanishes. Dependence is an error even when the goals agree; fewer than
// two rows pass untested.
vlx_base::Status<ReglageError> check_equality_structure(const std::vector<EqualityEntry>& rows, double svd_rank_tol) {
  const size_t m = rows.size();
  if (m < 2) return vlx_base::Unit{};
  vlx_solver::Columns cols(m), v(m, std::vector<double>(m, 0.0));
  std::vector<double> div(m);
  for (size_t j = 0; j < m; ++j) {
    // Scaling each row by its largest coefficient keeps differing units from looking like a loss
    // of rank. The 1e-300 lets an all-zero row through without dividing by zero; it then yields a
    // zero singular value.
    const double s = std::max(optim::max_abs(rows[j].row), 1e-300);
    div[j] = s;
    cols[j] = rows[j].row;
    for (double& c : cols[j]) c /= s;
  }
  auto sv = vlx_solver::jacobi_svd(cols, v);
  if (!sv) return Err{ReglageError::svd_not_converged(sv.error())};
  const auto& sigma = *sv;
  const double smax = optim::max_abs(sigma);
  size_t h = 0;
  for (size_t j = 1; j < m; ++j)
    if (sigma[j] < sigma[h]) h = j;
  // The test is relative to the largest singular value. If all rows are zero, smax is 0 and the
  // rows go on to be reported as dependent.
  if (smax > 0.0 && !(sigma[h] / smax < svd_rank_tol)) return vlx_base::Unit{};

  const auto& vh = v[h];
  const double vmax = optim::max_abs(vh);
  std::vector<uint64_t> involved;
  // Only rows with a noticeable share in the vanishing combination are named, so that
  // rounding-size weights do not blame unrelated targets.
  for (size_t j = 0; j < m; ++j)
    if (std::fabs(vh[j]) > 0.1 * vmax) involved.push_back(rows[j].target);
  // Applies the same combination to the scaled right sides: if the left sides cancel, these must
  // cancel too. Two identical unit rows have weights of about 0.707 and -0.707; values 2 and 3
  // leave |r| = 0.707 against a limit of 3e-8 and contradict, while 2 and 2 leave 0 and are only
  // dependent.
  double r = 0.0, t = 1.0;
  for (size_t j = 0; j < m; ++j) {
    const double g = rows[j].value / div[j];
    r += g * vh[j];
    t = std::max(t, std::fabs(g));
  }
  if (std::fabs(r) > 1e-8 * t) return Err{ReglageError::contradictory_equalities(std::move(involved))};
  return Err{ReglageError::dependent_equalities(std::move(involved))};
}

// Folds the row multipliers into one signed number per target and per unknown. A lower row was
// compiled negated, so its multiplier is subtracted: a positive net value means the upper side
// presses, a negative one the lower side. Rows are matched by label because sides that are not
// finite have no row, which leaves list positions without a fixed meaning.
std::pair<std::vector<double>, std::vector<double>> net_multipliers(const optim::OptimSolution& solution,
                                                                    const optim::OptimProblem& problem,
                                                                    size_t n_targets, size_t n_unknowns) {
  std::vector<double> tm(n_targets, 0.0), bm(n_unknowns, 0.0);
  for (size_t i = 0; i < problem.equalities.size() && i < solution.eq_multipliers.size(); ++i) {
    const auto& l = problem.equalities[i].label;
    if (l.kind == CK::TargetEquality && l.index < n_targets) tm[l.index] = solution.eq_multipliers[i];
  }
  for (size_t j = 0; j < problem.inequalities.size() && j < solution.ineq_multipliers.size(); ++j) {
    const auto& l = problem.inequalities[j].label;
    const double mu = solution.ineq_multipliers[j];
    switch (l.kind) {
      case CK::TargetUpper:
        if (l.index < n_targets) tm[l.index] += mu;
        break;
      case CK::TargetLower:
        if (l.index < n_targets) tm[l.index] -= mu;
        break;
      case CK::UnknownUpper:
        if (l.index < n_unknowns) bm[l.index] += mu;
        break;
      case CK::UnknownLower:
        if (l.index < n_unknowns) bm[l.index] -= mu;
        break;
      default: break;
    }
  }
  return {std::move(tm), std::move(bm)};
}

std::string describe(const ConstraintRef& c, const std::vector<RegTarget>& targets,
                     const std::vector<RegUnknownSpec>& unknowns) {
  using vlx_text::format;
  // An index outside the list is printed as "?" rather than read past the end.
  auto target = [&] { return c.index < targets.size() ? targets[c.index].observable.debug() : std::string("?"); };
  auto unknown = [&] { return c.index < unknowns.size() ? unknowns[c.index].unknown.debug() : std::string("?"); };
  switch (c.kind) {
    case CK::TargetEquality: return format("target {} equality on {}", c.index, target());
    case CK::TargetUpper: return format("target {} upper range side on {}", c.index, target());
    case CK::TargetLower: return format("target {} lower range side on {}", c.index, target());
    case CK::UnknownUpper: return format("unknown {} upper bound on {}", c.index, unknown());
    case CK::UnknownLower: return format("unknown {} lower bound on {}", c.index, unknown());
  }
  return {};
}

}  // namespace vlx_analysis::reglage
