// The ten-percent and Newmark 30 % rules of the engine against their sums
// written out, and their answer to a stop asked between rows or blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/dynamics/spectrum.hpp"
#include "stop_when.hpp"

using namespace vlx_analysis::dynamics;
using vlx_testing::StopWhen;

TEST(SpectrumRules, TenPercentPairsOnlyCloseModes) {
  // Modes 0 and 1 lie within 10 % of the lower (5 %), mode 2 is 50 % away;
  // a zero frequency pairs with nothing.
  const std::vector<double> v{3.0, -2.0, 4.0, 5.0};
  const std::vector<double> w{10.0, 10.5, 15.0, 0.0};
  const double expected = std::sqrt(9.0 + 4.0 + 16.0 + 25.0 + 2.0 * 6.0);
  EXPECT_DOUBLE_EQ(*combine_ten_percent(v, w), expected);
  // The boundary counts: 11 is exactly 10 % above 10.
  EXPECT_DOUBLE_EQ(*combine_ten_percent({1.0, 1.0}, {10.0, 11.0}), 2.0);
  EXPECT_EQ(*combine_ten_percent({}, {}), 0.0);
  int asked = 0;
  StopWhen stop([&] { return ++asked == 2; });
  EXPECT_FALSE(combine_ten_percent(v, w, stop).has_value());
}

TEST(SpectrumRules, ThirtyPercentIsTheWorstDirectionPlusThirtyOfTheOthers) {
  EXPECT_DOUBLE_EQ(*combine_directional_30pct({1.0, -4.0, 2.0}), 4.0 + 0.3 * 3.0);
  EXPECT_EQ(*combine_directional_30pct({}), 0.0);
  EXPECT_EQ(std::signbit(srss({})), true);  // the sum of no squares starts from -0.0
  EXPECT_DOUBLE_EQ(srss({3.0, -4.0}), 5.0);
  // Two blocks of values: the stop is asked between them, not before the first.
  const std::vector<double> many(70000, 1.0);
  EXPECT_DOUBLE_EQ(*combine_directional_30pct(many), 1.0 + 0.3 * 69999.0);
  int asked = 0;
  StopWhen stop([&] { return ++asked == 1; });
  EXPECT_FALSE(combine_directional_30pct(many, stop).has_value());
  EXPECT_EQ(asked, 1);
}
