// Dense lower Cholesky factor of a symmetric positive semi-definite matrix,
// for the small dense cross-spectral matrices the wind synthesis factors at
// every frequency.
#pragma once
#include <cstddef>
#include <vector>

namespace vlx_solver {

// L (n x n, row-major, zero above the diagonal) with L L^T = S on the
// directions that carry variance, from the lower triangle of the row-major
// n x n matrix s: a pivot at or below |S_jj| 1e-12 leaves its column zero
// (a fully correlated or silent row adds nothing).  Never fails; the
// products are subtracted in increasing index, so the factor does not depend
// on any library's blocking.  A size other than n * n is a panic.
std::vector<double> cholesky_lower_psd(const std::vector<double>& s, size_t n);

}  // namespace vlx_solver
