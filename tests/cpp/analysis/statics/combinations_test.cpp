// Combinations and per-component envelopes of static results: weighted sums
// rebuilt independently, absent results and NaN handling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/statics/combinations.hpp"
#include "analysis/results_fixture.hpp"
#include "stop_when.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using vlx_test::make_results;

namespace {

// NaN compares unequal even to itself, so the tests below look for it with isnan, or show that it
// left no trace in the result.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The same sum written out term by term from the raw fields.
double wsum(const StaticResults& r, const CombTerms& t, auto field) {
  // Starting at 0.0 and adding in term order matters because the tests compare with EXPECT_EQ,
  // which allows no rounding difference. Grouping the terms by case or adding them in another
  // order could change the last bits.
  double acc = 0.0;
  for (auto [i, f] : t) acc = acc + f * field(r.cases[i]);
  return acc;
}

}  // namespace

// Case 0 appears twice, with factors 1.5 and 1.0 and another case between them. Its two terms are
// added where they stand rather than merged into 2.5, since merging could round differently from
// wsum.
TEST(Combination, WeightedSumOfEveryFieldInTermOrder) {
  const StaticResults r = make_results();
  const CombTerms terms{{0, 1.5}, {2, -0.5}, {0, 1.0}, {1, 0.35}};
  auto c = combination(r, terms);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->cases.size(), 1u);
  const CaseResult& out = c->cases[0];
  EXPECT_EQ(out.case_id, -1);
  EXPECT_FALSE(out.non_superposable);
  EXPECT_EQ(c->node_index, r.node_index);
  for (size_t k = 0; k < 12; ++k) {
    EXPECT_EQ(out.u_full[k], wsum(r, terms, [&](const CaseResult& x) { return x.u_full[k]; }));
    EXPECT_EQ(out.reactions[k], wsum(r, terms, [&](const CaseResult& x) { return x.reactions[k]; }));
  }
  ASSERT_EQ(out.bar_forces.size(), 2u);
  for (size_t b = 0; b < 2; ++b) {
    const BarForces& f = out.bar_forces[b];
    // The bar id, length and rigidity describe the bar and are taken over unweighted. The factors
    // add up to 1.5 - 0.5 + 1.0 + 0.35 = 2.35, so a length summed like the forces would come out
    // 2.35 times too long.
    EXPECT_EQ(f.bar, r.cases[0].bar_forces[b].bar);
    EXPECT_EQ(f.length, r.cases[0].bar_forces[b].length);
    EXPECT_EQ(f.eiz, r.cases[0].bar_forces[b].eiz);
    for (size_t k = 0; k < 12; ++k) {
      EXPECT_EQ(f.f_local[k], wsum(r, terms, [&](const CaseResult& x) { return x.bar_forces[b].f_local[k]; }));
      EXPECT_EQ(f.d_local[k], wsum(r, terms, [&](const CaseResult& x) { return x.bar_forces[b].d_local[k]; }));
    }
    for (size_t k = 0; k < 9; ++k)
      EXPECT_EQ(f.span_load[k], wsum(r, terms, [&](const CaseResult& x) { return x.bar_forces[b].span_load[k]; }));
  }
  // Lookups on the combination read the combined values.
  EXPECT_EQ(*c->node_disp(0, 20, 2), out.u_full[8]);
}

TEST(Combination, UnitTermCopiesTheCaseWithPositiveZeros) {
  StaticResults r = make_results();
  r.cases[1].u_full[3] = -0.0;
  auto c = combine_cases(r, {{1, 1.0}});
  ASSERT_TRUE(c);
  // The sum gives 0.0 + 1.0 * -0.0 = +0.0. Only signbit can tell, because -0.0 == 0.0 holds; for
  // the same reason the whole-vector comparison on the next line still passes.
  EXPECT_FALSE(std::signbit(c->u_full[3]));
  EXPECT_EQ(c->u_full, r.cases[1].u_full);
  EXPECT_EQ(c->bar_forces[1].f_local, r.cases[1].bar_forces[1].f_local);
  // A zero factor keeps NaN: 0 * NaN is NaN.
  r.cases[0].reactions[5] = kNaN;
  c = combine_cases(r, {{0, 0.0}});
  ASSERT_TRUE(c);
  EXPECT_TRUE(std::isnan(c->reactions[5]));
  EXPECT_EQ(c->reactions[4], 0.0);
}

TEST(Combination, AbsentWhenACaseCannotBeRead) {
  StaticResults r = make_results();
  EXPECT_FALSE(combine_cases(r, {{0, 1.0}, {3, 1.0}}));  // index == number of cases
  EXPECT_FALSE(combination(r, {}));                      // nothing to sum
  StaticResults empty = make_results();
  empty.cases.clear();
  EXPECT_FALSE(combination(empty, {{0, 1.0}}));
  EXPECT_FALSE(combination(empty, {}));
  // One flagged case makes a combination absent as soon as a term names it. The other cases of the
  // same results can still be combined, as the last check shows.
  r.cases[2].non_superposable = true;
  EXPECT_FALSE(combination(r, {{0, 1.0}, {2, 1.0}}));
  EXPECT_TRUE(combination(r, {{0, 1.0}, {1, 1.0}}));
}

