// The full-layout case arithmetic of the staged analyses: sums placed by
// position or by bar id, scaling and clearing, and the rule that keeps the
// rigidities a bar's values along it are read with (a bar summed from parts
// solved on different sections is read at its ends only).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "analysis/statics/case_arithmetic.hpp"
#include "elements/force_flow.hpp"
#include "elements/span_deformation.hpp"

namespace vlx_analysis::statics {
namespace {

// EA, EIy, EIz, GAsy, GAsz of an IPE 300 in S355 and of a 0.4 x 0.6 m C30/37
// column, 6 m long.
constexpr BarConstants kSteel{7, 6.0, 2.1e11 * 5.38e-3, 2.1e11 * 8.356e-5, 2.1e11 * 6.04e-6, 8.1e10 * 2.57e-3,
                              8.1e10 * 2.57e-3};
// The IPE 300 with flange cover plates: stiffer in bending and axially, the
// same web for the shear.
constexpr BarConstants kPlated{7, 6.0, 2.1e11 * 7.78e-3, 2.1e11 * 1.52e-4, 2.1e11 * 1.05e-5, kSteel.gasy, kSteel.gasz};
constexpr BarConstants kConcrete{7, 6.0, 3.3e10 * 0.24, 3.3e10 * 7.2e-3, 3.3e10 * 3.2e-3, 1.375e10 * 0.2,
                                 1.375e10 * 0.2};

// One node and one bar: displacements, reactions, end forces, and a span load
// or a span action when asked for.
CaseResult one_bar(const BarConstants& c, double scale, bool span_load, bool span_action) {
  CaseResult r;
  r.u_full = {1e-3 * scale, 0, -2e-3 * scale, 0, 4e-4 * scale, 0};
  r.reactions = {0, 0, 5e4 * scale, 0, 0, 0};
  r.bar_forces.resize(1);
  r.bar_forces.set_constants(0, c);
  for (size_t k = 0; k < 12; ++k) {
    r.bar_forces.f_local(0)[k] = (k + 1.0) * 1e3 * scale;
    r.bar_forces.d_local(0)[k] = (k % 3) * 1e-4 * scale;
  }
  if (span_load) r.bar_forces.set_span_load(0, {0, 0, 0, 0, 0, 0, -1.2e4 * scale, 0, 0});
  if (span_action) {
    SpanBar sb;
    sb.ea = c.ea;
    sb.actions.push_back({SpanAction::Kind::Load, 0.25, 0.25, {0, 0, 0, -3e4 * scale}, {}, {}});
    r.spans.bars.push_back(sb);
  }
  return r;
}

TEST(CaseArithmetic, RigiditiesOfASumAndWhenItIsReadAtItsEndsOnly) {
  CaseResult zero;
  zero.u_full.assign(6, 0.0);
  zero.reactions.assign(6, 0.0);
  zero.bar_forces.resize(1);
  zero.bar_forces.set_constants(0, BarConstants{7, 6.0});
  const struct {
    const char* what;
    CaseResult target, part;
    bool keeps_target_rigidities, ends_only;
  } cases[] = {
      {"a zero state takes the part's rigidities", zero, one_bar(kConcrete, 1, true, false), false, false},
      {"same rigidities", one_bar(kSteel, 1, true, true), one_bar(kSteel, 2, true, true), true, false},
      {"a part with nothing along the bar, same shear rigidities", one_bar(kSteel, 1, true, false),
       one_bar(kPlated, 1, false, false), true, false},
      {"a part whose end shears need its shear rigidities", one_bar(kSteel, 1, true, false),
       one_bar(kConcrete, 1, false, false), true, true},
      {"an unloaded target takes the part's", one_bar(kSteel, 0, false, false), one_bar(kConcrete, 1, true, false),
       false, false},
      {"both loaded along the bar", one_bar(kSteel, 1, true, false), one_bar(kConcrete, 1, false, true), true, true},
  };
  for (const auto& c : cases) {
    CaseResult acc = c.target.clone();
    accumulate(acc, c.part);
    const BarConstants& want = (c.keeps_target_rigidities ? c.target : c.part).bar_forces.constants(0);
    EXPECT_TRUE(same_rigidities(acc.bar_forces.constants(0), want)) << c.what;
    EXPECT_EQ(acc.bar_forces.bar(0), 7) << c.what;
    EXPECT_EQ(acc.ends_only, c.ends_only ? std::vector<size_t>{0} : std::vector<size_t>{}) << c.what;
    for (size_t k = 0; k < 12; ++k)
      EXPECT_EQ(acc.bar_forces.f_local(0)[k], c.target.bar_forces.f_local(0)[k] + c.part.bar_forces.f_local(0)[k]);
    EXPECT_EQ(acc.u_full[2], c.target.u_full[2] + c.part.u_full[2]) << c.what;
  }
}

TEST(CaseArithmetic, ActionsOfOneKindAndStretchAddIntoOne) {
  CaseResult acc = one_bar(kSteel, 1, true, true);
  for (int k = 0; k < 5; ++k) accumulate(acc, one_bar(kSteel, 0.5, true, true));
  ASSERT_EQ(acc.spans.bars.size(), 1u);
  ASSERT_EQ(acc.spans.bars[0].actions.size(), 1u);
  EXPECT_EQ(acc.spans.bars[0].actions[0].c[3], -3e4 * 3.5);
  EXPECT_EQ(acc.bar_forces.span_load(0)[6], -1.2e4 * 3.5);

  scale_case(acc, -2.0);
  EXPECT_EQ(acc.spans.bars[0].actions[0].c[3], 3e4 * 7.0);
  EXPECT_EQ(acc.bar_forces.span_load(0)[6], 1.2e4 * 7.0);
  EXPECT_EQ(acc.reactions[2], -5e4 * 7.0);
  EXPECT_DOUBLE_EQ(acc.bar_forces.d_local(0)[2], -2e-4 * 7.0);

  clear_bar(acc, 0);
  EXPECT_TRUE(acc.spans.bars.empty());
  EXPECT_FALSE(acc.bar_forces.has_span_load(0));
  for (double v : acc.bar_forces.f_local(0)) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(acc.reactions[2], -5e4 * 7.0);  // the nodes keep their values
}

// A tendon force along the 6 m concrete column as one record over the
// knots `knots`: its force falling linearly by `drop` from the origin to
// the extremity, its eccentricity -0.2 + 0.1 xi, `scale` times the force
// along local (0, dy, dz).
SpanAction flow_action(std::vector<double> knots, double force, double drop, double scale, double dy, double dz) {
  auto f = std::make_shared<vlx_elements::ForceFlow>();
  f->force = force;
  f->length = kConcrete.length;
  f->f_origin = 1.0, f->f_extremity = 1.0 - drop;
  f->e_origin = -0.2, f->e_extremity = -0.1, f->e_largest = 0.2;
  for (size_t k = 0; k + 1 < knots.size(); ++k) {
    // A kink of the fraction at each knot: its slope steepens along the bar.
    const double lo = knots[k], hi = knots[k + 1], slope = -drop * (1.0 + 0.5 * static_cast<double>(k));
    const double at_lo = 1.0 - drop * lo * (1.0 + 0.25 * static_cast<double>(k));
    const vlx_elements::FlowPoly fr{at_lo - slope * lo, slope, 0, 0, 0, 0};
    f->pieces.push_back({lo, hi, fr, vlx_elements::poly_product(fr, {-0.2, 0.1, 0, 0, 0, 0})});
  }
  f->settle();
  SpanAction a;
  a.kind = SpanAction::Kind::Flow;
  a.lo = 0.0, a.hi = 1.0;
  a.c[0] = scale, a.c[1] = scale * dy, a.c[2] = scale * dz;
  a.flow = f;
  return a;
}

TEST(CaseArithmetic, ForceFlowsInOnePlaneJoinIntoOneRecord) {
  // A tendon's force at transfer, then the losses of four steps read at the
  // same knots and one read at other knots, in the plane of local
  // (0, 0.6, -0.8), join on the knots of all; a tendon in another plane
  // stays a record of its own.
  const std::vector<double> knots{0.0, 0.1, 0.45, 0.8, 1.0};
  std::vector<SpanAction> parts{flow_action(knots, 2.4e6, 0.02, 1.0, 0.6, -0.8)};
  for (int k = 1; k <= 4; ++k) parts.push_back(flow_action(knots, -3.0e4 * k, 0.01 * k, 1.0, 0.6, -0.8));
  parts.push_back(flow_action(knots, 1.1e6, 0.03, 1.0, 1.0, 0.0));
  parts.push_back(flow_action({0.0, 0.3, 1.0}, 9.0e5, 0.01, -1.0, 0.6, -0.8));
  CaseResult acc = one_bar(kConcrete, 1, false, false);
  for (const SpanAction& a : parts) {
    CaseResult inc = one_bar(kConcrete, 0.0, false, false);
    SpanBar sb;
    sb.actions = {a};
    inc.spans.bars.push_back(sb);
    accumulate(acc, inc);
  }
  ASSERT_EQ(acc.spans.bars.size(), 1u);
  const std::vector<SpanAction>& got = acc.spans.bars[0].actions;
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0].flow);
  EXPECT_EQ(got[0].flow->pieces.size(), 5u);  // cut at 0.1, 0.3, 0.45 and 0.8
  // Read as the parts one by one would be, on both sides of every cut.
  const double L = kConcrete.length;
  vlx_elements::SpanStatics joined(L, {}), apart(L, {});
  joined.add_loads(got);
  apart.add_loads(parts);
  for (const double xi : {0.0, 0.05, 0.1, 0.3, 0.45, 0.6, 0.8, 0.95, 1.0})
    for (const auto side : {vlx_elements::SpanStatics::Side::Origin, vlx_elements::SpanStatics::Side::Extremity}) {
      const auto a = joined.at(xi, side), b = apart.at(xi, side);
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], 1e-9 * 2.4e6) << "xi " << xi << " component " << k;
    }
}

