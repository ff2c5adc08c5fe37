// Concomitant scheduling: factor choice of the combination rule, strict
// replacement and tie/NaN handling of the candidate rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scheduler/concomitant.hpp"

using vlx_scheduler::candidate_extremes;
using vlx_scheduler::combine_extremes;
using vlx_scheduler::FactoredSource;
using vlx_scheduler::Vec6;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Vec6 axpy(double a, const Vec6& x, double b, const Vec6& y) {
  Vec6 r{};
  for (size_t c = 0; c < 6; ++c) r[c] = a * x[c] + b * y[c];
  return r;
}

}  // namespace

TEST(CombineExtremes, EachTermTakesTheFactorThatPushesTheExtreme) {
  // Privileged component 2: +2 in A, -3 in B.
  const Vec6 a{1.0, -4.0, 2.0, 0.5, 7.0, -1.0};
  const Vec6 b{3.0, 2.0, -3.0, 1.5, -2.0, 8.0};
  auto e = combine_extremes({{a, 1.0, 1.5}, {b, 0.0, 1.2}}, 2);
  ASSERT_TRUE(e);
  // max = 1.5 A + 0 B, min = 1.0 A + 1.2 B, every component with the same factors.
  const Vec6 want_max = axpy(1.5, a, 0.0, b);
  const Vec6 want_min = axpy(1.0, a, 1.2, b);
  for (size_t c = 0; c < 6; ++c) {
    EXPECT_DOUBLE_EQ(e->max.values[c], want_max[c]) << c;
    EXPECT_DOUBLE_EQ(e->min.values[c], want_min[c]) << c;
  }
  EXPECT_DOUBLE_EQ(e->max.value, 3.0);
  EXPECT_DOUBLE_EQ(e->min.value, -1.6);
  EXPECT_EQ(e->max.source, -1);
  EXPECT_EQ(e->min.source, -1);
}

TEST(CombineExtremes, ZeroNaNAndDegenerateTerms) {
  // A zero privileged value gives equal products: both sums take cfmax.
  const Vec6 z{5.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  auto e = combine_extremes({{z, 0.5, 2.0}}, 1);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->max.values[0], 10.0);
  EXPECT_EQ(e->min.values[0], 10.0);

  // A NaN privileged value: neither comparison holds, both sums take cfmin.
  const Vec6 n{4.0, kNaN, 0.0, 0.0, 0.0, 0.0};
  e = combine_extremes({{n, 0.5, 2.0}}, 1);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->max.values[0], 2.0);
  EXPECT_EQ(e->min.values[0], 2.0);
  EXPECT_TRUE(std::isnan(e->max.value));

  // (0.0, 1.35) on a positive value: only the max carries the case.
  const Vec6 p{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  e = combine_extremes({{p, 0.0, 1.35}}, 4);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->max.value, 1.35 * 5.0);
  EXPECT_EQ(e->min.value, 0.0);
  for (size_t c = 0; c < 6; ++c) EXPECT_EQ(e->min.values[c], 0.0);

  EXPECT_FALSE(combine_extremes({}, 0));
  EXPECT_FALSE(combine_extremes({{p, 1.0, 1.0}}, 6));
}

TEST(CandidateExtremes, StrictReplacementKeepsEarlierOnTies) {
  const Vec6 a{4.5, 1.0, 0, 0, 0, 0};
  const Vec6 b{4.4, 2.0, 0, 0, 0, 0};
  auto e = candidate_extremes({a, b}, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->max.source, 0);
  EXPECT_EQ(e->min.source, 1);
  EXPECT_EQ(e->max.values, a);
  EXPECT_EQ(e->min.values, b);
  EXPECT_EQ(e->max.value, 4.5);
  EXPECT_EQ(e->min.value, 4.4);

  // Equal privileged values: the first wins both extremes.
  const Vec6 c{4.5, 9.0, 0, 0, 0, 0};
  e = candidate_extremes({a, c}, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->max.source, 0);
  EXPECT_EQ(e->min.source, 0);

  // A later NaN never replaces; a leading NaN is never replaced.
  const Vec6 n{kNaN, 0, 0, 0, 0, 0};
  e = candidate_extremes({a, n, b}, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->max.source, 0);
  EXPECT_EQ(e->min.source, 2);
  e = candidate_extremes({n, a, b}, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->max.source, 0);
  EXPECT_EQ(e->min.source, 0);

  EXPECT_FALSE(candidate_extremes({}, 0));
}
