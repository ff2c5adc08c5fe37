// Column-oriented semi-definite Cholesky with a fixed summation order.
#include "solver/dense_cholesky.hpp"

#include <cmath>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_solver {

std::vector<double> cholesky_lower_psd(const std::vector<double>& s, size_t n) {
  if (s.size() != n * n)
    vlx_base::panic(vlx_text::format("cholesky_lower_psd of {} values as a {} x {} matrix", s.size(), n, n));
  // Column j of the factor is formed in `col` from the columns before it,
  // kept transposed (ut[m n + i] = l[i][m]) so that each update runs along
  // contiguous memory; every entry still subtracts its products in
  // ascending m.
  std::vector<double> ut(n * n, 0.0), col(n);
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = j; i < n; ++i) col[i] = s[i * n + j];
    size_t m = 0;
    for (; m + 4 <= j; m += 4) {  // four columns per pass over `col`, in order
      const double *u0 = &ut[m * n], *u1 = u0 + n, *u2 = u1 + n, *u3 = u2 + n;
      const double l0 = u0[j], l1 = u1[j], l2 = u2[j], l3 = u3[j];
      for (size_t i = j; i < n; ++i) col[i] = col[i] - u0[i] * l0 - u1[i] * l1 - u2[i] * l2 - u3[i] * l3;
    }
    for (; m < j; ++m) {
      const double* um = &ut[m * n];
      const double ljm = um[j];
      for (size_t i = j; i < n; ++i) col[i] -= um[i] * ljm;
    }
    const double p = col[j];
    if (p <= std::fabs(s[j * n + j]) * 1e-12) continue;
    const double d = std::sqrt(p);
    double* uj = &ut[j * n];
    uj[j] = d;
    for (size_t i = j + 1; i < n; ++i) uj[i] = col[i] / d;
  }
  std::vector<double> l(n * n, 0.0);
  for (size_t m = 0; m < n; ++m)
    for (size_t i = m; i < n; ++i) l[i * n + m] = ut[m * n + i];
  return l;
}

}  // namespace vlx_solver
