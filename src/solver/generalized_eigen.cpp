// Cholesky reduction C = L^-1 A L^-T, Eigen's self-adjoint solver on C, and
// back-transformation x = L^-T y.
#include "solver/generalized_eigen.hpp"

#include <Eigen/Eigenvalues>

#include "base/panic.hpp"
#include "solver/dense_cholesky.hpp"
#include "text/format.hpp"

namespace vlx_solver {
namespace {

void require_shapes(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  const Eigen::Index n = a.rows();
  if (a.cols() != n || b.rows() != n || b.cols() != n) {
    vlx_base::panic(vlx_text::format("generalized eigenproblem of a {} x {} and a {} x {} matrix",
                                     a.rows(), a.cols(), b.rows(), b.cols()));
  }
}

// The reduced matrix, formed in full by substitutions (not symmetrised).
Eigen::MatrixXd reduce(const Eigen::MatrixXd& a, const Eigen::MatrixXd& l) {
  const Eigen::Index n = a.rows();
  Eigen::MatrixXd w(n, n);
  std::vector<double> col(static_cast<size_t>(n));
  for (Eigen::Index j = 0; j < n; ++j) {
    for (Eigen::Index i = 0; i < n; ++i) col[static_cast<size_t>(i)] = a(i, j);
    const std::vector<double> y = forward_subst(l, col);
    for (Eigen::Index i = 0; i < n; ++i) w(i, j) = y[static_cast<size_t>(i)];
  }
  Eigen::MatrixXd c(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) col[static_cast<size_t>(j)] = w(i, j);
    const std::vector<double> y = forward_subst(l, col);
    for (Eigen::Index j = 0; j < n; ++j) c(i, j) = y[static_cast<size_t>(j)];
  }
  return c;
}

}  // namespace

std::optional<EigenSolution> generalized_eigen_sym(const Eigen::MatrixXd& a,
                                                   const Eigen::MatrixXd& b) {
  if (a.rows() == 0) return EigenSolution{};
  require_shapes(a, b);
  auto l = cholesky_lower(b);
  if (!l.ok()) return std::nullopt;
  const Eigen::MatrixXd c = reduce(a, *l);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(c, Eigen::ComputeEigenvectors);
  if (es.info() != Eigen::Success) return std::nullopt;
  const Eigen::Index n = a.rows();
  EigenSolution sol;
  sol.values.assign(es.eigenvalues().data(), es.eigenvalues().data() + n);
  sol.vectors.reserve(static_cast<size_t>(n));
  std::vector<double> y(static_cast<size_t>(n));
  for (Eigen::Index k = 0; k < n; ++k) {
    for (Eigen::Index i = 0; i < n; ++i) y[static_cast<size_t>(i)] = es.eigenvectors()(i, k);
    sol.vectors.push_back(back_subst_t(*l, y));
  }
  return sol;
}

std::optional<std::vector<double>> generalized_eigenvalues_sym(const Eigen::MatrixXd& a,
                                                               const Eigen::MatrixXd& b) {
  if (a.rows() == 0) return std::vector<double>{};
  require_shapes(a, b);
  auto l = cholesky_lower(b);
  if (!l.ok()) return std::nullopt;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(reduce(a, *l), Eigen::EigenvaluesOnly);
  if (es.info() != Eigen::Success) return std::nullopt;
  return std::vector<double>(es.eigenvalues().data(), es.eigenvalues().data() + a.rows());
}

}  // namespace vlx_solver
