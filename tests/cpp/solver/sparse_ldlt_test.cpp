// SparseLdlt: solutions against dense Eigen, inertia against eigenvalue
// signs, pivot failures with their elimination positions, and symbolic
// reuse giving bit-identical factors.
#include "solver/sparse_ldlt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include <Eigen/Dense>

#include "base/panic.hpp"
#include "sparse_fixtures.hpp"

namespace vlx_solver {
namespace {

using testing::frame_like;
using testing::random_rhs;
using testing::same_bits;
using testing::Sparse;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Position of matrix row `row` in the elimination order of a structure.
uint64_t elimination_position(const SymbolicStructure& s, uint64_t row) {
  const auto perm = s.permutation();
  for (uint64_t k = 0; k < perm.size(); ++k)
    if (perm[k] == row) return k;
  ADD_FAILURE() << "row not in permutation";
  return 0;
}

std::string singular_text(const std::string& pivot) {
  return "singular matrix (LDLT pivot exactly zero or non-finite: " + pivot +
         "); LDLT hit an exactly zero pivot \xE2\x80\x94 evaluate at a perturbed shift or fix the "
         "model";
}

// Shifts an SPD matrix between two of its eigenvalues, so the shifted matrix
// is indefinite with a known negative count and no eigenvalue near zero.
Sparse shifted_between(const Sparse& spd, int below, double* shift_out) {
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(spd.dense(), Eigen::EigenvaluesOnly);
  const double shift = 0.5 * (es.eigenvalues()(below - 1) + es.eigenvalues()(below));
  Sparse s = spd;
  s.add_diagonal(-shift);
  if (shift_out) *shift_out = shift;
  return s;
}

TEST(SparseLdlt, SolvesIndefiniteSystemsLikeDenseEigen) {
  // Several sizes and shifts: SPD (no shift) and indefinite ones.
  struct Case {
    int nx, ny, dofs, negatives;
  };
  for (const Case c : {Case{6, 5, 3, 0}, Case{6, 5, 3, 7}, Case{4, 4, 6, 40}, Case{10, 1, 2, 3}}) {
    const Sparse spd = frame_like(c.nx, c.ny, c.dofs, 0.05, 11 + c.negatives);
    const Sparse a = c.negatives == 0 ? spd : shifted_between(spd, c.negatives, nullptr);
    auto f = SparseLdlt::factor(a.csc());
    ASSERT_TRUE(f.ok()) << f.error().message();
    const Eigen::MatrixXd b = random_rhs(a.n, 3, 5);
    Eigen::MatrixXd x = b;
    SparseLdlt::solve_in_place(*f, x);
    const Eigen::MatrixXd ad = a.dense();
    const Eigen::MatrixXd ref = ad.partialPivLu().solve(b);
    EXPECT_LT((x - ref).norm(), 1e-9 * ref.norm()) << c.nx << "x" << c.ny;
    EXPECT_LT((ad * x - b).norm(), 1e-10 * ad.norm() * x.norm());
  }
}

TEST(SparseLdlt, InertiaCountsEigenvalueSigns) {
  const Sparse spd = frame_like(5, 4, 3, 0.1, 3);
  for (int below : {1, 9, 30, 59}) {
    double shift = 0;
    const Sparse a = shifted_between(spd, below, &shift);
    auto f = SparseLdlt::factor(a.csc());
    ASSERT_TRUE(f.ok()) << f.error().message();
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(a.dense(), Eigen::EigenvaluesOnly);
    const uint64_t neg = static_cast<uint64_t>((es.eigenvalues().array() < 0).count());
    const Inertia in = f->inertia();
    EXPECT_EQ(in, (Inertia{neg, 0, a.n - neg})) << "shift " << shift;
    EXPECT_EQ(neg, static_cast<uint64_t>(below));
    uint64_t d_neg = 0;
    for (double d : f->d_values()) d_neg += d < 0 ? 1 : 0;
    EXPECT_EQ(d_neg, in.negative);
  }
}

TEST(SparseLdlt, DiagonalPivotsComeInEliminationOrder) {
  const Sparse a = testing::from_dense(Eigen::Vector3d(2, -3, 5).asDiagonal());
  auto f = SparseLdlt::factor(a.csc());
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->inertia(), (Inertia{1, 0, 2}));
  const auto perm = f->structure()->permutation();
  const double diag[] = {2, -3, 5};
  const auto d = f->d_values();
  ASSERT_EQ(d.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(d[k], diag[perm[k]]);
}

TEST(SparseLdlt, TinyPivotsOfEitherSignAreAccepted) {
  const Sparse a = testing::from_dense(Eigen::Vector2d(-1e-300, 1e-300).asDiagonal());
  auto f = SparseLdlt::factor(a.csc());
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->inertia(), (Inertia{1, 0, 1}));
  Eigen::MatrixXd x = Eigen::Vector2d(1e-300, 2e-300);
  SparseLdlt::solve_in_place(*f, x);
  EXPECT_DOUBLE_EQ(x(0), -1.0);
  EXPECT_DOUBLE_EQ(x(1), 2.0);
}

TEST(SparseLdlt, ZeroPivotWithoutPivotingIsSingular) {
  // Nonsingular, but its first pivot is zero whatever the ordering.
  Eigen::Matrix2d swap;
  swap << 0, 1, 1, 0;
  auto f = SparseLdlt::factor(testing::from_dense(swap).csc());
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().kind, SolveErrorKind::SingularMatrix);
  EXPECT_EQ(f.error().message(), singular_text("pivot 0 at position 0 in elimination order"));

