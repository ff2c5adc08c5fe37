// SparseLdlt: L*D*L^T of symmetric, possibly indefinite, sparse matrices
// without pivoting; the factor's inertia serves as a Sturm count.
#pragma once
#include <Eigen/Core>

#include "base/result.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/ldlt_factor.hpp"
#include "solver/solve_error.hpp"
#include "solver/symbolic_structure.hpp"

namespace vlx_solver {

// Every operation reads only the lower triangle of the matrix (diagonal
// included) and runs on the calling thread.
struct SparseLdlt {
  using Factor = LdltFactor;

  // AMD ordering and elimination structure of the lower pattern of a.
  static vlx_base::Result<SharedStructure, SolveError> symbolic(const CscMatrix& a);

  // symbolic() then factor_with_symbolic().
  static vlx_base::Result<LdltFactor, SolveError> factor(const CscMatrix& a);

  // A new factor on a shared structure.  The first pivot, in elimination
  // order, that is exactly zero or not finite fails with SingularMatrix.
  // a must have the structure's dimension and a lower pattern within the
  // analysed one.
  static vlx_base::Result<LdltFactor, SolveError> factor_with_symbolic(
      const SharedStructure& structure, const CscMatrix& a);

  // Renews f in place for a on the given structure, reusing f's values when
  // the structure is the one f holds.  After a failure f must not be solved
  // with or read, only refactored.
  static vlx_base::Status<SolveError> refactor(const SharedStructure& structure, LdltFactor& f,
                                               const CscMatrix& a);

  // Replaces each column b of rhs by x with A x = b.  Non-finite values pass
  // through.  Safe to call from several threads on one factor.
  static void solve_in_place(const LdltFactor& f, Eigen::Ref<Eigen::MatrixXd> rhs);
};

}  // namespace vlx_solver
