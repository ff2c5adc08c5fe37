// Analysis regimes of a phasing run on a clamped column: the second-order
// increment leaves the linear working-model cache alone, factors its tangent
// symbolically once, and stops between its passes when asked; the checks of
// a regime switch come in their order, co-rotational switches included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/beam_models.hpp"
#include "analysis/stability_models.hpp"
#include "analysis/phasing_law.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "stop_when.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::phasing;
using vlx_model::Model;

namespace {

const vlx_model::creep::TimeDependentConcrete& law() { return vlx_test::c40_rh60(); }

// Clamped at node 1, tip at node n + 1, 2 m bars.
Model column(int n) { return vlx_stab::cantilever(n, 2.0 * n); }

std::vector<int64_t> ids(const Model& m) {
  std::vector<int64_t> out;
  for (const auto& b : m.bars) out.push_back(b.id);
  return out;
}

PhaseEvent tip(int64_t node, double fx, double fy) {
  return events::Charg{{vlx_model::NodalForce{node, fx, fy, 0, 0, 0, 0}}};
}

PhasageRun make_run(const Model& m, CreepKernel k = CreepKernel::one_shot()) {
  auto run = PhasageRun::make(m, law(), std::move(k), 0.0);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().message());
  return std::move(run).value();
}

std::string message(const vlx_base::Status<PhasingError>& s) { return s.ok() ? "ok" : s.error().message(); }

const std::string kGuard = "phasage analysis-regime guard: ";

}  // namespace

TEST(PhasingRegime, SecondOrderIncrementFactorsOnceAndKeepsTheCache) {
  const Model m = column(10);
  auto run = make_run(m);
  ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}, {}})), "ok");
  ASSERT_EQ(message(run.apply(tip(11, -2.0e4, 0.0))), "ok");
  const uint64_t builds = run.ctx().working_model_builds();
  ASSERT_EQ(builds, 1u);
  ASSERT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::SecondOrder})), "ok");
  ASSERT_EQ(message(run.apply(tip(11, 0.0, 1.0e3))), "ok");
  EXPECT_EQ(run.ctx().working_model_builds(), builds);

  // The increment the charg solved, again with its pass log: the axial field
  // is settled after the first pass, the second one confirms it, and both
  // use the one symbolic analysis.
  GnlPassLog log;
  const ActiveView view = run.state().view();
  auto inc = solve_increment_gnl(run.ctx(), view, run.state().acc, AnalysisRegime::SecondOrder,
                                 {vlx_model::NodalForce{11, 0, 1.0e3, 0, 0, 0, 0}}, vlx_base::StopCheck::never(), &log);
  ASSERT_TRUE(inc.ok()) << inc.error().message();
  EXPECT_EQ(log.symbolic_analyses, 1u);
  EXPECT_EQ(log.pass_seconds.size(), 2u);
  EXPECT_EQ(run.ctx().working_model_builds(), builds);
}

// A base rotation theta imposed under a locked compression P moves the free
// top by theta tan(kL) / k, k = sqrt(P / EI): the geometric coupling of the
// prescribed rotation is folded in on every pass.
TEST(PhasingRegime, PrescribedRotationUnderCompressionMatchesTheClosedForm) {
  const Model m = column(20);  // L = 40 m
  const double ei = vlx_test::kE * vlx_test::kIz, l = 40.0;
  const double p = 0.6 * M_PI * M_PI * ei / (4.0 * l * l), theta = 1e-3;
  auto run = make_run(m);
  ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}, {}})), "ok");
  ASSERT_EQ(message(run.apply(tip(21, -p, 0.0))), "ok");
  ASSERT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::SecondOrder})), "ok");
  vlx_model::SupportDisp rot{1, {}};
  rot.d[5] = theta;
  ASSERT_EQ(message(run.apply(events::Charg{{rot}})), "ok");
  const auto& u = run.state().acc.u_full;
  const double k = std::sqrt(p / ei);
  EXPECT_EQ(u[5], theta);
  EXPECT_NEAR(u[20 * 6 + 1], theta * std::tan(k * l) / k, 1e-4 * theta * std::tan(k * l) / k);
}

