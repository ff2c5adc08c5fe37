// Generalized symmetric eigen solution against Eigen's own generalized
// solver, B-orthonormality of the vectors and the failure cases; the kept
// reduction (values with the bits of the values-only solve, the lowest
// vectors against the complete solve).
#include "solver/generalized_eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <Eigen/Dense>

namespace vlx_solver {
namespace {

Eigen::MatrixXd random_spd(int n, std::mt19937_64& rng, double shift) {
  std::uniform_real_distribution<double> u(-1, 1);
  Eigen::MatrixXd g(n, n);
  for (int i = 0; i < n * n; ++i) g.data()[i] = u(rng);
  return g * g.transpose() + shift * Eigen::MatrixXd::Identity(n, n);
}

Eigen::MatrixXd random_sym(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Eigen::MatrixXd g(n, n);
  for (int i = 0; i < n * n; ++i) g.data()[i] = u(rng);
  return g + g.transpose();
}

Eigen::VectorXd as_vector(const std::vector<double>& v) {
  return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

TEST(GeneralizedEigen, MatchesEigenAndIsBOrthonormal) {
  std::mt19937_64 rng(42);
  for (int n : {1, 4, 25}) {
    const Eigen::MatrixXd a = random_sym(n, rng);
    const Eigen::MatrixXd b = random_spd(n, rng, 0.5);
    auto sol = generalized_eigen_sym(a, b);
    ASSERT_TRUE(sol.has_value());
    Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> ref(a, b);
    ASSERT_EQ(sol->values.size(), static_cast<size_t>(n));
    ASSERT_EQ(sol->vectors.size(), static_cast<size_t>(n));
    const double scale = ref.eigenvalues().cwiseAbs().maxCoeff();
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(sol->values[k], ref.eigenvalues()(k), 1e-10 * scale);
      if (k > 0) {
        EXPECT_LE(sol->values[k - 1], sol->values[k]);
      }
      const Eigen::VectorXd x = as_vector(sol->vectors[k]);
      EXPECT_LT((a * x - sol->values[k] * (b * x)).norm(), 1e-9 * scale * x.norm());
      for (int m = 0; m < n; ++m) {
        const double bxy = x.dot(b * as_vector(sol->vectors[m]));
        EXPECT_NEAR(bxy, k == m ? 1.0 : 0.0, 1e-10);
      }
    }
    auto values = generalized_eigenvalues_sym(a, b);
    ASSERT_TRUE(values.has_value());
    for (int k = 0; k < n; ++k) EXPECT_NEAR((*values)[k], sol->values[k], 1e-12 * scale);
  }
}

TEST(GeneralizedEigen, ClosedFormCases) {
  // diag(6, 2) x = lambda diag(2, 1) x: lambda 2 on (0, 1), 3 on (1/sqrt2, 0).
  Eigen::MatrixXd a = Eigen::Vector2d(6, 2).asDiagonal();
  Eigen::MatrixXd b = Eigen::Vector2d(2, 1).asDiagonal();
  auto sol = generalized_eigen_sym(a, b);
  ASSERT_TRUE(sol.has_value());
  EXPECT_NEAR(sol->values[0], 2.0, 1e-14);
  EXPECT_NEAR(sol->values[1], 3.0, 1e-14);
  EXPECT_NEAR(std::abs(sol->vectors[0][1]), 1.0, 1e-14);
  EXPECT_NEAR(sol->vectors[0][0], 0.0, 1e-14);
  EXPECT_NEAR(std::abs(sol->vectors[1][0]), 1.0 / std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(sol->vectors[1][1], 0.0, 1e-14);

  // A = B: every eigenvalue is 1.
  std::mt19937_64 rng(3);
  const Eigen::MatrixXd s = random_spd(6, rng, 1.0);
  const auto ones = generalized_eigenvalues_sym(s, s);
  ASSERT_TRUE(ones.has_value());
  for (double v : *ones) EXPECT_NEAR(v, 1.0, 1e-12);

  // B = I: the ordinary symmetric problem with orthonormal vectors.
  const Eigen::MatrixXd c = random_sym(5, rng);
  auto std_sol = generalized_eigen_sym(c, Eigen::MatrixXd::Identity(5, 5));
  ASSERT_TRUE(std_sol.has_value());
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(c);
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(std_sol->values[k], es.eigenvalues()(k), 1e-13);
    EXPECT_NEAR(as_vector(std_sol->vectors[k]).norm(), 1.0, 1e-13);
  }
}

TEST(GeneralizedEigen, EmptyAndNonPositiveDefiniteB) {
  // n = 0 does not look at B.
  const Eigen::MatrixXd empty(0, 0);
  auto e = generalized_eigen_sym(empty, Eigen::MatrixXd::Constant(3, 1, -1.0));
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->values.empty() && e->vectors.empty());
  EXPECT_TRUE(generalized_eigenvalues_sym(empty, empty)->empty());

