// Unilateral supports, support yield caps and plastic soil against closed
// forms and against linear models in which the nonlinear support is
// replaced by what it ends up doing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

#include "analysis/nonlinear_supports/plastic_soil.hpp"
#include "analysis/nonlinear_supports/uplift_plastic.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "beam_models.hpp"
#include "child_run.hpp"
#include "members.hpp"

namespace {

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::nonlinear_supports;
using vlx_model::Model;
using vlx_test::kE;
using vlx_test::kIz;

constexpr double kEI = kE * kIz;

vlx_model::Support unilateral_dy(vlx_model::Id node) {
  vlx_model::Support s;
  s.node = node;
  s.blocked[1] = true;
  vlx_model::SupportUnilateral u;
  u.sign[1] = 1.0;
  s.kind = u;
  return s;
}

void expect_same_displacements(const CaseResult& a, const CaseResult& b, double tol) {
  ASSERT_EQ(a.u_full.size(), b.u_full.size());
  double scale = 0.0;
  for (double v : b.u_full) scale = std::max(scale, std::fabs(v));
  for (size_t i = 0; i < a.u_full.size(); ++i) EXPECT_NEAR(a.u_full[i], b.u_full[i], tol * scale) << "entry " << i;
}

// A three-span beam loaded in its first span: the third support is pulled
// up, so as a unilateral support it lifts off and the beam acts as if it
// were not there.
TEST(Uplift, LiftedInteriorSupportEqualsTheModelWithoutIt) {
  Model m = vlx_test::plane_beam(3, {1, 2, 4});
  m.supports.insert(m.supports.begin() + 2, unilateral_dy(3));
  m.load_cases.push_back(vlx_test::uniform_case(1, {1}, -10.0));
  Model without = vlx_test::plane_beam(3, {1, 2, 4});
  without.load_cases = m.load_cases;

  auto r = solve_static_uplift_plastic_capped(m, {}, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().message();
  auto ref = solve_static(without);
  ASSERT_TRUE(ref.ok());
  EXPECT_GT(ref->node_disp(0, 3, 1).value(), 0.0);  // the free node rises
  expect_same_displacements(r->first.cases[0], ref->cases[0], 1e-9);
  EXPECT_NEAR(r->first.reaction(0, 3, 1).value(), 0.0, 1e-9);
  EXPECT_TRUE(r->first.cases[0].non_superposable);
  EXPECT_TRUE(r->second.empty());

  // The same support pressed down stays in contact: the rigid solution.
  Model pressed = m;
  pressed.load_cases = {vlx_test::uniform_case(1, {1, 2, 3}, -10.0)};
  Model rigid = vlx_test::plane_beam(3, {1, 2, 3, 4});
  rigid.load_cases = pressed.load_cases;
  auto rp = solve_static_uplift_plastic_capped(pressed, {}, std::nullopt);
  ASSERT_TRUE(rp.ok()) << rp.error().message();
  expect_same_displacements(rp->first.cases[0], solve_static(rigid)->cases[0], 1e-12);
}

TEST(Uplift, NothingNonlinearIsTheLinearSolve) {
  Model m = vlx_test::plane_beam(3, {1, 2, 3, 4});
  m.load_cases.push_back(vlx_test::uniform_case(1, {1, 3}, -10.0));
  m.load_cases.push_back(vlx_test::unit_case(2, 2, 1, 5.0));
  auto lin = solve_static(m);
  ASSERT_TRUE(lin.ok());
  for (std::optional<uint64_t> cap : {std::optional<uint64_t>{}, std::optional<uint64_t>{0}}) {
    auto r = solve_static_uplift_plastic_capped(m, {}, cap);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->first.cases, lin->cases);
    EXPECT_TRUE(r->second.empty());
  }
  auto s = solve_static_plastic_soil_capped(m, {}, 0);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->cases, lin->cases);
  auto b = solve_static_plastic_soil_bars_capped(m, {}, 0);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->cases, lin->cases);
  // Caps but no load case: the linear result and one zero offset per cap.
  Model empty = vlx_test::plane_beam(3, {1, 2, 3, 4});
  auto e = solve_static_uplift_plastic_capped(empty, {{2, 1, 5.0}}, std::nullopt);
  ASSERT_TRUE(e.ok()) << e.error().message();
  EXPECT_TRUE(e->first.cases.empty());
  EXPECT_EQ(e->second, std::vector<double>{0.0});
}

