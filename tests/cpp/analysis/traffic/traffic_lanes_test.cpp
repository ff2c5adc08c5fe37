// Road traffic engine: the twelve traffic error texts, the lane division,
// convoys lowered to patterns, the assignment search against an exhaustive
// enumeration (with its tie rules) and, bit for bit, against the unpruned
// nested search, and the LM3 lane sweep against the same
// sweep evaluated with the per-position line integrals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "analysis/influence_line_models.hpp"
#include "analysis/traffic/en_lanes.hpp"
#include "analysis/traffic/node_sweep.hpp"
#include "analysis/traffic/vehicles.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::traffic;

namespace {

using vlx_test::make_line;

TEST(TrafficLanes, ErrorTexts) {
  const std::vector<std::pair<TrafficError, std::string>> cases = {
      {{InvalidChargeableWidth{7.0}},
       "carriageway chargeable width = 7 m must be finite and > 0 (Fascicule 61 Titre II Art. 2.1)"},
      {{LaneCountMismatch{9.5, 3, 4}},
       "lane count 4 contradicts Fascicule 61 Titre II Art. 2.2: a chargeable width of 9.5 m yields 3 lane(s) (n = "
       "floor(width/3), with 5..6 m -> 2); the count is derived, not chosen"},
      {{A1TableEmptyCell{BridgeClass::Second, 3}},
       "Fascicule 61 Titre II Art. 4.21 a1 has no cell for class Deuxieme with 3 loaded lane(s) (empty cell - "
       "excluded by the class definition)"},
      {{NoBundledData{"S", "R"}},
       "traffic load system 'S' has no bundled primary data; supply it explicitly per R (no numbers from memory)"},
      {{WeightCountMismatch{3, 2}}, "transverse weight vector has 2 entries but the carriageway has 3 lane(s)"},
      {{RoulableWidthTooSmall{2.5, 3.0}},
       "EN 1991-2 carriageway roulable width = 2.5 m is below the smallest notional lane (3 m): outside the EC1-2 "
       "Table 4.1 / Setra Tableau 1-1 domain (a road carriageway is >= 3 m)"},
      {{Lm3VsLaneCount{2}},
       "EN 1991-2 LM3 was given 2 designated VS lanes on the longitudinal-IL path (lm3/lm3_custom), which has no "
       "transverse load path and cannot distribute one convoy across lanes without double-counting it; spread the "
       "single special vehicle across the lanes it spans with lm3_surface (place its real wheel footprint on a 2-D "
       "InfluenceSurface), or supply exactly one VS lane here"},
      {{InvalidLoadedLength{-1.5}},
       "length law evaluated at loaded length L = -1.5 m: L must be finite and >= 0 (it is a sum of influence-line "
       "zone lengths, Fascicule 61 Titre II Art. 4.3)"},
      {{EmptyConvoy{}},
       "convoy lowered to a pattern with no load (no vehicles, or vehicles with no wheels): an empty convoy would "
       "silently return a zero effect (diagnostics, not silence)"},
      {{LaneModeNeeds2d{"M", "why"}},
       "lane mode 'M' needs a genuine 2-D transverse load path (why) that the longitudinal-IL + "
       "supplied-transverse-weight substrate cannot place; drive a 2-D InfluenceSurface directly (diagnostics, not "
       "silence)"},
      {{DegressivityEmptyCell{3, "Sch", "Tab"}},
       "transverse-degressivity scheme 'Sch' has no held coefficient for 3 loaded file(s) (Tab): the table cell is "
       "empty (excluded by the class definition) - no number from memory"},
      {{RemanenceFraction{std::nan("")}},
       "remanence residual fraction = NaN is outside the physical [0, 1] range (0 = no carry-over, 1 = full prior "
       "effect retained); supply a finite fraction in [0, 1] (diagnostics, not silence)"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.message(), text);
}

TEST(TrafficLanes, LaneDivision) {
  struct Case {
    double w;
    size_t n;
    double width;
  };
  for (const Case& c : std::vector<Case>{{5.5, 2, 2.75}, {6.0, 2, 3.0}, {9.5, 3, 9.5 / 3}, {2.5, 0, 0.0},
                                         {5.0, 2, 2.5}, {4.9, 1, 4.9}, {3.0, 1, 3.0}}) {
    auto cw = Carriageway::make({4, 2}, BridgeClass::Second, c.w);
    ASSERT_TRUE(cw.ok()) << c.w;
    ASSERT_EQ(cw->lanes.size(), c.n) << c.w;
    for (size_t i = 0; i < c.n; ++i) {
      EXPECT_EQ(cw->lanes[i].width, c.width);
      EXPECT_DOUBLE_EQ(cw->lanes[i].centre, (static_cast<double>(i) - (c.n - 1) / 2.0) * c.width);
      EXPECT_EQ(cw->lanes[i].index, i);
    }
  }
  EXPECT_EQ(Carriageway::make({}, BridgeClass::First, 5.5)->lanes[0].centre, -1.375);
  for (double w : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    auto cw = Carriageway::make({1}, BridgeClass::First, w);
    ASSERT_FALSE(cw.ok());
    EXPECT_TRUE(std::holds_alternative<InvalidChargeableWidth>(cw.error().kind));
  }
}

TEST(TrafficLanes, ConvoyLowering) {
  Vehicle v{"t", {Axle{{{-0.9, 50.0}, {0.9, 50.0}}, 0.0}, Axle{{}, 1.0}, Axle{{{0.0, 80.0}}, 1.5}}};
  Convoy c;
  c.vehicles.emplace_back(2.0, v);
  auto p = c.to_pattern();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->axles, (std::vector<std::pair<double, double>>{{2.0, 100.0}, {3.5, 80.0}}));
  EXPECT_TRUE(std::signbit(axle_load(v.axles[1])));
  const Convoy r = Convoy::repeated(v, 3, 12.0);
  ASSERT_EQ(r.vehicles.size(), 3u);
  EXPECT_EQ(r.vehicles[2].first, 24.0);
  Vehicle zero{"z", {Axle{{{0.0, 0.0}, {1.0, -0.0}}, 0.0}, Axle{{}, 2.0}}};
  for (const Convoy& empty : {Convoy{}, Convoy::repeated(v, 0, 5.0), Convoy::repeated(zero, 2, 3.0)}) {
    auto e = empty.to_pattern();
    ASSERT_FALSE(e.ok());
    EXPECT_TRUE(std::holds_alternative<EmptyConvoy>(e.error().kind));
  }
  Vehicle nan_wheel{"n", {Axle{{{0.0, std::nan("")}}, 0.0}}};
  EXPECT_TRUE(Convoy::repeated(nan_wheel, 1, 0.0).to_pattern().ok());
}

// Every partial injective assignment, in the search's own order of
// preference: an item off first, then positions in increasing order.
LaneAssignment brute(const std::vector<std::vector<double>>& m, size_t positions, bool maximise) {
  LaneAssignment best;
  bool have = false;
  std::vector<std::optional<size_t>> cur(m.size());
  std::vector<bool> used(positions, false);
  std::function<void(size_t, double)> go = [&](size_t i, double acc) {
    if (i == m.size()) {
      if (!have || (maximise ? acc > best.value : acc < best.value)) best = {acc, cur}, have = true;
      return;
    }
    cur[i] = std::nullopt;
    go(i + 1, acc);
    for (size_t j = 0; j < positions; ++j) {
      if (used[j]) continue;
      used[j] = true;
      cur[i] = j;
      go(i + 1, acc + m[i][j]);
      used[j] = false;
    }
    cur[i] = std::nullopt;
  };
  go(0, 0.0);
  return best;
}

TEST(TrafficLanes, AssignmentSearchMatchesEnumeration) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> val(-5.0, 5.0);
  for (int trial = 0; trial < 40; ++trial) {
    const size_t items = 1 + trial % 4, positions = 1 + (trial / 4) % 4;
    std::vector<std::vector<double>> m(items, std::vector<double>(positions));
    for (auto& row : m)
      for (double& x : row) x = std::round(val(rng));  // integers: ties are common
    for (bool maximise : {true, false}) {
      const LaneAssignment got = best_lane_assignment(m, positions, maximise);
      const LaneAssignment want = brute(m, positions, maximise);
      EXPECT_EQ(got.value, want.value);
      // The enumeration keeps the first of equal values; the search prefers
      // an item off, then the lowest position, item by item: its value is
      // the same and its choice is one of the best.
      double sum = 0.0;
      std::vector<bool> seen(positions, false);
      for (size_t i = 0; i < items; ++i)
        if (got.position[i]) {
          ASSERT_FALSE(seen[*got.position[i]]);
          seen[*got.position[i]] = true;
          sum += m[i][*got.position[i]];
        }
      EXPECT_EQ(sum, got.value);
    }
  }
  // Ties: a zero gain keeps the item off; equal gains take the lowest position.
  const LaneAssignment t = best_lane_assignment({{0.0, 0.0}, {2.0, 2.0}}, 2, true);
  EXPECT_FALSE(t.position[0].has_value());
  EXPECT_EQ(t.position[1], 0u);
}

