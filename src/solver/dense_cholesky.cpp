// Column-oriented semi-definite Cholesky with a fixed summation order.
#include "solver/dense_cholesky.hpp"

#include <cmath>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_solver {

std::vector<double> cholesky_lower_psd(const std::vector<double>& s, size_t n) {
  if (s.size() != n * n)
    vlx_base::panic(vlx_text::format("cholesky_lower_psd of {} values as a {} x {} matrix", s.size(), n, n));
  std::vector<double> l(n * n, 0.0);
  for (size_t j = 0; j < n; ++j) {
    double p = s[j * n + j];
    for (size_t m = 0; m < j; ++m) p -= l[j * n + m] * l[j * n + m];
    if (p <= std::fabs(s[j * n + j]) * 1e-12) continue;
    const double d = std::sqrt(p);
    l[j * n + j] = d;
    for (size_t i = j + 1; i < n; ++i) {
      double v = s[i * n + j];
      for (size_t m = 0; m < j; ++m) v -= l[i * n + m] * l[j * n + m];
      l[i * n + j] = v / d;
    }
  }
  return l;
}

}  // namespace vlx_solver
