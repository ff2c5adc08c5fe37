// The dense square form of a sparse matrix, which the dense eigenproblems
// of the modal and buckling analyses start from.
#pragma once
#include <Eigen/Core>

#include "solver/csc_matrix.hpp"

namespace vlx_solver {

// The dense form of m (duplicates summed).
Eigen::MatrixXd dense_of(const CscMatrix& m);

}  // namespace vlx_solver