// The nested search as it was first written: every branch explored, the
// best of each level built from the best of the next.  The pruned search
// must give its value and its choices bit for bit.
void nested(const std::vector<std::vector<double>>& m, size_t positions, size_t depth, std::vector<bool>& used,
            bool maximise, LaneAssignment& out) {
  const size_t items = m.size();
  if (depth == items) {
    out.value = 0.0;
    out.position.assign(items, std::nullopt);
    return;
  }
  nested(m, positions, depth + 1, used, maximise, out);
  for (size_t j = 0; j < positions; ++j) {
    if (used[j]) continue;
    used[j] = true;
    LaneAssignment deeper;
    nested(m, positions, depth + 1, used, maximise, deeper);
    used[j] = false;
    const double cand = deeper.value + m[depth][j];
    if (maximise ? cand > out.value : cand < out.value) {
      out.value = cand;
      out.position = std::move(deeper.position);
      out.position[depth] = j;
    }
  }
}

LaneAssignment nested(const std::vector<std::vector<double>>& m, size_t positions, bool maximise) {
  std::vector<bool> used(positions, false);
  LaneAssignment out;
  nested(m, positions, 0, used, maximise, out);
  return out;
}

// Value tables of the shapes the placements build: lane extremes times
// transverse weights (clamped to one sign, many exact ties), differences of
// such (both signs), coarse integers (ties everywhere) and free reals
// (sums that differ in the last bit by order), with NaN and infinities.
TEST(TrafficLanes, PrunedAssignmentEqualsTheFullSearch) {
  std::mt19937_64 rng(66);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 3);
  for (int trial = 0; trial < 400; ++trial) {
    const size_t positions = 1 + static_cast<size_t>(trial % 7);
    const size_t items = trial % 3 == 0 ? std::min<size_t>(3, positions) : positions;
    const int shape = trial % 4;
    std::vector<double> e(items), w(positions);
    for (double& x : e) x = 800.0 * u(rng);
    for (double& x : w) x = shape == 0 ? 1.0 + 0.1 * std::round(2.0 * u(rng)) : 1.2 * u(rng);
    std::vector<std::vector<double>> m(items, std::vector<double>(positions));
    for (size_t i = 0; i < items; ++i)
      for (size_t k = 0; k < positions; ++k) {
        double v = 0.0;
        switch (shape) {
          case 0: v = std::max(0.0, e[i] * w[k]); break;
          case 1: v = e[i] * w[k] - 0.3 * e[(i + 1) % items] * w[k]; break;
          case 2: v = std::round(3.0 * u(rng)); break;
          default: v = u(rng) * std::pow(10.0, 8 * u(rng)); break;
        }
        if (trial % 50 == 7 && pick(rng) == 0) v = std::nan("");
        if (trial % 50 == 9 && pick(rng) == 0) v = u(rng) > 0 ? INFINITY : -INFINITY;
        m[i][k] = v;
      }
    for (bool maximise : {true, false}) {
      const LaneAssignment got = best_lane_assignment(m, positions, maximise);
      const LaneAssignment want = nested(m, positions, maximise);
      ASSERT_FALSE(got.stopped);
      EXPECT_EQ(std::bit_cast<uint64_t>(got.value), std::bit_cast<uint64_t>(want.value)) << "trial " << trial;
      EXPECT_EQ(got.position, want.position) << "trial " << trial;
    }
  }
}

