// The reglage optimiser: closed-form examples, the zero-row rules, the
// simplex's degenerate cases and the L2 QP against a brute-force search over
// active sets.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <Eigen/Dense>

#include "analysis/reglage/optim/optim_solve.hpp"
#include "analysis/reglage/optim/simplex.hpp"

namespace {

using namespace vlx_analysis::reglage::optim;
using CK = ConstraintRef::Kind;

// Reads as a·x = b among the equalities and a·x <= b among the inequalities, so a lower limit is
// passed with both sides negated. The index i is the number that the error texts print.
LinRow row(CK k, size_t i, std::vector<double> a, double b) { return {{k, i}, std::move(a), b}; }

// The four residuals together certify an optimum for these convex problems, so a wrong multiplier
// shows even where x is right.
void expect_kkt_small(const OptimSolution& s) {
  EXPECT_LE(s.kkt.stationarity, 1e-9);
  EXPECT_LE(s.kkt.primal, 1e-9);
  EXPECT_LE(s.kkt.dual, 1e-9);
  EXPECT_LE(s.kkt.complementarity, 1e-9);
}

// Weight 2 with x = 3 forced. L2 gives (2 * 3)^2 = 36 with slope 2 * 4 * 3 = 24; L1 and Linf both
// give |2 * 3| = 6 with slope 2. The multiplier is minus the slope, since slope plus multiplier
// times the row's coefficient 1 must vanish.
TEST(ReglageOptim, OneUnknownUnderEachNorm) {
  OptimProblem p{{2.0}, {row(CK::TargetEquality, 0, {1.0}, 3.0)}, {}, 1};
  const struct {
    Objective obj;
    double objective, multiplier;
  } cases[] = {{Objective::L2, 36.0, -24.0}, {Objective::L1, 6.0, -2.0}, {Objective::Linf, 6.0, -2.0}};
  for (const auto& c : cases) {
    auto s = solve(p, c.obj);
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_NEAR(s->x[0], 3.0, 1e-12);
    EXPECT_NEAR(s->objective, c.objective, 1e-12);
    EXPECT_NEAR(s->eq_multipliers[0], c.multiplier, 1e-12);
    expect_kkt_small(*s);
  }
}

// Minimises max(|x0|, 2|x1|) on x0 + x1 = 3. At the optimum both terms equal t, so t + t/2 = 3
// gives t = 2 and x = (2, 1): the heavier unknown moves less.
TEST(ReglageOptim, LinfSharesTheLoadByWeight) {
  OptimProblem p{{1.0, 2.0}, {row(CK::TargetEquality, 0, {1.0, 1.0}, 3.0)}, {}, 2};
  auto s = solve(p, Objective::Linf);
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_NEAR(s->x[0], 2.0, 1e-12);
  EXPECT_NEAR(s->x[1], 1.0, 1e-12);
  EXPECT_NEAR(s->objective, 2.0, 1e-12);
}

// No x can change a row whose coefficients are zero, so its right-hand side alone decides. For an
// equality a residue of 1e-12 counts as rounding and 1e-9 of either sign is infeasible; for an
// inequality 0 <= rhs, only a negative side beyond rounding offends, so 5.0 passes.
TEST(ReglageOptim, ZeroRowsAreDroppedOrOffending) {
  const struct {
    bool equality;
    double rhs;
    bool infeasible;
  } cases[] = {{true, 1e-12, false}, {true, 1e-9, true}, {true, -1e-9, true},
               {false, -1e-12, false}, {false, -1e-9, true}, {false, 5.0, false}};
  for (const auto& c : cases) {
    // Target 0 pins x at 2, so the feasible cases have a known answer whether or not the zero row
    // is present.
    OptimProblem p{{1.0}, {row(CK::TargetEquality, 0, {1.0}, 2.0)}, {}, 1};
    auto zero = row(c.equality ? CK::TargetEquality : CK::TargetUpper, 1, {0.0}, c.rhs);
    (c.equality ? p.equalities : p.inequalities).push_back(zero);
    for (auto obj : {Objective::L1, Objective::L2}) {
      auto s = solve(p, obj);
      if (c.infeasible) {
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().message(), c.equality ? "infeasible constraint set; offending: target 1 (equality)"
                                                  : "infeasible constraint set; offending: target 1 (upper range side)");
      } else {
        ASSERT_TRUE(s.ok()) << s.error().message();
        EXPECT_NEAR(s->x[0], 2.0, 1e-12);
        // A dropped row still keeps its place in the multiplier list, with value 0, so that
        // multipliers stay aligned with the caller's rows.
        const auto& mult = c.equality ? s->eq_multipliers : s->ineq_multipliers;
        EXPECT_EQ(mult.back(), 0.0);
      }
    }
  }
}

