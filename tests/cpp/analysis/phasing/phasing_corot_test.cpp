// Co-rotational stage increments of a phasing run: the elastica under a tip
// moment in one and in two increments (the second on the displaced
// geometry), the moved geometry seen by an increment while the returned bar
// lengths stay the undeformed ones, and the refusals with their kind words.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "analysis/corot/nonlinear_error.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/phasing/phasing_ctx.hpp"
#include "members.hpp"
#include "model/model.hpp"
#include "stop_when.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::phasing;
using vlx_model::Model;

namespace {

// A C40 concrete: these runs hold no dates, so its creep never enters.
const vlx_model::creep::TimeDependentConcrete kLaw{.fck = 40.0, .material = {}};
constexpr double kE = 2.1e8;
constexpr double kLen = 10.0;
constexpr double kArea = 0.1;
constexpr double kI = 1.0;  // iy = iz: a stocky section
constexpr int kBars = 20;

// A cantilever of 20 bars along x from the origin, clamped at node 1 (ids
// 1..21), and one more bar 21 from the tip to node 22 that is never
// activated.
Model cantilever() {
  Model m = vlx_members::one_section(vlx_members::props(kArea, 2.0, kI, kI), kE, 0.3);
  m.option = vlx_model::AnalysisOption::Spatiale;
  vlx_members::line_along_x(m, kBars + 1, kLen, kBars);
  m.supports.push_back(vlx_members::clamp(1));
  return m;
}

// The active structure of a run: the 20 cantilever bars and the given
// support nodes.
struct Active {
  std::set<int64_t> bars;
  std::set<int64_t> supports{1};
  std::map<int64_t, vlx_model::Support> support_overrides;
  std::map<int64_t, int64_t> section_overrides;
  std::map<int64_t, double> cables;
  Active() {
    for (int b = 1; b <= kBars; ++b) bars.insert(b);
  }
  ActiveView view() const { return {bars, supports, support_overrides, {}, section_overrides, cables}; }
};

PhasingCtx make_ctx(const Model& m) {
  auto ctx = PhasingCtx::make(m, kLaw, 0.0);
  EXPECT_TRUE(ctx.ok()) << (ctx.ok() ? "" : ctx.error().message());
  return std::move(ctx).value();
}

vlx_model::Load tip_moment_y(double my) { return vlx_model::NodalForce{kBars + 1, 0, 0, 0, 0, my, 0}; }

const double* tip(const CaseResult& c) { return c.u_full.data() + 6 * kBars; }

}  // namespace

// A moment M about -y bends the cantilever up into the x-z plane: the tip
// goes to x = L sin(t)/t, z = L (1 - cos(t))/t with t = ML/EI.  Applied in
// one increment, or in two halves where the second starts stress-free from
// the geometry the first left, the tip lands on the same closed form.  Had
// the second half been solved on the undeformed geometry, it would have
// repeated the first and the tip would be far off.
TEST(PhasingCorotIncrement, ElasticaUnderATipMomentInOneAndTwoIncrements) {
  const Model m = cantilever();
  const PhasingCtx ctx = make_ctx(m);
  const Active active;
  const double theta = 1.5, moment = theta * kE * kI / kLen;
  const double want_x = kLen * std::sin(theta) / theta - kLen, want_z = kLen * (1 - std::cos(theta)) / theta;

  for (int steps : {1, 2}) {
    SCOPED_TRACE(steps);
    CaseResult acc = ctx.zero_increment();
    for (int s = 0; s < steps; ++s) {
      auto inc = solve_increment_gnl(ctx, active.view(), acc, AnalysisRegime::Corotational,
                                     {tip_moment_y(-moment / steps)});
      ASSERT_TRUE(inc.ok()) << inc.error().message();
      EXPECT_TRUE(inc->non_superposable);
      EXPECT_EQ(inc->case_id, kNoLoadCase);
      // Pure bending in every increment: each bar carries the increment's
      // moment at both ends and no axial force, whatever its rotation.
      for (size_t b = 0; b < kBars; ++b) {
        const auto& f = inc->bar_forces.f_local(b);
        // (the co-rotated moments differ from the global one by the second
        // order of the bar's own end rotations, about 0.04 here)
        EXPECT_NEAR(std::abs(f[4]), moment / steps, 2e-3 * moment / steps) << b;
        EXPECT_NEAR(std::abs(f[10]), moment / steps, 2e-3 * moment / steps) << b;
        EXPECT_NEAR(f[6], 0.0, 1e-6 * moment) << b;
      }
      EXPECT_NEAR(inc->reactions[4], moment / steps, 1e-8 * moment);
      accumulate(acc, *inc);
    }
    EXPECT_NEAR(tip(acc)[0], want_x, 1e-3 * kLen);
    EXPECT_NEAR(tip(acc)[2], want_z, 1e-3 * kLen);
    EXPECT_NEAR(tip(acc)[1], 0.0, 1e-12);
    EXPECT_NEAR(tip(acc)[4], -theta, 1e-3 * theta);
    // The bar that was never activated carries nothing and its free end
    // does not move; every active bar is read at its ends only.
    for (double x : acc.bar_forces.f_local(kBars)) EXPECT_EQ(x, 0.0);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(acc.u_full[6 * (kBars + 1) + c], 0.0);
    EXPECT_EQ(acc.ends_only.size(), size_t{kBars});
  }
}

