// Lawson-Hanson NNLS (Solving Least Squares Problems, ch. 23).  The
// unconstrained sub-problems are solved by column-pivoted Householder QR on
// the passive columns, never by normal equations: the Kelvin bases are close
// to collinear and squaring their condition number loses the fit.
#include "model/nnls.hpp"

#include <Eigen/Dense>
#include <cmath>
#include <limits>

#include "base/panic.hpp"

namespace vlx_model::hereditary {

namespace {

HereditaryError degenerated() { return HereditaryError{HereditaryError::FitDegenerated{}}; }

// Least-squares solution restricted to the passive columns (ascending).
Eigen::VectorXd solve_passive(const Eigen::MatrixXd& a, const Eigen::VectorXd& b,
                              const std::vector<bool>& passive) {
  std::vector<Eigen::Index> cols;
  for (Eigen::Index j = 0; j < a.cols(); ++j)
    if (passive[j]) cols.push_back(j);
  Eigen::MatrixXd ap(a.rows(), static_cast<Eigen::Index>(cols.size()));
  for (std::size_t k = 0; k < cols.size(); ++k) ap.col(static_cast<Eigen::Index>(k)) = a.col(cols[k]);
  Eigen::VectorXd zp = ap.colPivHouseholderQr().solve(b);
  Eigen::VectorXd z = Eigen::VectorXd::Zero(a.cols());
  for (std::size_t k = 0; k < cols.size(); ++k) z[cols[k]] = zp[static_cast<Eigen::Index>(k)];
  return z;
}

}  // namespace

vlx_base::Result<std::vector<double>, HereditaryError> nnls_active_set(
    const std::vector<std::vector<double>>& rows, const std::vector<double>& b, std::size_t n) {
  if (rows.size() != b.size()) vlx_base::panic("nnls_active_set: row count differs from rhs length");
  const Eigen::Index m = static_cast<Eigen::Index>(rows.size());
  const Eigen::Index nn = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd a(m, nn);
  Eigen::VectorXd rhs(m);
  for (Eigen::Index i = 0; i < m; ++i) {
    if (rows[i].size() != n) vlx_base::panic("nnls_active_set: a row has the wrong length");
    for (Eigen::Index j = 0; j < nn; ++j) a(i, j) = rows[i][j];
    rhs[i] = b[i];
  }
  if (!a.allFinite() || !rhs.allFinite()) return vlx_base::Err{degenerated()};

  std::vector<double> result(n, 0.0);
  if (n == 0) return result;

  // Dual-feasibility threshold, relative to the scale of A and b so that the
  // answer does not depend on units.
  const double tol = 10.0 * std::numeric_limits<double>::epsilon() *
                     static_cast<double>(std::max<Eigen::Index>(m, nn)) * a.norm() * rhs.norm();

  Eigen::VectorXd x = Eigen::VectorXd::Zero(nn);
  std::vector<bool> passive(n, false);
  // Columns whose entry failed by rounding; skipped until x changes.
  std::vector<bool> blocked(n, false);
  const std::size_t max_passes = 3 * n + 10;
  std::size_t passes = 0;
  bool any_positive_correlation = false;

  while (true) {
    Eigen::VectorXd w = a.transpose() * (rhs - a * x);
    if (passes == 0)
      for (Eigen::Index j = 0; j < nn; ++j) any_positive_correlation |= !(w[j] < 0.0);
    Eigen::Index enter = -1;
    for (Eigen::Index j = 0; j < nn; ++j) {
      if (passive[j] || blocked[j] || !(w[j] > tol)) continue;
      if (enter < 0 || w[j] > w[enter]) enter = j;
    }
    if (enter < 0) break;
    if (++passes > max_passes) return vlx_base::Err{degenerated()};
    passive[enter] = true;

    bool first = true;
    while (true) {
      Eigen::VectorXd z = solve_passive(a, rhs, passive);
      if (!z.allFinite()) return vlx_base::Err{degenerated()};
      if (first && !(z[enter] > 0.0)) {
        // In exact arithmetic the entering column always gets a positive
        // value; rounding can refuse it, which would cycle.
        passive[enter] = false;
        blocked[enter] = true;
        break;
      }
      first = false;
      bool feasible = true;
      for (Eigen::Index j = 0; j < nn; ++j)
        if (passive[j] && !(z[j] > 0.0)) feasible = false;
      if (feasible) {
        x = z;
        std::fill(blocked.begin(), blocked.end(), false);
        break;
      }
      // Step from x toward z until the first passive value reaches zero.
      double alpha = 1.0;
      Eigen::Index hit = -1;
      for (Eigen::Index j = 0; j < nn; ++j) {
        if (!passive[j] || z[j] > 0.0) continue;
        double r = x[j] / (x[j] - z[j]);
        if (hit < 0 || r < alpha) {
          alpha = r;
          hit = j;
        }
      }
      x += alpha * (z - x);
      std::fill(blocked.begin(), blocked.end(), false);
      for (Eigen::Index j = 0; j < nn; ++j) {
        if (passive[j] && (j == hit || x[j] <= 0.0)) {
          passive[j] = false;
          x[j] = 0.0;
        }
      }
      if (++passes > max_passes) return vlx_base::Err{degenerated()};
    }
  }

  bool all_zero = true;
  for (Eigen::Index j = 0; j < nn; ++j) {
    result[static_cast<std::size_t>(j)] = x[j];
    if (x[j] != 0.0) all_zero = false;
  }
  if (all_zero && !any_positive_correlation) return vlx_base::Err{degenerated()};
  return result;
}

}  // namespace vlx_model::hereditary
