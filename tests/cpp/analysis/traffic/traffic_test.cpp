// Influence-line queries, moving-load sweeps and the railway models on small
// hand-checked lines: the edge cases of the queries as one table, the sweep
// rule (both ends, steps 0, counts that overflow), the chunked sweeps against
// a serial loop over the same positions, and the railway tables and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "analysis/influence_line_models.hpp"
#include "analysis/traffic/catalogue.hpp"
#include "analysis/traffic/il_queries.hpp"
#include "analysis/traffic/node_sweep.hpp"
#include "analysis/traffic/railway.hpp"
#include "analysis/traffic/sweeps.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::traffic;

namespace {

using vlx_test::make_line;

InfluenceLine random_line(std::mt19937_64& rng, size_t n) {
  std::uniform_real_distribution<double> step(0.0, 2.0), val(-1.0, 1.0);
  std::vector<double> x(n), v(n);
  double s = -3.0;
  for (size_t i = 0; i < n; ++i) {
    s += (i % 7 == 3) ? 0.0 : step(rng);  // some repeated abscissae
    x[i] = s;
    v[i] = val(rng);
  }
  return make_line(x, v);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(IlQueries, EdgeCases) {
  const InfluenceLine empty = make_line({}, {});
  const InfluenceLine one = make_line({2.0}, {5.0});
  const InfluenceLine seg = make_line({0.0, 4.0}, {2.0, -2.0});
  const InfluenceLine twice = make_line({0.0, 1.0, 1.0, 2.0}, {0.0, 1.0, 3.0, 0.0});
  struct Case {
    const char* name;
    double got, want;
  };
  const double tiny = std::nextafter(4.0, kInf);
  const Case cases[] = {
      {"empty il_at", il_at(empty, 0.0), 0.0},
      {"empty integral", il_integral_between(empty, -1.0, 1.0), 0.0},
      {"empty areas", signed_integrals(empty).positive + signed_integrals(empty).negative, 0.0},
      {"empty prefix", IlPrefix(empty).prefix_at(3.0).signed_area, 0.0},
      {"one point at x0", il_at(one, 2.0), 5.0},
      {"one point elsewhere", il_at(one, 2.5), 0.0},
      {"one point area", signed_integrals(one).positive, 0.0},
      {"segment start", il_at(seg, 0.0), 2.0},
      {"segment end", il_at(seg, 4.0), -2.0},
      {"just beyond end", il_at(seg, tiny), 0.0},
      {"just before start", il_at(seg, -1e-300), 0.0},
      {"positive area", signed_integrals(seg).positive, 2.0},
      {"negative area", signed_integrals(seg).negative, -2.0},
      {"signed integral", il_integral_between(seg, 0.0, 4.0), 0.0},
      {"integral a >= b", il_integral_between(seg, 3.0, 1.0), 0.0},
      {"integral beyond ends", il_integral_between(seg, -10.0, 2.0), 2.0},
      {"repeated abscissa takes first", il_at(twice, 1.0), 1.0},
      {"window covering line, line form", signed_integrals_excluding(seg, -1.0, 5.0).positive, 0.0},
      {"window covering line, prefix form", IlPrefix(seg).signed_integrals_excluding(-1.0, 5.0).negative, 0.0},
      {"window beyond end", signed_integrals_excluding(seg, 6.0, 7.0).positive, 2.0},
      // [1, 3] counted twice: left piece [0,3] gives 2 + (-0.5)... positives 2, right piece [1,4] positive 0.5.
      {"inverted window, line form", signed_integrals_excluding(seg, 3.0, 1.0).positive, 2.5},
      {"inverted window, prefix form", IlPrefix(seg).signed_integrals_excluding(3.0, 1.0).positive, 2.0},
      {"prefix beyond end", IlPrefix(seg).prefix_at(100.0).negative, -2.0},
      {"prefix before start", IlPrefix(seg).prefix_at(-100.0).positive, 0.0},
      {"prefix at crossing", IlPrefix(seg).prefix_at(2.0).signed_area, 2.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.name;
}

TEST(IlQueries, PrefixAgreesWithLineFormOnRandomLines) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> where(-5.0, 40.0);
  for (int trial = 0; trial < 20; ++trial) {
    const InfluenceLine l = random_line(rng, 30);
    const IlPrefix p(l);
    for (int q = 0; q < 50; ++q) {
      double a = where(rng), b = where(rng);
      if (a > b) std::swap(a, b);
      const AreaPair line_form = signed_integrals_excluding(l, a, b);
      const AreaPair prefix_form = p.signed_integrals_excluding(a, b);
      EXPECT_NEAR(line_form.positive, prefix_form.positive, 1e-12);
      EXPECT_NEAR(line_form.negative, prefix_form.negative, 1e-12);
      const double s = p.prefix_at(b).signed_area - p.prefix_at(a).signed_area;
      EXPECT_NEAR(s, il_integral_between(l, a, b), 1e-12);
    }
  }
}

TEST(IlQueries, CursorReadsGiveTheBitsOfDirectReads) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> where(-6.0, 70.0), jump(0.0, 0.3);
  const InfluenceLine l = random_line(rng, 300);  // repeated abscissae included
  const IlPrefix p(l);
  // Mostly forward reads with long jumps, knots hit exactly, backward steps,
  // NaN and reads off both ends.
  std::vector<double> xs;
  double x = -7.0;
  for (int i = 0; i < 4000; ++i) {
    x += (i % 97 == 0) ? 9.0 : jump(rng);
    xs.push_back(x);
    if (i % 50 == 0) xs.push_back(where(rng));
    if (i % 61 == 0) xs.push_back(l.x[static_cast<size_t>(i) % l.x.size()]);
    if (i % 333 == 0) xs.push_back(std::nan(""));
  }
  IlCursor c(l, true), pc(l, true);
  for (double q : xs) {
    const double direct = il_at(l, q), read = c.il_at(q);
    EXPECT_TRUE(std::memcmp(&direct, &read, sizeof direct) == 0) << q;
    const double pd = p.prefix_at(q).positive, pr = p.prefix_at(q, pc).positive;
    EXPECT_TRUE(std::memcmp(&pd, &pr, sizeof pd) == 0) << q;
  }
  // A line out of order is read by binary search every time, whatever the
  // cursor has seen.
  InfluenceLine shuffled = l;
  std::swap(shuffled.x[10], shuffled.x[200]);
  IlCursor u(shuffled, false);
  for (double q : xs) {
    const double direct = il_at(shuffled, q), read = u.il_at(q);
    EXPECT_TRUE(std::memcmp(&direct, &read, sizeof direct) == 0) << q;
  }
}

TEST(IlQueries, AbscissaOrderText) {
  EXPECT_FALSE(abscissa_order_error(make_line({0.0, 1.0, 1.0, 2.0}, {0, 0, 0, 0})));
  const auto e = abscissa_order_error(make_line({0.0, 5.0, 10.0, 7.5}, {0, 0, 0, 0}));
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "influence line abscissae must be non-decreasing: x[3] = 7.5 follows x[2] = 10");
}

TEST(Sweeps, ReferenceRuleEndsAndStepsZero) {
  // Triangle 0 -> 1 -> 0 over [0, 10]; a single axle sampled at both ends
  // and at 10 / steps increments.
  const InfluenceLine tri = make_line({0.0, 5.0, 10.0}, {0.0, 1.0, 0.0});
  const std::vector<std::pair<double, double>> p1{{0.0, 3.0}};
  // The two ends alone would give 0: the axle on the peak node gives 3
  // whatever the steps.
  auto s0 = moving_load_extreme(tri, p1, 0);
  auto s1 = moving_load_extreme(tri, p1, 1);
  ASSERT_TRUE(s0.ok() && s1.ok());
  EXPECT_EQ(s0->max, 3.0);
  EXPECT_EQ(s0->min, 0.0);
  EXPECT_EQ(s1->max, 3.0);
  auto s2 = moving_load_extreme(tri, p1, 2);
  EXPECT_EQ(s2->max, 3.0);
  EXPECT_EQ(s2->min, 0.0);
  // Positive everywhere: min is not clamped to zero when every position
  // keeps the axle on the line (the sweep does not read the axle just off
  // either end: its range keeps it on).
  const InfluenceLine pos = make_line({0.0, 10.0}, {1.0, 2.0});
  auto sp = moving_load_extreme(pos, p1, 10);
  EXPECT_EQ(sp->min, 3.0);
  EXPECT_EQ(sp->max, 6.0);
  // Only positive offsets: the last position puts every axle beyond the line.
  auto fwd = moving_load_extreme(pos, {{1.0, 1.0}, {2.0, 1.0}}, 10);
  EXPECT_EQ(fwd->min, 0.0);
}

TEST(Sweeps, CountsThatOverflowAreRefused) {
  const InfluenceLine tri = make_line({0.0, 5.0, 10.0}, {0.0, 1.0, 0.0});
  const uint64_t top = std::numeric_limits<uint64_t>::max();
  auto a = moving_load_extreme(tri, {{0.0, 1.0}}, top);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().message(), "steps = 18446744073709551615 is too large: a sweep evaluates steps + 1 positions");
  EXPECT_FALSE(pattern_extreme(tri, cv_c1(), top).ok());
  EXPECT_FALSE(lm3_with_lm1(tri, {{0.0, 1.0}}, top, 1.0, 2.0).ok());
  auto l = lm71_extreme(tri, top, 1.0);
  ASSERT_FALSE(l.ok());
  EXPECT_TRUE(std::holds_alternative<SweepError>(l.error()));
}