// A rigid-link offset is solved under second order (its arm carries the
// geometric stiffness of the bar's axial force); a unilateral support is
// refused, with the state left as it was.
TEST(PhasingRegime, OffsetBarsSolveAndUnilateralSupportsAreRefusedUnderSecondOrder) {
  Model m = column(10);
  m.bars.back().ecc_ex = vlx_model::Vec3{0.0, 0.3, 0.0};
  std::vector<int64_t> lower = ids(m);
  lower.pop_back();
  auto run = make_run(m);
  ASSERT_EQ(message(run.apply(events::Activate{lower, {1}, {}})), "ok");
  ASSERT_EQ(message(run.apply(tip(10, -2.0e4, 0.0))), "ok");
  ASSERT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::SecondOrder})), "ok");
  ASSERT_EQ(message(run.apply(tip(10, 0.0, 1.0e3))), "ok");
  ASSERT_EQ(message(run.apply(events::Activate{{10}, {}, {}})), "ok");
  EXPECT_EQ(message(run.apply(tip(11, 0.0, 1.0e3))), "ok");

  vlx_model::Support up;
  up.node = 11;
  up.blocked[1] = true;
  vlx_model::SupportUnilateral uni;
  uni.sign[1] = 1.0;
  up.kind = uni;
  m.supports.push_back(up);
  auto both = make_run(m);
  ASSERT_EQ(message(both.apply(events::Activate{ids(m), {1, 11}, {}})), "ok");
  ASSERT_EQ(message(both.apply(events::SetRegime{AnalysisRegime::SecondOrder})), "ok");
  const std::vector<double> before = both.state().acc.u_full;
  EXPECT_EQ(message(both.apply(tip(11, -1.0e3, 0.0))),
            "phasage SecondOrder stage increment [unsupported]: DECOL unilateral support at node 11: the active-set x "
            "geometric-stiffness interplay is not represented in K_T");
  EXPECT_EQ(both.state().acc.u_full, before);
}

// Under a locked compression P a tip load H needs two passes: the first
// moves du from the linear deflection H L^3 / 3EI to the beam-column one
// (H / k^3 EI)(tan kL - kL), and the tip rotation from H L^2 / 2EI to
// (H / P)(1 / cos kL - 1); the second confirms them.  Two allowed passes
// converge; one fails and reports the larger relative change of the two
// kinds as its rel_du.
TEST(PhasingRegime, IterationLimitReportsItsLastPass) {
  const Model m = column(10);  // L = 20 m
  auto run = make_run(m);
  const double p = 2.0e4, h = 1.0e3;
  ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}, {}})), "ok");
  ASSERT_EQ(message(run.apply(tip(11, -p, 0.0))), "ok");
  const std::vector<vlx_model::Load> loads = {vlx_model::NodalForce{11, 0, h, 0, 0, 0, 0}};

  GnlPassLog log;
  auto full = solve_increment_second_order(run.ctx(), m, run.state().acc, loads, vlx_base::StopCheck::never(), &log);
  ASSERT_TRUE(full.ok()) << full.error().message();
  ASSERT_EQ(log.pass_seconds.size(), 2u);
  auto at_limit = solve_increment_second_order(run.ctx(), m, run.state().acc, loads, vlx_base::StopCheck::never(),
                                               nullptr, 2);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message();
  EXPECT_EQ(at_limit.value().u_full, full.value().u_full);

  auto short_run = solve_increment_second_order(run.ctx(), m, run.state().acc, loads, vlx_base::StopCheck::never(),
                                                 nullptr, 1);
  ASSERT_FALSE(short_run.ok());
  const std::string text = short_run.error().message();
  const std::string head =
      "phasage SecondOrder stage increment [not_converged]: P-Delta fixed point: no convergence after 1 "
      "iterations (last rel_du ";
  ASSERT_EQ(text.substr(0, head.size()), head) << text;
  double rel_du = 0.0, rel_res = 0.0;
  char tol_du[16] = {}, tol_res[16] = {};
  ASSERT_EQ(std::sscanf(text.c_str() + head.size(), "%lf vs tol %15[^,], last rel_res %lf vs tol %15[^)])", &rel_du,
                        tol_du, &rel_res, tol_res),
            4)
      << text;
  EXPECT_STREQ(tol_du, "1.000e-12");
  EXPECT_STREQ(tol_res, "1.000e-10");
  EXPECT_EQ(text.back(), ')');
  const double ei = vlx_test::kE * vlx_test::kIz, l = 20.0, k = std::sqrt(p / ei);
  const double linear = h * l * l * l / (3.0 * ei), bent = h / (k * k * k * ei) * (std::tan(k * l) - k * l);
  const double turned = h * l * l / (2.0 * ei), bent_turned = h / p * (1.0 / std::cos(k * l) - 1.0);
  const double change = std::max(1.0 - linear / bent, 1.0 - turned / bent_turned);
  EXPECT_NEAR(rel_du, change, 2e-3 * change);
  EXPECT_LT(rel_res, 1e-10);
}

