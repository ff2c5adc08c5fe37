// The compact bar results of a case hand back every record with the bits it
// was given, share the per-bar constants between cases without letting a
// change to one case reach another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/statics/bar_results.hpp"
#include "analysis/statics/static_results.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;

namespace {

BarForces record(int64_t id, double seed) {
  BarForces bf;
  bf.bar = id;
  bf.length = 2.5 + seed;
  for (size_t k = 0; k < 12; ++k) {
    bf.f_local[k] = seed * (k + 1) - 7.0;
    bf.d_local[k] = -seed / (k + 3);
  }
  bf.ea = 1e9 + seed;
  bf.eiy = 2e6;
  bf.eiz = 3e6;
  bf.gasy = seed > 1.0 ? 4e8 : 0.0;
  bf.gasz = 0.0;
  return bf;
}

bool same_bits(const BarForces& a, const BarForces& b) {
  auto eq = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return a.bar == b.bar && eq(a.length, b.length) && eq(a.f_local, b.f_local) && eq(a.d_local, b.d_local) &&
         eq(a.ea, b.ea) && eq(a.eiy, b.eiy) && eq(a.eiz, b.eiz) && eq(a.gasy, b.gasy) && eq(a.gasz, b.gasz) &&
         eq(a.span_load, b.span_load);
}

}  // namespace

// Span loads are kept for the bars that have some bit set, so a -0.0 or a
// NaN coefficient comes back as it went in, and a bar without one reads
// zeros.  Records written out of order land at their positions.
TEST(BarResults, RecordsComeBackBitForBit) {
  std::vector<BarForces> in;
  for (int i = 0; i < 5; ++i) in.push_back(record(10 + i, 0.5 * i));
  in[1].span_load[4] = -0.0;
  in[2].span_load = {1.0, -2.0, 0.5, 0.0, 0.0, 0.0, 3.0, 0.0, -1.0};
  in[4].span_load[8] = std::numeric_limits<double>::quiet_NaN();
  in[3].f_local[0] = -0.0;

  BarResults pushed;
  for (const BarForces& bf : in) pushed.push_back(bf);
  BarResults set;
  set.resize(in.size());
  for (size_t b : {4u, 0u, 2u, 3u, 1u}) set.set(b, in[b]);
  for (const BarResults* r : {&pushed, &set}) {
    ASSERT_EQ(r->size(), in.size());
    size_t b = 0;
    for (const BarForces& bf : *r) {
      EXPECT_TRUE(same_bits(bf, in[b])) << b;
      EXPECT_EQ(r->bar(b), in[b].bar);
      EXPECT_EQ(r->has_span_load(b), b == 1 || b == 2 || b == 4) << b;
      ++b;
    }
  }
  // Clearing a bar's span load, dropping records.
  set.set_span_load(2, {});
  EXPECT_FALSE(set.has_span_load(2));
  set.resize(2);
  EXPECT_EQ(set.span_loads().size(), 1u);
  EXPECT_TRUE(same_bits(set[1], in[1]));
}

// Cases made from one table share it; changing the constants, the end
// values or the span loads of one case leaves the others as they were.
TEST(BarResults, SharedConstantsAreCopiedBeforeAChange) {
  auto table = std::make_shared<BarConstantsTable>(
      BarConstantsTable{BarConstants::of(record(1, 1.0)), BarConstants::of(record(2, 2.0))});
  BarResults a(table), b(table);
  EXPECT_EQ(a.constants_table(), b.constants_table());
  EXPECT_EQ(a[1].length, table->at(1).length);
  for (double v : a.f_local(1)) EXPECT_EQ(v, 0.0);

  BarForces changed = b[1];
  changed.bar = 99;
  changed.f_local[3] = 5.0;
  changed.span_load[0] = 1.0;
  b.set(1, changed);
  EXPECT_EQ(b.bar(1), 99);
  EXPECT_EQ(a.bar(1), 2);
  EXPECT_EQ(table->at(1).bar, 2);
  EXPECT_EQ(a.f_local(1)[3], 0.0);
  EXPECT_FALSE(a.has_span_load(1));

  // A copy shares the table too, and a change through it stays with it.
  BarResults c = a;
  c.set_constants(0, BarConstants{7, 1.0});
  EXPECT_EQ(a.bar(0), 1);
  EXPECT_EQ(c.bar(0), 7);
  // Setting equal constants keeps sharing.
  BarResults d = a;
  d.set(0, a[0]);
  EXPECT_EQ(d.constants_table(), a.constants_table());
}