  // The same with no diagonal entries stored at all.
  const std::vector<Triplet> offdiag = {{0, 1, 1.0}, {1, 0, 1.0}};
  auto h = SparseLdlt::factor(CscMatrix::from_triplets(2, 2, offdiag));
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error().message(), singular_text("pivot 0 at position 0 in elimination order"));

  // A computed zero: the second pivot is 1 - 1*1 whatever the ordering.
  Eigen::Matrix2d ones = Eigen::Matrix2d::Ones();
  auto g = SparseLdlt::factor(testing::from_dense(ones).csc());
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error().message(), singular_text("pivot 0 at position 1 in elimination order"));
}

// A star: the centre couples to every leaf, so minimum degree eliminates
// the leaves first and the centre last.
Sparse star(int leaves, double centre) {
  Eigen::MatrixXd d = Eigen::MatrixXd::Zero(leaves + 1, leaves + 1);
  for (int i = 1; i <= leaves; ++i) {
    d(i, i) = 4.0;
    d(0, i) = d(i, 0) = 1.0;
  }
  d(0, 0) = centre;
  return testing::from_dense(d);
}

TEST(SparseLdlt, NonFinitePivotsReportTheirEliminationPosition) {
  // Centre eliminated last: its pivot is centre - leaves/4.
  const int leaves = 6;
  for (double centre : {1.5, kNaN, std::numeric_limits<double>::infinity()}) {
    auto f = SparseLdlt::factor(star(leaves, centre).csc());
    ASSERT_FALSE(f.ok()) << centre;
    EXPECT_EQ(f.error().kind, SolveErrorKind::SingularMatrix);
    const std::string pivot = centre == 1.5 ? "0" : (std::isnan(centre) ? "NaN" : "inf");
    EXPECT_EQ(f.error().context,
              "LDLT pivot exactly zero or non-finite: pivot " + pivot + " at position 6 in "
              "elimination order");
  }
  // A NaN on a leaf is reported where that leaf is eliminated, before the
  // centre whose pivot it also spoils.
  Sparse a = star(leaves, 10.0);
  auto s = SparseLdlt::symbolic(a.csc());
  ASSERT_TRUE(s.ok());
  for (Triplet& t : a.triplets)
    if (t.row == 3 && t.col == 3) t.value = kNaN;
  auto f = SparseLdlt::factor_with_symbolic(*s, a.csc());
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().context,
            "LDLT pivot exactly zero or non-finite: pivot NaN at position " +
                std::to_string(elimination_position(**s, 3)) + " in elimination order");
}

