// Coupled cable-frame statics: equilibrium against the elastic catenary in
// closed form, load substeps and warm starts, reactions at skew anchors and
// the refusal texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/cable_static/cable_static.hpp"
#include "cable_models.hpp"

namespace {

using vlx_analysis::cable_static::CableStaticOptions;
using vlx_analysis::cable_static::CableStaticResults;
using vlx_analysis::cable_static::solve_cable_static_impl;
using vlx_model::Model;

CableStaticResults solved(const Model& m, CableStaticOptions o = {}, const std::vector<double>* u0 = nullptr) {
  auto r = solve_cable_static_impl(m, o, u0);
  if (!r) ADD_FAILURE() << r.error().message();
  return std::move(r).value();
}

std::string failure(const Model& m, CableStaticOptions o = {}, const std::vector<double>* u0 = nullptr) {
  auto r = solve_cable_static_impl(m, o, u0);
  if (r) return "solved";
  return r.error().message();
}

// Projections of an elastic catenary pulled by (h, v) at end 1, written out
// from the closed form.
std::pair<double, double> catenary_span(double h, double v, double l0, double ea, double w) {
  const double lx = h * l0 / ea + h / w * (std::asinh((v + w * l0) / h) - std::asinh(v / h));
  const double lz = (v * l0 + 0.5 * w * l0 * l0) / ea + (std::hypot(h, v + w * l0) - std::hypot(h, v)) / w;
  return {lx, lz};
}

TEST(CableStatic, HungNodeIsInEquilibriumOnTheExactCatenaries) {
  const Model m = vlx_test::hung_node();
  const CableStaticResults r = solved(m);
  ASSERT_EQ(r.results.cases.size(), 1u);
  const auto& c = r.results.cases[0];
  EXPECT_TRUE(c.non_superposable);
  EXPECT_EQ(c.case_id, 1);
  ASSERT_EQ(r.cable_forces.size(), 2u);

  // Node 3 carries the load and the two cable ends.
  const auto& f = r.cable_forces;
  const double load[3] = {1e3, 0.0, -2e4};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(f[0].f2[k] + f[1].f1[k] + load[k], 0.0, 1e-6) << k;

  // Each cable spans its displaced chord on the closed-form catenary.
  const double l0[2] = {m.cable_elements[0].l0, m.cable_elements[1].l0};
  const double ea[2] = {1e7, 2e7};
  const double w[2] = {50.0, 80.0};
  const size_t ends[2][2] = {{0, 2}, {2, 1}};
  for (int i = 0; i < 2; ++i) {
    double p[2][3];
    for (int e = 0; e < 2; ++e) {
      const auto& pos = m.nodes[ends[i][e]].pos;
      const double x[3] = {pos.x, pos.y, pos.z};
      for (int k = 0; k < 3; ++k) p[e][k] = x[k] + c.u_full[6 * ends[i][e] + k];
    }
    const double dxh = std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]);
    const double dz = p[1][2] - p[0][2];
    const double v1 = f[i].f1[2];
    const auto [lx, lz] = catenary_span(f[i].h, v1, l0[i], ea[i], w[i]);
    EXPECT_NEAR(lx, dxh, 1e-9 * dxh) << i;
    EXPECT_NEAR(lz, dz, 1e-9 * dxh) << i;
    EXPECT_DOUBLE_EQ(f[i].t1, std::hypot(f[i].h, v1));
    EXPECT_DOUBLE_EQ(f[i].t2, std::hypot(f[i].h, v1 + w[i] * l0[i]));
    EXPECT_EQ(f[i].regime, vlx_cable::kernel::CableRegime::Exact);
  }

  // Reactions balance the loads and the cable weights.
  double sum[3] = {0, 0, 0};
  for (size_t n = 0; n < 3; ++n)
    for (int k = 0; k < 3; ++k) sum[k] += c.reactions[6 * n + k];
  const double weight = w[0] * l0[0] + w[1] * l0[1];
  EXPECT_NEAR(sum[0], -load[0], 1e-6);
  EXPECT_NEAR(sum[1], 0.0, 1e-6);
  EXPECT_NEAR(sum[2], -load[2] + weight, 1e-6);
  // The free node reports no reaction; the anchors the cable pulls.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(c.reactions[12 + k], 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(c.reactions[k], -f[0].f1[k]);
  }
}

TEST(CableStatic, SubstepsAndWarmStartsReachTheSameState) {
  const Model m = vlx_test::stayed_deck();
  const CableStaticResults one = solved(m);
  EXPECT_GT(one.iterations, 0u);
  CableStaticOptions three;
  three.substeps = 3;
  const CableStaticResults r3 = solved(m, three);
  EXPECT_GT(r3.iterations, one.iterations);
  const auto& a = one.results.cases[0].u_full;
  const auto& b = r3.results.cases[0].u_full;
  double scale = 0.0;
  for (double x : a) scale = std::max(scale, std::fabs(x));
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-8 * scale) << i;

  // From the converged state nothing is left to do.
  const CableStaticResults again = solved(m, {}, &a);
  EXPECT_EQ(again.iterations, 0u);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(again.results.cases[0].u_full[i], a[i], 1e-15) << i;

  // Cable weights are never ramped: with an empty case the converged
  // weight-only state is already balanced in the first of two substeps.
  Model bare = m;
  bare.load_cases[0].loads.clear();
  const CableStaticResults own = solved(bare);
  CableStaticOptions two;
  two.substeps = 2;
  EXPECT_EQ(solved(bare, two, &own.results.cases[0].u_full).iterations, 0u);
}

