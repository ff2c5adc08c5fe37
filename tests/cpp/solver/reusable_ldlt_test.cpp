// ReusableLdlt on the tangent K - P*KG of a pinned steel column: inertia
// against the Euler loads, solutions against dense Eigen and the closed-form
// deflection, refactorisations bit-identical to fresh factors, failures as
// results.
#include "solver/reusable_ldlt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <Eigen/Dense>

#include "base/panic.hpp"
#include "solver/sparse_cholesky.hpp"
#include "solver/sparse_ldlt.hpp"
#include "sparse_fixtures.hpp"

namespace vlx_solver {
namespace {

using Method = ReusableLdlt::Method;
using testing::same_bits;

// IPE 300 about its strong axis, pinned at both ends, 6 m long, 20 beam
// elements (lateral deflection and rotation per node).
constexpr double kE = 210e9, kI = 8.356e-5, kL = 6.0;
constexpr int kElements = 20;
const double kEuler = std::numbers::pi * std::numbers::pi * kE * kI / (kL * kL);

// Free DOFs: every rotation, the deflections of the inner nodes.
int64_t free_index(int node, int c) {
  if (node == 0) return c == 0 ? -1 : 0;
  if (node == kElements) return c == 0 ? -1 : 2 * kElements - 1;
  return 2 * node - 1 + c;
}
constexpr uint64_t kFree = 2 * (kElements + 1) - 2;

// K - P*KG under the axial compression p (consistent geometric stiffness).
CscMatrix column_tangent(double p) {
  const double l = kL / kElements;
  const double ke[4][4] = {{12, 6 * l, -12, 6 * l},
                           {6 * l, 4 * l * l, -6 * l, 2 * l * l},
                           {-12, -6 * l, 12, -6 * l},
                           {6 * l, 2 * l * l, -6 * l, 4 * l * l}};
  const double kg[4][4] = {{36, 3 * l, -36, 3 * l},
                           {3 * l, 4 * l * l, -3 * l, -l * l},
                           {-36, -3 * l, 36, -3 * l},
                           {3 * l, -l * l, -3 * l, 4 * l * l}};
  std::vector<Triplet> t;
  for (int e = 0; e < kElements; ++e) {
    const int64_t dofs[4] = {free_index(e, 0), free_index(e, 1), free_index(e + 1, 0), free_index(e + 1, 1)};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (dofs[i] >= 0 && dofs[j] >= 0)
          t.push_back({static_cast<uint64_t>(dofs[i]), static_cast<uint64_t>(dofs[j]),
                       kE * kI / (l * l * l) * ke[i][j] - p / (30 * l) * kg[i][j]});
  }
  return CscMatrix::from_triplets(kFree, kFree, t);
}

Eigen::MatrixXd dense(const CscMatrix& a) {
  Eigen::MatrixXd d = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(a.rows()), static_cast<Eigen::Index>(a.cols()));
  for (uint64_t c = 0; c < a.cols(); ++c)
    for (uint64_t k = a.col_ptr()[c]; k < a.col_ptr()[c + 1]; ++k)
      d(static_cast<Eigen::Index>(a.row_idx()[k]), static_cast<Eigen::Index>(c)) = a.values()[k];
  return d;
}

// Column 0: 10 kN at midspan; column 1: 5 kN at the quarter point.
Eigen::MatrixXd lateral_loads() {
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(kFree, 2);
  b(free_index(kElements / 2, 0), 0) = 1e4;
  b(free_index(kElements / 4, 0), 1) = 5e3;
  return b;
}

Eigen::MatrixXd solved(const ReusableLdlt& f, Eigen::MatrixXd b) {
  f.solve_in_place(std::span<double>(b.data(), static_cast<size_t>(b.size())), static_cast<uint64_t>(b.cols()));
  return b;
}

TEST(ReusableLdlt, NegativePivotsCountTheEulerLoadsBelowTheAxialLoadAndSolvesMatchDense) {
  // One object per method walks up the load table on one pattern: the
  // discrete Euler loads lie just above k^2 * P_E.
  struct Case {
    double p_over_euler;
    uint64_t negatives;
  };
  const Case cases[] = {{0.0, 0}, {0.5, 0}, {2.0, 1}, {6.0, 2}, {12.0, 3}, {0.9, 0}};
  for (const Method method : {Method::Ldlt, Method::CholeskyFirst}) {
    ReusableLdlt f(method);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "method " << static_cast<int>(method) << ", P/P_E " << c.p_over_euler);
      const CscMatrix k = column_tangent(c.p_over_euler * kEuler);
      ASSERT_TRUE(f.update(k).ok());
      EXPECT_EQ(f.negative_pivots(), c.negatives);
      EXPECT_EQ(f.on_cholesky(), method == Method::CholeskyFirst && c.negatives == 0);
      const Eigen::MatrixXd b = lateral_loads();
      const Eigen::MatrixXd x = solved(f, b);
      const Eigen::MatrixXd oracle = dense(k).lu().solve(b);
      EXPECT_LE((x - oracle).cwiseAbs().maxCoeff(), 1e-9 * oracle.cwiseAbs().maxCoeff());
      if (c.negatives == 0) {
        // Midspan deflection of a pinned beam-column under a central force:
        // Q L^3 / 48EI times 3 (tan u - u) / u^3, u = (L/2) sqrt(P/EI).
        const double u = 0.5 * kL * std::sqrt(c.p_over_euler * kEuler / (kE * kI));
        const double amplification = u == 0.0 ? 1.0 : 3.0 * (std::tan(u) - u) / (u * u * u);
        const double exact = 1e4 * kL * kL * kL / (48 * kE * kI) * amplification;
        EXPECT_NEAR(x(free_index(kElements / 2, 0), 0), exact, 1e-5 * exact);
      }
    }
    // One analysis for the whole walk; the Cholesky path never needs LDLT's
    // analysis until the first indefinite tangent.
    EXPECT_EQ(f.ldlt_analyses(), 1u);
  }
}

