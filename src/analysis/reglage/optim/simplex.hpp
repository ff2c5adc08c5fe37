// The standard-form encoding of an optimiser problem and the dense two-phase
// tableau simplex that solves it.  Every choice (entering column, leaving
// row, drive-out) is deterministic, so a problem has one answer.
#pragma once
#include <cstddef>
#include <vector>

#include "analysis/reglage/optim/optim_types.hpp"
#include "base/result.hpp"

namespace vlx_analysis::reglage::optim {

// x = x+ - x- with both parts >= 0; one slack per inequality row; for Linf one
// epigraph column t and, after the caller's rows, the rows w_k x_k - t <= 0
// (labelled UnknownUpper k) and -w_k x_k - t <= 0 (UnknownLower k).  A row
// whose right-hand side is negative is negated whole.  Never fails.
StandardLp encode_lp(size_t n, const std::vector<LinRow>& equalities, const std::vector<LinRow>& inequalities,
                     LpKind kind, const std::vector<double>& weights);

// Two-phase simplex with artificial columns; Infeasible from phase 1, PivotCap
// when a phase hits its iteration cap or meets an unbounded direction.
vlx_base::Result<LpSolution, OptimError> simplex(const StandardLp& lp);

}  // namespace vlx_analysis::reglage::optim