// More positions than one word of taken positions holds (an EN deck of 70
// notional lanes, three numbered loads).
TEST(TrafficLanes, PrunedAssignmentOnManyPositions) {
  std::mt19937_64 rng(70);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (size_t positions : {size_t{64}, size_t{65}, size_t{70}}) {
    std::vector<std::vector<double>> m(3, std::vector<double>(positions));
    for (auto& row : m)
      for (double& x : row) x = std::round(40.0 * u(rng)) / 8.0;
    for (bool maximise : {true, false}) {
      const LaneAssignment got = best_lane_assignment(m, positions, maximise);
      const LaneAssignment want = nested(m, positions, maximise);
      EXPECT_EQ(std::bit_cast<uint64_t>(got.value), std::bit_cast<uint64_t>(want.value));
      EXPECT_EQ(got.position, want.position);
    }
  }
}

// Twelve lanes of distinct weights: the full search takes an hour here.
TEST(TrafficLanes, TwelveLaneAssignmentIsExactAndQuick) {
  const size_t n = 12;
  std::vector<std::vector<double>> m(n, std::vector<double>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < n; ++k)
      m[i][k] = (100.0 + 7.0 * static_cast<double>(i)) * (1.0 - 0.05 * static_cast<double>(k));
  const LaneAssignment a = best_lane_assignment(m, n, true);
  // Largest load on the heaviest weight, and so on down (rearrangement).
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(a.position[i], n - 1 - i);
  struct Asked final : vlx_base::StopCheck {
    int calls = 0;
    bool requested() override { return ++calls > 3; }
  } asked;
  EXPECT_TRUE(best_lane_assignment(m, n, true, asked).stopped);
}