// The chunked sweeps against a serial loop over the same positions with the
// same arithmetic: equal bit for bit, whatever the chunking.
TEST(Sweeps, ChunkedEqualsSerialLoop) {
  std::mt19937_64 rng(11);
  const InfluenceLine l = random_line(rng, 200);
  const std::vector<std::pair<double, double>> axles{{0.0, 100.0}, {1.2, 150.0}, {-2.0, 80.0}};
  const uint64_t steps = 5000;
  double front = 1.2, rear = -2.0;
  auto pos = sweep_positions(l, front, rear, steps);
  ASSERT_TRUE(pos.ok());
  double mx = -kInf, mn = kInf;
  auto take = [&](double r, int side) {
    double e = 0.0;
    for (const auto& [o, p] : axles) e += p * (side == 0 ? il_at(l, r + o) : il_side(l, r + o, side));
    mx = std::max(mx, e);
    mn = std::min(mn, e);
  };
  for (size_t k = 0; k < pos->count; ++k) take(pos->at(k), 0);
  // Then an axle on every node, from both sides where the line jumps (its
  // ends are not 0 here).
  ASSERT_TRUE(has_jumps(l));
  const NodePositions at = node_positions(l, {0.0, 1.2, -2.0});
  for (size_t k = 0; k < at.count; ++k) {
    const double r = at.at(k);
    take(r, 0);
    if (r > l.x.front() - front) take(r, -1);
    if (r < l.x.back() - rear) take(r, 1);
  }
  auto got = moving_load_extreme(l, axles, steps);
  EXPECT_EQ(got->max, mx);
  EXPECT_EQ(got->min, mn);
  // pattern_extreme without blocks is moving_load_extreme; lm3 with no
  // accompanying load is too (the areas are multiplied by 0).
  ConvoyPattern p{axles, {}};
  EXPECT_EQ(pattern_extreme(l, p, steps)->max, mx);
  auto lm3 = lm3_with_lm1(l, axles, steps, 1.0, 0.0);
  EXPECT_EQ(lm3->max, mx);
  EXPECT_EQ(lm3->min, mn);
  // A negative clearance large enough to invert the window: the accompanying
  // load covers the whole line at every position.
  const AreaPair whole = signed_integrals(l);
  auto inv = lm3_with_lm1(l, axles, steps, -1000.0, 2.0);
  EXPECT_NEAR(inv->max, mx + 2.0 * whole.positive, 1e-9);
  EXPECT_NEAR(inv->min, mn + 2.0 * whole.negative, 1e-9);
}