TEST(ReusableLdlt, RefactorisationsGiveTheBitsOfFreshFactors) {
  const Eigen::MatrixXd b = lateral_loads();
  auto fresh_ldlt = [&](const CscMatrix& k) {
    auto g = SparseLdlt::factor(k);
    Eigen::MatrixXd x = b;
    SparseLdlt::solve_in_place(*g, x);
    return x;
  };
  auto fresh_cholesky = [&](const CscMatrix& k) {
    auto g = SparseCholesky::factor(k);
    Eigen::MatrixXd x = b;
    SparseCholesky::solve_in_place(*g, x);
    return x;
  };
  ReusableLdlt ldlt;
  ReusableLdlt chol(Method::CholeskyFirst);
  ReusableLdlt given(Method::CholeskyFirst);
  given.use_cholesky_structure(*SparseCholesky::symbolic(column_tangent(0.0)));
  ReusableLdlt only(Method::Cholesky);
  for (const double p : {0.3, 0.8, 3.0, 0.6, 7.0, 0.1}) {
    SCOPED_TRACE(p);
    const CscMatrix k = column_tangent(p * kEuler);
    ASSERT_TRUE(ldlt.update(k).ok());
    ASSERT_TRUE(chol.update(k).ok());
    ASSERT_TRUE(given.update(k).ok());
    EXPECT_TRUE(same_bits(solved(ldlt, b), fresh_ldlt(k)));
    const Eigen::MatrixXd expected = p < 1.0 ? fresh_cholesky(k) : fresh_ldlt(k);
    EXPECT_TRUE(same_bits(solved(chol, b), expected));
    EXPECT_TRUE(same_bits(solved(given, b), expected));
    // Cholesky alone answers past the first Euler load with the refusal
    // itself, and factors again on the same structure once below it.
    const auto st = only.update(k);
    if (p < 1.0) {
      ASSERT_TRUE(st.ok());
      EXPECT_TRUE(same_bits(solved(only, b), expected));
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().kind, SolveErrorKind::NotPositiveDefinite);
      EXPECT_THROW((void)only.negative_pivots(), vlx_base::Panic);
    }
    // One column at a time gives the columns of the block.
    Eigen::VectorXd one = b.col(1);
    ldlt.solve_in_place(std::span<double>(one.data(), kFree));
    EXPECT_TRUE(same_bits(one, fresh_ldlt(k).col(1)));
  }
}

TEST(ReusableLdlt, FailuresAreResultsAndAFailedFactorIsNeverSolvedWith) {
  ReusableLdlt f;
  std::vector<double> x(kFree, 1.0);
  EXPECT_THROW(f.solve_in_place(x), vlx_base::Panic);

  // The column with one more DOF that nothing holds: an exactly zero pivot.
  const CscMatrix ok = column_tangent(0.5 * kEuler);
  std::vector<Triplet> t;
  for (uint64_t c = 0; c < ok.cols(); ++c)
    for (uint64_t k = ok.col_ptr()[c]; k < ok.col_ptr()[c + 1]; ++k) t.push_back({ok.row_idx()[k], c, ok.values()[k]});
  t.push_back({kFree, kFree, 0.0});
  const CscMatrix loose = CscMatrix::from_triplets(kFree + 1, kFree + 1, t);
  for (const Method method : {Method::Ldlt, Method::CholeskyFirst}) {
    ReusableLdlt g(method);
    auto st = g.update(loose);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, SolveErrorKind::SingularMatrix);
    std::vector<double> y(kFree + 1, 1.0);
    EXPECT_THROW(g.solve_in_place(y), vlx_base::Panic);
    EXPECT_THROW((void)g.negative_pivots(), vlx_base::Panic);
  }

  // A failed refactorisation leaves the object usable again once a good
  // matrix comes; a wrong block shape is a panic.
  ASSERT_TRUE(f.update(ok).ok());
  CscMatrix nan_k = column_tangent(0.5 * kEuler);
  std::vector<double> values = nan_k.values();
  values[0] = std::nan("");
  nan_k = CscMatrix::from_parts(kFree, kFree, nan_k.col_ptr(), nan_k.row_idx(), std::move(values));
  EXPECT_FALSE(f.update(nan_k).ok());
  EXPECT_THROW(f.solve_in_place(x), vlx_base::Panic);
  ASSERT_TRUE(f.update(ok).ok());
  f.solve_in_place(x);
  EXPECT_TRUE(std::isfinite(x[0]));
  std::vector<double> odd(kFree + 1, 1.0);
  EXPECT_THROW(f.solve_in_place(odd, 2), vlx_base::Panic);
  EXPECT_THROW(ReusableLdlt().use_cholesky_structure(nullptr), vlx_base::Panic);
}

}  // namespace
}  // namespace vlx_solver