TEST(TrafficLanes, Lm3LaneSweepEqualsTheLineFormPerPosition) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> step(0.0, 1.5), val(-1.0, 1.0);
  std::vector<double> x, v;
  double s = 0.0;
  for (int i = 0; i < 60; ++i) {
    s += i % 9 == 4 ? 0.0 : step(rng);
    x.push_back(s);
    v.push_back(val(rng));
  }
  const InfluenceLine line = make_line(x, v);
  const ConvoyPattern veh{{{0.0, 100.0}, {1.5, 150.0}, {-2.0, 80.0}}, {{3.0, 4.0, 200.0}, {-6.0, 2.0, 50.0}}};
  for (double clearance : {0.0, 5.0, -30.0}) {  // a negative clearance inverts the window
    const uint64_t steps = 300;
    auto got = lm3_vehicle_lane_extreme(line, veh, steps, clearance, 7.5);
    ASSERT_TRUE(got.ok());
    auto pos = sweep_positions(line, 7.0, -6.0, steps);
    Extremes want{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // The effect with the axles read at r or approached from one side.
    auto take = [&](double r, int side) {
      double e = pattern_effect_at(line, ConvoyPattern{{}, veh.segments}, r);
      for (const auto& [o, p] : veh.axles) e += p * (side == 0 ? il_at(line, r + o) : il_side(line, r + o, side));
      const AreaPair out = signed_integrals_excluding(line, r - 6.0 - clearance / 2, r + 7.0 + clearance / 2);
      want.max = std::max(want.max, e + 7.5 * out.positive);
      want.min = std::min(want.min, e + 7.5 * out.negative);
    };
    for (size_t k = 0; k < pos->count; ++k) take(pos->at(k), 0);
    const NodePositions at = node_positions(line, {0.0, 1.5, -2.0});
    for (size_t k = 0; k < at.count; ++k) {
      const double r = at.at(k);
      take(r, 0);
      if (r > line.x.front() - 7.0) take(r, -1);
      if (r < line.x.back() + 6.0) take(r, 1);
    }
    EXPECT_NEAR(got->max, want.max, 1e-9 * std::abs(want.max));
    EXPECT_NEAR(got->min, want.min, 1e-9 * std::abs(want.min));
  }
  EXPECT_EQ(lm3_vehicle_lane_extreme(line, ConvoyPattern{}, 10, 0.0, 5.0)->max, 0.0);
}

}  // namespace

