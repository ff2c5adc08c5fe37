// Dense lower Cholesky factor and its substitutions, for the small and
// medium dense symmetric systems of the dynamic and buckling analyses.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "base/result.hpp"

namespace vlx_solver {

// The pivot that stopped a dense Cholesky factorisation.
struct DenseCholeskyFailure {
  size_t position;  // column, zero-based
  double pivot;     // the value s whose square root was wanted
  std::string message() const;
};

// A = L L^T from the lower triangle of the square matrix a (the upper is not
// read).  Fails at the first pivot that is zero, negative or not finite; any
// positive finite pivot is accepted, however small.
vlx_base::Result<Eigen::MatrixXd, DenseCholeskyFailure> cholesky_lower(const Eigen::MatrixXd& a);

// L y = b, reading the first n entries of b.
std::vector<double> forward_subst(const Eigen::MatrixXd& l, const std::vector<double>& b);

// L^T x = y, reading the first n entries of y and L below its diagonal.
std::vector<double> back_subst_t(const Eigen::MatrixXd& l, const std::vector<double>& y);

// L L^T x = b.
std::vector<double> chol_solve(const Eigen::MatrixXd& l, const std::vector<double>& b);

}  // namespace vlx_solver
