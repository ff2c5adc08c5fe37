// The cable path of reglage: its sensitivity rows against central
// differences of the measured observables, and a solved adjustment checked
// by re-solving the cable statics with the adjusted length.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/reglage/cable_work.hpp"
#include "analysis/reglage/reglage.hpp"
#include "cable_models.hpp"

namespace {

using namespace vlx_analysis::reglage;
namespace cs = vlx_analysis::cable_static;

// Every test here solves with these tight tolerances. The sensitivity test divides solver error by
// 2h, which is 2e-5 for the length unknown, so any error in a measured value is multiplied by 5e4
// before the comparison.
ReglageOptions options() {
  ReglageOptions o;
  o.cable_statics.catenary = {100, 1e-13, 200, 1e-13};
  o.cable_statics.tol_rel = 1e-12;
  return o;
}

// The stayed deck with a unit jacking case 2 (nodal forces on nodes 2 and 4).
vlx_model::Model jacked_deck() {
  auto m = vlx_test::stayed_deck();
  vlx_model::NodalForce a, b;
  a.node = 2;
  a.fz = 1.0;
  a.fx = 0.3;
  b.node = 4;
  b.fz = -0.5;
  // The id 2 is what case_factor(2) refers to. The loads are of unit size, so the factor itself
  // carries the magnitude.
  m.load_cases.push_back({2, std::nullopt, {a, b}});
  return m;
}

TEST(ReglageCable, SensitivitiesEqualCentralDifferences) {
  const auto model = jacked_deck();
  const std::vector<RegUnknownSpec> unknowns = {{RegUnknown::cable_l0(12), 1.0, -INFINITY, INFINITY},
                                                {RegUnknown::case_factor(2), 1.0, -INFINITY, INFINITY}};
  // No adjustment is solved in this test; the assertions compare only how the observables change,
  // one row per target in this order. The targets mix displacement, reaction, bar force and cable
  // tension so that each kind of row gets checked.
  const std::vector<RegTarget> targets = {
      {RegGoal::equal(0.0), RegObservable::displacement(3, 2)},
      {RegGoal::range(-INFINITY, 0.0), RegObservable::reaction(1, 2)},
      {RegGoal::range(-INFINITY, 0.0), RegObservable::reaction(1, 0)},
      {RegGoal::range(-INFINITY, 0.0), RegObservable::bar_force(2, 1, 4)},
      {RegGoal::range(0.0, INFINITY), RegObservable::cable_tension(12)},
      {RegGoal::range(0.0, INFINITY), RegObservable::cable_tension(13)},
  };
  const auto o = options();
  auto in = compile_reglage(model, unknowns, targets, ReglageObjective::L2, o);
  ASSERT_TRUE(in.ok()) << in.error().message();
  auto work = CableWork::prepare(*in);
  ASSERT_TRUE(work.ok()) << work.error().message();

  // Entries follow the order of unknowns: a length change of -0.01 for cable 12, then a factor of
  // 2e4 on case 2. A point away from zero checks the rows where both unknowns already act on the
  // deck.
  const std::vector<double> x = {-0.01, 2e4};
  // One step per unknown, each small against its value in x: 1e-5 against 0.01 and 50 against 2e4.
  // The truncation error of a central difference falls with the square of the step, but too small
  // a step would let solver noise dominate.
  const double h[2] = {1e-5, 50.0};
  auto y = work->measure(x);
  ASSERT_TRUE(y.ok()) << y.error().message();
  auto rows = work->sensitivities(x);
  ASSERT_TRUE(rows.ok()) << rows.error().message();
  for (size_t k = 0; k < 2; ++k) {
    auto xp = x, xm = x;
    xp[k] += h[k];
    xm[k] -= h[k];
    auto yp = work->measure(xp);
    auto ym = work->measure(xm);
    ASSERT_TRUE(yp.ok() && ym.ok());
    for (size_t i = 0; i < targets.size(); ++i) {
      const double fd = ((*yp)[i] - (*ym)[i]) / (2.0 * h[k]);
      const double an = rows->rows[i][k];
      EXPECT_NEAR(an, fd, 1e-5 * std::fabs(fd) + 1e-12) << "target " << i << " unknown " << k;
      // Without this, a row of zeros could agree with an observable that does not move at all;
      // each pair must show a real response.
      EXPECT_NE(an, 0.0) << "target " << i << " unknown " << k;
    }
  }
}

TEST(ReglageCable, LengthAdjustmentMeetsItsDisplacementWhenReSolved) {
  auto model = vlx_test::stayed_deck();
  const auto o = options();
  auto before = cs::solve_cable_static_impl(model, o.cable_statics);
  ASSERT_TRUE(before.ok());
  // Six displacements per node, so 6 * 1 + 2 is the third one of the second node, the same
  // quantity that displacement(2, 2) targets below.
  const double goal = before->results.cases[0].u_full[6 * 1 + 2] - 0.002;  // node 2 down by 2 mm
  const std::vector<RegUnknownSpec> unknowns = {{RegUnknown::cable_l0(12), 1.0, -INFINITY, INFINITY}};
  const std::vector<RegTarget> targets = {{RegGoal::equal(goal), RegObservable::displacement(2, 2)}};
  // One unknown and one equality leave nothing to trade off: the goal alone fixes the length, so
  // the three norms must all reach it.
  for (auto obj : {ReglageObjective::L2, ReglageObjective::L1, ReglageObjective::Linf}) {
    auto r = solve_reglage(model, unknowns, targets, obj, o);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_TRUE(r->state.has_value());
    EXPECT_LT(r->factors[0], 0.0);  // the light stay 12 pulls the pylon over: shortening it lowers node 2
    EXPECT_LE(r->max_violation, 1e-9);
    // The cable response is not linear in the length, so the first linearised step cannot be the
    // last pass. The trace holds one violation per pass.
    EXPECT_GE(r->iterations, 2u);
    EXPECT_EQ(r->violation_trace.size(), r->iterations);

    auto adjusted = model;
    // The factor of a length unknown is a change added to l0, not a new length.
    adjusted.cable_elements[1].l0 += r->factors[0];
    auto after = cs::solve_cable_static_impl(adjusted, o.cable_statics);
    ASSERT_TRUE(after.ok());
    EXPECT_NEAR(after->results.cases[0].u_full[6 * 1 + 2], goal, 1e-9 * std::max(1.0, std::fabs(goal)));
    // Exact equality, not a tolerance: the state returned with the solution must be the one that a
    // separate solve of the adjusted model gives.
    EXPECT_EQ(after->results.cases[0].u_full, r->state->results.cases[0].u_full);
  }
}

TEST(ReglageCable, OnlyTemplateCaseStartsFromTheCablesOwnWeight) {
  auto model = vlx_test::stayed_deck();
  // The model's only case becomes the unknown's case, so its loads are scaled by the factor and no
  // other case is left to supply fixed loads.
  model.load_cases[0].id = 5;
  const std::vector<RegUnknownSpec> unknowns = {{RegUnknown::case_factor(5), 1.0, 0.0, 10.0}};
  // A range already met at x = 0 keeps the factor at 0 and needs one pass;
  // the state then holds the cables' own weight only.
  const std::vector<RegTarget> met = {{RegGoal::range(-1.0, 1.0), RegObservable::displacement(3, 2)}};
  auto r = solve_reglage(model, unknowns, met, ReglageObjective::L2, options());
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->iterations, 1u);
  EXPECT_EQ(r->factors[0], 0.0);
  // The case stays and only its loads go, so cases[0] still exists and holds the response without
  // them. A factor of 0 has to reproduce it exactly.
  auto empty = model;
  empty.load_cases[0].loads.clear();
  auto own = cs::solve_cable_static_impl(empty, options().cable_statics);
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(r->state->results.cases[0].u_full, own->results.cases[0].u_full);
}

}  // namespace