TEST(CaseArithmetic, AForceFlowSummedOverManyIncrementsIsTheChainOfSumsAndLeavesCopiesAsTheyWere) {
  // A tendon's force at transfer and the losses of many steps at its knots,
  // one step at other knots among them: the state holds, to the bit, the
  // record each sum of two gives in turn; a copy of the state taken midway
  // keeps the record it had then, however many steps follow.
  const std::vector<double> knots{0.0, 0.1, 0.3, 0.45, 0.8, 1.0};
  std::vector<SpanAction> parts{flow_action(knots, 2.4e6, 0.02, 1.0, 0.6, -0.8)};
  for (int k = 1; k <= 8; ++k) {
    if (k == 5) parts.push_back(flow_action({0.0, 0.45, 1.0}, -2.0e4, 0.01, 1.0, 0.6, -0.8));
    parts.push_back(flow_action(knots, -3.0e4 * k, 0.01 * k, 0.5 + 0.25 * k, 0.6, -0.8));
  }
  CaseResult acc = one_bar(kConcrete, 1, false, false);
  std::optional<CaseResult> midway;
  vlx_elements::ForceFlow chain, held;
  double weight = 0.0;
  for (size_t i = 0; i < parts.size(); ++i) {
    CaseResult inc = one_bar(kConcrete, 0.0, false, false);
    SpanBar sb;
    sb.actions = {parts[i]};
    inc.spans.bars.push_back(sb);
    accumulate(acc, inc);
    if (i == 0) {
      chain = *parts[0].flow;
      weight = parts[0].c[0];
    } else {
      chain = vlx_elements::summed_flows(chain, weight, *parts[i].flow, parts[i].c[0]);
      weight = 1.0;
    }
    if (i == 3) {
      midway = acc;
      held = *acc.spans.bars[0].actions[0].flow;
    }
  }
  ASSERT_EQ(acc.spans.bars.size(), 1u);
  ASSERT_EQ(acc.spans.bars[0].actions.size(), 1u);
  EXPECT_TRUE(*acc.spans.bars[0].actions[0].flow == chain);
  EXPECT_EQ(acc.spans.bars[0].actions[0].flow->pieces.size(), 5u);
  ASSERT_TRUE(midway && midway->spans.bars.size() == 1u);
  EXPECT_TRUE(*midway->spans.bars[0].actions[0].flow == held);
  EXPECT_FALSE(held == chain);
}