// Equality is by value, as the records compare: a kept -0.0 span coefficient
// equals an absent one, a different end force does not.
TEST(BarResults, EqualityByValue) {
  BarForces r = record(3, 1.0);
  BarResults a{r};
  r.span_load[2] = -0.0;
  BarResults b{r};
  EXPECT_TRUE(b.has_span_load(0));
  EXPECT_EQ(a, b);
  r.d_local[11] += 1.0;
  EXPECT_NE(a, BarResults{r});
  EXPECT_NE(a, BarResults{});
}

// Combining cases keeps the first term's constants shared and the span
// loads only where a term has them, with the bits of the full sum.
TEST(BarResults, CombinationSharesConstantsAndKeepsSparseSpans) {
  CaseResult c0, c1;
  for (CaseResult* c : {&c0, &c1}) {
    c->u_full.assign(6, 0.0);
    c->reactions.assign(6, 0.0);
  }
  BarForces a = record(1, 1.0), b = record(2, 2.0);
  c0.bar_forces = {a, b};
  c1.bar_forces = BarResults(c0.bar_forces.constants_table());
  c1.bar_forces.f_local(0)[0] = 4.0;
  c1.bar_forces.set_span_load(1, {0.0, 2.0, 0.0, 0.0, -0.0, 0.0, 0.0, 0.0, 1.0});
  auto sum = combine_caseresults({{&c0, 1.5}, {&c1, -0.5}});
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->bar_forces.constants_table(), c0.bar_forces.constants_table());
  EXPECT_FALSE(sum->bar_forces.has_span_load(0));
  const auto s = sum->bar_forces.span_load(1);
  EXPECT_EQ(s[1], -1.0);
  EXPECT_EQ(s[8], -0.5);
  EXPECT_FALSE(std::signbit(s[4]));  // 0.0 + (-0.5 * -0.0) is +0.0, as the full sum gives
  EXPECT_EQ(sum->bar_forces.f_local(0)[0], 1.5 * a.f_local[0] + -0.5 * 4.0);
  // A non-finite factor reaches every bar, as it does in the full sum.
  auto inf = combine_caseresults({{&c0, std::numeric_limits<double>::infinity()}});
  ASSERT_TRUE(inf);
  EXPECT_TRUE(std::isnan(inf->bar_forces.span_load(0)[0]));
}