  const Eigen::MatrixXd a = Eigen::Matrix2d::Identity();
  Eigen::MatrixXd indefinite(2, 2), singular(2, 2), with_nan(2, 2);
  indefinite << 1, 2, 2, 1;
  singular << 1, 1, 1, 1;
  with_nan << 1, 0, 0, std::numeric_limits<double>::quiet_NaN();
  for (const Eigen::MatrixXd& b : {indefinite, singular, with_nan}) {
    EXPECT_FALSE(generalized_eigen_sym(a, b).has_value());
    EXPECT_FALSE(generalized_eigenvalues_sym(a, b).has_value());
  }
}

// The pencils the kept reduction is read on: random, with a double
// eigenvalue (a square pier's two sways), of two uncoupled parts, and scaled
// far below and above what the driver scales back into range.
std::vector<std::pair<Eigen::MatrixXd, Eigen::MatrixXd>> reduction_cases() {
  std::mt19937_64 rng(7);
  std::vector<std::pair<Eigen::MatrixXd, Eigen::MatrixXd>> out;
  for (int n : {1, 4, 40, 300}) out.emplace_back(random_sym(n, rng), random_spd(n, rng, 0.5));
  // Q diag(1, 1, 2, 3, ..) Q^T against I: a double lowest eigenvalue.
  const int n = 30;
  Eigen::HouseholderQR<Eigen::MatrixXd> qr(random_sym(n, rng));
  const Eigen::MatrixXd q = qr.householderQ();
  Eigen::VectorXd d(n);
  for (int i = 0; i < n; ++i) d(i) = i < 2 ? 1.0 : static_cast<double>(i);
  out.emplace_back(q * d.asDiagonal() * q.transpose(), Eigen::MatrixXd::Identity(n, n));
  // Two uncoupled parts: the tridiagonal form splits.
  Eigen::MatrixXd two = Eigen::MatrixXd::Zero(24, 24), two_b = Eigen::MatrixXd::Zero(24, 24);
  two.topLeftCorner(12, 12) = random_sym(12, rng);
  two.bottomRightCorner(12, 12) = random_sym(12, rng) + 3.0 * Eigen::MatrixXd::Identity(12, 12);
  two_b.topLeftCorner(12, 12) = random_spd(12, rng, 0.5);
  two_b.bottomRightCorner(12, 12) = random_spd(12, rng, 0.5);
  out.emplace_back(two, two_b);
  const Eigen::MatrixXd b = random_spd(20, rng, 1.0);
  const Eigen::MatrixXd a = random_spd(20, rng, 0.1);
  out.emplace_back(1e-200 * a, b);
  out.emplace_back(1e200 * a, b);
  return out;
}

TEST(ReducedPencil, ValuesKeepTheBitsOfTheValuesOnlySolve) {
  for (const auto& [a, b] : reduction_cases()) {
    const auto values = generalized_eigenvalues_sym(a, b);
    const auto reduced = ReducedPencil::reduce(a, b);
    ASSERT_TRUE(values && reduced);
    EXPECT_EQ(reduced->values(), *values) << "n = " << a.rows();
  }
}

TEST(ReducedPencil, LowestVectorsAreThoseOfTheCompleteSolve) {
  for (const auto& [a, b] : reduction_cases()) {
    const Eigen::Index n = a.rows();
    const auto reduced = ReducedPencil::reduce(a, b);
    const auto whole = generalized_eigen_sym_in_place(a, b);
    ASSERT_TRUE(reduced && whole);
    const size_t count = std::min<size_t>(static_cast<size_t>(n), 6);
    const auto z = reduced->vectors(0, count);
    ASSERT_TRUE(z);
    ASSERT_EQ(z->rows(), n);
    ASSERT_EQ(z->cols(), static_cast<Eigen::Index>(count));
    const double scale = std::max(std::abs(whole->values.front()), std::abs(whole->values.back()));
    // B-orthonormal, each an eigenvector of its own value ...
    const Eigen::MatrixXd gram = z->transpose() * b * *z;
    EXPECT_LT((gram - Eigen::MatrixXd::Identity(gram.rows(), gram.cols())).cwiseAbs().maxCoeff(), 1e-11);
    for (Eigen::Index k = 0; k < z->cols(); ++k) {
      const double l = reduced->values()[static_cast<size_t>(k)];
      const Eigen::VectorXd x = z->col(k);
      EXPECT_LT(((a / scale) * x - (l / scale) * (b * x)).norm(), 1e-10 * (b * x).norm())
          << "n = " << n << ", mode " << k;
    }
    // ... spanning what the complete solve's vectors span (the double
    // eigenvalue's two in any basis of their plane).
    const Eigen::MatrixXd ref = whole->vectors.leftCols(static_cast<Eigen::Index>(count));
    const Eigen::MatrixXd overlap = ref.transpose() * b * *z;
    for (Eigen::Index k = 0; k < overlap.cols(); ++k) {
      if (k + 1 == overlap.cols() && static_cast<Eigen::Index>(count) < n &&
          std::abs(whole->values[count] - whole->values[count - 1]) < 1e-9 * scale)
        continue;  // a pair cut at the edge
      EXPECT_NEAR(overlap.col(k).norm(), 1.0, 1e-9) << "n = " << n << ", mode " << k;
    }
    // Formed apart, the upper ones are the same (to sign where the value is
    // single).
    if (count > 3) {
      const auto upper = reduced->vectors(3, count);
      ASSERT_TRUE(upper);
      ASSERT_EQ(upper->cols(), static_cast<Eigen::Index>(count) - 3);
      const Eigen::MatrixXd cross = z->rightCols(upper->cols()).transpose() * b * *upper;
      for (Eigen::Index k = 0; k + 1 < cross.cols(); ++k) EXPECT_NEAR(std::abs(cross(k, k)), 1.0, 1e-9);
    }
  }
  // More than there are: all of them.
  std::mt19937_64 rng(11);
  const auto small = ReducedPencil::reduce(random_sym(3, rng), random_spd(3, rng, 0.5));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->vectors(0, 10)->cols(), 3);
  EXPECT_EQ(small->vectors(2, 2)->cols(), 0);
}

TEST(ReducedPencil, RefusesWhatTheCompleteSolveRefuses) {
  const Eigen::MatrixXd a = Eigen::Matrix2d::Identity();
  Eigen::MatrixXd indefinite(2, 2), with_nan(2, 2);
  indefinite << 1, 2, 2, 1;
  with_nan << 1, 0, 0, std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ReducedPencil::reduce(a, indefinite).has_value());
  EXPECT_FALSE(ReducedPencil::reduce(a, with_nan).has_value());
  EXPECT_FALSE(ReducedPencil::reduce(with_nan, a).has_value());
  const auto empty = ReducedPencil::reduce(Eigen::MatrixXd(0, 0), Eigen::MatrixXd(0, 0));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->values().empty());
}

}  // namespace
}  // namespace vlx_solver