// One-sided ordinates: 0 beyond the ends, the ordinate of the segment on that
// side at a node listed twice, il_at elsewhere; a point within rounding of a
// node reads the node.
TEST(Sweeps, OneSidedOrdinatesAndNodePositions) {
  const InfluenceLine j = make_line({0.0, 1.0, 1.0, 3.0}, {2.0, 4.0, -1.0, 0.0});
  EXPECT_TRUE(has_jumps(j));
  EXPECT_EQ(il_side(j, 0.0, -1), 0.0);
  EXPECT_EQ(il_side(j, 0.0, 1), 2.0);
  EXPECT_EQ(il_side(j, 1.0, -1), 4.0);
  EXPECT_EQ(il_side(j, 1.0, 1), -1.0);
  EXPECT_EQ(il_side(j, std::nextafter(1.0, 2.0), -1), 4.0);
  EXPECT_EQ(il_side(j, 3.0, -1), 0.0);
  EXPECT_EQ(il_side(j, 3.0, 1), 0.0);
  EXPECT_EQ(il_side(j, 2.0, 1), il_at(j, 2.0));
  EXPECT_FALSE(has_jumps(make_line({0.0, 1.0, 2.0}, {0.0, 3.0, 0.0})));
  const InfluenceLine two = make_line({0.0, 2.0}, {0.0, 0.0});
  const NodePositions at = node_positions(two, {1.0, 0.0, 1.0});
  std::vector<double> got;
  for (size_t k = 0; k < at.count; ++k) got.push_back(at.at(k));
  EXPECT_EQ(got, (std::vector<double>{0.0, 2.0, -1.0, 1.0}));  // one run per distinct offset
  EXPECT_EQ(node_positions(make_line({2.0, 0.0}, {0.0, 0.0}), {0.0}).count, 0u);
}

