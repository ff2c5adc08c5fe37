// Dense Cholesky and substitutions: textbook factors, failure positions
// (NaN and infinite pivots included), and random systems against Eigen.
#include "solver/dense_cholesky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <Eigen/Dense>

#include "base/panic.hpp"

namespace vlx_solver {
namespace {

Eigen::MatrixXd m2(double a, double b, double c, double d) {
  Eigen::MatrixXd m(2, 2);
  m << a, b, c, d;
  return m;
}

TEST(DenseCholesky, TextbookFactorIgnoringTheUpperTriangle) {
  for (const Eigen::MatrixXd& a : {m2(4, 2, 2, 3), m2(4, 99, 2, 3)}) {
    auto l = cholesky_lower(a);
    ASSERT_TRUE(l.ok());
    EXPECT_EQ((*l)(0, 0), 2.0);
    EXPECT_EQ((*l)(0, 1), 0.0);
    EXPECT_EQ((*l)(1, 0), 1.0);
    EXPECT_EQ((*l)(1, 1), std::sqrt(2.0));
  }
  auto l = cholesky_lower(m2(4, 2, 2, 3));
  const std::vector<double> x = chol_solve(*l, {6, 5});
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 1.0, 1e-15);
  // Only the first n entries of a vector are read.
  EXPECT_EQ(chol_solve(*l, {6, 5, 1e300}), x);
  EXPECT_TRUE(cholesky_lower(Eigen::MatrixXd::Constant(1, 1, 1e-300)).ok());
  EXPECT_TRUE(cholesky_lower(Eigen::MatrixXd(0, 0)).ok());
}

TEST(DenseCholesky, FailsAtTheFirstBadPivotWithItsPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Eigen::MatrixXd spd3(3, 3);
  spd3 << 4, 0, 0, 2, 5, 0, 1, 1, 6;
  struct Case {
    Eigen::MatrixXd a;
    size_t position;
    double pivot;  // NaN means "is NaN"
  };
  auto with = [&](int i, double v) {
    Eigen::MatrixXd a = spd3;
    a(i, i) = v;
    return a;
  };
  const Case cases[] = {
      {m2(1, 2, 2, 4), 1, 0.0},                         // second pivot exactly zero
      {Eigen::MatrixXd::Constant(1, 1, -1.0), 0, -1.0},  // negative
      {with(1, nan), 1, nan},                            // NaN stops, does not spread
      {with(2, inf), 2, inf},
      {with(0, -0.0), 0, -0.0},
  };
  for (const Case& c : cases) {
    auto l = cholesky_lower(c.a);
    ASSERT_FALSE(l.ok());
    EXPECT_EQ(l.error().position, c.position);
    if (std::isnan(c.pivot)) {
      EXPECT_TRUE(std::isnan(l.error().pivot));
    } else {
      EXPECT_EQ(l.error().pivot, c.pivot);
    }
  }
  EXPECT_EQ(cholesky_lower(with(1, nan)).error().message(),
            "Cholesky pivot NaN at column 1 is not strictly positive and finite");
}

TEST(DenseCholesky, RandomSystemsMatchEigen) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {1, 5, 30}) {
    Eigen::MatrixXd g(n, n);
    for (int i = 0; i < n * n; ++i) g.data()[i] = u(rng);
    const Eigen::MatrixXd a = g * g.transpose() + 0.1 * Eigen::MatrixXd::Identity(n, n);
    auto l = cholesky_lower(a);
    ASSERT_TRUE(l.ok());
    const Eigen::MatrixXd ref = a.llt().matrixL();
    EXPECT_LT((*l - ref).norm(), 1e-12 * ref.norm());
    EXPECT_TRUE((l->triangularView<Eigen::StrictlyUpper>().toDenseMatrix().array() == 0).all());
    std::vector<double> b(n);
    for (double& v : b) v = u(rng);
    const Eigen::VectorXd bv = Eigen::Map<Eigen::VectorXd>(b.data(), n);
    const Eigen::VectorXd y = Eigen::Map<const Eigen::VectorXd>(forward_subst(*l, b).data(), n);
    EXPECT_LT((*l * y - bv).norm(), 1e-12 * bv.norm());
    const Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(back_subst_t(*l, b).data(), n);
    EXPECT_LT((l->transpose() * x - bv).norm(), 1e-12 * bv.norm());
    const std::vector<double> s = chol_solve(*l, b);
    const Eigen::VectorXd sref = a.llt().solve(bv);
    EXPECT_LT((Eigen::Map<const Eigen::VectorXd>(s.data(), n) - sref).norm(), 1e-10 * sref.norm());
  }
}

TEST(DenseCholesky, WrongSizesAreCallerErrors) {
  EXPECT_THROW((void)cholesky_lower(Eigen::MatrixXd(2, 3)), vlx_base::Panic);
  const Eigen::MatrixXd l = Eigen::MatrixXd::Identity(3, 3);
  EXPECT_THROW((void)forward_subst(l, {1, 2}), vlx_base::Panic);
  EXPECT_THROW((void)back_subst_t(l, {1, 2}), vlx_base::Panic);
}

}  // namespace
}  // namespace vlx_solver
