// LAPACK's divide-and-conquer driver dsygvd: Cholesky factor of B, reduction
// to the standard problem and back-transformation, all blocked, on the
// serial BLAS the module links (so the same bits for any worker count).
#include "solver/generalized_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/panic.hpp"
#include "solver/cholmod_backend.hpp"
#include "text/format.hpp"

extern "C" {
void dsygvd_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* b,
             const int* ldb, double* w, double* work, const int* lwork, int* iwork, const int* liwork, int* info);
}

namespace vlx_solver {
namespace {

void require_shapes(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  const Eigen::Index n = a.rows();
  if (a.cols() != n || b.rows() != n || b.cols() != n) {
    vlx_base::panic(vlx_text::format("generalized eigenproblem of a {} x {} and a {} x {} matrix",
                                     a.rows(), a.cols(), b.rows(), b.cols()));
  }
}

// Whether the lower triangle (the part the driver reads) is finite.
bool lower_finite(const Eigen::MatrixXd& m) {
  for (Eigen::Index j = 0; j < m.cols(); ++j)
    for (Eigen::Index i = j; i < m.rows(); ++i)
      if (!std::isfinite(m(i, j))) return false;
  return true;
}

// Eigenvalues ascending into w; with vectors, a holds them on return (B-
// orthonormal columns).  False when B is not positive definite or the
// decomposition does not converge.
bool sygvd(bool vectors, Eigen::MatrixXd& a, Eigen::MatrixXd& b, std::vector<double>& w) {
  if (a.rows() > static_cast<Eigen::Index>(INT32_MAX)) vlx_base::panic("dense eigenproblem too large for LAPACK");
  const int n = static_cast<int>(a.rows());
  const int itype = 1;
  const char jobz = vectors ? 'V' : 'N';
  const char uplo = 'L';
  w.assign(static_cast<size_t>(n), 0.0);
  int info = 0;
  // The serial OpenBLAS under LAPACK is not safe for two threads at once.
  auto blas = detail::lock_blas();
  int lwork = -1, liwork = -1, iwork_query = 0;
  double work_query = 0.0;
  dsygvd_(&itype, &jobz, &uplo, &n, a.data(), &n, b.data(), &n, w.data(), &work_query, &lwork, &iwork_query, &liwork,
          &info);
  if (info != 0) return false;
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  std::vector<double> work(static_cast<size_t>(std::max(lwork, 1)));
  std::vector<int> iwork(static_cast<size_t>(std::max(liwork, 1)));
  dsygvd_(&itype, &jobz, &uplo, &n, a.data(), &n, b.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork,
          &info);
  return info == 0;
}

}  // namespace

std::optional<EigenSolution> generalized_eigen_sym(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  auto cols = generalized_eigen_sym_in_place(a, b);
  if (!cols) return std::nullopt;
  EigenSolution sol;
  sol.values = std::move(cols->values);
  const Eigen::MatrixXd& z = cols->vectors;
  const Eigen::Index n = z.rows();
  sol.vectors.reserve(static_cast<size_t>(n));
  for (Eigen::Index k = 0; k < n; ++k) sol.vectors.emplace_back(z.col(k).data(), z.col(k).data() + n);
  return sol;
}

std::optional<EigenColumns> generalized_eigen_sym_in_place(Eigen::MatrixXd a, Eigen::MatrixXd b) {
  if (a.rows() == 0) return EigenColumns{};
  require_shapes(a, b);
  if (!lower_finite(b) || !lower_finite(a)) return std::nullopt;
  EigenColumns sol;
  if (!sygvd(true, a, b, sol.values)) return std::nullopt;
  b.resize(0, 0);
  sol.vectors = std::move(a);
  return sol;
}

std::optional<std::vector<double>> generalized_eigenvalues_sym(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  return generalized_eigenvalues_sym_in_place(a, b);
}

std::optional<std::vector<double>> generalized_eigenvalues_sym_in_place(Eigen::MatrixXd a, Eigen::MatrixXd b) {
  if (a.rows() == 0) return std::vector<double>{};
  require_shapes(a, b);
  if (!lower_finite(b) || !lower_finite(a)) return std::nullopt;
  std::vector<double> w;
  if (!sygvd(false, a, b, w)) return std::nullopt;
  return w;
}

}  // namespace vlx_solver