namespace {

// Two lanes whose own extremes are (10, -2) and (6, -1) on the triangle
// (0, -0.5, 0) over 2 m: a point load of -20 (-12) and a udl of 4 (2).
TEST(TrafficLanes, LaneModesOnTwoLanes) {
  const InfluenceLine line = make_line({0.0, 1.0, 2.0}, {0.0, -0.5, 0.0});
  const Carriageway cw = Carriageway::make({}, BridgeClass::First, 6.0).value();
  const std::vector<LaneLoad> loads{LaneLoad{{{0.0, -20.0}}, {}, 4.0}, LaneLoad{{{0.0, -12.0}}, {}, 2.0}};
  struct Case {
    LaneMode mode;
    double max, min;
  };
  for (const Case& c : {Case{LaneMode::ConvoyFileCumul, 16, -3}, Case{LaneMode::DistributedVoieCumul, 16, -3},
                        Case{LaneMode::ConvoyLongitudinal, 10, -2}, Case{LaneMode::DistributedLongitudinal, 10, -2},
                        Case{LaneMode::ConvoyFileNumbering, 16, -3}}) {
    auto g = place_lanes(line, cw, loads, c.mode, std::nullopt, 4);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->max, c.max);
    EXPECT_EQ(g->min, c.min);
    EXPECT_EQ(g->per_lane[1].max, 6.0);
  }
  // A negative weight exchanges the roles of a lane's max and min.
  auto neg = place_lanes(line, cw, loads, LaneMode::ConvoyFileCumul, std::vector<double>{1.0, -1.0}, 4);
  EXPECT_EQ(neg->max, 11.0);
  EXPECT_EQ(neg->min, -8.0);
  // The longitudinal modes: one lane load alone on one lane, each extreme on its own: the heavier load
  // goes where its weight does most harm, whichever lane it is numbered on (-10 on the second lane).
  auto lon = place_lanes(line, cw, loads, LaneMode::ConvoyLongitudinal, std::vector<double>{1.0, -1.0}, 4);
  ASSERT_TRUE(lon.ok());
  EXPECT_EQ(lon->max, 10.0);
  EXPECT_EQ(lon->min, -10.0);
  EXPECT_EQ(lon->lane_weights, (std::vector<double>{1.0, -1.0}));
  // Weight counts are refused by every mode.
  const std::vector<double> three{1.0, 1.0, 1.0};
  for (LaneMode m : {LaneMode::ConvoyFileCumul, LaneMode::ConvoyFileNumbering, LaneMode::ConvoyFrontAbreast,
                     LaneMode::ConvoyLongitudinal, LaneMode::DistributedLongitudinal})
    EXPECT_FALSE(place_lanes(line, cw, loads, m, three, 4).ok());
  // A lane-load list of the wrong length is refused whatever the mode.
  auto bad = place_lanes(line, cw, {loads[0]}, LaneMode::ConvoyDamier, std::nullopt, 4);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "transverse weight vector has 1 entries but the carriageway has 2 lane(s)");
}

TEST(TrafficLanes, DegressivityWeights) {
  using K = DegressivityScheme::Kind;
  auto a1 = degressivity_weights({K::Fascicule61, DegressivityTable::A1, BridgeClass::Second}, 3);
  ASSERT_FALSE(a1.ok());
  EXPECT_NE(a1.error().message().find("'Fascicule61 System A (a1)' has no held coefficient for 3 loaded file(s) "
                                      "(Fascicule 61 Titre II art. 4.21 a1 table)"),
            std::string::npos);
  EXPECT_EQ(*degressivity_weights({K::Fascicule61, DegressivityTable::Bc, BridgeClass::First}, 7),
            std::vector<double>(7, 0.7));
  for (auto t : {DegressivityTable::A1, DegressivityTable::Bc})
    EXPECT_FALSE(degressivity_weights({K::Fascicule61, t, BridgeClass::First}, 0).ok());
  EXPECT_TRUE(degressivity_weights({K::EnClass, {}, {}, EurocodeClass::C1}, 0)->empty());
  EXPECT_EQ(*degressivity_weights({K::EnClass, {}, {}, EurocodeClass::C5}, 3), (std::vector<double>{0.36, 1.3, 1.3}));
  EXPECT_FALSE(degressivity_weights({K::EnClass, {}, {}, EurocodeClass::C3}, 2).ok());
  EXPECT_EQ(*degressivity_weights({K::Equal}, 2), (std::vector<double>{1.0, 1.0}));
}

}  // namespace