TEST(CableStatic, SettlementIsRampedWithTheSubsteps) {
  Model m = vlx_test::hung_node(0.0, 0.0);
  vlx_model::SupportDisp d;
  d.node = 2;
  d.d[2] = -0.5;
  d.d[0] = 0.2;
  m.load_cases[0].loads = {d};
  Model half = m;
  auto& hd = std::get<vlx_model::SupportDisp>(half.load_cases[0].loads[0]).d;
  hd[0] = 0.1;
  hd[2] = -0.25;
  const CableStaticResults h = solved(half);
  // Started from the half-settled equilibrium, two substeps cost nothing in
  // the first; with one iteration allowed the second substep is the one
  // that fails.
  CableStaticOptions two;
  two.substeps = 2;
  two.max_iterations = 1;
  const std::string text = failure(m, two, &h.results.cases[0].u_full);
  EXPECT_NE(text.find("no convergence in substep 2/2 after 1 iterations"), std::string::npos) << text;
  two.max_iterations = 60;
  const auto stepped = solved(m, two).results.cases[0].u_full;
  const auto direct = solved(m).results.cases[0].u_full;
  EXPECT_EQ(stepped[6 * 1 + 2], -0.5);
  for (size_t i = 0; i < direct.size(); ++i) EXPECT_NEAR(stepped[i], direct[i], 1e-9) << i;
}

TEST(CableStatic, AnchorReactionsAreGlobalAtASkewFixedNode) {
  Model plain = vlx_test::stayed_deck();
  Model skew = plain;
  // Node 1 fully blocked, once in turned axes.
  plain.supports[0] = vlx_members::support(1, {0, 1, 2, 3, 4, 5});
  skew.supports[0] = vlx_members::support(1, {0, 1, 2, 3, 4, 5}, 0.7);
  const auto a = solved(plain).results.cases[0];
  const auto b = solved(skew).results.cases[0];
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(a.reactions[k], b.reactions[k], 1e-7 * std::fabs(a.reactions[2])) << k;
  for (size_t i = 0; i < a.u_full.size(); ++i) EXPECT_NEAR(a.u_full[i], b.u_full[i], 1e-12) << i;
}

Model plane_hung_node() {
  Model m = vlx_test::hung_node();
  m.option = vlx_model::AnalysisOption::Plane;
  m.nodes[1].pos.y = 0.0;
  m.nodes[2].pos.y = 0.0;
  m.supports[2] = vlx_members::support(3, {});
  return m;
}

TEST(CableStatic, RefusalTexts) {
  const std::string no_stiffness =
      " is free but carries no stiffness source (no bar, no spring; cables carry no moment and no rotational "
      "stiffness) \u2014 block it with a support";
  Model no_cables = vlx_test::stayed_deck();
  no_cables.cable_elements.clear();
  Model two_cases = vlx_test::hung_node();
  two_cases.load_cases.push_back({2, std::nullopt, {}});
  Model free_rotation = vlx_test::hung_node();
  free_rotation.supports[2] = vlx_members::support(3, {4, 5});
  Model slack = vlx_test::hung_node(0.0, -1e9);
  CableStaticOptions zero_iter;
  zero_iter.max_iterations = 0;
  CableStaticOptions zero_steps;
  zero_steps.substeps = 0;
  CableStaticOptions zero_back;
  zero_back.max_backtracks = 0;
  CableStaticOptions bad_tol;
  bad_tol.tol_rel = std::nan("");
  CableStaticOptions one_iter;
  one_iter.max_iterations = 1;
  const std::vector<double> short_u(17, 0.0);
  std::vector<double> nan_u(18, 0.0);
  nan_u[4] = std::nan("");

  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"options before the model", failure(no_cables, zero_iter), "bad cable-static options: max_iterations must be >= 1"},
      {"substeps", failure(vlx_test::hung_node(), zero_steps), "bad cable-static options: substeps must be >= 1"},
      {"backtracks", failure(vlx_test::hung_node(), zero_back), "bad cable-static options: max_backtracks must be >= 1"},
      {"tolerance", failure(vlx_test::hung_node(), bad_tol), "bad cable-static options: tol_rel must be finite and > 0"},
      {"no cables", failure(no_cables),
       "model has no cable elements: solve it with Model.solve (the linear path) \u2014 the geometric-NL driver is "
       "not a silent linear fallback"},
      {"two cases", failure(two_cases),
       "cable statics is nonlinear: exactly one combined load case is required (got 2; no superposition)"},
      {"spatial free rotation", failure(free_rotation), "node 3 component 3" + no_stiffness},
      // A plane model never reaches the stiffness-source check: validation
      // asks cables for the spatial option first.
      {"plane model", failure(plane_hung_node()),
       "analysis layer failed: model error: unsupported feature: cable elements require the SPATIALE option (a "
       "catenary needs dx, dy, dz and the global -Z weight; Plane auto-blocks some of them)"},
      {"warm start length", failure(vlx_test::hung_node(), {}, &short_u),
       "warm-start displacement vector has length 17 but the model has 18 full DOFs (6 per node) \u2014 the state "
       "does not belong to this model"},
      {"warm start NaN", failure(vlx_test::hung_node(), {}, &nan_u),
       "bad cable-static options: warm-start displacement vector must be finite"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;

  const std::string cap = failure(vlx_test::hung_node(), one_iter);
  EXPECT_EQ(cap.rfind("cable-static Newton: no convergence in substep 1/1 after 1 iterations (residual ", 0), 0u) << cap;
  EXPECT_NE(cap.find("); try more substeps or check for a slack-degenerate (e.g. weightless compressed) cable"),
            std::string::npos);
  // A load far beyond what the cables can carry stretches them past the
  // kernel's strain cap: the line search finds no admissible point.
  const std::string beyond = failure(slack);
  EXPECT_EQ(beyond.rfind("cable-static Newton: no convergence in substep 1/1 after ", 0), 0u) << beyond;
}

}  // namespace
