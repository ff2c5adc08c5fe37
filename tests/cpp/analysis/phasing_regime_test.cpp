// Analysis regimes of a phasing run on a clamped column: the second-order
// increment leaves the linear working-model cache alone, factors its tangent
// symbolically once, and stops between its passes when asked; the checks of
// a regime switch come in their order, co-rotational switches included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/beam_models.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/phasing/phasage_run.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::phasing;
using vlx_model::Model;
using vlx_test::plane_beam;

namespace {

const vlx_model::creep::TimeDependentConcrete& law() {
  static const vlx_model::creep::TimeDependentConcrete l = [] {
    vlx_model::creep::TimeDependentConcrete x;
    x.fck = 40.0;
    x.rh = 60.0;
    return x;
  }();
  return l;
}

// Clamped at node 1, tip at node n + 1, 2 m bars.
Model column(int n) {
  Model m = plane_beam(n, {});
  vlx_model::Support s;
  s.node = 1;
  s.blocked = {true, true, true, true, true, true};
  s.kind = vlx_model::SupportRigid{};
  m.supports.push_back(s);
  return m;
}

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

std::string message(const vlx_base::Status<AnalysisError>& s) { return s.ok() ? "ok" : s.error().message(); }

const std::string kGuard = "phasage analysis-regime guard (E5): ";

}  // namespace

TEST(PhasingRegime, SecondOrderIncrementFactorsOnceAndKeepsTheCache) {
  const Model m = column(10);
  auto run = make_run(m);
  ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}})), "ok");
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
                                 {vlx_model::NodalForce{11, 0, 1.0e3, 0, 0, 0, 0}}, {}, &log);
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
  ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}})), "ok");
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

TEST(PhasingRegime, StopBetweenPassesLeavesTheStateUnchanged) {
  const Model m = column(10);
  const std::vector<PhaseEvent> events = {events::Activate{ids(m), {1}}, tip(11, -2.0e4, 0.0),
                                          events::SetRegime{AnalysisRegime::SecondOrder}, tip(11, 0.0, 1.0e3)};
  auto before = make_run(m);
  ASSERT_EQ(message(before.run(std::span(events).first(3))), "ok");
  // One question before each of the four events, then one between the
  // passes of the last one.
  for (const int answer_at : {5, 6}) {
    auto run = make_run(m);
    int asked = 0;
    ASSERT_EQ(message(run.run(events, [&] { return ++asked >= answer_at; })), "ok");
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
       "SetRegime(corotational) on a volterra-kernel run: the Volterra integrator re-walks the full stress history "
       "per window (the out-of-loop oracle — exactness over speed) and is not interleaved with the GNL machinery; "
       "the supported composition is kernel kelvin_chain x regime second_order (E12)"},
      {CreepKernel::kelvin_chain(*chain), AnalysisRegime::Corotational,
       "SetRegime(corotational) on a kelvin_chain-kernel run: the v1 corotational increment starts stress-free at "
       "the accumulated configuration (no initial-force slot in the EICR element), so the locked-in compression "
       "that drives and amplifies interleaved creep would be silently absent — use SecondOrder (the E12 "
       "composition) or the NL-2.x initial-stress corot lift"},
      {CreepKernel::kelvin_chain(*chain), AnalysisRegime::SecondOrder,
       "SetRegime(second_order) with OPEN phase hinges: a hinge is an ART-class end release, unrepresentable in "
       "both GNL tangents (E1 gate / ADR-015) — clavage (CloseHinge) first"},
      {CreepKernel::one_shot(), AnalysisRegime::Corotational,
       "SetRegime(corotational) with OPEN phase hinges: a hinge is an ART-class end release, unrepresentable in "
       "both GNL tangents (E1 gate / ADR-015) — clavage (CloseHinge) first"},
  };
  for (const auto& c : cases) {
    auto run = make_run(m, c.kernel);
    ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}})), "ok");
    ASSERT_EQ(message(run.apply(hinge)), "ok");
    EXPECT_EQ(message(run.apply(events::SetRegime{c.to})), kGuard + c.reason);
    EXPECT_EQ(run.state().regime, AnalysisRegime::Linear);
  }
  // Under a non-linear regime a switch to the other one is checked the same
  // way; a switch back always passes.
  auto run = make_run(m);
  ASSERT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::SecondOrder})), "ok");
  ASSERT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::Linear})), "ok");
  ASSERT_EQ(message(run.apply(events::Activate{ids(m), {1}})), "ok");
  ASSERT_EQ(message(run.apply(hinge)), "ok");
  EXPECT_EQ(message(run.apply(events::SetRegime{AnalysisRegime::Linear})), "ok");
  EXPECT_EQ(run.state().regime_stamps.size(), 0u);
}
