// Round trips: L0 -> end forces -> L0 through the unstressed-length solve and
// through tension control on each kind of target, and the bracketing failures.
#include <gtest/gtest.h>

#include <cmath>

#include "cable/catenary.hpp"
#include "cable/tension_control.hpp"
#include "cable/unstrained_length.hpp"

namespace {

using vlx_cable::CableError;
using vlx_cable::control::solve_tension_control;
using vlx_cable::control::TensionTarget;
using vlx_cable::kernel::CableSolveOptions;
using vlx_cable::kernel::solve_catenary;
using vlx_cable::kernel::solve_catenary_l0;
const CableSolveOptions kOpts{100, 1e-12, 200, 1e-13};

struct Span { double dx, dz, l0, ea, w; };
const Span kSpans[] = {
    {100.0, 10.0, 101.0, 1e6, 20.0},
    {300.0, -40.0, 320.0, 2e5, 5.0},
    {250.0, 60.0, 258.0, 5e5, 12.0},
    {80.0, 5.0, 79.9, 1e7, 0.5},    // taut, series form
    {120.0, -90.0, 151.0, 3e5, 8.0},  // steep
};

TEST(RoundTrip, UnstrainedLengthRecoversL0) {
  for (const auto& s : kSpans) {
    SCOPED_TRACE(s.l0);
    auto f = solve_catenary(kOpts, s.dx, s.dz, s.l0, s.ea, s.w);
    ASSERT_TRUE(f.ok());
    auto back = solve_catenary_l0(kOpts, s.dx, s.dz, f->h, s.ea, s.w);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_NEAR(back->l0, s.l0, 1e-11 * s.l0);
    EXPECT_NEAR(back->v1, f->v1, 1e-7 * f->t1());
    EXPECT_EQ(back->h, f->h);
    EXPECT_EQ(back->dx, s.dx);
    EXPECT_EQ(back->dz, s.dz);
  }
}

TEST(RoundTrip, UnstrainedLengthBelowTheStrainCapIsRefused) {
  // H so large that the cable must be stretched beyond 5 %.
  auto r = solve_catenary_l0(kOpts, 100.0, 0.0, 1e5, 1e6, 20.0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, CableError::Kind::ChordBeyondCap);
  EXPECT_EQ(r.error().a, 100.0);
  EXPECT_LT(r.error().b, 100.0);
}

TEST(RoundTrip, TensionControlRecoversL0ForEveryTargetKind) {
  for (const auto& s : kSpans) {
    auto f = solve_catenary(kOpts, s.dx, s.dz, s.l0, s.ea, s.w);
    ASSERT_TRUE(f.ok());
    const TensionTarget targets[] = {
        {TensionTarget::Kind::H, f->h},
        {TensionTarget::Kind::T1, f->t1()},
        {TensionTarget::Kind::T2, f->t2()},
    };
    for (const auto& t : targets) {
      SCOPED_TRACE(testing::Message() << s.l0 << " kind " << int(t.kind));
      auto r = solve_tension_control(t, kOpts, s.dx, s.dz, s.ea, s.w);
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_NEAR(r->l0, s.l0, 1e-10 * s.l0);
      EXPECT_EQ(r->forces.l0, r->l0);
      EXPECT_NEAR(r->forces.h, f->h, 1e-6 * f->h);
    }
  }
}

TEST(RoundTrip, TensionControlBracketFailures) {
  const double dx = 100.0, dz = 10.0, ea = 1e6, w = 20.0;
  const double chord = std::hypot(dx, dz);

  // More than the 4.5 % mean-strain tension: nothing to bracket.
  auto high = solve_tension_control({TensionTarget::Kind::H, 1e7}, kOpts, dx, dz, ea, w);
  ASSERT_FALSE(high.ok());
  EXPECT_EQ(high.error().kind, CableError::Kind::BracketFailed);
  EXPECT_EQ(high.error().a, chord / 1.045);
  EXPECT_EQ(high.error().b, chord / 1.045);

  // End tension below what the cable's own weight imposes: the scan sees T1
  // rise again between two consecutive lengths.
  auto low = solve_tension_control({TensionTarget::Kind::T1, 500.0}, kOpts, dx, dz, ea, w);
  ASSERT_FALSE(low.ok());
  EXPECT_EQ(low.error().kind, CableError::Kind::BracketFailed);
  EXPECT_NEAR(low.error().b / low.error().a, 1.05, 1e-12);
  EXPECT_GT(low.error().a, chord);
  // The floor is real: T1 at the reported bounds exceeds the target.
  for (double l0 : {low.error().a, low.error().b}) {
    auto f = solve_catenary(kOpts, dx, dz, l0, ea, w);
    ASSERT_TRUE(f.ok());
    EXPECT_GT(f->t1(), 500.0);
  }
}

TEST(RoundTrip, TensionControlPassesKernelErrorsThrough) {
  // A weightless trial beyond the chord is slack.
  auto slack = solve_tension_control({TensionTarget::Kind::H, 100.0}, kOpts, 100.0, 0.0, 1e6, 0.0);
  ASSERT_FALSE(slack.ok());
  EXPECT_EQ(slack.error().kind, CableError::Kind::WeightlessSlack);
  auto bad_ea = solve_tension_control({TensionTarget::Kind::H, 100.0}, kOpts, 100.0, 0.0, -1.0, 1.0);
  ASSERT_FALSE(bad_ea.ok());
  EXPECT_EQ(bad_ea.error().message(), "cable EA must be > 0 (got -1)");
  // Too few Brent evaluations.
  CableSolveOptions tight = kOpts;
  tight.brent_max_iter = 2;
  auto capped = solve_tension_control({TensionTarget::Kind::H, 4000.0}, tight, 100.0, 10.0, 1e6, 20.0);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().message(), "brent-tension-control did not converge within 2 iterations");
}

}  // namespace