TEST(CaseArithmetic, AWorkingCaseIsPlacedByBarId) {
  // Full layout: bars 4, 7, 9; the working case holds 9, then an unknown 12, then 7.
  CaseResult full;
  full.u_full.assign(12, 0.0);
  full.reactions.assign(12, 0.0);
  full.bar_forces.resize(3);
  const int64_t ids[3] = {4, 7, 9};
  for (size_t p = 0; p < 3; ++p) full.bar_forces.set_constants(p, BarConstants{ids[p], 6.0});
  CaseResult w = one_bar(kSteel, 1, true, true);
  w.u_full.resize(12, 0.5);
  w.bar_forces.resize(3);
  w.bar_forces.set_constants(0, BarConstants{9, 6.0, kSteel.ea});
  w.bar_forces.set_constants(1, BarConstants{12, 6.0});
  w.bar_forces.set_constants(2, kSteel);  // bar 7
  w.bar_forces.f_local(2)[0] = -7.0;
  const std::unordered_map<int64_t, size_t> pos{{4, 0}, {7, 1}, {9, 2}};
  add_case_by_id(full, w, pos);
  EXPECT_EQ(full.bar_forces.f_local(2)[0], 1e3);  // bar 9 at position 2, with its span action
  EXPECT_EQ(full.bar_forces.f_local(1)[0], -7.0);
  EXPECT_TRUE(same_rigidities(full.bar_forces.constants(1), kSteel));
  for (double v : full.bar_forces.f_local(0)) EXPECT_EQ(v, 0.0);
  ASSERT_EQ(full.spans.bars.size(), 1u);
  EXPECT_EQ(full.spans.bars[0].bar, 2u);
  EXPECT_EQ(full.u_full[11], 0.5);
}