TEST(SparseLdlt, ReadsOnlyTheLowerTriangle) {
  const Sparse a = shifted_between(frame_like(5, 4, 3, 0.1, 8), 4, nullptr);
  Sparse noisy = a;
  for (Triplet& t : noisy.triplets)
    if (t.row < t.col) t.value = 1e6 * t.value + 3.0;
  const Eigen::MatrixXd b = random_rhs(a.n, 2, 1);
  Eigen::MatrixXd x[3] = {b, b, b};
  const Sparse variants[3] = {a, noisy, testing::lower_only(a)};
  for (int v = 0; v < 3; ++v) {
    auto f = SparseLdlt::factor(variants[v].csc());
    ASSERT_TRUE(f.ok());
    SparseLdlt::solve_in_place(*f, x[v]);
  }
  EXPECT_TRUE(same_bits(x[0], x[1]));
  EXPECT_TRUE(same_bits(x[0], x[2]));
}

TEST(SparseLdlt, RefactorEqualsFreshFactorBitForBit) {
  const Sparse base = frame_like(6, 4, 3, 0.1, 21);
  auto s = SparseLdlt::symbolic(base.csc());
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value()->layout(), SymbolicStructure::Layout::Simplicial);
  auto f = SparseLdlt::factor_with_symbolic(*s, base.csc());
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->value_count(), s.value()->value_count());
  EXPECT_EQ(s.value().use_count(), 2);  // the caller's share and the factor's

  const Eigen::MatrixXd b = random_rhs(base.n, 2, 9);
  // A sequence of shifts as a stability search makes: indefinite, singular
  // (a failed refactor leaves a factor that may be refactored again), SPD.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(base.dense(), Eigen::EigenvaluesOnly);
  Sparse singular = base;
  singular.add_diagonal(-es.eigenvalues()(0));  // not exactly singular in floating point
  Sparse exact_zero = base;
  for (Triplet& t : exact_zero.triplets)
    if (t.row == 0 || t.col == 0) t.value = 0.0;  // row and column 0 vanish: a zero pivot
  const Sparse seq[] = {shifted_between(base, 5, nullptr), exact_zero,
                        shifted_between(base, 12, nullptr), singular, base};
  for (const Sparse& a : seq) {
    const auto st = SparseLdlt::refactor(*s, *f, a.csc());
    auto fresh = SparseLdlt::factor(a.csc());
    ASSERT_EQ(st.ok(), fresh.ok());
    if (!st.ok()) {
      EXPECT_EQ(st.error(), fresh.error());
      continue;
    }
    EXPECT_EQ(f->d_values(), fresh->d_values());
    EXPECT_EQ(f->inertia(), fresh->inertia());
    Eigen::MatrixXd x1 = b, x2 = b;
    SparseLdlt::solve_in_place(*f, x1);
    SparseLdlt::solve_in_place(*fresh, x2);
    EXPECT_TRUE(same_bits(x1, x2));
  }
  EXPECT_FALSE(SparseLdlt::refactor(*s, *f, exact_zero.csc()).ok());
}

