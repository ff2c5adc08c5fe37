// The least-squares solve of form finding on the one-sided Jacobi SVD
// (`solver/jacobi_svd`), with its rank and sweep refusals.
#pragma once
#include <vector>

#include "analysis/form_finding/form_finding_error.hpp"
#include "base/result.hpp"
#include "solver/jacobi_svd.hpp"

namespace vlx_analysis::form_finding {

using Columns = vlx_solver::Columns;

struct SvdSolution {
  std::vector<double> x;
  double sigma_ratio = 0.0;  // smallest over largest singular value (0 when the largest is 0)
};

// x = V Sigma^-1 U^T rhs, every singular value kept, for n columns of m
// entries (the matrix is not changed).  A sigma ratio strictly below
// `rank_tol` is refused as RankDeficient (so a matrix with more columns than
// rows always is); the sweep limit is SvdNotConverged.
vlx_base::Result<SvdSolution, FormFindingError> svd_solve(const Columns& columns, const std::vector<double>& rhs,
                                                          double rank_tol);

}  // namespace vlx_analysis::form_finding