TEST(ReglageOptim, SimplexDegenerateCases) {
  // No rows: optimal at once.
  {
    // Each unknown is split into a positive and a negative part, hence four entries in z for two
    // unknowns. With non-negative costs and no rows, all zeros is already optimal.
    auto s = simplex(encode_lp(2, {}, {}, LpKind::L1, {1.0, 1.0}));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->z, std::vector<double>(4, 0.0));
  }
  // Two copies of one row: one keeps its artificial and has dual 0.
  {
    const std::vector<LinRow> eq = {row(CK::TargetEquality, 0, {1.0, 1.0}, 2.0),
                                    row(CK::TargetEquality, 1, {1.0, 1.0}, 2.0)};
    auto s = simplex(encode_lp(2, eq, {}, LpKind::L1, {1.0, 3.0}));
    ASSERT_TRUE(s.ok());
    // Entries 0 and 2 of z are the two parts of the first unknown. It costs 1 against 3 for the
    // second, so it carries the whole sum of 2 and the objective is 2.
    EXPECT_NEAR(s->z[0] - s->z[2], 2.0, 1e-12);
    EXPECT_NEAR(s->objective, 2.0, 1e-12);
    EXPECT_EQ(s->duals[1], 0.0);
  }
  // x = 1 and x = 2: the row whose artificial stays basic is named.
  {
    const std::vector<LinRow> eq = {row(CK::TargetEquality, 0, {1.0}, 1.0), row(CK::TargetEquality, 1, {1.0}, 2.0)};
    auto s = simplex(encode_lp(1, eq, {}, LpKind::Feasibility, {1.0}));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), "infeasible constraint set; offending: target 1 (equality)");
  }
  // A negative right-hand side is negated with its slack.
  {
    // The row -x <= -4 means x >= 4. Negating it makes the right-hand side +4 and gives the slack
    // a -1, so the stored row reads: positive part 1, negative part -1, slack -1.
    const auto lp = encode_lp(1, {}, {row(CK::UnknownLower, 0, {-1.0}, -4.0)}, LpKind::L1, {1.0});
    ASSERT_EQ(lp.rows.size(), 1u);
    EXPECT_EQ(lp.rows[0], (std::vector<double>{1.0, -1.0, -1.0}));
    EXPECT_EQ(lp.rhs[0], 4.0);
    auto s = simplex(lp);
    ASSERT_TRUE(s.ok());
    EXPECT_NEAR(s->z[0], 4.0, 1e-12);
  }
}