TEST(Combination, FactorsThatOverflowGiveNoAnswerAndAreNamed) {
  const StaticResults r = make_results();
  const double huge = std::numeric_limits<double>::max();
  struct Row {
    CombTerms terms;
    const char* named;  // nullptr: answered
  } rows[] = {
      {{{0, huge}, {0, huge}}, "the displacement dx of node 10 (inf)"},
      {{{0, huge}, {1, huge}}, "the displacement dx of node 10 (-inf)"},
      {{{0, 1.0}, {1, 0.5}}, nullptr},
  };
  for (const Row& row : rows) {
    // The overflow query is separate from the combination: combine_cases only returns an absent
    // result, while this call names the component, its node and the non-finite value reached.
    const auto named = combination_overflow(r, row.terms);
    EXPECT_EQ(combine_cases(r, row.terms).has_value(), row.named == nullptr);
    // The first combination, case 2 alone, is finite, so an absent envelope here comes from the
    // overflowing row. One combination without an answer leaves the whole envelope without one.
    EXPECT_EQ(envelope(r, {{{2, 1.0}}, row.terms}).has_value(), row.named == nullptr);
    if (row.named) {
      ASSERT_TRUE(named);
      EXPECT_EQ(*named, row.named);
    } else {
      EXPECT_FALSE(named);
    }
  }
}

TEST(Envelope, ComponentwiseMinAndMaxMarkedNonSuperposable) {
  StaticResults r = make_results();
  r.cases[1].u_full[0] = kNaN;  // NaN never wins
  auto e = envelope(r, {{{0, 1.0}}, {{1, 1.0}}, {{2, 2.0}, {0, -1.0}}});
  ASSERT_TRUE(e);
  ASSERT_EQ(e->cases.size(), 2u);
  const CaseResult& lo = e->cases[0];
  const CaseResult& hi = e->cases[1];
  // Written with the leading 0.0 and in term order, to match the summation exactly. Case 1 is left
  // out of this component's expected bounds because its value was set to NaN.
  const double c2 = 0.0 + 2.0 * r.cases[2].u_full[0] + -1.0 * r.cases[0].u_full[0];
  EXPECT_EQ(lo.u_full[0], std::min(r.cases[0].u_full[0], c2));
  EXPECT_EQ(hi.u_full[0], std::max(r.cases[0].u_full[0], c2));
  for (size_t k = 1; k < 12; ++k) {
    double vals[3] = {r.cases[0].u_full[k], r.cases[1].u_full[k],
                      0.0 + 2.0 * r.cases[2].u_full[k] + -1.0 * r.cases[0].u_full[k]};
    EXPECT_EQ(lo.u_full[k], std::min({vals[0], vals[1], vals[2]}));
    EXPECT_EQ(hi.u_full[k], std::max({vals[0], vals[1], vals[2]}));
  }
  // The internal force at the origin is the end force negated: the minimum
  // case holds the greatest end force there, the least at the extremity.
  for (size_t k : {size_t{0}, size_t{5}, size_t{6}, size_t{11}}) {
    const auto f = [&](size_t i) { return r.cases[i].bar_forces[0].f_local[k]; };
    const double least = std::min({f(0), f(1), 0.0 + 2.0 * f(2) + -1.0 * f(0)});
    const double most = std::max({f(0), f(1), 0.0 + 2.0 * f(2) + -1.0 * f(0)});
    EXPECT_EQ(lo.bar_forces[0].f_local[k], k < 6 ? most : least) << k;
    EXPECT_EQ(hi.bar_forces[0].f_local[k], k < 6 ? least : most) << k;
  }
  // span loads stay those of the first state
  EXPECT_EQ(hi.bar_forces[1].span_load, r.cases[0].bar_forces[1].span_load);
  for (const CaseResult* c : {&lo, &hi}) {
    EXPECT_TRUE(c->non_superposable);
    EXPECT_EQ(c->case_id, -1);
  }
  // An envelope can be read but never combined or enveloped again.
  EXPECT_FALSE(combination(*e, {{0, 1.0}}));
  EXPECT_FALSE(envelope(*e, {{{1, 1.0}}}));
}

TEST(Envelope, AbsentForNoOrEmptyCombinations) {
  const StaticResults r = make_results();
  EXPECT_FALSE(envelope(r, {}));
  EXPECT_FALSE(envelope(r, {{}}));
  // The second combination names a case that does not exist, which voids the envelope even though
  // the first can be read.
  EXPECT_FALSE(envelope(r, {{{0, 1.0}}, {{9, 1.0}}}));
  auto one = envelope(r, {{{2, 1.0}}});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->cases[0].u_full, r.cases[2].u_full);
  EXPECT_EQ(one->cases[1].u_full, r.cases[2].u_full);
}

