// Reinforced-concrete kernels: the crushing limit, the mirror of a layout
// and the capacity at the pivots.
#include <gtest/gtest.h>

#include <cmath>

#include "rc/capacity.hpp"
#include "rc/state.hpp"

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

}  // namespace
