// The one-sided Jacobi SVD and its least-squares solve against Eigen's SVD
// and QR as independent oracles, and the rank and sweep guards.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "analysis/form_finding/svd_solve.hpp"

namespace {

using vlx_solver::Columns;
using vlx_analysis::form_finding::FormFindingError;
using vlx_solver::jacobi_svd;
using vlx_analysis::form_finding::svd_solve;

// Each inner vector of Columns is one matrix column. The row count comes from the first column, so
// c must hold at least one column and all columns must have the same length.
Eigen::MatrixXd dense(const Columns& c) {
  Eigen::MatrixXd a(static_cast<Eigen::Index>(c.front().size()), static_cast<Eigen::Index>(c.size()));
  for (size_t j = 0; j < c.size(); ++j)
    for (size_t i = 0; i < c[j].size(); ++i) a(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = c[j][i];
  return a;
}

TEST(JacobiSvd, TallRandomMatricesMatchAnIndependentSvdAndLeastSquares) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  const std::pair<int, int> shapes[] = {{5, 3}, {12, 7}, {40, 10}, {6, 6}};
  for (auto [m, n] : shapes) {
    Columns a(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(m)));
    for (auto& col : a)
      for (double& x : col) x = d(gen);
    std::vector<double> rhs(static_cast<size_t>(m));
    for (double& x : rhs) x = d(gen);
    // Taken from a before any solve, as the reference for Eigen. jacobi_svd works in place, so it
    // gets the copy rot, and a stays intact for svd_solve below.
    const Eigen::MatrixXd ad = dense(a);

    Columns rot = a;
    Columns v(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
    auto sv = jacobi_svd(rot, v);
    ASSERT_TRUE(sv.ok());
    std::vector<double> ours = *sv;
    // Eigen lists singular values in decreasing order, while jacobi_svd leaves them in column
    // order. Only a copy is sorted, so rot and v keep their matching columns.
    std::sort(ours.begin(), ours.end(), std::greater<>());
    const Eigen::VectorXd ref = Eigen::JacobiSVD<Eigen::MatrixXd>(ad).singularValues();
    // The tolerance scales with the largest singular value, because rounding errors in the small
    // ones are relative to the size of the whole matrix.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(ours[static_cast<size_t>(k)], ref[k], 1e-12 * ref[0]) << m << "x" << n;
    // The rotated columns times V^T give the matrix back.
    Eigen::MatrixXd vd(n, n);
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) vd(i, k) = v[static_cast<size_t>(k)][static_cast<size_t>(i)];
    // Rotating the columns gives rot = A V with V orthogonal, so rot V^T = A whatever the order of
    // the columns.
    EXPECT_LT((dense(rot) * vd.transpose() - ad).cwiseAbs().maxCoeff(), 1e-13);

    auto x = svd_solve(a, rhs, 1e-10);
    ASSERT_TRUE(x.ok());
    const Eigen::VectorXd ls =
        ad.colPivHouseholderQr().solve(Eigen::Map<const Eigen::VectorXd>(rhs.data(), m));
    // The 1.0 keeps an absolute floor under the tolerance when the solution is small.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(x->x[static_cast<size_t>(k)], ls[k], 1e-12 * (1.0 + ls.norm()));
    EXPECT_NEAR(x->sigma_ratio, ref[n - 1] / ref[0], 1e-12);
  }
}

// With one column the least-squares answer is a.b / a.a = (3 + 8) / 25 = 0.44. The third entry of
// rhs is orthogonal to a and drops out. Smallest and largest singular value coincide, hence the
// ratio 1.
TEST(JacobiSvd, OneColumnIsItsNormAndTheProjection) {
  const Columns a{{3.0, 4.0, 0.0}};
  const std::vector<double> rhs{1.0, 2.0, 5.0};
  auto x = svd_solve(a, rhs, 1e-10);
  ASSERT_TRUE(x.ok());
  EXPECT_DOUBLE_EQ(x->sigma_ratio, 1.0);
  EXPECT_NEAR(x->x[0], (3.0 + 8.0) / 25.0, 1e-15);
  Columns rot = a;
  Columns v{{0.0}};
  auto sv = jacobi_svd(rot, v);
  ASSERT_TRUE(sv.ok());
  // Exact comparison holds because 9 + 16 = 25 and its root is 5 without rounding.
  EXPECT_EQ(sv->at(0), 5.0);
}

TEST(JacobiSvd, OrthogonalColumnsAreLeftInPlaceUnsorted) {
  Columns a{{0.0, 2.0}, {3.0, 0.0}};
  // The filler 7.0 shows that jacobi_svd sets v to the identity itself instead of accumulating
  // onto what the caller passes.
  Columns v(2, std::vector<double>(2, 7.0));
  auto sv = jacobi_svd(a, v);
  ASSERT_TRUE(sv.ok());
  // The columns have dot product 0, so no rotation occurs and the norms stay in column order, 2
  // before 3.
  EXPECT_EQ(*sv, (std::vector<double>{2.0, 3.0}));
  EXPECT_EQ(v, (Columns{{1.0, 0.0}, {0.0, 1.0}}));
}

TEST(JacobiSvd, RankGuardAndSweepLimit) {
  struct Case {
    const char* name;
    Columns a;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The wide case has one row and two columns, so its rank is at most 1. The NaN case must end at
  // the sweep limit with an error, not as a rank failure.
  const Case cases[] = {
      {"equal columns", {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}},
       "deviation Jacobian is rank-deficient (sigma_min/sigma_max = 0.000e0 < 1.0e-10): redundant targets or an "
       "indeterminate unknown set (e.g. a target on a blocked DOF)"},
      {"zero column", {{1.0, 2.0}, {0.0, 0.0}},
       "deviation Jacobian is rank-deficient (sigma_min/sigma_max = 0.000e0 < 1.0e-10): redundant targets or an "
       "indeterminate unknown set (e.g. a target on a blocked DOF)"},
      {"wide", {{1.0}, {2.0}},
       "deviation Jacobian is rank-deficient (sigma_min/sigma_max = 0.000e0 < 1.0e-10): redundant targets or an "
       "indeterminate unknown set (e.g. a target on a blocked DOF)"},
      {"empty", {},
       "deviation Jacobian is rank-deficient (sigma_min/sigma_max = 0.000e0 < 1.0e-10): redundant targets or an "
       "indeterminate unknown set (e.g. a target on a blocked DOF)"},
      {"NaN entry", {{1.0, nan}, {0.5, 1.0}}, "Jacobi SVD did not converge in 60 sweeps"},
  };
  for (const auto& c : cases) {
    // The right-hand side needs one entry per row; the empty matrix has no a[0] to measure, so it
    // gets length 0.
    auto x = svd_solve(c.a, std::vector<double>(c.a.empty() ? 0 : c.a[0].size(), 1.0), 1e-10);
    ASSERT_FALSE(x.ok()) << c.name;
    EXPECT_EQ(x.error().message(), c.text) << c.name;
  }
  // Equal columns: one 45-degree rotation leaves one zero column.
  Columns a{{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}};
  Columns v(2, std::vector<double>(2));
  auto sv = jacobi_svd(a, v);
  ASSERT_TRUE(sv.ok());
  // Which of the two columns vanishes is left open, hence min and max. The other becomes sqrt(2) *
  // (1, 2, 3), with squared norm 2 * 14 = 28.
  EXPECT_EQ(std::min(sv->at(0), sv->at(1)), 0.0);
  EXPECT_NEAR(std::max(sv->at(0), sv->at(1)), std::sqrt(28.0), 1e-14);
}

}  // namespace
