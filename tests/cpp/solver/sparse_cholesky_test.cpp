// SparseCholesky: supernodal solutions against dense Eigen, rejection of
// pivots that are not strictly positive and finite, lower-triangle reading.
#include "solver/sparse_cholesky.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include <Eigen/Dense>

#include "base/panic.hpp"
#include "solver/sparse_ldlt.hpp"
#include "sparse_fixtures.hpp"

namespace vlx_solver {
namespace {

using testing::frame_like;
using testing::random_rhs;
using testing::same_bits;
using testing::Sparse;

std::string npd_text(uint64_t position) {
  return "matrix not positive-definite (pivot at position " + std::to_string(position) +
         " in elimination order is not strictly positive and finite); check for a mechanism / "
         "unrestrained DOF";
}

TEST(SparseCholesky, SolvesSpdSystemsLikeDenseEigen) {
  // Up to a 6-DOF 12 x 12 grid (864 unknowns), large enough for dense
  // supernodes handled by BLAS.
  struct Case {
    int nx, ny, dofs;
  };
  for (const Case c : {Case{1, 1, 1}, Case{7, 3, 3}, Case{12, 12, 6}}) {
    const Sparse a = frame_like(c.nx, c.ny, c.dofs, 0.05, 100 + c.nx);
    auto f = SparseCholesky::factor(a.csc());
    ASSERT_TRUE(f.ok()) << f.error().message();
    EXPECT_EQ(f->structure()->layout(), SymbolicStructure::Layout::Supernodal);
    EXPECT_EQ(f->value_count(), f->structure()->value_count());
    const Eigen::MatrixXd b = random_rhs(a.n, 4, 6);
    Eigen::MatrixXd x = b;
    SparseCholesky::solve_in_place(*f, x);
    const Eigen::MatrixXd ad = a.dense();
    const Eigen::MatrixXd ref = ad.llt().solve(b);
    EXPECT_LT((x - ref).norm(), 1e-9 * ref.norm()) << c.nx << "x" << c.ny;
    // Single columns agree with the block up to rounding.
    Eigen::VectorXd col = b.col(2);
    SparseCholesky::solve_in_place(*f, col);
    EXPECT_LT((col - x.col(2)).norm(), 1e-12 * col.norm());
  }
}

TEST(SparseCholesky, TheTwoHalvesOfASolve) {
  // |L^-1 P b|^2 = b^T A^-1 b, against a dense solve; a block gives its
  // columns' values up to rounding, and the columns stay in their slots;
  // the upper half then gives the whole solve's bits.
  struct Case {
    int nx, ny, dofs;
  };
  for (const Case c : {Case{1, 1, 1}, Case{7, 3, 3}, Case{12, 12, 6}}) {
    const Sparse a = frame_like(c.nx, c.ny, c.dofs, 0.05, 200 + c.nx);
    auto f = SparseCholesky::factor(a.csc());
    ASSERT_TRUE(f.ok()) << f.error().message();
    const Eigen::MatrixXd b = random_rhs(a.n, 5, 9);
    Eigen::MatrixXd z = b;
    SparseCholesky::solve_lower_in_place(*f, z);
    const Eigen::MatrixXd ref = a.dense().llt().solve(b);
    for (int j = 0; j < b.cols(); ++j) {
      const double energy = b.col(j).dot(ref.col(j));
      EXPECT_NEAR(z.col(j).squaredNorm(), energy, 1e-11 * energy) << c.nx << "x" << c.ny << " column " << j;
      Eigen::VectorXd one = b.col(j);
      SparseCholesky::solve_lower_in_place(*f, one);
      EXPECT_LT((one - z.col(j)).norm(), 1e-12 * one.norm());
    }
    // The upper half finishes the solve with the bits of a whole one.
    Eigen::MatrixXd x = b;
    SparseCholesky::solve_in_place(*f, x);
    SparseCholesky::solve_upper_in_place(*f, z);
    EXPECT_TRUE(same_bits(x, z)) << c.nx << "x" << c.ny;
  }
}

TEST(SparseCholesky, RejectsPivotsThatAreNotStrictlyPositiveAndFinite) {
  // Star: the leaves are eliminated first, the centre last; its pivot is
  // centre - leaves / 4.
  const int leaves = 6;
  auto star = [&](double centre) {
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(leaves + 1, leaves + 1);
    for (int i = 1; i <= leaves; ++i) {
      d(i, i) = 4.0;
      d(0, i) = d(i, 0) = 1.0;
    }
    d(0, 0) = centre;
    return testing::from_dense(d);
  };
  ASSERT_TRUE(SparseCholesky::factor(star(1.5 + 1e-12).csc()).ok());
  const double inf = std::numeric_limits<double>::infinity();
  for (double centre : {1.5, 1.0, std::numeric_limits<double>::quiet_NaN(), inf}) {
    auto f = SparseCholesky::factor(star(centre).csc());
    ASSERT_FALSE(f.ok()) << centre;
    EXPECT_EQ(f.error().kind, SolveErrorKind::NotPositiveDefinite);
    EXPECT_EQ(f.error().message(), npd_text(leaves)) << centre;
  }
  // diag(2, -3, 5): a negative pivot; the order of a diagonal is irrelevant
  // to whether it fails.
  auto g = SparseCholesky::factor(
      testing::from_dense(Eigen::Vector3d(2, -3, 5).asDiagonal()).csc());
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error().kind, SolveErrorKind::NotPositiveDefinite);
  // A NaN inside a larger SPD matrix is caught too (the dense kernels pass it).
  Sparse a = frame_like(6, 6, 6, 0.1, 2);
  a.triplets.push_back({100, 100, std::numeric_limits<double>::quiet_NaN()});
  auto h = SparseCholesky::factor(a.csc());
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error().kind, SolveErrorKind::NotPositiveDefinite);
}

