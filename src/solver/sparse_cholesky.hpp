// SparseCholesky: supernodal L*L^T of symmetric positive-definite sparse
// matrices, factored once and solved for many right-hand sides.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "base/result.hpp"
#include "solver/cholesky_factor.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/solve_error.hpp"

namespace vlx_solver {

// Reads only the lower triangle of the matrix and runs on the calling thread.
struct SparseCholesky {
  using Factor = CholeskyFactor;

  // The first pivot that is not strictly positive and finite, or any failure
  // of the analysis, fails with NotPositiveDefinite.
  static vlx_base::Result<CholeskyFactor, SolveError> factor(const CscMatrix& a);
  // The same, calling `between` once the ordering is done and before the
  // numeric factorisation starts (a caller timing the two).
  static vlx_base::Result<CholeskyFactor, SolveError> factor(const CscMatrix& a, const std::function<void()>& between);
  // The same for a caller that may stop between the two halves: `go_on`,
  // called once the ordering is done, returns whether to factor; when it
  // does not, nothing is factored and the result holds no factor.
  static vlx_base::Result<std::optional<CholeskyFactor>, SolveError> factor_unless_stopped(
      const CscMatrix& a, const std::function<bool()>& go_on);

  // The two halves of factor(), for callers that time or reuse them: the
  // AMD ordering and supernodal structure of the lower pattern of a, then a
  // numeric factor of a on it (a must have the analysed lower pattern).
  static vlx_base::Result<SharedStructure, SolveError> symbolic(const CscMatrix& a);
  static vlx_base::Result<CholeskyFactor, SolveError> factor_with_symbolic(const SharedStructure& structure,
                                                                           const CscMatrix& a);

  // A zero-energy mode that rounding left with a tiny positive pivot: the
  // first pivot, in elimination order, below `ratio` times the diagonal
  // entry of `a` it was eliminated from fails with NotPositiveDefinite
  // (whatever the loads will be).  `f` must be the factor of `a`.
  static vlx_base::Status<SolveError> check_negligible_pivots(const CholeskyFactor& f, const CscMatrix& a,
                                                              double ratio);
  // The same against `a`'s diagonal as diagonal(a) gives it, for a caller
  // that reads that diagonal for other ends as well.
  static vlx_base::Status<SolveError> check_negligible_pivots(const CholeskyFactor& f,
                                                              const std::vector<double>& diagonal, double ratio);
  // The diagonal of a: entry j sums the stored entries of column j on row j.
  static std::vector<double> diagonal(const CscMatrix& a);

  // The ratio below which a pivot is a mechanism's: the rounding of an exact
  // zero lands near 1e-16 of its diagonal entry, a spring as soft as 1e-9 of
  // the bending stiffness beside it leaves some 1e-10.
  static constexpr double kMechanismPivot = 1e-13;

  // Replaces each column b of rhs by x with A x = b.  Non-finite values pass
  // through.  Safe to call from several threads on one factor.
  static void solve_in_place(const CholeskyFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs);
  // The forward half of that solve: each column b becomes L^-1 P b, with
  // P A P^T = L L^T, whose sum of squares is b^T A^-1 b (the energy of the
  // x that solves A x = b) at half a solve's work.
  static void solve_lower_in_place(const CholeskyFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs);
  // The other half: columns L^-1 P b become P^T L^-T L^-1 P b = A^-1 b,
  // with the bits of solve_in_place.
  static void solve_upper_in_place(const CholeskyFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs);
};

}  // namespace vlx_solver
