// A small dense singular value decomposition by one-sided (Hestenes) Jacobi
// rotations, and the least-squares solve built on it.  Matrices are held by
// columns; sizes stay small (one row per form-finding target, one column per
// unknown), so exactness and simplicity come before speed: no blocking, no
// bidiagonalisation, no sorting, no truncation.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/form_finding/form_finding_error.hpp"
#include "base/result.hpp"

namespace vlx_analysis::form_finding {

using Columns = std::vector<std::vector<double>>;

// The sweep limit of jacobi_svd, also its error value.
inline constexpr uint64_t kJacobiSweepLimit = 60;

// Rotates `columns` in place into U*Sigma and fills `v` (at least as many
// vectors as columns; each first set to the identity over its own length)
// with the matching right singular vectors, so that the input equals the
// rotated columns times V^T.  Pairs (i < j) are visited row by row in each
// sweep; a pair is skipped when either column is zero or the columns are
// orthogonal to 1e-13 of the product of their norms.  Returns the column
// norms in column order, or kJacobiSweepLimit when a 60th sweep still rotated.
vlx_base::Result<std::vector<double>, uint64_t> jacobi_svd(Columns& columns, Columns& v);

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