TEST(PhasingRegime, StopBetweenPassesLeavesTheStateUnchanged) {
  const Model m = column(10);
  const std::vector<PhaseEvent> events = {events::Activate{ids(m), {1}, {}}, tip(11, -2.0e4, 0.0),
                                          events::SetRegime{AnalysisRegime::SecondOrder}, tip(11, 0.0, 1.0e3)};
  auto before = make_run(m);
  ASSERT_EQ(message(before.run(std::span(events).first(3))), "ok");
  // One question before each of the four events, then one between the
  // passes of the last one.
  for (const int answer_at : {5, 6}) {
    auto run = make_run(m);
    int asked = 0;
    vlx_testing::StopWhen stop([&] { return ++asked >= answer_at; });
    ASSERT_EQ(message(run.run(events, stop)), "ok");
    if (answer_at == 5) {
      EXPECT_TRUE(run.was_interrupted());
      EXPECT_EQ(run.state().acc.u_full, before.state().acc.u_full);
      EXPECT_EQ(run.state().regime_stamps.size(), 1u);
    } else {
      EXPECT_FALSE(run.was_interrupted());  // converged at the second pass: never asked again
      EXPECT_EQ(run.state().regime_stamps.size(), 2u);
    }
  }
}

TEST(PhasingRegime, SwitchChecksComeInOrder) {
  auto chain = vlx_model::hereditary::KelvinChain::fit_default(law());
  ASSERT_TRUE(chain.ok());
  const Model m = column(4);
  const events::PlaceHinge hinge{2, BarEnd::Extremity, false, true};
  struct Case {
    CreepKernel kernel;
    AnalysisRegime to;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {CreepKernel::volterra(), AnalysisRegime::Corotational,
       "SetRegime(corotational) on a volterra-kernel run: that kernel integrates the whole stress history at each "
       "step and does not run inside a non-linear stage; for creep in a second-order stage use "
       "kernel=\"kelvin_chain\" with SetRegime(second_order)"},
      {CreepKernel::kelvin_chain(*chain), AnalysisRegime::Corotational,
       "SetRegime(corotational) on a kelvin_chain-kernel run: a co-rotational increment starts free of stress from "
       "the accumulated shape, so the compression locked in before it, which drives and amplifies the creep of the "
       "stage, would be missing without a word — use SecondOrder"},
      {CreepKernel::kelvin_chain(*chain), AnalysisRegime::SecondOrder,
       "SetRegime(second_order) with open phase hinges: a geometrically nonlinear stage cannot carry an end release "
       "opened by a phase hinge — close the hinges (CloseHinge) first"},
      {CreepKernel::one_shot(), AnalysisRegime::Corotational,
       "SetRegime(corotational) with open phase hinges: a geometrically nonlinear stage cannot carry an end release "
       "opened by a phase hinge — close the hinges (CloseHinge) first"},
  };
  for (const auto& c : cases) {
    auto run = make_run(m, c.kernel);
    ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}, {}})), "ok");
    ASSERT_EQ(message(run.apply(hinge)), "ok");
    EXPECT_EQ(message(run.apply(events::SetRegime{c.to})), kGuard + c.reason);
    EXPECT_EQ(run.state().regime, AnalysisRegime::Linear);
  }
  // Under a non-linear regime a switch to the other one is checked the same
  // way; a switch back always passes.
  auto run = make_run(m);
  ASSERT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::SecondOrder})), "ok");
  ASSERT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::Linear})), "ok");
  ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}, {}})), "ok");
  ASSERT_EQ(message(run.apply(hinge)), "ok");
  EXPECT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::Linear})), "ok");
  EXPECT_EQ(run.state().regime_stamps.size(), 0u);
}
