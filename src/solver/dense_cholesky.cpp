// Column-oriented dense Cholesky and triangular substitutions with a fixed
// summation order (products subtracted in increasing index), so results do
// not depend on the linear-algebra library's blocking.
#include "solver/dense_cholesky.hpp"

#include <cmath>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_solver {
namespace {

void require_square(const Eigen::MatrixXd& m, const char* what) {
  if (m.rows() != m.cols()) {
    vlx_base::panic(vlx_text::format("{} of a non-square {} x {} matrix", what, m.rows(), m.cols()));
  }
}

void require_length(const std::vector<double>& v, Eigen::Index n, const char* what) {
  if (v.size() < static_cast<size_t>(n)) {
    vlx_base::panic(vlx_text::format("{} of a vector of {} values by a {} x {} factor", what,
                                     v.size(), n, n));
  }
}

}  // namespace

std::string DenseCholeskyFailure::message() const {
  return vlx_text::format("Cholesky pivot {} at column {} is not strictly positive and finite",
                          pivot, position);
}

vlx_base::Result<Eigen::MatrixXd, DenseCholeskyFailure> cholesky_lower(const Eigen::MatrixXd& a) {
  require_square(a, "cholesky_lower");
  const Eigen::Index n = a.rows();
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index j = 0; j < n; ++j) {
    double s = a(j, j);
    for (Eigen::Index k = 0; k < j; ++k) s -= l(j, k) * l(j, k);
    // A NaN or infinite pivot would spread through the rest of the factor
    // and every solution made with it; it is refused like a negative one.
    if (!(s > 0.0) || !std::isfinite(s)) {
      return vlx_base::Err{DenseCholeskyFailure{static_cast<size_t>(j), s}};
    }
    const double d = std::sqrt(s);
    l(j, j) = d;
    for (Eigen::Index i = j + 1; i < n; ++i) {
      double t = a(i, j);
      for (Eigen::Index k = 0; k < j; ++k) t -= l(i, k) * l(j, k);
      l(i, j) = t / d;
    }
  }
  return l;
}

std::vector<double> forward_subst(const Eigen::MatrixXd& l, const std::vector<double>& b) {
  require_square(l, "forward_subst");
  const Eigen::Index n = l.rows();
  require_length(b, n, "forward_subst");
  std::vector<double> y(static_cast<size_t>(n));
  for (Eigen::Index i = 0; i < n; ++i) {
    double t = b[static_cast<size_t>(i)];
    for (Eigen::Index j = 0; j < i; ++j) t -= l(i, j) * y[static_cast<size_t>(j)];
    y[static_cast<size_t>(i)] = t / l(i, i);
  }
  return y;
}

std::vector<double> back_subst_t(const Eigen::MatrixXd& l, const std::vector<double>& y) {
  require_square(l, "back_subst_t");
  const Eigen::Index n = l.rows();
  require_length(y, n, "back_subst_t");
  std::vector<double> x(static_cast<size_t>(n));
  for (Eigen::Index i = n - 1; i >= 0; --i) {
    double t = y[static_cast<size_t>(i)];
    for (Eigen::Index j = i + 1; j < n; ++j) t -= l(j, i) * x[static_cast<size_t>(j)];
    x[static_cast<size_t>(i)] = t / l(i, i);
  }
  return x;
}

std::vector<double> chol_solve(const Eigen::MatrixXd& l, const std::vector<double>& b) {
  return back_subst_t(l, forward_subst(l, b));
}

}  // namespace vlx_solver