// A first run that is never stopped counts the questions asked by the envelope and the combination
// together. Each operation is then repeated with the stop falling on question 1, 2 and so on up to
// that total, so every point where either one asks is tried.
TEST(Envelope, AStopAtAnyQuestionGivesAnAbsentResult) {
  const StaticResults r = make_results();
  const std::vector<CombTerms> combos{{{0, 1.0}, {1, 0.5}}, {{1, 1.0}}, {{2, 2.0}, {0, -1.0}}};
  int questions = 0;
  // The incremented counter is never negative, so this predicate never stops the work and only
  // counts.
  vlx_testing::StopWhen count([&] { return ++questions < 0; });
  ASSERT_TRUE(envelope(r, combos, count));
  ASSERT_TRUE(combine_cases(r, combos[0], count));
  ASSERT_GT(questions, 2);
  for (int at = 1; at <= questions; ++at) {
    int asked = 0;
    vlx_testing::StopWhen stop([&] { return ++asked == at; });
    const bool done = envelope(r, combos, stop).has_value();
    // The envelope asks fewer questions than the envelope and the combination together.
    EXPECT_TRUE(!done || asked < at) << at;
    asked = 0;
    vlx_testing::StopWhen stop2([&] { return ++asked == at; });
    const bool combined = combine_cases(r, combos[0], stop2).has_value();
    EXPECT_TRUE(!combined || asked < at) << at;
  }
}

TEST(FromSnapshots, NodeIndexFromTheModelAndLookups) {
  vlx_model::Model m;
  // Node id 5 is listed twice and the later entry wins, giving position 2. Node 6 is at position
  // 1, so its first displacement is entry 6.
  m.nodes = {{5, {}}, {6, {}}, {5, {}}};
  StaticResults r = from_snapshots(m, {vlx_test::make_case(1, 1.0)});
  EXPECT_EQ(r.node_index.at(5), 2u);
  EXPECT_EQ(r.node_index.at(6), 1u);
  EXPECT_EQ(r.dofs_per_node, 6u);
  EXPECT_EQ(*r.node_disp(0, 6, 0), r.cases[0].u_full[6]);
  // Components run from 0 to 5, so 6 gives an absent value instead of reading into the next node's
  // entries.
  EXPECT_FALSE(r.node_disp(0, 6, 6));
  StaticResults empty = from_snapshots(m, {});
  EXPECT_FALSE(empty.node_disp(0, 5, 0));
  EXPECT_FALSE(empty.reaction(0, 5, 0));
  EXPECT_FALSE(combination(empty, {{0, 1.0}}));
}

// Every maker of results indexes its bars; a case whose bar list is not case
// 0's (reordered, shorter) is still read as a scan from the front would
// read it.
TEST(BarLookup, IndexedWhereverResultsAreMadeAndExactForOddCases) {
  StaticResults r = make_results();
  EXPECT_EQ(r.bar_position(0, 8), 1u);  // no index yet: a scan
  r.index_bars();
  EXPECT_EQ(r.bar_index.at(7), 0u);
  EXPECT_EQ(r.bar_index.at(8), 1u);
  // Both records are copied before either is written back, since the first set would otherwise
  // overwrite the one still needed.
  const BarForces first = r.cases[1].bar_forces[0], second = r.cases[1].bar_forces[1];
  r.cases[1].bar_forces.set(0, second);
  r.cases[1].bar_forces.set(1, first);
  // Case 2 now holds only bar 8, at position 0, while the index built from case 0 says 1, which is
  // past the end of this list. For bar 7 the index says 0, where bar 8 now stands. An indexed
  // position therefore has to be checked against the case's own list before it is used.
  r.cases[2].bar_forces = {r.cases[2].bar_forces[1]};
  struct Row {
    size_t c;
    int64_t bar;
    std::optional<size_t> want;
  } rows[] = {
      {0, 7, 0}, {0, 8, 1}, {1, 7, 1}, {1, 8, 0}, {2, 8, 0}, {2, 7, std::nullopt}, {0, 9, std::nullopt}, {3, 7, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(r.bar_position(row.c, row.bar), row.want) << row.c << " " << row.bar;
    const auto rec = r.bar_forces(row.c, row.bar);
    ASSERT_EQ(rec.has_value(), row.want.has_value());
    if (rec) { EXPECT_EQ(*rec, r.cases[row.c].bar_forces[*row.want]); }
  }

  vlx_model::Model m;
  m.nodes = {{10, {}}, {20, {}}};
  const StaticResults base = make_results();
  auto comb = combination(base, {{0, 1.0}});
  auto env = envelope(base, {{{0, 1.0}}, {{1, 1.0}}});
  // This model is given nodes but no bars, so the two index entries expected below have to come
  // from the bar lists of the cases.
  StaticResults snap = from_snapshots(m, base.cases);
  for (const StaticResults* s : {&comb.value(), &env.value(), &snap}) {
    EXPECT_EQ(s->bar_index.size(), 2u);
    EXPECT_EQ(s->bar_forces(0, 8)->bar, 8);
  }
}
