// The entry of the reglage optimiser: normalisation of the rows, the
// active-set QP for the L2 objective, the simplex for L1 and Linf, and the
// verification of every candidate against its optimality conditions before
// it is returned.
#pragma once
#include <cstddef>
#include <vector>

#include "analysis/reglage/optim/optim_types.hpp"
#include "base/result.hpp"

namespace vlx_analysis::reglage::optim {

// The rows kept after normalisation, each divided by its largest coefficient
// magnitude, with that divisor and its position in the problem's lists.
struct NormRows {
  std::vector<LinRow> equalities;
  std::vector<LinRow> inequalities;
  std::vector<double> eq_scales, ineq_scales;
  std::vector<size_t> eq_positions, ineq_positions;
};

// Minimises sum w|x| (L1), sum (w x)^2 (L2) or max w|x| (Linf) under the
// problem's rows.
vlx_base::Result<OptimSolution, OptimError> solve(const OptimProblem& problem, Objective objective);

// The four residuals of g + sum lambda a + sum mu a = 0 on the normalised rows,
// or KktViolated naming the first above 1e-9 (or NaN).
vlx_base::Result<KktResiduals, OptimError> check_kkt(const std::vector<double>& x, const std::vector<double>& g,
                                                     const NormRows& rows, double gscale,
                                                     const std::vector<double>& lambda, const std::vector<double>& mu);

// Maps the multipliers of the normalised rows back to the problem's row
// positions (0 for a dropped row) and packs the solution.
OptimSolution assemble_solution(const OptimProblem& problem, const NormRows& rows, std::vector<double> x,
                                const std::vector<double>& lambda, const std::vector<double>& mu, double objective,
                                const KktResiduals& kkt);

// Largest |v| over the entries, NaN skipped, folded from 0.
double max_abs(const std::vector<double>& v);

// a . x over the common length.
double dot(const std::vector<double>& a, const std::vector<double>& x);

}  // namespace vlx_analysis::reglage::optim
