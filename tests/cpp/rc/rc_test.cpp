// Reinforced-concrete kernels: the crushing limit, the mirror of a layout,
// the capacity at the pivots and the section state whichever search finds
// it.
#include <gtest/gtest.h>

#include <cmath>

#include "rc/capacity.hpp"
#include "rc/state.hpp"
#include "rc/state_descent.hpp"

namespace {

using namespace vlx_rc;

TEST(RcLaw, CrushingLimitCarriesARelativeTolerance) {
  const RcConcreteLaw law = ParabolaRectangle{20e6, 0.002, 0.0035, 2.0};
  EXPECT_EQ(stress(law, -0.0035 * (1 + 5e-13)), -20e6);
  EXPECT_EQ(stress(law, -0.0035 * (1 + 2e-12)), 0.0);
  EXPECT_EQ(stress(law, -0.001), -20e6 * (1 - 0.25));
  EXPECT_EQ(stress(law, 1e-3), 0.0);
  EXPECT_EQ(tangent(law, -0.001), 20e6 * 2 / 0.002 * 0.5);
  const RcConcreteLaw steel = Bilinear{200e9, 435e6};
  EXPECT_EQ(stress(steel, 0.01), 435e6);
  EXPECT_EQ(tangent(steel, 0.01), 0.0);
}

TEST(RcLayout, MirrorAppendsNegatedCopies) {
  RebarLayout l;
  l.bars = {{0.0, 0.2, 1e-4, 5e8}, {0.1, -0.2, 2e-4, 5e8}};
  l.mirror(true);
  ASSERT_EQ(l.bars.size(), 4u);
  EXPECT_TRUE(std::signbit(l.bars[2].y));
  EXPECT_EQ(l.bars[2].z, 0.2);
  EXPECT_EQ(l.bars[3].y, -0.1);
  l.mirror(false);
  ASSERT_EQ(l.bars.size(), 8u);
  EXPECT_EQ(l.bars[4].z, -0.2);
}

TEST(RcCapacity, EmptySectionIsSingularAndZeroActionIsJustified) {
  ConcreteSection s{ParabolaRectangle{20e6, 0.002, 0.0035, 2.0}, {}, 200e9};
  RebarLayout none;
  const auto c = ultimate_capacity(s, none, {0.0, 1.0, 0.0});
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().kind, RcError::Kind::Singular);
  // A zero action is justified without looking at the section at all.
  s.steel_e = -1.0;
  const auto j = justify_uls(s, none, {0.0, 0.0, 0.0});
  ASSERT_TRUE(j.ok());
  EXPECT_EQ(j->value, 0.0);
  EXPECT_EQ(j->margin, 1.0);
  EXPECT_FALSE(j->failed);
}

TEST(RcCapacity, PlainConcreteOutOfReachHasNoCapacity) {
  // 0.3 x 0.5 in 1 x 10 fibres, no bars: no tension, load points within
  // |z| <= 0.225 only.
  ConcreteSection s{ParabolaRectangle{20e6, 0.002, 0.0035, 2.0}, {}, 200e9};
  for (int j = 0; j < 10; ++j) s.fibres.push_back({0.0, -0.225 + 0.05 * j, 0.015});
  RebarLayout none;
  for (const Action& a : {Action{0.0, 50e3, 0.0}, Action{1e3, 0.0, 0.0}, Action{-1e6, 230e3, 0.0}}) {
    const auto j = justify_uls(s, none, a);
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(j->value, INFINITY);
    EXPECT_TRUE(j->failed);
    EXPECT_EQ(ultimate_capacity(s, none, a).value(), (Action{0.0, 0.0, 0.0}));
  }
  const auto inside = ultimate_capacity(s, none, {-1e6, 150e3, 0.0});
  ASSERT_TRUE(inside.ok());
  EXPECT_LT((*inside)[0], 0.0);
}

TEST(RcState, NewtonAndDescentFindTheSamePlane) {
  // A 1.2 x 0.8 m C30/37 pier in 24 x 16 fibres with 10 bars of 4.9 cm2:
  // actions at 0.5 to 0.99 of their capacity on rays all round, where the
  // Newton finds the plane; the descent, which takes over where the Newton
  // loses it, must find the same plane.
  ConcreteSection s{ParabolaRectangle{20e6, 0.002, 0.0035, 2.0}, {}, 200e9};
  for (int i = 0; i < 24; ++i)
    for (int j = 0; j < 16; ++j) s.fibres.push_back({-0.575 + 0.05 * i, -0.375 + 0.05 * j, 0.0025});
  RebarLayout bars;
  for (int k = 0; k < 5; ++k)
    for (double z : {-0.34, 0.34}) bars.bars.push_back({-0.54 + 0.27 * k, z, 4.9e-4, 435e6});
  const Action rays[] = {{-8e6, 1.5e6, 0.0},  {-3e6, -2e6, 1e6},  {2e6, 0.5e6, -0.3e6},
                         {-12e6, 0.2e6, 1e6}, {0.0, 0.0, 3e6},    {-1e6, 3e6, 3e6}};
  for (const Action& ray : rays) {
    const auto c = ultimate_capacity(s, bars, ray);
    ASSERT_TRUE(c.ok());
    for (double u : {0.5, 0.9, 0.99}) {
      const Action a{u * (*c)[0], u * (*c)[1], u * (*c)[2]};
      const auto newton = solve_state(s, bars, a);
      ASSERT_TRUE(newton.ok());
      const auto pts = checked_points(s, bars, a, false);
      ASSERT_TRUE(pts.ok());
      const auto m = state_detail::measures_of(*pts, a);
      const auto descent = state_detail::descend(*pts, m.residual, m.k0, vlx_base::StopCheck::never());
      ASSERT_TRUE(descent.ok());
      // Strains at the section's reach (0.72 m from its middle).
      const double reach = 0.72;
      const double scale = std::fabs(newton->eps0) + reach * (std::fabs(newton->ky) + std::fabs(newton->kz));
      EXPECT_NEAR(descent->eps0, newton->eps0, 1e-10 * scale);
      EXPECT_NEAR(descent->ky * reach, newton->ky * reach, 1e-10 * scale);
      EXPECT_NEAR(descent->kz * reach, newton->kz * reach, 1e-10 * scale);
    }
  }
}

}  // namespace
