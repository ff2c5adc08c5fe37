// Catenary solves against an independent solution of Irvine's equations by
// scipy.optimize.fsolve (fixtures/gen_catenary_reference.py; the values below
// are its output, cross-checked with a 40-digit mpmath findroot).
#include <gtest/gtest.h>

#include <cmath>

#include "cable/catenary.hpp"
#include "cable/tension_control.hpp"
#include "cable/unstrained_length.hpp"

namespace {

using vlx_cable::kernel::CableSolveOptions;
const CableSolveOptions kOpts{100, 1e-12, 200, 1e-13};

// The tolerance scales with the size of the expected value, so an expected zero would demand an
// exact match.
void expect_rel(double got, double want, double rel, const char* what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

TEST(CatenaryReference, EndForcesMatchFsolve) {
  struct Case { double dx, dz, l0, ea, w, h, v; };
  const Case cases[] = {
      {100.0, 10.0, 101.0, 1000000.0, 20.0, 4205.90935577225, -581.6139791902361},
      {300.0, -40.0, 320.0, 200000.0, 5.0, 1202.4325614769136, -980.1983903119357},
      {250.0, 60.0, 258.0, 500000.0, 12.0, 4996.748793082648, -314.0742176777886},
      // Taut and light: solved in the small-sag series form.
      {80.0, 5.0, 79.9, 10000000.0, 0.5, 31990.50320877302, 1979.4317085566024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    auto r = vlx_cable::kernel::solve_catenary(kOpts, c.dx, c.dz, c.l0, c.ea, c.w);
    ASSERT_TRUE(r.ok()) << r.error().message();
    expect_rel(r->h, c.h, 1e-10, "H");
    expect_rel(r->v1, c.v, 1e-9, "V");
    // The series form is due when 0.005 H is at least the weight w L0. In the last case 0.005 *
    // 31990.5 is about 160 against 39.95, so it applies; in the first, 21 against 2020 rules it
    // out.
    EXPECT_EQ(r->taut_series, 0.005 * r->h >= c.w * c.l0);
    EXPECT_GT(r->iters, 0u);
    EXPECT_LE(r->iters, 20u);
  }
}

TEST(CatenaryReference, UnstrainedLengthMatchesFsolve) {
  struct Case { double dx, dz, h, ea, w, v, l0; };
  const Case cases[] = {
      {100.0, 10.0, 4000.0, 1000000.0, 20.0, -602.995699010366, 101.11938129841766},
      {300.0, -40.0, 2500.0, 200000.0, 5.0, -1100.757956960328, 303.14325558070493},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    auto r = vlx_cable::kernel::solve_catenary_l0(kOpts, c.dx, c.dz, c.h, c.ea, c.w);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // H is prescribed in this solve and must come back unchanged, so it is compared exactly; L0
    // and V are the unknowns.
    EXPECT_EQ(r->h, c.h);
    expect_rel(r->l0, c.l0, 1e-11, "L0");
    expect_rel(r->v1, c.v, 1e-9, "V");
  }
}

TEST(CatenaryReference, EndTensionTargetMatchesFsolve) {
  // dx, dz, T1, EA, w -> L0, H, V
  const double dx = 120.0, dz = 15.0, t1 = 9000.0, ea = 800000.0, w = 25.0;
  const double l0 = 120.10758926251596, h = 8992.505037391464, v = -367.22357289413236;
  // T1 is the full tension at end 1, not its horizontal part: the reference H and V combine to
  // sqrt(8992.505^2 + 367.224^2) = 9000.
  vlx_cable::control::TensionTarget target{vlx_cable::control::TensionTarget::Kind::T1, t1};
  auto r = vlx_cable::control::solve_tension_control(target, kOpts, dx, dz, ea, w);
  ASSERT_TRUE(r.ok()) << r.error().message();
  expect_rel(r->l0, l0, 1e-12, "L0");
  expect_rel(r->forces.h, h, 1e-9, "H");
  expect_rel(r->forces.v1, v, 1e-7, "V");
  // The forces must belong to the very length that is returned, not to a neighbouring step of the
  // search.
  EXPECT_EQ(r->forces.l0, r->l0);
}

}  // namespace
