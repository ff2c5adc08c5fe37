// x = V Sigma^-1 U^T rhs over the Jacobi SVD.
#include "analysis/form_finding/svd_solve.hpp"

#include <algorithm>
#include <limits>

namespace vlx_analysis::form_finding {

using vlx_base::Err;

vlx_base::Result<SvdSolution, FormFindingError> svd_solve(const Columns& columns, const std::vector<double>& rhs,
                                                          double rank_tol) {
  const size_t n = columns.size();
  // The decomposition works in place, so it gets a copy and the caller's matrix stays as it was.
  Columns a = columns;
  Columns v(n, std::vector<double>(n, 0.0));
  auto sv = vlx_solver::jacobi_svd(a, v);
  if (!sv) return Err{FormFindingError::svd_not_converged(sv.error())};
  const std::vector<double>& sigma = *sv;

  double smax = 0.0, smin = std::numeric_limits<double>::infinity();
  for (double s : sigma) {
    if (s > smax) smax = s;  // NaN never wins
    if (s < smin) smin = s;
  }
  // An all-zero matrix gets ratio 0 and is refused below for any positive rank_tol, so the
  // division by sigma squared is not reached with a zero sigma.
  const double ratio = smax > 0.0 ? smin / smax : 0.0;
  if (ratio < rank_tol) return Err{FormFindingError::rank_deficient(ratio, rank_tol)};

  SvdSolution out;
  out.x.assign(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    // Column a[k] now holds sigma_k times u_k, hence the square. With a[k] = (2, 0) and rhs = (6,
    // 0) this is 12 / 4 = 3, the same as 6 / 2.
    const double coef = vlx_solver::column_dot(a[k], rhs) / (sigma[k] * sigma[k]);
    for (size_t i = 0; i < n; ++i) out.x[i] += coef * v[k][i];
  }
  out.sigma_ratio = ratio;
  return out;
}

}  // namespace vlx_analysis::form_finding