// An imposed-strain action over [lo, hi] whose coefficients follow from a seed.
SpanAction strain(double lo, double hi, double seed, SpanAction::Kind kind = SpanAction::Kind::Strain) {
  SpanAction a;
  a.kind = kind;
  a.lo = lo;
  a.hi = hi;
  for (size_t k = 0; k < a.c.size(); ++k) a.c[k] = seed * 1e-5 * static_cast<double>(k + 1);
  return a;
}

// What acts along a bar, as sums per (kind, lo, hi): the order of the
// actions within a bar is not part of the answer.
using Sums = std::map<std::tuple<int, double, double>, std::array<double, 12>>;

Sums sums_of(const std::vector<SpanAction>& actions) {
  Sums s;
  for (const SpanAction& a : actions) {
    auto [it, fresh] = s.try_emplace({static_cast<int>(a.kind), a.lo, a.hi}, a.c);
    if (!fresh)
      for (size_t k = 0; k < 12; ++k) it->second[k] += a.c[k];
  }
  return s;
}

// A working case holding bars ids[k] (ids absent from the full layout are
// passed over), with the span entries `entries` (bar index in the working
// case, its actions, its EA).
struct Entry {
  size_t k;
  std::vector<SpanAction> actions;
  double ea = 1e9;
};

CaseResult working(const std::vector<int64_t>& ids, const std::vector<Entry>& entries) {
  CaseResult w;
  w.u_full.assign(6, 0.0);
  w.reactions.assign(6, 0.0);
  w.bar_forces.resize(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) w.bar_forces.set_constants(k, BarConstants{ids[k], 3.0});
  for (const Entry& e : entries) {
    SpanBar b;
    b.bar = e.k;
    b.ea = e.ea;
    b.actions = e.actions;
    w.spans.bars.push_back(b);
  }
  std::sort(w.spans.bars.begin(), w.spans.bars.end(), [](const SpanBar& a, const SpanBar& b) { return a.bar < b.bar; });
  return w;
}