// A cantilever propped at its tip, the prop capped below its elastic
// reaction: the prop carries exactly f_y and the tip deflects as the bare
// cantilever under the load less f_y.  A later case without load keeps the
// offset; a case that settles the prop moves the tip by settlement plus
// offset.
Model propped_cantilever(double p) {
  Model m = vlx_test::plane_beam(4, {});
  m.supports = {vlx_members::support(1, {0, 1, 5}), vlx_members::support(5, {1})};
  m.load_cases.push_back(vlx_test::unit_case(1, 5, 1, -p));
  m.load_cases.push_back({2, std::nullopt, {}});
  vlx_model::SupportDisp settle;
  settle.node = 5;
  settle.d[1] = -0.002;
  m.load_cases.push_back({3, std::nullopt, {settle}});
  return m;
}

TEST(YieldCap, CappedPropCarriesExactlyFyAndKeepsItsOffset) {
  const double p = 1500.0, fy = 1000.0, len = 8.0;
  const Model m = propped_cantilever(p);
  auto r = solve_static_uplift_plastic_capped(m, {{5, 1, fy}}, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().message();
  const double tip = -(p - fy) * len * len * len / (3.0 * kEI);
  EXPECT_EQ(r->first.reaction(0, 5, 1).value(), fy);
  EXPECT_NEAR(r->first.node_disp(0, 5, 1).value(), tip, 1e-9 * std::fabs(tip));
  ASSERT_EQ(r->second.size(), 1u);
  EXPECT_NEAR(r->second[0], tip, 1e-9 * std::fabs(tip));
  // Unloaded: the tip stays at the offset, the prop holds the beam down.
  EXPECT_NEAR(r->first.node_disp(1, 5, 1).value(), tip, 1e-9 * std::fabs(tip));
  EXPECT_NEAR(r->first.reaction(1, 5, 1).value(), -(p - fy), 1e-6);
  // Settled: settlement plus offset, not the offset alone.
  EXPECT_NEAR(r->first.node_disp(2, 5, 1).value(), tip - 0.002, 1e-9);
  for (const auto& c : r->first.cases) EXPECT_TRUE(c.non_superposable);
}

TEST(YieldCap, ChecksInOrderAndTheIterationCap) {
  Model m = propped_cantilever(1500.0);
  vlx_model::Support elastic;
  elastic.node = 3;
  elastic.kind = vlx_model::SupportElasticDiag{};
  m.supports.push_back(elastic);
  Model skew = m;
  skew.supports[1].rot_alpha = 0.25;
  Model grill = m;
  grill.option = vlx_model::AnalysisOption::Grill;
  const std::string pre = "model error: unsupported feature: support yield cap ";
  struct Row {
    const Model* model;
    std::vector<SupportYieldCap> caps;
    std::string text;
  } rows[] = {
      {&m, {{5, 1, -1.0}}, "0 (node 5, dof 1): f_y = -1 must be finite and > 0"},
      {&m, {{5, 1, std::nan("")}}, "0 (node 5, dof 1): f_y = NaN must be finite and > 0"},
      {&m, {{5, 6, 1.0}}, "0 (node 5): dof 6 must be a SPATIALE index in 0..6"},
      {&m, {{5, 2, 1.0}}, "0 (node 5): dof 2 is inactive under Plane"},
      {&grill, {{5, 0, 1.0}}, "0 (node 5): dof 0 is inactive under Grill"},
      {&m, {{5, 1, 1.0}, {5, 1, 2.0}}, "1: duplicate cap on node 5 dof 1 (no silent overwrite)"},
      {&m, {{4, 1, 1.0}}, "0: node 4 carries no support"},
      {&m, {{3, 1, 1.0}},
       "0 (node 3): caps apply to Rigid or DECOL unilateral supports only (elastic supports cap through SoilSpring "
       "f_lo/f_hi)"},
      {&m, {{5, 0, 1.0}}, "0 (node 5): dof 0 is not blocked on that support"},
      {&skew, {{5, 1, 1.0}}, "0 (node 5): a cap on a ROT support frame is not supported"},
  };
  for (const Row& row : rows) {
    auto r = solve_static_uplift_plastic_capped(*row.model, row.caps, std::nullopt);
    ASSERT_FALSE(r.ok()) << row.text;
    EXPECT_EQ(r.error().message(), pre + row.text);
  }
  auto zero = solve_static_uplift_plastic_capped(m, {{5, 1, 1e9}}, 0);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().message(), "DECOL active-set did not converge within 0 iterations");
  // One solve suffices when nothing yields; the yielding prop needs two.
  EXPECT_TRUE(solve_static_uplift_plastic_capped(m, {{5, 1, 1e9}}, 1).ok());
  auto one = solve_static_uplift_plastic_capped(m, {{5, 1, 1000.0}}, 1);
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error().message(), "DECOL active-set did not converge within 1 iterations");
}