TEST(SparseCholesky, TinyPositivePivotIsAccepted) {
  auto f = SparseCholesky::factor(
      testing::from_dense(Eigen::Vector2d(1e-300, 1.0).asDiagonal()).csc());
  ASSERT_TRUE(f.ok());
  Eigen::MatrixXd x = Eigen::Vector2d(3e-300, 2.0);
  SparseCholesky::solve_in_place(*f, x);
  EXPECT_DOUBLE_EQ(x(0), 3.0);
  EXPECT_DOUBLE_EQ(x(1), 2.0);
}

TEST(SparseCholesky, ReadsOnlyTheLowerTriangle) {
  const Sparse a = frame_like(9, 9, 6, 0.1, 31);
  Sparse noisy = a;
  for (Triplet& t : noisy.triplets)
    if (t.row < t.col) t.value = -7.0 * t.value;
  const Eigen::MatrixXd b = random_rhs(a.n, 3, 8);
  Eigen::MatrixXd x[3] = {b, b, b};
  const Sparse variants[3] = {a, noisy, testing::lower_only(a)};
  for (int v = 0; v < 3; ++v) {
    auto f = SparseCholesky::factor(variants[v].csc());
    ASSERT_TRUE(f.ok());
    SparseCholesky::solve_in_place(*f, x[v]);
  }
  EXPECT_TRUE(same_bits(x[0], x[1]));
  EXPECT_TRUE(same_bits(x[0], x[2]));
}

TEST(SparseCholesky, ConcurrentSolvesWithOneFactorAgree) {
  const Sparse a = frame_like(10, 10, 6, 0.1, 12);
  auto f = SparseCholesky::factor(a.csc());
  ASSERT_TRUE(f.ok());
  const Eigen::MatrixXd b = random_rhs(a.n, 3, 4);
  Eigen::MatrixXd serial = b;
  SparseCholesky::solve_in_place(*f, serial);
  std::vector<Eigen::MatrixXd> out(8, b);
  std::vector<std::thread> threads;
  for (auto& o : out) threads.emplace_back([&f, &o] { SparseCholesky::solve_in_place(*f, o); });
  for (auto& t : threads) t.join();
  for (const auto& o : out) EXPECT_TRUE(same_bits(o, serial));
  // A second factorisation of the same matrix is bit-identical.
  auto again = SparseCholesky::factor(a.csc());
  ASSERT_TRUE(again.ok());
  Eigen::MatrixXd x = b;
  SparseCholesky::solve_in_place(*again, x);
  EXPECT_TRUE(same_bits(x, serial));
}