// Increments placed by bar id join their span entries into the state: the
// bars it holds take them in place, new bars arrive at their positions with
// their bar data, in whatever order the working case lists its bars; a bar
// whose bar data differ from the state's is read at its ends only.
TEST(CaseArithmetic, SpanEntriesJoinTheStateWhateverTheOrderOfTheBars) {
  // Full layout: bars 10, 11, ..., 17 at positions 0..7.
  std::unordered_map<int64_t, size_t> pos;
  for (size_t p = 0; p < 8; ++p) pos[10 + static_cast<int64_t>(p)] = p;
  const struct {
    const char* what;
    std::vector<Entry> state;  // k = position
    std::vector<int64_t> ids;
    std::vector<Entry> inc;
    std::vector<size_t> ends_only;
  } cases[] = {
      {"every bar already there, ascending",
       {{1, {strain(0, 1, 1)}}, {2, {strain(0, 1, 2)}}, {3, {strain(0, 1, 3)}}},
       {11, 12, 13},
       {{0, {strain(0, 1, 4)}}, {1, {strain(0, 1, 5)}}, {2, {strain(0, 1, 6)}}},
       {}},
      {"new bars between, before and after, descending",
       {{2, {strain(0, 1, 1)}}, {5, {strain(0, 1, 2)}}},
       {17, 16, 15, 14, 12, 10},
       {{0, {strain(0, 1, 3)}}, {2, {strain(0, 1, 4)}}, {3, {strain(0, 1, 5)}}, {5, {strain(0, 1, 6)}}},
       {}},
      {"a new bar before those already there",
       {{4, {strain(0, 1, 1)}}, {6, {strain(0, 1, 2)}}},
       {11, 16},
       {{0, {strain(0, 1, 3)}}, {1, {strain(0, 1, 4)}}},
       {}},
      {"an empty state, an unknown bar passed over",
       {},
       {13, 99, 11},
       {{0, {strain(0, 1, 1)}}, {1, {strain(0, 1, 7)}}, {2, {strain(0.5, 1, 2)}}},
       {}},
      {"other kinds and stretches beside the same one",
       {{4, {strain(0, 1, 1), strain(0, 0.5, 2)}}},
       {14},
       {{0, {strain(0, 0.5, 3), strain(0.5, 1, 4), strain(0, 1, 5, SpanAction::Kind::RigidityStrain)}}},
       {}},
      {"other bar data on a bar already there",
       {{3, {strain(0, 1, 1)}}, {6, {strain(0, 1, 2)}}},
       {16, 13},
       {{0, {strain(0, 1, 3)}, 2e9}, {1, {strain(0, 1, 4)}}},
       {6}},
  };
  for (const auto& c : cases) {
    CaseResult state;
    state.u_full.assign(6, 0.0);
    state.reactions.assign(6, 0.0);
    state.bar_forces.resize(8);
    for (size_t p = 0; p < 8; ++p) state.bar_forces.set_constants(p, BarConstants{10 + static_cast<int64_t>(p), 3.0});
    std::map<size_t, Sums> want;
    std::map<size_t, double> want_ea;
    for (const Entry& e : c.state) {
      SpanBar b;
      b.bar = e.k;
      b.ea = e.ea;
      b.actions = e.actions;
      state.spans.bars.push_back(b);
      want[e.k] = sums_of(e.actions);
      want_ea[e.k] = e.ea;
    }
    const CaseResult inc = working(c.ids, c.inc);
    for (const Entry& e : c.inc) {
      auto at = pos.find(c.ids[e.k]);
      if (at == pos.end()) continue;
      Sums& s = want[at->second];
      for (const auto& [key, v] : sums_of(e.actions)) {
        auto [it, fresh] = s.try_emplace(key, v);
        if (!fresh)
          for (size_t k = 0; k < 12; ++k) it->second[k] += v[k];
      }
      want_ea.try_emplace(at->second, e.ea);
    }
    add_case_by_id(state, inc, pos);
    ASSERT_EQ(state.spans.bars.size(), want.size()) << c.what;
    size_t i = 0;
    for (const auto& [p, sums] : want) {
      const SpanBar& got = state.spans.bars[i++];
      EXPECT_EQ(got.bar, p) << c.what;
      EXPECT_EQ(got.ea, want_ea[p]) << c.what << ", bar " << p;
      EXPECT_EQ(got.actions.size(), sums.size()) << c.what << ", bar " << p;
      EXPECT_EQ(sums_of(got.actions), sums) << c.what << ", bar " << p;
      EXPECT_EQ(state.spans.find(p), &got) << c.what;
    }
    EXPECT_EQ(state.ends_only, c.ends_only) << c.what;
  }
}

// A state added to itself doubles, what acts along its bars included.
TEST(CaseArithmetic, AStateAddedToItselfDoubles) {
  CaseResult acc = one_bar(kSteel, 1, true, true);
  acc.spans.bars[0].actions.push_back(strain(0, 1, 3));
  accumulate(acc, acc);
  ASSERT_EQ(acc.spans.bars.size(), 1u);
  ASSERT_EQ(acc.spans.bars[0].actions.size(), 2u);
  EXPECT_EQ(acc.spans.bars[0].actions[0].c[3], -6e4);
  EXPECT_EQ(acc.spans.bars[0].actions[1].c[11], 2 * strain(0, 1, 3).c[11]);
  EXPECT_EQ(acc.bar_forces.f_local(0)[5], 12e3);
  EXPECT_EQ(acc.bar_forces.span_load(0)[6], -2.4e4);
  EXPECT_TRUE(acc.ends_only.empty());
}

}  // namespace
}  // namespace vlx_analysis::statics
