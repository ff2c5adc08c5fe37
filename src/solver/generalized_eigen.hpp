// Generalized symmetric eigenproblem A x = lambda B x (B positive definite)
// by Cholesky reduction to a standard symmetric problem.
//
// The solve is one LAPACK call that cannot stop in the middle (time in n^3:
// tens of seconds at 6,000 DOFs).  Given a stop check, a large one runs on a
// thread of its own while the calling thread waits and asks the check every
// few milliseconds: on a stop request the caller gets no result at once and
// the abandoned solve finishes in the background, keeping its core, its
// matrices and the BLAS lock until then (the next dense solve or supernodal
// factor waits for it, answering Ctrl-C while it waits).  A caller that
// receives no solution asks its stop check whether that is why.
#pragma once
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "base/stop.hpp"

namespace vlx_solver {

struct EigenSolution {
  std::vector<double> values;                // nondecreasing
  std::vector<std::vector<double>> vectors;  // vectors[k] belongs to values[k], B-orthonormal
};

// None when B is not positive definite (a NaN or infinite pivot included) or
// the eigen decomposition does not converge.  n = 0 gives empty lists
// without looking at B.
std::optional<EigenSolution> generalized_eigen_sym(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b,
                                                   vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The same on matrices handed over to the solver, for problems whose dense
// copies would not fit: a becomes the eigenvectors (column k belongs to
// values[k]) and b its Cholesky factor, freed on return.  Same bits as
// generalized_eigen_sym.
struct EigenColumns {
  std::vector<double> values;
  Eigen::MatrixXd vectors;
};
std::optional<EigenColumns> generalized_eigen_sym_in_place(
    Eigen::MatrixXd a, Eigen::MatrixXd b, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The eigenvalues alone, under the same rules.
std::optional<std::vector<double>> generalized_eigenvalues_sym(
    const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
// The eigenvalues of matrices handed over to the solver (both overwritten).
std::optional<std::vector<double>> generalized_eigenvalues_sym_in_place(
    Eigen::MatrixXd a, Eigen::MatrixXd b, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The eigenvalues of A x = lambda B x with the bits of the values-only solve
// above, the reduction kept: the eigenvectors of the lowest modes then come
// at O(n^2) each (bisection and inverse iteration on the tridiagonal form,
// turned back through its reflectors and the Cholesky factor of B) instead of
// the O(n^3) of every eigenvector.  None when B is not positive definite, the
// solve fails or a stop was requested while it ran.
class ReducedPencil {
 public:
  static std::optional<ReducedPencil> reduce(Eigen::MatrixXd a, Eigen::MatrixXd b,
                                             vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
  const std::vector<double>& values() const { return values_; }
  // The B-orthonormal eigenvectors of values()[from .. to-1], as columns;
  // none when the inverse iteration does not converge.  Those of one call
  // are orthogonal to rounding, those of two calls as far as inverse
  // iteration separates their values.
  std::optional<Eigen::MatrixXd> vectors(size_t from, size_t to) const;

 private:
  Eigen::MatrixXd reflectors_;  // the tridiagonal reduction's Householder vectors (lower)
  Eigen::MatrixXd factor_;      // the Cholesky factor of B (lower)
  std::vector<double> diagonal_, off_, tau_;
  std::vector<double> values_;
  double scale_ = 1.0;  // the scaling of the standard form before its tridiagonal reduction
};

}  // namespace vlx_solver