TEST(SparseCholesky, SharedStructureFactorsMatricesOfItsPattern) {
  const Sparse a = frame_like(8, 5, 6, 0.1, 41);
  Sparse scaled = a;
  for (Triplet& t : scaled.triplets) t.value *= 3.0;
  auto s = SparseCholesky::symbolic(a.csc());
  ASSERT_TRUE(s.ok());
  const Eigen::MatrixXd b = random_rhs(a.n, 2, 9);
  // The halves give the bits of the one-call factor.
  auto whole = SparseCholesky::factor(a.csc());
  auto halves = SparseCholesky::factor_with_symbolic(*s, a.csc());
  ASSERT_TRUE(whole.ok() && halves.ok());
  Eigen::MatrixXd x1 = b, x2 = b;
  SparseCholesky::solve_in_place(*whole, x1);
  SparseCholesky::solve_in_place(*halves, x2);
  EXPECT_TRUE(same_bits(x1, x2));
  // Another matrix of the pattern on the same structure: A x = b with 3A.
  auto other = SparseCholesky::factor_with_symbolic(*s, scaled.csc());
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->structure(), *s);
  Eigen::MatrixXd x3 = b;
  SparseCholesky::solve_in_place(*other, x3);
  EXPECT_LT((3.0 * x3 - x1).norm(), 1e-12 * x1.norm());
  // An entry outside the analysed pattern, a simplicial structure or one of
  // another dimension is a caller error.
  Sparse extra = a;
  extra.triplets.push_back({0, a.n - 1, 1e-3});
  extra.triplets.push_back({a.n - 1, 0, 1e-3});
  EXPECT_THROW((void)SparseCholesky::factor_with_symbolic(*s, extra.csc()), vlx_base::Panic);
  auto simplicial = SparseLdlt::symbolic(a.csc());
  ASSERT_TRUE(simplicial.ok());
  EXPECT_THROW((void)SparseCholesky::factor_with_symbolic(*simplicial, a.csc()), vlx_base::Panic);
  EXPECT_THROW((void)SparseCholesky::factor_with_symbolic(*s, frame_like(2, 2, 6, 0.1, 3).csc()),
               vlx_base::Panic);
}

TEST(SparseCholesky, EmptyMatrixAndCallerErrors) {
  auto f = SparseCholesky::factor(CscMatrix::from_triplets(0, 0, {}));
  ASSERT_TRUE(f.ok());
  Eigen::MatrixXd none(0, 2);
  SparseCholesky::solve_in_place(*f, none);
  EXPECT_THROW((void)SparseCholesky::factor(CscMatrix::from_triplets(3, 2, {})),
               vlx_base::Panic);
  auto g = SparseCholesky::factor(frame_like(2, 1, 1, 1.0, 1).csc());
  ASSERT_TRUE(g.ok());
  Eigen::MatrixXd wrong(3, 1);
  EXPECT_THROW(SparseCholesky::solve_in_place(*g, wrong), vlx_base::Panic);
}

}  // namespace
}  // namespace vlx_solver

namespace vlx_solver {
namespace {

// Factorizations and solves started from several threads at once (two
// Python threads solving, or the branches of an analysis on the pool) give
// the bits of one run alone: the serial BLAS under the supernodal kernels is
// entered by one thread at a time.
TEST(SparseCholesky, ConcurrentFactorizationsGiveTheBitsOfOneAlone) {
  const testing::Sparse a = frame_like(30, 30, 6, 0.1, 77);
  const Eigen::MatrixXd b = random_rhs(a.n, 3, 5);
  auto f = SparseCholesky::factor(a.csc());
  ASSERT_TRUE(f.ok());
  Eigen::MatrixXd alone = b;
  SparseCholesky::solve_in_place(*f, alone);

  std::vector<Eigen::MatrixXd> out(6, b);
  std::vector<int> failed(out.size(), 0);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < out.size(); ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 3; ++round) {
        auto g = SparseCholesky::factor(a.csc());
        if (!g.ok()) {
          failed[k] = 1;
          return;
        }
        out[k] = b;
        SparseCholesky::solve_in_place(*g, out[k]);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (size_t k = 0; k < out.size(); ++k) {
    EXPECT_EQ(failed[k], 0) << "thread " << k;
    EXPECT_TRUE(same_bits(out[k], alone)) << "thread " << k;
  }
}

}  // namespace
}  // namespace vlx_solver
