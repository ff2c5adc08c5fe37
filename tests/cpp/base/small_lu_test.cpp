// The small dense LU: the two singularity rules, row exchanges and inverses.
#include <gtest/gtest.h>

#include "base/small_lu.hpp"

namespace {

namespace la = vlx_base::small_lu;

TEST(SmallLu, RelativePivotThresholdAndInverse) {
  EXPECT_FALSE(la::lu_pp<3>({1, 0, 0, 0, 1e-15, 0, 0, 0, 1}).has_value());
  EXPECT_TRUE(la::lu_pp<3>({1, 0, 0, 0, 1e-13, 0, 0, 0, 1}).has_value());
  EXPECT_FALSE(la::lu_pp<3>({}).has_value());
  const auto inv = la::inv_via_lu<3>({4, 1, 2, 1, 3, 0.5, 2, 0.5, 5}).value();
  const double ref[9] = {0.33522727272727, -0.09090909090909, -0.125, -0.09090909090909, 0.36363636363636, 0.0,
                         -0.125, 0.0, 0.25};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(inv[i], ref[i], 1e-13);
  // A 6x6 with a zero leading entry needs row swaps (reference from numpy.linalg.inv).
  const la::Mat<6> b6{0, 2, 1, 0, 0, 3, 1, 0, 0, 2, 0, 0, 0, 1, 4, 0, 1, 0,
                      2, 0, 1, 5, 0, 1, 0, 0, 1, 0, 3, 2, 1, 1, 0, 0, 2, 6};
  const double row0[6] = {-0.5321100917431192, 2.0642201834862393, 0.47706422018348627,
                          -0.8256880733944958, -0.55045871559633,  0.5871559633027522};
  const auto inv6 = la::inv_via_lu<6>(b6).value();
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(inv6[j], row0[j], 1e-13);
}

TEST(SmallLu, ExactZeroRuleRefusesOnlyAZeroColumn) {
  constexpr auto exact = la::Singular::ExactZero;
  // Far below the relative threshold of a mixed matrix, yet solved exactly.
  const la::Mat<3> tiny{1e-300, 0, 0, 0, 1e-300, 0, 0, 0, 1e-300};
  const auto f = la::lu_pp<3>(tiny, exact);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(la::lu_solve<3>(*f, {1e-300, 2e-300, 3e-300}), (la::Vec<3>{1, 2, 3}));
  const la::Mat<3> mixed{1, 0, 0, 0, 1e-15, 0, 0, 0, 1};
  EXPECT_TRUE(la::lu_pp<3>(mixed, exact).has_value());
  EXPECT_FALSE(la::lu_pp<3>(mixed).has_value());
  EXPECT_FALSE(la::lu_pp<3>({1, 0, 2, 3, 0, 4, 5, 0, 6}, exact).has_value());
  // Pivoting: a zero leading entry is exchanged, not refused.
  const auto g = la::lu_pp<3>({0, 1, 0, 1, 0, 0, 0, 0, 2}, exact);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(la::lu_solve<3>(*g, {3, 4, 10}), (la::Vec<3>{4, 3, 5}));
}

}  // namespace