// The L2 optimum by enumeration: for every subset of inequality rows taken
// active, the equality-constrained minimiser with its multipliers; the
// feasible one with non-negative multipliers is the optimum.
Eigen::VectorXd brute_force_l2(const OptimProblem& p) {
  const size_t n = p.n, mi = p.inequalities.size();
  // Tries 2^mi subsets, 16 for the four inequality rows used below. The shift limits this to fewer
  // than 32 rows.
  for (uint32_t mask = 0; mask < (1u << mi); ++mask) {
    std::vector<const LinRow*> act;
    for (const auto& r : p.equalities) act.push_back(&r);
    // Active inequalities go in after the equalities; the sign check further down relies on that
    // order to find their multipliers.
    for (size_t j = 0; j < mi; ++j)
      if (mask & (1u << j)) act.push_back(&p.inequalities[j]);
    const size_t m = act.size(), d = n + m;
    Eigen::MatrixXd k = Eigen::MatrixXd::Zero(d, d);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(d);
    // Stationarity of the sum of (w x)^2: the diagonal block is 2 w^2, and the rows and their
    // transpose border it, so one solve yields x in the first n entries and the multipliers after
    // them.
    for (size_t i = 0; i < n; ++i) k(i, i) = 2.0 * p.weights[i] * p.weights[i];
    for (size_t r = 0; r < m; ++r) {
      for (size_t i = 0; i < n; ++i) k(n + r, i) = k(i, n + r) = act[r]->coefficients[i];
      b(n + r) = act[r]->rhs;
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(k);
    // Linearly dependent active rows make the system singular, for instance whenever more than n
    // rows are taken. Skipping them loses nothing, as an independent subset describes the same
    // optimum.
    if (!lu.isInvertible()) continue;
    const Eigen::VectorXd z = lu.solve(b);
    const Eigen::VectorXd x = z.head(n);
    bool ok = true;
    for (const auto& r : p.inequalities) {
      double ax = 0.0;
      for (size_t i = 0; i < n; ++i) ax += r.coefficients[i] * x(i);
      ok &= ax <= r.rhs + 1e-10;
    }
    // Starts past the equalities, whose multipliers may have either sign.
    for (size_t r = p.equalities.size(); r < m; ++r) ok &= z(n + r) >= -1e-10;
    // Positive weights make the objective strictly convex, so the optimum is unique and the first
    // subset that passes both checks can be returned.
    if (ok) return x;
  }
  // An empty vector tells the caller that no subset passed, which means that the constraints have
  // no common point.
  return {};
}

TEST(ReglageOptim, QpEqualsBruteForceOverActiveSets) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int active_seen = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const size_t n = 3;
    OptimProblem p;
    p.n = n;
    // Weights lie between 0.5 and 3.5; staying above zero keeps the optimum unique, which the
    // comparison of x entry by entry needs.
    for (size_t i = 0; i < n; ++i) p.weights.push_back(0.5 + std::fabs(u(gen)) * 3.0);
    p.equalities.push_back(row(CK::TargetEquality, 0, {u(gen), u(gen), u(gen)}, 2.0 * u(gen)));
    for (size_t j = 0; j < 3; ++j) {
      std::vector<double> a{u(gen), u(gen), u(gen)};
      p.inequalities.push_back(row(CK::TargetUpper, j + 1, a, 0.5 * u(gen)));
    }
    // Encodes a lower bound on the unknown with index 1, x1 >= 0.3 u, in the negated form.
    p.inequalities.push_back(row(CK::UnknownLower, 1, {0.0, -1.0, 0.0}, -0.3 * u(gen)));
    auto s = solve(p, Objective::L2);
    const Eigen::VectorXd ref = brute_force_l2(p);
    // Random rows can exclude each other; the solver must then fail too, and there is no x to
    // compare.
    if (ref.size() == 0) {
      EXPECT_FALSE(s.ok());
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.error().message();
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(s->x[i], ref(i), 1e-9 * (1.0 + std::fabs(ref(i))));
    expect_kkt_small(*s);
    for (double mu : s->ineq_multipliers) active_seen += mu > 1e-12;
  }
  EXPECT_GT(active_seen, 10);  // the cases do exercise active inequality rows
}

TEST(ReglageOptim, ErrorTexts) {
  EXPECT_EQ(OptimError::pivot_cap("QP active set", 250).message(), "QP active set: pivot cap hit after 250 iterations");
  EXPECT_EQ(OptimError::singular_kkt("QP working-set KKT system").message(),
            "singular KKT system in QP working-set KKT system");
  // The residual prints with three decimals and the limit with one; exponents carry no padding
  // zero, so 1.5e-8 reads 1.500e-8.
  EXPECT_EQ(OptimError::kkt_violated("stationarity", 1.5e-8, 1e-9).message(),
            "KKT invariant violated at the candidate solution: stationarity residual 1.500e-8 > 1.0e-9 (solver bug — "
            "hard error by construction)");
  // Offending rows are listed in the order given, each worded from its kind and index.
  EXPECT_EQ(OptimError::infeasible({{CK::TargetLower, 2}, {CK::UnknownUpper, 0}}).message(),
            "infeasible constraint set; offending: target 2 (lower range side), unknown 0 (upper bound)");
}

}  // namespace
