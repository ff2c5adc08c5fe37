// Non-negative least squares: min ||A x - b|| subject to x >= 0.
#pragma once
#include <cstddef>
#include <vector>

#include "base/result.hpp"
#include "model/hereditary_error.hpp"

namespace vlx_model::hereditary {

// Lawson-Hanson active-set solution of min ||A x - b||, x >= 0, with A given
// as rows (each of n values) and b one value per row.  Deterministic: the
// same inputs give bit-identical results.
//
// Fails with FitDegenerated when A or b hold a non-finite value, when the
// active set does not settle within 3 n + 10 passes, or when the minimiser is
// the zero vector because b correlates negatively with every column (no
// non-negative combination points toward b at all).  An all-zero A or b
// gives the zero vector.  Rows of another length than n, or a b whose length
// differs from the row count, are a broken invariant.
vlx_base::Result<std::vector<double>, HereditaryError> nnls_active_set(
    const std::vector<std::vector<double>>& rows, const std::vector<double>& b, std::size_t n);

}  // namespace vlx_model::hereditary