// The increment is solved on the geometry moved by the accumulated
// displacements: on a cantilever stretched by 1 %, an axial tip force F
// lengthens it by F L' / EA with L' the stretched length; the records keep
// the undeformed bar lengths of the model.
TEST(PhasingCorotIncrement, SolvedOnTheMovedGeometryWithTheUndeformedLengthsReturned) {
  const Model m = cantilever();
  const PhasingCtx ctx = make_ctx(m);
  const Active active;
  CaseResult acc = ctx.zero_increment();
  for (int i = 0; i <= kBars; ++i) acc.u_full[6 * i] = 0.01 * kLen * i / kBars;
  const double force = 1e-6 * kE * kArea;
  auto inc = solve_increment_gnl(ctx, active.view(), acc, AnalysisRegime::Corotational,
                                 {vlx_model::NodalForce{kBars + 1, force, 0, 0, 0, 0, 0}});
  ASSERT_TRUE(inc.ok()) << inc.error().message();
  EXPECT_NEAR(tip(*inc)[0], force * 1.01 * kLen / (kE * kArea), 1e-9 * kLen);
  EXPECT_NEAR(inc->reactions[0], -force, 1e-9 * force);
  for (size_t b = 0; b < kBars; ++b) {
    EXPECT_NEAR(inc->bar_forces.f_local(b)[6], force, 1e-9 * force) << b;
    EXPECT_NEAR(inc->bar_forces.d_local(b)[6] - inc->bar_forces.d_local(b)[0], force * 1.01 * kLen / kBars / (kE * kArea),
                1e-9 * kLen)
        << b;
  }
  for (size_t b = 0; b < m.bars.size(); ++b) EXPECT_EQ(inc->bar_forces.length(b), ctx.bar_length()[b]) << b;
}

// What the co-rotational solver cannot represent is refused with its kind
// word ahead of the solver's own text; a failure of the analysis layer
// inside the solver comes back as that error, its text unchanged.
TEST(PhasingCorotIncrement, RefusalsCarryTheirKindWordAndAnalysisErrorsPassThrough) {
  Model m = cantilever();
  vlx_model::Support spring;
  spring.node = kBars + 1;
  spring.blocked[2] = true;
  spring.kind = vlx_model::SupportElasticDiag{{std::nullopt, std::nullopt, 1e3}};
  m.supports.push_back(spring);
  const PhasingCtx ctx = make_ctx(m);
  const CaseResult zero = ctx.zero_increment();
  const std::string head = "phasage Corotational stage increment ";

  Active plain;
  auto bar_load = solve_increment_gnl(ctx, plain.view(), zero, AnalysisRegime::Corotational,
                                      {vlx_model::BarUniform{3, 0.0, 0.0, -1.0, vlx_model::LoadFrame::Global}});
  ASSERT_FALSE(bar_load.ok());
  EXPECT_EQ(bar_load.error().kind(), PhasingError::Kind::CorotationalIncrement);
  EXPECT_EQ(bar_load.error().message(),
            head + "[load_unsupported]: " + corot::NonlinearError::load_class("BarUniform").message());

  Active sprung;
  sprung.supports.insert(kBars + 1);
  auto spring_fail =
      solve_increment_gnl(ctx, sprung.view(), zero, AnalysisRegime::Corotational, {tip_moment_y(1.0)});
  ASSERT_FALSE(spring_fail.ok());
  EXPECT_EQ(spring_fail.error().kind(), PhasingError::Kind::CorotationalIncrement);
  EXPECT_EQ(spring_fail.error().message(),
            head + "[support_unsupported]: " +
                corot::NonlinearError::non_rigid_support(kBars + 1, "elastic (diagonal) support").message());

  // Accumulated displacements that fold bar 5 onto a point: the moved model
  // does not validate, and that model error is what the increment returns.
  CaseResult folded = ctx.zero_increment();
  for (int i = 5; i <= kBars + 1; ++i) folded.u_full[6 * i] = -kLen / kBars;
  auto degenerate =
      solve_increment_gnl(ctx, plain.view(), folded, AnalysisRegime::Corotational, {tip_moment_y(1.0)});
  ASSERT_FALSE(degenerate.ok());
  ASSERT_NE(degenerate.error().analysis_error(), nullptr);
  EXPECT_EQ(degenerate.error().analysis_error()->kind(), AnalysisError::Kind::Model);
  EXPECT_EQ(degenerate.error().message(), "model error: bar 5 has zero length");
}


// A large rotation takes several Newton iterations: the stop is asked
// between them, and a stop ends the increment with the interrupted kind.
TEST(PhasingCorotIncrement, StopIsAskedBetweenNewtonIterations) {
  const Model m = cantilever();
  const PhasingCtx ctx = make_ctx(m);
  const Active active;
  const CaseResult acc = ctx.zero_increment();
  const double moment = 1.5 * kE * kI / kLen;
  int asked = 0;
  vlx_testing::StopWhen never([&] { return ++asked < 0; });
  auto done = solve_increment_gnl(ctx, active.view(), acc, AnalysisRegime::Corotational, {tip_moment_y(-moment)},
                                  never);
  ASSERT_TRUE(done.ok()) << done.error().message();
  ASSERT_GT(asked, 1);
  vlx_testing::StopWhen always([] { return true; });
  auto stopped = solve_increment_gnl(ctx, active.view(), acc, AnalysisRegime::Corotational, {tip_moment_y(-moment)},
                                     always);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().is_interrupted());
}
