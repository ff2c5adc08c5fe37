// Both sparse solvers against scipy.sparse.linalg.spsolve on seeded random
// systems (positive definite, badly scaled, indefinite, quasi-definite) read
// from fixtures/spsolve_reference.txt, written by
// fixtures/gen_spsolve_reference.py; the inertia of the indefinite ones
// against numpy's eigenvalue count; blocks of right-hand sides against
// single-column solves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "solver/sparse_cholesky.hpp"
#include "solver/sparse_ldlt.hpp"
#include "sparse_fixtures.hpp"

namespace vlx_solver {
namespace {

using testing::random_rhs;

struct RefSystem {
  std::string name;
  bool spd = false;
  uint64_t negative = 0;  // eigenvalues below zero, counted by numpy
  testing::Sparse a;      // both triangles
  Eigen::MatrixXd b, x;   // right-hand sides and spsolve's solutions
};

std::vector<RefSystem> load_reference() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "spsolve_reference.txt";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<RefSystem> out;
  std::string word;
  while (in >> word) {
    if (word[0] == '#') {
      std::getline(in, word);
      continue;
    }
    EXPECT_EQ(word, "system");
    RefSystem s;
    std::string kind;
    uint64_t nnz = 0;
    Eigen::Index k = 0;
    in >> s.name >> kind >> s.a.n >> nnz >> k >> s.negative;
    s.spd = kind == "spd";
    for (uint64_t t = 0; t < nnz; ++t) {
      Triplet tr{};
      in >> tr.row >> tr.col >> tr.value;
      s.a.triplets.push_back(tr);
      if (tr.row != tr.col) s.a.triplets.push_back({tr.col, tr.row, tr.value});
    }
    const auto n = static_cast<Eigen::Index>(s.a.n);
    s.b.resize(n, k);
    s.x.resize(n, k);
    for (Eigen::MatrixXd* m : {&s.b, &s.x})
      for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < k; ++j) in >> (*m)(i, j);
    EXPECT_FALSE(in.fail()) << s.name;
    if (in.fail()) break;
    out.push_back(std::move(s));
  }
  EXPECT_EQ(out.size(), 4u);
  return out;
}

const std::vector<RefSystem>& reference() {
  static const std::vector<RefSystem> systems = load_reference();
  return systems;
}

// Largest column-wise max-norm error relative to the reference column.
double relative_error(const Eigen::MatrixXd& got, const Eigen::MatrixXd& want) {
  double worst = 0.0;
  for (Eigen::Index j = 0; j < want.cols(); ++j) {
    const double e = (got.col(j) - want.col(j)).lpNorm<Eigen::Infinity>() /
                     want.col(j).lpNorm<Eigen::Infinity>();
    worst = std::max(worst, e);
  }
  return worst;
}

// Dense LU, so the block is checked to be a solution and not merely
// consistent with the single solves.
Eigen::MatrixXd a_dense_solve(const RefSystem& s, const Eigen::MatrixXd& b) {
  return s.a.dense().partialPivLu().solve(b);
}

TEST(SpsolveReference, SolutionsMatchScipy) {
  for (const RefSystem& s : reference()) {
    const CscMatrix a = s.a.csc();
    auto ldlt = SparseLdlt::factor(a);
    ASSERT_TRUE(ldlt.ok()) << s.name << ": " << ldlt.error().message();
    Eigen::MatrixXd x = s.b;
    SparseLdlt::solve_in_place(*ldlt, x);
    EXPECT_LT(relative_error(x, s.x), 1e-10) << s.name << " (LDLT)";
    EXPECT_EQ(ldlt->inertia(), (Inertia{s.negative, 0, s.a.n - s.negative})) << s.name;

    auto chol = SparseCholesky::factor(a);
    if (!s.spd) {
      ASSERT_FALSE(chol.ok()) << s.name;
      EXPECT_EQ(chol.error().kind, SolveErrorKind::NotPositiveDefinite) << s.name;
      continue;
    }
    ASSERT_TRUE(chol.ok()) << s.name << ": " << chol.error().message();
    x = s.b;
    SparseCholesky::solve_in_place(*chol, x);
    EXPECT_LT(relative_error(x, s.x), 1e-10) << s.name << " (Cholesky)";
  }
}

TEST(SpsolveReference, BlockOfRightHandSidesEqualsSingleSolves) {
  // Nine columns: two full passes of the library's four-column kernels and a
  // single column.  Those kernels round differently from the one-column
  // path, so the columns agree to rounding only, amplified by the
  // conditioning: differences reach about 1e-12 on the shifted indefinite
  // system and stay near 1e-16 on the others.
  constexpr int kCols = 9;
  for (const RefSystem& s : reference()) {
    const CscMatrix a = s.a.csc();
    const Eigen::MatrixXd b = random_rhs(s.a.n, kCols, 77);
    auto ldlt = SparseLdlt::factor(a);
    ASSERT_TRUE(ldlt.ok()) << s.name;
    Eigen::MatrixXd block = b;
    SparseLdlt::solve_in_place(*ldlt, block);
    EXPECT_LT(relative_error(block, a_dense_solve(s, b)), 1e-10) << s.name;
    for (int j = 0; j < kCols; ++j) {
      Eigen::VectorXd col = b.col(j);
      SparseLdlt::solve_in_place(*ldlt, col);
      EXPECT_LE((col - block.col(j)).lpNorm<Eigen::Infinity>(), 1e-11 * col.lpNorm<Eigen::Infinity>())
          << s.name << " column " << j;
    }
    if (!s.spd) continue;
    auto chol = SparseCholesky::factor(a);
    ASSERT_TRUE(chol.ok()) << s.name;
    block = b;
    SparseCholesky::solve_in_place(*chol, block);
    for (int j = 0; j < kCols; ++j) {
      Eigen::VectorXd col = b.col(j);
      SparseCholesky::solve_in_place(*chol, col);
      EXPECT_LE((col - block.col(j)).lpNorm<Eigen::Infinity>(), 1e-13 * col.lpNorm<Eigen::Infinity>())
          << s.name << " column " << j;
    }
  }
}

}  // namespace
}  // namespace vlx_solver