TEST(SparseLdlt, RefactorOntoAnotherStructureResizes) {
  // `wide` holds the pattern of `narrow` plus couplings to second
  // neighbours, so its factor needs more values.
  const Sparse narrow = frame_like(8, 1, 3, 0.5, 4);
  Sparse wide = narrow;
  for (uint64_t i = 0; i + 6 < wide.n; ++i) {
    wide.triplets.push_back({i, i + 6, 0.01});
    wide.triplets.push_back({i + 6, i, 0.01});
  }
  auto s_narrow = SparseLdlt::symbolic(narrow.csc());
  auto s_wide = SparseLdlt::symbolic(wide.csc());
  ASSERT_TRUE(s_narrow.ok() && s_wide.ok());
  ASSERT_GT(s_wide.value()->value_count(), s_narrow.value()->value_count());

  auto f = SparseLdlt::factor_with_symbolic(*s_narrow, narrow.csc());
  ASSERT_TRUE(f.ok());
  // Grow: the narrow matrix on the wide structure (its pattern fits).
  ASSERT_TRUE(SparseLdlt::refactor(*s_wide, *f, narrow.csc()).ok());
  EXPECT_EQ(f->value_count(), s_wide.value()->value_count());
  EXPECT_EQ(f->structure(), *s_wide);
  auto fresh = SparseLdlt::factor_with_symbolic(*s_wide, narrow.csc());
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(f->d_values(), fresh->d_values());
  // Shrink back.
  ASSERT_TRUE(SparseLdlt::refactor(*s_narrow, *f, narrow.csc()).ok());
  EXPECT_EQ(f->value_count(), s_narrow.value()->value_count());
  Eigen::MatrixXd x = random_rhs(narrow.n, 1, 2);
  const Eigen::MatrixXd b = x;
  SparseLdlt::solve_in_place(*f, x);
  EXPECT_LT((narrow.dense() * x - b).norm(), 1e-10 * b.norm());
  // The wide matrix does not fit the narrow structure: a caller's error.
  EXPECT_THROW((void)SparseLdlt::refactor(*s_narrow, *f, wide.csc()), vlx_base::Panic);
}

TEST(SparseLdlt, BlockOfRightHandSidesMatchesSingleSolves) {
  const Sparse a = shifted_between(frame_like(6, 6, 3, 0.1, 17), 10, nullptr);
  auto f = SparseLdlt::factor(a.csc());
  ASSERT_TRUE(f.ok());
  Eigen::MatrixXd block = random_rhs(a.n, 5, 3);
  const Eigen::MatrixXd b = block;
  SparseLdlt::solve_in_place(*f, block);
  for (int j = 0; j < 5; ++j) {
    Eigen::VectorXd col = b.col(j);
    SparseLdlt::solve_in_place(*f, col);
    EXPECT_LT((block.col(j) - col).norm(), 1e-13 * col.norm());
  }
}

TEST(SparseLdlt, ConcurrentSolvesWithOneFactorAgree) {
  const Sparse a = shifted_between(frame_like(8, 8, 3, 0.1, 5), 20, nullptr);
  auto f = SparseLdlt::factor(a.csc());
  ASSERT_TRUE(f.ok());
  const Eigen::MatrixXd b = random_rhs(a.n, 2, 4);
  Eigen::MatrixXd serial = b;
  SparseLdlt::solve_in_place(*f, serial);
  std::vector<Eigen::MatrixXd> out(8, b);
  std::vector<std::thread> threads;
  for (auto& o : out) threads.emplace_back([&f, &o] { SparseLdlt::solve_in_place(*f, o); });
  for (auto& t : threads) t.join();
  for (const auto& o : out) EXPECT_TRUE(same_bits(o, serial));
}

TEST(SparseLdlt, EmptyMatrixAndCallerErrors) {
  auto f = SparseLdlt::factor(CscMatrix::from_triplets(0, 0, {}));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->inertia(), (Inertia{0, 0, 0}));
  Eigen::MatrixXd none(0, 1);
  SparseLdlt::solve_in_place(*f, none);

  const Sparse a = frame_like(3, 1, 2, 0.1, 1);
  auto g = SparseLdlt::factor(a.csc());
  ASSERT_TRUE(g.ok());
  Eigen::MatrixXd wrong_rows(a.n + 1, 1);
  EXPECT_THROW(SparseLdlt::solve_in_place(*g, wrong_rows), vlx_base::Panic);
  EXPECT_THROW((void)SparseLdlt::factor(CscMatrix::from_triplets(2, 3, {})), vlx_base::Panic);
  EXPECT_THROW((void)SparseLdlt::factor_with_symbolic(g->structure(),
                                                      frame_like(4, 1, 2, 0.1, 1).csc()),
               vlx_base::Panic);
}

}  // namespace
}  // namespace vlx_solver