TEST(Sweeps, PatternBlocksAreExactIntegrals) {
  // Simply supported span 20 m, mid-span moment line: peak L/4 = 5 at 10.
  const InfluenceLine m = make_line({0.0, 10.0, 20.0}, {0.0, 5.0, 0.0});
  // A block of 20 m total 40 (2 per m) covering the span: 2 * area 50 = 100.
  ConvoyPattern blk{{}, {{0.0, 20.0, 40.0}, {3.0, 0.0, 1e9}}};
  auto e = pattern_extreme(m, blk, 100);
  EXPECT_NEAR(e->max, 100.0, 1e-12);
  EXPECT_EQ(e->min, 0.0);
  EXPECT_NEAR(pattern_effect_at(m, blk, 0.0), 100.0, 1e-12);
  EXPECT_EQ(pattern_effect_at(m, blk, 1000.0), 0.0);
}

TEST(Catalogue, PatternsAndKilonewtons) {
  const ConvoyPattern c1 = special_vehicle_pattern_kn(SpecialVehicle::C1);
  ASSERT_EQ(c1.axles.size(), 3u);
  EXPECT_DOUBLE_EQ(c1.axles[0].second, 58.86);
  EXPECT_DOUBLE_EQ(c1.axles[1].second, 117.72);
  EXPECT_DOUBLE_EQ(c1.segments[0].total, 627.84);
  EXPECT_EQ(bc_convoy(5.0).axles[3].first, 10.5);
  EXPECT_EQ(bc_convoy(12.0).axles[3].first, 12.0);
  EXPECT_EQ(bc_convoy(std::nan("")).axles[3].first, 10.5);
}

