// The semi-definite dense Cholesky: columns without variance stay zero, the
// product rebuilds the matrix, the upper triangle is never read.
#include "solver/dense_cholesky.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/panic.hpp"

namespace vlx_solver {
namespace {

TEST(DenseCholeskyPsd, SemiDefiniteColumnsStayZero) {
  // Rows 0 and 1 fully correlated, row 2 zero, row 3 independent.
  const size_t n = 4;
  const std::vector<double> s{4, 4, 0, 1, 4, 4, 0, 1, 0, 0, 0, 0, 1, 1, 0, 3};
  const std::vector<double> l = cholesky_lower_psd(s, n);
  auto at = [&](size_t i, size_t j) { return l[i * n + j]; };
  EXPECT_EQ(at(1, 1), 0.0);
  EXPECT_EQ(at(2, 2), 0.0);
  EXPECT_EQ(at(1, 0), at(0, 0));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      double r = 0.0;
      for (size_t m = 0; m < n; ++m) r += at(i, m) * at(j, m);
      EXPECT_NEAR(r, s[i * n + j], 1e-12) << i << "," << j;
      if (j > i) { EXPECT_EQ(at(i, j), 0.0); }
    }
}

TEST(DenseCholeskyPsd, LargerCoherenceMatricesWithRepeatedAndSilentPoints) {
  // exp(-|x_i - x_j|) over points on a line, one point repeated (its column
  // without variance) and one silent, at sizes on both sides of the updates
  // taken several columns at a time.
  for (const size_t n : {5u, 9u, 14u}) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = 0.37 * static_cast<double>(i * i % 7) + 0.11 * static_cast<double>(i);
    x[n - 2] = x[1];
    const size_t silent = 3;
    std::vector<double> s(n * n);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        s[i * n + j] = i == silent || j == silent ? 0.0 : std::exp(-std::fabs(x[i] - x[j]));
    const std::vector<double> l = cholesky_lower_psd(s, n);
    EXPECT_EQ(l[(n - 2) * n + n - 2], 0.0) << n;
    EXPECT_EQ(l[silent * n + silent], 0.0) << n;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        double r = 0.0;
        for (size_t m = 0; m < n; ++m) r += l[i * n + m] * l[j * n + m];
        EXPECT_NEAR(r, s[i * n + j], 1e-12) << n << ": " << i << "," << j;
        if (j > i) { EXPECT_EQ(l[i * n + j], 0.0); }
      }
  }
}

TEST(DenseCholeskyPsd, TextbookFactorIgnoringTheUpperTriangle) {
  for (const std::vector<double>& a : {std::vector<double>{4, 2, 2, 3}, std::vector<double>{4, 99, 2, 3}}) {
    const std::vector<double> l = cholesky_lower_psd(a, 2);
    EXPECT_EQ(l, (std::vector<double>{2.0, 0.0, 1.0, std::sqrt(2.0)}));
  }
  EXPECT_TRUE(cholesky_lower_psd({}, 0).empty());
  EXPECT_THROW((void)cholesky_lower_psd({1, 2, 3}, 2), vlx_base::Panic);
}

}  // namespace
}  // namespace vlx_solver
