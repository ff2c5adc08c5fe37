// Every cable-kernel error text, produced by the operation that detects it,
// and the order in which the checks report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cable/catenary.hpp"
#include "cable/damped_newton.hpp"
#include "cable/k_comb.hpp"
#include "cable/tension_control.hpp"
#include "cable/unstrained_length.hpp"

namespace {

using vlx_cable::CableError;
using vlx_cable::control::TensionTarget;
using vlx_cable::kernel::CableSolveOptions;
using vlx_cable::kernel::solve_catenary;
using vlx_cable::kernel::solve_catenary_l0;
const CableSolveOptions kOpts{100, 1e-12, 200, 1e-13};
const double kNan = std::nan("");

// A solve that succeeds against expectation yields "<ok>", so the comparison fails with a readable
// text instead of asking a good result for its error.
template <class R>
std::string text(const R& r) {
  return r.ok() ? std::string("<ok>") : r.error().message();
}

TEST(CableError, SolveCatenaryChecksInOrder) {
  struct Case { double dx, dz, l0, ea, w; const char* text; };
  // Many rows leave later inputs bad as well, so the text proves the order and not just the check.
  // With ea = 0, l0 = -1 and w = -1, EA must be named; once EA is valid, L0 is next. All five
  // values are tested for being finite before the sign of any is looked at.
  const Case cases[] = {
      {kNan, kNan, kNan, kNan, kNan, "non-finite cable input: dx"},
      {1, INFINITY, kNan, 1, 1, "non-finite cable input: dz"},
      {1, 0, -INFINITY, kNan, 1, "non-finite cable input: l0"},
      {1, 0, 1, kNan, kNan, "non-finite cable input: ea"},
      {1, 0, 1, 1, INFINITY, "non-finite cable input: w"},
      {100, 0, -1, 0, -1, "cable EA must be > 0 (got 0)"},
      {100, 0, -1, 1e6, -1, "cable L0 must be > 0 (got -1)"},
      {100, 0, 101, 1e6, -0.5, "cable weight per length must be >= 0 (got -0.5)"},
      {1e-13, 10, 10.5, 1e6, 1,
       "vertical cable chord (horizontal projection 1e-13 vs scale 10.5): the (H,V) "
       "catenary parameterization degenerates; vertical hangers are not supported by this "
       "kernel"},
      {-3, 4, 6, 1e6, 1,
       "vertical cable chord (horizontal projection -3 vs scale 6): the (H,V) catenary "
       "parameterization degenerates; vertical hangers are not supported by this kernel"},
      {106, 0, 100, 1e6, 1,
       "chord length 106 exceeds the stretched cable length admissible within the linear-elastic "
       "model (105 at 0.05 mean strain)"},
      {100, 0, 100, 1e6, 0,
       "weightless cable with chord 100 <= L0 100: zero tension, indeterminate geometry"},
  };
  // The scale in the vertical texts is the larger of chord and L0: 10.5 over a chord of 10, and 6
  // over a chord of 5. The row with dx = -3 shows that the projection is compared with its sign.
  // The length limit is 100 * 1.05 = 105, so a chord of 106 is refused.
  for (const auto& c : cases) {
    EXPECT_EQ(text(solve_catenary(kOpts, c.dx, c.dz, c.l0, c.ea, c.w)), c.text);
  }
}

TEST(CableError, NewtonCapsReportSolverAndSteps) {
  // The shared options are const, so each cap is set on a copy.
  CableSolveOptions none = kOpts;
  none.max_iter = 0;
  EXPECT_EQ(text(solve_catenary(none, 100, 10, 101, 1e6, 20)),
            "catenary-newton did not converge within 0 iterations");
  CableSolveOptions one = kOpts;
  // One step cannot be enough for this cable, which catenary_test.cpp expects to take at least
  // two.
  one.max_iter = 1;
  auto r = solve_catenary(one, 100, 10, 101, 1e6, 20);
  EXPECT_EQ(text(r), "catenary-newton did not converge within 1 iterations");
  EXPECT_EQ(r.error().kind, CableError::Kind::NotConverged);
  // The error carries the cap that was reached.
  EXPECT_EQ(r.error().iterations, 1u);
  EXPECT_EQ(text(solve_catenary_l0(none, 100, 10, 4000, 1e6, 20)),
            "catenary-l0-newton did not converge within 0 iterations");
}

TEST(CableError, UnstrainedLengthChecksInOrder) {
  struct Case { double dx, dz, h, ea, w; const char* text; };
  // The order differs from the argument order: h comes before ea in the finite checks, but its
  // sign is tested after EA and weight, as the row with -1, -2 and -3 shows. L0 is the unknown
  // here, so the scale in the last row comes from the chord alone, and coincident anchors report 0
  // against 0.
  const Case cases[] = {
      {kNan, 0, 1, 1, 1, "non-finite cable input: dx"},
      {1, kNan, 1, 1, 1, "non-finite cable input: dz"},
      {1, 0, INFINITY, kNan, 1, "non-finite cable input: h"},
      {1, 0, 1, kNan, 1, "non-finite cable input: ea"},
      {1, 0, 1, 1, kNan, "non-finite cable input: w"},
      {1, 0, -1, -2, -3, "cable EA must be > 0 (got -2)"},
      {1, 0, -1, 2, -3, "cable weight per length must be >= 0 (got -3)"},
      {1, 0, -1, 2, 3, "tension-control target must be > 0 (got -1)"},
      {0, 0, 1, 2, 3,
       "vertical cable chord (horizontal projection 0 vs scale 0): the (H,V) catenary "
       "parameterization degenerates; vertical hangers are not supported by this kernel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(solve_catenary_l0(kOpts, c.dx, c.dz, c.h, c.ea, c.w)), c.text);
  }
}

TEST(CableError, TensionControlTargetAndBracketTexts) {
  using vlx_cable::control::solve_tension_control;
  EXPECT_EQ(text(solve_tension_control({TensionTarget::Kind::T2, kNan}, kOpts, 100, 0, 1e6, 1)),
            "non-finite cable input: target tension");
  EXPECT_EQ(text(solve_tension_control({TensionTarget::Kind::H, 0.0}, kOpts, 100, 0, 1e6, 1)),
            "tension-control target must be > 0 (got 0)");
  // chord / 1.045 with a chord of 104.5 is exactly 100.
  EXPECT_EQ(text(solve_tension_control({TensionTarget::Kind::H, 1e9}, kOpts, 104.5, 0, 1e6, 1)),
            "tension control could not bracket the taut-branch root on L0 in [100, 100]: target "
            "tension above the elastic cap or below the self-weight floor");
}

TEST(CableError, KCombChecksInOrder) {
  using vlx_cable::surrogate::k_comb;
  // Each call leaves a later argument NaN where there is one, so these four lines fix the order
  // ea, lc, w, h.
  EXPECT_EQ(text(k_comb(kNan, kNan, 1, 1)), "non-finite cable input: ea");
  EXPECT_EQ(text(k_comb(1, kNan, kNan, 1)), "non-finite cable input: lc");
  EXPECT_EQ(text(k_comb(1, 1, kNan, kNan)), "non-finite cable input: w");
  EXPECT_EQ(text(k_comb(1, 1, 1, -INFINITY)), "non-finite cable input: h");
  // All arguments are finite from here on, and the signs are checked in the same order. The length
  // passed as lc is named L0 in this text.
  EXPECT_EQ(text(k_comb(-1, -1, -1, -1)), "cable EA must be > 0 (got -1)");
  EXPECT_EQ(text(k_comb(1, 0, -1, -1)), "cable L0 must be > 0 (got 0)");
  EXPECT_EQ(text(k_comb(1, 1, -1, -1)), "cable weight per length must be >= 0 (got -1)");
  EXPECT_EQ(text(k_comb(1, 1, 1, 0)), "tension-control target must be > 0 (got 0)");
}

// No solve is involved: the constructors are called directly, which pins the number formatting,
// such as 100.275 without trailing zeros.
TEST(CableError, EveryKindHasItsText) {
  // Texts straight from the constructors, including a fractional bracket.
  EXPECT_EQ(CableError::bracket_failed(95.5, 100.275).message(),
            "tension control could not bracket the taut-branch root on L0 in [95.5, 100.275]: "
            "target tension above the elastic cap or below the self-weight floor");
  EXPECT_EQ(CableError::not_converged("brent-tension-control", 200).message(),
            "brent-tension-control did not converge within 200 iterations");
  EXPECT_EQ(CableError::non_positive_target(-2.5).message(),
            "tension-control target must be > 0 (got -2.5)");
}

// A NaN in either residual component is neither converged nor an improvement.
TEST(CableError, ResidualNormPropagatesNaN) {
  using vlx_cable::kernel::detail::residual_norm;
  // std::fmax returns the other argument when one is NaN, so a norm built on it alone would give 0
  // here and pass for convergence. Both positions are tested because an ordinary comparison may
  // lose the NaN in just one of them.
  EXPECT_TRUE(std::isnan(residual_norm(kNan, 0.0)));
  EXPECT_TRUE(std::isnan(residual_norm(0.0, kNan)));
  // The norm is the larger absolute value, so the sign of -3 is dropped.
  EXPECT_EQ(residual_norm(-3.0, 2.0), 3.0);
}

}  // namespace
