// One-sided Jacobi SVD and its least-squares solve.
#include "solver/jacobi_svd.hpp"

#include <algorithm>
#include <cmath>

namespace vlx_solver {

using vlx_base::Err;

namespace {

// +1 for a clear sign bit (+0 included), -1 for a set one (-0 included), NaN for NaN.
double sign_of(double z) {
  if (std::isnan(z)) return std::numeric_limits<double>::quiet_NaN();
  return std::signbit(z) ? -1.0 : 1.0;
}

void rotate(std::vector<double>& a, std::vector<double>& b, double c, double s) {
  const size_t m = std::min(a.size(), b.size());
  for (size_t k = 0; k < m; ++k) {
    const double x = a[k], y = b[k];
    a[k] = c * x - s * y;
    b[k] = s * x + c * y;
  }
}

}  // namespace

double column_dot(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t m = std::min(a.size(), b.size());
  double s = 0.0;
  for (size_t k = 0; k < m; ++k) s += a[k] * b[k];
  return s;
}

vlx_base::Result<std::vector<double>, uint64_t> jacobi_svd(Columns& columns, Columns& v) {
  const size_t n = columns.size();
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t j = 0; j < v[i].size(); ++j) v[i][j] = i == j ? 1.0 : 0.0;

  for (uint64_t sweeps = 0;; ++sweeps) {
    if (sweeps == kJacobiSweepLimit) return Err{kJacobiSweepLimit};
    bool rotated = false;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        auto& ai = columns[i];
        auto& aj = columns[j];
        const size_t m = std::min(ai.size(), aj.size());
        double alpha = 0.0, beta = 0.0, gamma = 0.0;
        for (size_t k = 0; k < m; ++k) {
          alpha += ai[k] * ai[k];
          beta += aj[k] * aj[k];
          gamma += ai[k] * aj[k];
        }
        // Every comparison with a NaN fails, so a NaN pair is never skipped.
        if (beta == 0.0 || alpha == 0.0 || 1e-13 * std::sqrt(alpha * beta) >= std::fabs(gamma)) continue;
        // A column below 1e-13 of the other's norm is rounding noise of a
        // rank-deficient matrix: rotating it regenerates noise at the other's
        // rounding level, so its direction never settles.  It is left as it
        // is (the sigma ratio then falls below 1e-13).
        if (std::min(alpha, beta) <= 1e-26 * std::max(alpha, beta)) continue;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double t = sign_of(zeta) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t);
        const double s = c * t;
        rotate(ai, aj, c, s);
        rotate(v[i], v[j], c, s);
        rotated = true;
      }
    }
    if (!rotated) break;
  }

  std::vector<double> sigma(n);
  for (size_t k = 0; k < n; ++k) sigma[k] = std::sqrt(column_dot(columns[k], columns[k]));
  return sigma;
}

}  // namespace vlx_solver
