// Message number texts: float placeholders, integers, texts and lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/format.hpp"

using vlx_text::format;

TEST(Format, FloatPlaceholders) {
  struct Case { double v; const char* shortest; };
  const Case cases[] = {
      {2.0, "2"}, {0.25, "0.25"}, {1e-7, "0.0000001"}, {-1.0, "-1"}, {0.0, "0"},
      {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e21"}, {9999999999999998.0, "9999999999999998"},
      {1e16, "1e16"}, {1e30, "1e30"}, {-1.5e22, "-1.5e22"}, {1e-9, "0.000000001"},
      {1.2345e-10, "1.2345e-10"}, {123.456, "123.456"}, {-0.0, "-0"},
      {std::nan(""), "NaN"}, {INFINITY, "inf"}, {-INFINITY, "-inf"},
  };
  // The expected text is streamed as well, because every row fails on this one line.
  for (const auto& c : cases) EXPECT_EQ(format("{}", c.v), c.shortest) << c.shortest;
  // The extremes of the range read in a few characters, all digits kept.
  EXPECT_EQ(format("{}", -std::numeric_limits<double>::max()), "-1.7976931348623157e308");
  // The smallest positive double is about 4.94e-324. One digit is enough to tell it from its
  // neighbours, so the shortest text is 5e-324.
  EXPECT_EQ(format("{}", std::numeric_limits<double>::denorm_min()), "5e-324");
  EXPECT_EQ(format("{:.2e}", 0.0231), "2.31e-2");
  EXPECT_EQ(format("{:.3e}", 1.5e-10), "1.500e-10");
  // 12345 is exactly 1.2345e4, a tie at three decimals, and it goes to the even digit: 1.234, not
  // 1.235.
  EXPECT_EQ(format("{:.3e}", 12345.0), "1.234e4");
  EXPECT_EQ(format("{:.6}", 1.0 / 3.0), "0.333333");
  // Without the e, the precision counts decimals, not significant digits, and trailing zeros stay.
  EXPECT_EQ(format("{:.2}", 2.5), "2.50");
}

TEST(Format, IntegersTextsAndLists) {
  EXPECT_EQ(format("node {}: {} vs {}", int64_t(-3), 2.0, 1.0), "node -3: 2 vs 1");
  // The width of 18 includes the 0x prefix, which leaves 16 hex digits.
  EXPECT_EQ(format("{:#018x}", uint64_t(0xabc)), "0x0000000000000abc");
  EXPECT_EQ(format("{:?}", std::vector<int64_t>{0, 3}), "[0, 3]");
  EXPECT_EQ(format("unknown DOF '{}'", std::string("qq")), "unknown DOF 'qq'");
  EXPECT_EQ(format("{{literal}} {}", size_t(7)), "{literal} 7");
}