TEST(Uplift, LiftOffOfTheOnlyRestraintIsARigidBodyMode) {
  Model m = vlx_test::plane_beam(1, {});
  vlx_model::Support s;
  s.node = 1;
  s.blocked = {true, true, false, false, false, true};
  vlx_model::SupportUnilateral u;
  u.sign[0] = u.sign[1] = u.sign[5] = 1.0;
  s.kind = u;
  m.supports.push_back(s);
  m.load_cases.push_back({1, std::nullopt, {vlx_model::NodalForce{2, 5.0, 5.0, 0, 0, 0, 0}}});
  auto r = solve_static_uplift_plastic_capped(m, {}, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "model error: no support or Winkler foundation restrains any translation: the structure has a rigid-body "
            "translation mode (singular stiffness)");
}

// A simply supported beam with an elastic spring at mid-span.
Model sprung_beam(double fy_load) {
  Model m = vlx_test::plane_beam(2, {1, 3});
  vlx_model::Support spring;
  spring.node = 2;
  vlx_model::SupportElasticDiag k;
  k.k[1] = 1e6;
  spring.kind = k;
  m.supports.push_back(spring);
  m.load_cases.push_back(vlx_test::unit_case(1, 2, 1, fy_load));
  return m;
}

TEST(PlasticSoil, CappedAndNoTensionSpringsEqualTheirEquivalentForces) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double load, f_lo, f_hi, force;  // force: what the spring delivers at the end
  } rows[] = {
      {-5000.0, 0.0, 1000.0, 1000.0},  // bearing cap reached
      {+5000.0, 0.0, inf, 0.0},        // no-tension spring under uplift
  };
  for (const Row& row : rows) {
    Model m = sprung_beam(row.load);
    auto r = solve_static_plastic_soil_capped(m, {{2, 1, row.f_lo, row.f_hi}}, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error().message();
    Model eq = vlx_test::plane_beam(2, {1, 3});
    eq.load_cases.push_back(vlx_test::unit_case(1, 2, 1, row.load + row.force));
    auto ref = solve_static(eq);
    ASSERT_TRUE(ref.ok());
    expect_same_displacements(r->cases[0], ref->cases[0], 1e-9);
    EXPECT_TRUE(r->cases[0].non_superposable);
  }
  // Inside the band: the linear solution after one solve.
  Model m = sprung_beam(-5000.0);
  auto in = solve_static_plastic_soil_capped(m, {{2, 1, -inf, inf}}, 1);
  ASSERT_TRUE(in.ok());
  expect_same_displacements(in->cases[0], solve_static(m)->cases[0], 1e-12);
  auto zero = solve_static_plastic_soil_capped(m, {{2, 1, 0.0, 1000.0}}, 0);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().message(), "nonlinear Winkler soil did not converge within 0 iterations");
}

TEST(PlasticSoil, SpringsAtSkewSupportsAreRefusedOffTheVerticalAxis) {
  Model m = sprung_beam(-5000.0);
  m.supports[2].rot_alpha = 0.3;
  auto r = solve_static_plastic_soil_capped(m, {{2, 1, 0.0, 1000.0}}, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "model error: unsupported feature: soil spring 0 (node 2): ROT support frames are not in the soil-spring "
            "surface");
  auto rz = solve_static_plastic_soil_capped(m, {{2, 5, -1e9, 1e9}}, std::nullopt);
  EXPECT_TRUE(rz.ok()) << rz.error().message();
}

// One bar on a stiff bed under a uniform load.
Model bedded_bar(double w) {
  Model m = vlx_test::plane_beam(1, {1, 2});
  m.bars[0].soil = vlx_model::SoilProps{0.0, 1e7, 0.0, 0.0};
  m.load_cases.push_back(vlx_test::uniform_case(1, {1}, -w));
  return m;
}

// A three-bar beam on end supports whose middle bar rests on a stiff bed
// and carries a uniform load larger than the bed's limit: the bed yields
// and carries p_lim x L, the end supports the rest.
Model bedded_span(double w) {
  Model m = vlx_test::plane_beam(3, {1, 4});
  m.bars[1].soil = vlx_model::SoilProps{0.0, 1e7, 0.0, 0.0};
  m.load_cases.push_back(vlx_test::uniform_case(1, {2}, -w));
  return m;
}

