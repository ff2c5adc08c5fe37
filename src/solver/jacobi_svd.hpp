// A small dense singular value decomposition by one-sided (Hestenes) Jacobi
// rotations (form finding solves its least squares on it; reglage reads the
// rank of its goal rows with it).  Matrices are held by
// columns; sizes stay small (one row per form-finding target, one column per
// unknown), so exactness and simplicity come before speed: no blocking, no
// bidiagonalisation, no sorting, no truncation.
#pragma once
#include <cstdint>
#include <vector>

#include "base/result.hpp"

namespace vlx_solver {

using Columns = std::vector<std::vector<double>>;

// The dot product of two columns over the shorter one's length, summed in
// order.
double column_dot(const std::vector<double>& a, const std::vector<double>& b);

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

}  // namespace vlx_solver