// Cases whose span loads repeat another case's keep only where they differ
// from it (a -0.0 against a 0.0 included), and read back every record, the
// sparse list and equality exactly as before; later changes to either case
// stay with that case.
TEST(BarResults, RepeatedSpanLoadsAreSharedWithoutChangingABit) {
  const double inf = std::numeric_limits<double>::infinity();
  const BarResults::SpanLoad weight{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -9.5, 0.0, 0.0};
  const BarResults::SpanLoad odd{inf, -0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  std::vector<BarForces> recs;
  for (int i = 0; i < 8; ++i) recs.push_back(record(20 + i, 0.25 * i));
  auto make = [&](std::initializer_list<std::pair<size_t, BarResults::SpanLoad>> spans) {
    BarResults r;
    for (const BarForces& bf : recs) r.push_back(bf);
    for (const auto& [b, s] : spans) r.set_span_load(b, s);
    return r;
  };
  BarResults::SpanLoad minus = weight;
  minus[1] = -0.0;
  BarResults base = make({{0, weight}, {1, weight}, {3, odd}, {5, weight}, {6, weight}, {7, weight}});
  // Same bits at 0, 3, 6 and 7; another value at 1; a new bar 2; none at 5;
  // and bar 4 has none in either.
  BarResults same = make({{0, weight}, {1, minus}, {2, weight}, {3, odd}, {6, weight}, {7, weight}});
  // Nothing in common: kept whole.
  BarResults other = make({{4, odd}});
  const BarResults base0 = base, same0 = same, other0 = other;

  same.share_span_loads(base);
  other.share_span_loads(base);
  auto check = [&](const BarResults& now, const BarResults& was) {
    ASSERT_EQ(now.size(), was.size());
    for (size_t b = 0; b < was.size(); ++b) {
      EXPECT_TRUE(same_bits(now[b], was[b])) << b;
      EXPECT_EQ(now.has_span_load(b), was.has_span_load(b)) << b;
    }
    const auto a = now.span_loads(), w = was.span_loads();
    ASSERT_EQ(a.size(), w.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].first, w[k].first);
      EXPECT_EQ(std::memcmp(&a[k].second, &w[k].second, sizeof(BarResults::SpanLoad)), 0) << k;
    }
    std::vector<size_t> seen;
    now.for_each_span_load([&](size_t b, const BarResults::SpanLoad&) { seen.push_back(b); });
    ASSERT_EQ(seen.size(), w.size());
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], w[k].first);
    EXPECT_EQ(now, was);
  };
  check(base, base0);
  check(same, same0);
  check(other, other0);
  // A case filled bar after bar from the shared list (every bar given, zeros
  // included) reads like one that kept its whole list, before and after it
  // settles.
  for (const BarResults* want : {&same0, &other0}) {
    BarResults filled;
    for (const BarForces& bf : recs) filled.push_back(bf);
    filled.start_from_span_loads(base);
    for (size_t b = 0; b < recs.size(); ++b) filled.set_span_load(b, want->span_load(b));
    check(filled, *want);
    filled.settle_span_loads();
    check(filled, *want);
  }

  // Changes after sharing: to the shared value, to zeros where the shared
  // list has a load, on the base itself, and dropping records.
  same.set_span_load(1, weight);
  EXPECT_EQ(same.span_load(1), weight);
  same.set_span_load(0, {});
  EXPECT_FALSE(same.has_span_load(0));
  base.set_span_load(6, odd);
  EXPECT_EQ(same.span_load(6), weight);
  EXPECT_EQ(base.span_load(0), weight);
  same.resize(3);
  EXPECT_EQ(same.span_loads().size(), 2u);  // bars 1 and 2
  check(base, [&] {
    BarResults r = base0;
    r.set_span_load(6, odd);
    return r;
  }());
}

// The span loads of a staged state sit at most bars, those of a load case at
// a few: reads and writes land at the right position whatever the spacing of
// the positions and the order they are written in.
TEST(BarResults, SpanLoadsAtAnySpacingAndWriteOrder) {
  const struct {
    const char* what;
    std::vector<size_t> written;  // in this order
  } cases[] = {
      {"every bar, ascending", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"every bar, descending", {7, 6, 5, 4, 3, 2, 1, 0}},
      {"every bar from the third", {2, 3, 4, 5, 6, 7}},
      {"a gap filled last", {0, 1, 2, 5, 6, 7, 3, 4}},
      {"scattered", {6, 1, 3}},
  };
  for (const auto& c : cases) {
    BarResults r;
    r.resize(8);
    std::vector<BarResults::SpanLoad> want(8);
    for (size_t b : c.written) {
      want[b] = {0.0, 0.0, 0.0, 1.0 + static_cast<double>(b), 0.0, 0.0, -2.0 * static_cast<double>(b) - 1.0, 0.0,
                 0.5};
      r.set_span_load(b, want[b]);
    }
    for (size_t b = 0; b < 8; ++b) {
      EXPECT_EQ(r.span_load(b), want[b]) << c.what << ", bar " << b;
      EXPECT_EQ(r.has_span_load(b), want[b] != BarResults::SpanLoad{}) << c.what << ", bar " << b;
    }
    EXPECT_EQ(r.span_loads().size(), c.written.size()) << c.what;
  }
}