TEST(PlasticSoilBars, YieldedBedCarriesItsLimit) {
  const double w = 100.0, p_lim = 30.0, len = 2.0;
  Model m = bedded_span(w);
  auto r = solve_static_plastic_soil_bars_capped(m, {{2, SoilAxis::Fy, p_lim, true, true}}, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().message();
  const double supports = r->reaction(0, 1, 1).value() + r->reaction(0, 4, 1).value();
  EXPECT_NEAR(supports, (w - p_lim) * len, 1e-8 * w * len);
  // The elastic bed alone would carry nearly all of it.
  auto lin = solve_static(m);
  EXPECT_LT(lin->reaction(0, 1, 1).value() + lin->reaction(0, 4, 1).value(), 0.5 * w * len);
  // A band admitting negative pressure only clamps this positive one to 0.
  auto neg = solve_static_plastic_soil_bars_capped(m, {{2, SoilAxis::Fy, p_lim, false, true}}, std::nullopt);
  ASSERT_TRUE(neg.ok());
  EXPECT_NEAR(neg->reaction(0, 1, 1).value() + neg->reaction(0, 4, 1).value(), w * len, 1e-8 * w * len);
}

TEST(PlasticSoilBars, CapChecksInOrder) {
  Model m = bedded_bar(100.0);
  Model zones = m;
  zones.bars[0].soil_zones = {{{0.0, 1e7, 0.0, 0.0}, 2.0}};
  const std::string pre = "model error: unsupported feature: bar soil cap ";
  struct Row {
    const Model* model;
    std::vector<BarSoilCap> caps;
    std::string text;
  } rows[] = {
      {&m, {{1, SoilAxis::Fy, 0.0, true, true}}, "0 (bar 1): p_lim = 0 must be finite and > 0"},
      {&m, {{1, SoilAxis::Fy, 1.0, false, false}}, "0 (bar 1): at least one of POS/NEG must admit the reaction"},
      {&m, {{1, SoilAxis::Mx, 1.0, true, true}},
       "0 (bar 1): torsional (Mx) distributed-soil caps are not supported (no distributed twisting-moment "
       "load class)"},
      {&m, {{1, SoilAxis::Fy, 1.0, true, true}, {1, SoilAxis::Fy, 2.0, true, true}},
       "1: duplicate cap on bar 1 axis Fy (no silent overwrite)"},
      {&m, {{7, SoilAxis::Fy, 1.0, true, true}}, "0: bar 7 does not exist"},
      {&zones, {{1, SoilAxis::Fy, 1.0, true, true}},
       "0 (bar 1): per-zone soil is not supported with a plastic cap (the legacy solver allows one soil layer per "
       "plastic bar; discretize into bars)"},
      {&m, {{1, SoilAxis::Fz, 1.0, true, true}}, "0 (bar 1): no elastic Winkler bed on axis Fz (modulus 0) to cap"},
  };
  for (const Row& row : rows) {
    Model no_cases = *row.model;
    no_cases.load_cases.clear();  // checked before the cases are looked at
    for (const Model* mm : {row.model, static_cast<const Model*>(&no_cases)}) {
      auto r = solve_static_plastic_soil_bars_capped(*mm, row.caps, std::nullopt);
      ASSERT_FALSE(r.ok()) << row.text;
      EXPECT_EQ(r.error().message(), pre + row.text);
    }
  }
}

std::string support_bits() {
  std::ostringstream s;
  s << std::hexfloat;
  auto add = [&](const StaticResults& r) {
    for (const auto& c : r.cases) {
      for (double x : c.u_full) s << x << ' ';
      for (double x : c.reactions) s << x << ' ';
    }
  };
  auto a = solve_static_uplift_plastic_capped(propped_cantilever(1500.0), {{5, 1, 1000.0}}, std::nullopt);
  auto b = solve_static_plastic_soil_capped(sprung_beam(-5000.0), {{2, 1, 0.0, 1000.0}}, std::nullopt);
  auto c = solve_static_plastic_soil_bars_capped(bedded_span(100.0), {{2, SoilAxis::Fy, 30.0, true, true}}, std::nullopt);
  if (!a.ok() || !b.ok() || !c.ok()) return "failed";
  add(a->first);
  add(*b);
  add(*c);
  return s.str();
}

TEST(NonlinearSupports, SameBitsForAnyWorkerCount) {
  if (std::getenv("VLX_SUPPORTS_CHILD")) {
    std::printf("STATE:%s\n", support_bits().c_str());
    return;
  }
  std::string a;
  vlx_test::expect_same_line_with_one_and_eight_workers("NonlinearSupports.SameBitsForAnyWorkerCount",
                                                        "VLX_SUPPORTS_CHILD", "STATE:", &a);
  EXPECT_NE(a, "failed");
}

}  // namespace