TEST(Railway, HslmTablesAndLm71Pattern) {
  const ConvoyPattern a1 = hslm_a(0), a10 = hslm_a(9);
  ASSERT_EQ(a1.axles.size(), 50u);
  EXPECT_NEAR(a1.axles.back().first, 403.05, 1e-9);
  EXPECT_EQ(a1.axles[0].second, 170.0);
  EXPECT_EQ(a10.axles.size(), 36u);
  EXPECT_EQ(a10.axles[0].second, 210.0);
  EXPECT_EQ(hslm_a_params(0).n_coaches, 18u);
  struct B {
    double span;
    uint64_t n;
    double d;
  };
  for (const B& b : {B{1.15, 10, 3.5}, B{6.99, 10, 3.5}, B{3.0, 15, 3.0}, B{4.7, 20, 2.5}}) {
    auto r = hslm_b_nd(b.span);
    ASSERT_TRUE(r.ok()) << b.span;
    EXPECT_EQ(r->n, b.n) << b.span;
    EXPECT_EQ(r->d, b.d) << b.span;
  }
  for (double bad : {7.0, 0.5, std::nan("")}) EXPECT_FALSE(hslm_b_nd(bad).ok()) << bad;
  auto p = lm71_pattern(1.0, 10.0);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->axles.size(), 4u);
  EXPECT_EQ(p->segments[0].start, -10.8);
  EXPECT_EQ(p->segments[1].total, 800.0);
  EXPECT_TRUE(lm71_pattern(0.83, 1.0).ok());
}

TEST(Railway, ErrorTexts) {
  auto text = [](auto r) { return r.error().message(); };
  EXPECT_EQ(text(lm71_pattern(0.8, 10.0)),
            "LM71/SW0 classification factor alpha = 0.8 is not one of the EN 1991-2 §6.3.2(3)P values "
            "0.75/0.83/0.91/1.00/1.10/1.21/1.33/1.46 (alpha is required, there is no default)");
  EXPECT_EQ(text(lm71_pattern(1.0, 0.0)), "length must be > 0 (got 0)");
  EXPECT_EQ(text(lm71_pattern(1.0, -1.0)), "length must be > 0 (got -1)");
  EXPECT_EQ(text(hslm_b_nd(7.0)),
            "HSLM-B is defined for spans 1 m <= L < 7 m (EN 1991-2 Figure 6.14, Table 6.4); got L = 7 m - for L >= 7 "
            "m use HSLM-A (hslm_a)");
  EXPECT_EQ(RailwayError{ModelFreeHslmSweep{"hslm_resonance_sweep"}}.message().substr(0, 60),
            "hslm_resonance_sweep: a model-free HSLM resonance/dynamic sw");
  EXPECT_EQ(track_maintenance("CAREFUL").value(), TrackMaintenance::Careful);
  EXPECT_EQ(track_maintenance(" Standard").error().message(), "maintenance must be 'standard' or 'careful', got ' standard'");
}

TEST(Railway, DynamicFactors) {
  EXPECT_DOUBLE_EQ(phi3(4.0), 1.93);
  EXPECT_EQ(phi2(0.04), 1.67);
  EXPECT_EQ(phi2(0.01), 1.67);  // below the formula's range: the cap
  EXPECT_EQ(phi3(0.01), 2.0);
  EXPECT_EQ(phi2(100.0), 1.0);
  EXPECT_EQ(phi3(1.0), 2.0);
}

TEST(Railway, Lm71OnSimpleSpan) {
  // Mid-span moment line of a 20 m span (peak 5 at 10 m).  The four axles
  // straddling mid-span and the 80 kN/m outside the widened footprint.
  const InfluenceLine m = make_line({0.0, 10.0, 20.0}, {0.0, 5.0, 0.0});
  // 248 steps put the reference on every 0.1 m from -4.8.  The best place
  // has axles at 8.4, 10, 11.6, 13.2 (ordinates 4.2, 5, 4.2, 3.4): moving
  // back keeps the axle sum and widens the removed zone; moving on lowers
  // the axle sum.  The footprint [7.6, 14] removes 10.56 + 16 of area 50.
  auto e = lm71_extreme(m, 248, 1.0);
  ASSERT_TRUE(e.ok());
  EXPECT_NEAR(e->max, 250.0 * 16.8 + 80.0 * (50.0 - 26.56), 1e-9);
  EXPECT_EQ(e->min, 0.0);
  EXPECT_FALSE(lm71_extreme(m, 10, 0.8).ok());
}
