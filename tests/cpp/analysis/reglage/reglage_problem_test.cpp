// Reglage problem compilation: the rows of one pass, the folding of
// multipliers, the rank test of equality goals and the constraint texts.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/reglage/reglage.hpp"

namespace {

using namespace vlx_analysis::reglage;
using CK = vlx_analysis::reglage::optim::ConstraintRef::Kind;

// A step solves for the new factors x' themselves, not for their change, so every target's
// right-hand side gets the row times the current x added back. For the equality the row gives 2 +
// 1 = 3, hence 5 - 4 + 3 = 4.
TEST(ReglageProblem, CompiledRowsLineariseAboutTheCurrentFactors) {
  CompiledTarget eq;
  eq.equality = true;
  eq.value = 5.0;
  CompiledTarget range;
  range.equality = false;
  range.value = -1.0;
  range.upper = 2.0;
  const std::vector<std::vector<double>> rows = {{2.0, 1.0}, {0.5, -1.0}};
  const std::vector<double> y = {4.0, 0.0}, x = {1.0, 1.0};
  const auto p = compile_problem(2, {1.0, 2.0}, {{-INFINITY, 3.0}, {0.0, INFINITY}}, rows, {eq, range}, y, x);
  ASSERT_EQ(p.equalities.size(), 1u);
  EXPECT_DOUBLE_EQ(p.equalities[0].rhs, 5.0 - 4.0 + 3.0);  // y + J (x' - x) = value
  // The range gives two rows and the bounds two more: 3 above unknown 0 and 0 below unknown 1. The
  // infinite sides yield no row at all.
  ASSERT_EQ(p.inequalities.size(), 4u);
  const CK kinds[] = {CK::TargetUpper, CK::TargetLower, CK::UnknownUpper, CK::UnknownLower};
  for (size_t j = 0; j < 4; ++j) EXPECT_EQ(p.inequalities[j].label.kind, kinds[j]);
  // Here the row times x is 0.5 - 1 = -0.5 and y is 0, so the upper side becomes 2 - 0.5 = 1.5.
  EXPECT_DOUBLE_EQ(p.inequalities[0].rhs, 2.0 - 0.0 - 0.5);
  EXPECT_EQ(p.inequalities[1].coefficients, (std::vector<double>{-0.5, 1.0}));
  // The lower side is negated to fit the <= form: -(-1 - 0.5) = 1.5, with the coefficients' signs
  // flipped as well.
  EXPECT_DOUBLE_EQ(p.inequalities[1].rhs, -(-1.0 - 0.0 - 0.5));
  EXPECT_EQ(p.inequalities[2].coefficients, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(p.inequalities[3].label.index, 1u);
  EXPECT_EQ(p.inequalities[3].coefficients, (std::vector<double>{0.0, -1.0}));

  optim::OptimSolution s;
  // Multipliers stand in the same order as the rows of p; the row labels say which target or
  // unknown each belongs to.
  s.eq_multipliers = {7.0};
  s.ineq_multipliers = {0.5, 2.0, 3.0, 4.0};
  const auto [tm, bm] = net_multipliers(s, p, 2, 2);
  // An upper side counts as positive and a lower side as negative, because its row was negated.
  // The range nets 0.5 - 2 = -1.5, the equality keeps its 7, and the bound below unknown 1 becomes
  // -4.
  EXPECT_EQ(tm, (std::vector<double>{7.0, -1.5}));
  EXPECT_EQ(bm, (std::vector<double>{3.0, -4.0}));
}

TEST(ReglageProblem, EqualityRankTest) {
  // Rows 0 and 2 are multiples of each other: their goals decide between
  // dependent and contradictory; the independent row 1 is not named.
  auto check = [](double g2) {
    // Each entry holds a row, its target number and its goal. The last row is -2 times the first,
    // whose goal is 1, so a goal of -2 is merely redundant while -2.5 cannot be met together with
    // it. The texts name target number 3, not list position 2.
    return check_equality_structure({{{1.0, 2.0, 0.0}, 0, 1.0}, {{0.0, 1.0, 1.0}, 1, 4.0}, {{-2.0, -4.0, 0.0}, 3, g2}},
                                    1e-10);
  };
  EXPECT_EQ(check(-2.0).error().message(),
            "equality targets [0, 3] are linearly dependent (redundant): drop one or replace with ranges");
  EXPECT_EQ(check(-2.5).error().message(),
            "equality targets [0, 3] contradict each other (dependent rows, inconsistent values)");
  // Nearly parallel rows still count as independent: a difference of 1e-3 is far above the 1e-10
  // tolerance.
  EXPECT_TRUE(check_equality_structure({{{1.0, 0.0}, 0, 1.0}, {{1.0, 1e-3}, 1, 1.0}}, 1e-10).ok());
}

TEST(ReglageProblem, Texts) {
  // Cable and case ids differ from the list positions, so a text that mixed up the two would not
  // match.
  const std::vector<RegUnknownSpec> unknowns = {{RegUnknown::cable_l0(7), 1.0, -1.0, 1.0},
                                                {RegUnknown::case_factor(4), 1.0, -1.0, 1.0}};
  const std::vector<RegTarget> targets = {{RegGoal::equal(0.0), RegObservable::reaction(3, 2)},
                                          {RegGoal::equal(0.0), RegObservable::cable_tension(5)},
                                          {RegGoal::range(0.0, 1.0), RegObservable::bar_force(12, 1, 4)}};
  const struct {
    CK kind;
    size_t index;
    const char* text;
  } cases[] = {
      {CK::UnknownLower, 0, "unknown 0 lower bound on CableL0 { cable: 7 }"},
      {CK::UnknownUpper, 1, "unknown 1 upper bound on CaseFactor { case: 4 }"},
      {CK::TargetEquality, 0, "target 0 equality on Reaction { node: 3, dof: 2 }"},
      {CK::TargetLower, 1, "target 1 lower range side on CableTension { cable: 5 }"},
      {CK::TargetUpper, 2, "target 2 upper range side on BarForce { bar: 12, end: 1, comp: 4 }"},
  };
  // The kind decides which list the index points into: targets for the equality and range kinds,
  // unknowns for the bounds.
  for (const auto& c : cases) EXPECT_EQ(describe({c.kind, c.index}, targets, unknowns), c.text);
  EXPECT_EQ(ReglageError::bad_weight(3, 0.001).message(), "weight 0.001 at unknown 3: must be finite and > 0");
  EXPECT_EQ(ReglageError::no_convergence(4, 1.5e-10, 0.25, {}).message(),
            "reglage: no convergence after 4 outer passes (max scaled violation 1.500e-10, factor drift 2.500e-1; "
            "trace attached)");
  EXPECT_EQ(ReglageError::svd_not_converged(60).message(), "Jacobi SVD did not converge in 60 sweeps");
}

}  // namespace
