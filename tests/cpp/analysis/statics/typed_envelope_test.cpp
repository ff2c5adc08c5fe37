// Typed envelopes over a result database: source resolution and its depth
// bounds, admissibility of enveloped states, and the concomitant values of
// node and bar-end envelopes against extremes picked by hand.
#include <gtest/gtest.h>

#include "analysis/statics/combinations.hpp"
#include "analysis/results_fixture.hpp"
#include "analysis/statics/typed_envelope.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using vlx_test::make_results;

namespace {

using K = ResultRefKind;

// Builds an envelope declaration. With comb false one governing term is picked per extreme; with
// comb true all terms are summed, each at one of its two factors. A missing priv leaves nothing to
// rank the candidates by.
TypedEnvelope env(bool comb, std::vector<TypedEnvTerm> terms, std::optional<PrivilegedComponent> priv,
                  int64_t id = 1) {
  TypedEnvelope e;
  e.comb = comb;
  e.terms = std::move(terms);
  e.privileged = priv;
  e.id = id;
  return e;
}

// Reads the six values of the node at position p, not of node id p. Both lists hold six values per
// node, so p = 1, k = 2 reads index 8. The factor f scales all six alike, as a term's factor does.
Vec6 node_vec(const CaseResult& c, size_t p, double f = 1.0, bool reactions = false) {
  Vec6 x{};
  for (size_t k = 0; k < 6; ++k) x[k] = f * (reactions ? c.reactions : c.u_full)[6 * p + k];
  return x;
}

}  // namespace

TEST(ResultDb, ResolvesCasesAndNestedCombinations) {
  const StaticResults r = make_results();
  const ResultDb db = ResultDb::from_static(r);
  auto c2 = db.resolve_depth(K::Case, 2, {}, 0);
  ASSERT_TRUE(c2);
  // A stored case is lent, not copied: the address below is that of the case inside r, so r has to
  // outlive what is resolved from it.
  EXPECT_FALSE(c2->owned());
  EXPECT_EQ(&c2->get(), &r.cases[1]);
  // Id 4 names no case. The two lines after it use id 1, which does exist as a case, so the kind
  // alone makes them fail.
  EXPECT_FALSE(db.resolve_depth(K::Case, 4, {}, 0));
  EXPECT_FALSE(db.resolve_depth(K::Env, 1, {}, 0));
  EXPECT_FALSE(db.resolve_depth(K::Etat, 1, {}, 0));

  // comb 5 = 1.35 * comb 4 + 1.5 * case 1, comb 4 = case 2 - case 3
  std::vector<TypedCombination> combs{
      {{{K::Comb, 4, 1.35}, {K::Case, 1, 1.5}}, std::nullopt, 5},
      {{{K::Case, 2, 1.0}, {K::Case, 3, -1.0}}, std::nullopt, 4},
  };
  // Comb 5 stands before comb 4 in the list, so the nested reference has to be found by id and not
  // by an earlier pass over the list.
  auto c5 = db.resolve_depth(K::Comb, 5, combs, 0);
  ASSERT_TRUE(c5);
  EXPECT_TRUE(c5->owned());
  for (size_t k = 0; k < 12; ++k) {
    // The sum starts at 0.0 and adds the terms in declaration order, because the comparison is
    // exact and another order could round differently.
    const double c4 = 0.0 + 1.0 * r.cases[1].u_full[k] + -1.0 * r.cases[2].u_full[k];
    EXPECT_EQ(c5->get().u_full[k], 0.0 + 1.35 * c4 + 1.5 * r.cases[0].u_full[k]);
  }
  // A combination naming itself ends at the depth bound.
  std::vector<TypedCombination> loop{{{{K::Comb, 9, 1.0}}, std::nullopt, 9}};
  EXPECT_FALSE(db.resolve_depth(K::Comb, 9, loop, 0));
}

TEST(ResultDb, CombinationsNestAtMost32LevelsFromDepthZero) {
  const StaticResults r = make_results();
  const ResultDb db = ResultDb::from_static(r);
  // comb k names comb k+1; the last names case 1.
  auto chain = [](int levels) {
    std::vector<TypedCombination> combs;
    for (int k = 1; k <= levels; ++k)
      combs.push_back({{k < levels ? TypedCombTerm{K::Comb, k + 1, 1.0} : TypedCombTerm{K::Case, 1, 1.0}},
                       std::nullopt, k});
    return combs;
  };
  // Counting from depth 0, 32 levels put the last combination at depth 31. One level more makes
  // the whole resolution absent rather than cutting the chain short.
  EXPECT_TRUE(db.resolve_depth(K::Comb, 1, chain(32), 0));
  EXPECT_FALSE(db.resolve_depth(K::Comb, 1, chain(33), 0));
}

TEST(ResultDb, EnvelopedStatesAllRegisterUnderMinusOne) {
  const StaticResults r = make_results();
  auto e = envelope(r, {{{0, 1.0}}, {{1, 1.0}}});
  ASSERT_TRUE(e);
  const ResultDb db = ResultDb::from_static(*e);
  // The envelope holds two states with the same id, and a map keyed by id keeps one entry: the
  // second state, as the address below shows.
  ASSERT_EQ(db.cases.size(), 1u);
  EXPECT_EQ(db.cases.at(-1), &e->cases[1]);
}

TEST(NodeEnvelopeEval, EnvPicksTheScaledCandidateWithItsConcomitants) {
  const StaticResults r = make_results();
  const ResultDb db = ResultDb::from_static(r);
  // dz (component 2) at node 20 (position 1): case 1 -> 9 - 0.37*64 ... choose
  // factors so that each case governs somewhere.
  auto out = eval_node_envelope_depth(r, env(false, {{K::Case, 1, 0.9, 7.0}, {K::Case, 2, 1.1, 0.0}, {K::Case, 3, 1.0, 0.0}},
                                             PrivDepla{2}),
                                      db, {}, {}, 0);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->entries.size(), 2u);
  EXPECT_EQ(out->id, 1);
  for (size_t p = 0; p < 2; ++p) {
    const NodeEnvelopeEntry& e = out->entries[p];
    EXPECT_EQ(e.node, p == 0 ? 10 : 20);
    // Outside comb mode a term is scaled by its first factor alone: case 1 enters at 0.9, and its
    // second factor 7.0 must leave no trace.
    Vec6 cands[3] = {node_vec(r.cases[0], p, 0.9), node_vec(r.cases[1], p, 1.1), node_vec(r.cases[2], p, 1.0)};
    size_t imax = 0, imin = 0;
    for (size_t i = 1; i < 3; ++i) {
      // Only component 2 ranks the candidates. The strict comparison keeps the earlier term on a
      // tie.
      if (cands[i][2] > cands[imax][2]) imax = i;
      if (cands[i][2] < cands[imin][2]) imin = i;
    }
    // Whole vectors are compared: the other five components must come from the governing term, not
    // be extremes of their own.
    EXPECT_EQ(e.max, cands[imax]);
    EXPECT_EQ(e.min, cands[imin]);
    // Guards the test data: if one case governed both extremes, swapping max and min would go
    // unnoticed.
    EXPECT_NE(imax, imin);
  }
  // Reactions read the reaction lists.
  out = eval_node_envelope_depth(r, env(false, {{K::Case, 3, 1.0, 0.0}}, PrivReaction{0}), db, {}, {}, 0);
  ASSERT_TRUE(out);
  // A single term is both extremes, so min and max are the same vector, here the reactions at node
  // 20.
  EXPECT_EQ(out->entries[1].min, node_vec(r.cases[2], 1, 1.0, true));
  EXPECT_EQ(out->entries[1].max, node_vec(r.cases[2], 1, 1.0, true));
}

TEST(NodeEnvelopeEval, CombFactorsEveryTermTowardTheExtreme) {
  StaticResults r = make_results();
  // At node 10, dx: +2 in case 1, -3 in case 2.
  r.cases[0].u_full[0] = 2.0;
  r.cases[1].u_full[0] = -3.0;
  const ResultDb db = ResultDb::from_static(r);
  auto out = eval_node_envelope_depth(r, env(true, {{K::Case, 1, 1.0, 1.5}, {K::Case, 2, 0.0, 1.2}}, PrivDepla{0}),
                                      db, {}, {}, 0);
  ASSERT_TRUE(out);
  const NodeEnvelopeEntry& e = out->entries[0];
  for (size_t k = 0; k < 6; ++k) {
    // For the maximum of dx, case 1 takes 1.5 (3 beats 2) and case 2 takes 0.0 (0 beats -3.6). The
    // factors chosen on dx then apply to all six components, even where they do not maximise them.
    EXPECT_EQ(e.max[k], 0.0 + 1.5 * r.cases[0].u_full[k] + 0.0 * r.cases[1].u_full[k]);
    // For the minimum the choice flips: case 1 takes 1.0 (2 is below 3) and case 2 takes 1.2 (-3.6
    // is below 0), which gives -1.6.
    EXPECT_EQ(e.min[k], 0.0 + 1.0 * r.cases[0].u_full[k] + 1.2 * r.cases[1].u_full[k]);
  }
  EXPECT_EQ(e.max[0], 3.0);
  // Compared with a tolerance because 1.2 has no exact binary form; the 3.0 above is exact.
  EXPECT_DOUBLE_EQ(e.min[0], -1.6);
}

TEST(NodeEnvelopeEval, NestedEnvelopesAndTheirFailures) {
  const StaticResults r = make_results();
  const ResultDb db = ResultDb::from_static(r);
  const std::vector<TypedEnvelope> decls{
      env(false, {{K::Case, 1, 1.0, 0}, {K::Case, 2, 1.0, 0}}, PrivDepla{1}, 3),
      env(false, {{K::Case, 3, 1.0, 0}}, PrivDepla{1}, 3),  // same id: never used
      env(false, {{K::Env, 4, 1.0, 0}}, PrivDepla{1}, 4),   // names itself
  };
  // env 3 nested at factor 2: candidates 2*min3, 2*max3, then case 3.
  auto out = eval_node_envelope_depth(r, env(false, {{K::Env, 3, 2.0, 0}, {K::Case, 3, 1.0, 0}}, PrivDepla{1}),
                                      db, {}, decls, 0);
  ASSERT_TRUE(out);
  // Evaluates the first declaration of id 3 by itself. It refers to cases only, so it needs no
  // list of declarations.
  auto inner = eval_node_envelope_depth(r, decls[0], db, {}, {}, 0);
  ASSERT_TRUE(inner);
  for (size_t p = 0; p < 2; ++p) {
    Vec6 cands[3];
    for (size_t k = 0; k < 6; ++k) {
      // A nested envelope brings two candidates, its minimum and its maximum vector, each with its
      // own concomitants and both scaled by the term's factor.
      cands[0][k] = 2.0 * inner->entries[p].min[k];
      cands[1][k] = 2.0 * inner->entries[p].max[k];
    }
    cands[2] = node_vec(r.cases[2], p);
    size_t imax = 0, imin = 0;
    for (size_t i = 1; i < 3; ++i) {
      if (cands[i][1] > cands[imax][1]) imax = i;
      if (cands[i][1] < cands[imin][1]) imin = i;
    }
    EXPECT_EQ(out->entries[p].max, cands[imax]);
    EXPECT_EQ(out->entries[p].min, cands[imin]);
  }
  // Self reference, unknown envelope id, an Env term in a comb envelope: absent.
  EXPECT_FALSE(eval_node_envelope_depth(r, decls[2], db, {}, decls, 0));
  EXPECT_FALSE(eval_node_envelope_depth(r, env(false, {{K::Env, 8, 1.0, 0}}, PrivDepla{1}), db, {}, decls, 0));
  // Env 3 is declared and evaluates well in the test above; here it is refused because a comb
  // envelope takes no envelope as a term.
  EXPECT_FALSE(eval_node_envelope_depth(r, env(true, {{K::Env, 3, 1.0, 1.0}}, PrivDepla{1}), db, {}, decls, 0));
}

TEST(NodeEnvelopeEval, AbsentResultsTable) {
  StaticResults r = make_results();
  auto e = envelope(r, {{{0, 1.0}}, {{1, 1.0}}});
  ASSERT_TRUE(e);
  const ResultDb edb = ResultDb::from_static(*e);
  // The minimum and the maximum both hold case id -1: which is meant cannot be told.
  EXPECT_EQ(edb.shared_cases, (std::unordered_map<int64_t, size_t>{{-1, 2}}));
  EXPECT_FALSE(eval_node_envelope_depth(*e, env(false, {{K::Case, -1, 1.0, 0}}, PrivDepla{0}), edb, {}, {}, 0));
  // A non-superposable source alone: admitted in an ENV at cfmin exactly 1.0 only.
  StaticResults one = e->clone();
  // Leaves one state under id -1, so the id is no longer ambiguous and the outcomes below depend
  // on the factors and the mode alone.
  one.cases.pop_back();
  const ResultDb odb = ResultDb::from_static(one);
  EXPECT_TRUE(eval_node_envelope_depth(one, env(false, {{K::Case, -1, 1.0, 0}}, PrivDepla{0}), odb, {}, {}, 0));
  EXPECT_FALSE(eval_node_envelope_depth(one, env(false, {{K::Case, -1, 2.0, 0}}, PrivDepla{0}), odb, {}, {}, 0));
  // Refused even with both factors at 1.0: a comb envelope sums its terms, and an enveloped state
  // cannot be superposed.
  EXPECT_FALSE(eval_node_envelope_depth(one, env(true, {{K::Case, -1, 1.0, 1.0}}, PrivDepla{0}), odb, {}, {}, 0));

  const ResultDb db = ResultDb::from_static(r);
  const TypedEnvTerm t1{K::Case, 1, 1.0, 1.0};
  // From here each line spoils one thing in an otherwise valid request: no privileged component, a
  // bar force asked of nodes, a component past 5, no terms, an unknown case, and a starting depth
  // beyond the bound.
  EXPECT_FALSE(eval_node_envelope_depth(r, env(false, {t1}, std::nullopt), db, {}, {}, 0));
  EXPECT_FALSE(eval_node_envelope_depth(r, env(false, {t1}, PrivEffort{0}), db, {}, {}, 0));
  EXPECT_FALSE(eval_node_envelope_depth(r, env(false, {t1}, PrivDepla{6}), db, {}, {}, 0));
  EXPECT_FALSE(eval_node_envelope_depth(r, env(false, {}, PrivDepla{0}), db, {}, {}, 0));
  EXPECT_FALSE(eval_node_envelope_depth(r, env(false, {{K::Case, 42, 1.0, 1.0}}, PrivDepla{0}), db, {}, {}, 0));
  EXPECT_FALSE(eval_node_envelope_depth(r, env(false, {t1}, PrivDepla{0}), db, {}, {}, 65));

  // No nodes: no entries, envelope terms not evaluated.
  r.node_index.clear();
  auto none = eval_node_envelope_depth(r, env(false, {t1, {K::Env, 77, 1.0, 0}}, PrivReaction{3}, 6), db, {}, {}, 0);
  ASSERT_TRUE(none);
  // Env 77 is declared nowhere and would make the result absent if it were looked up. The id and
  // the privileged component come from the declaration, so an empty result still carries them.
  EXPECT_TRUE(none->entries.empty());
  EXPECT_EQ(none->id, 6);
  EXPECT_EQ(none->privileged, PrivilegedComponent(PrivReaction{3}));
}

TEST(EffortEnvelopeEval, EachEndChoosesItsOwnGoverningTerm) {
  StaticResults r = make_results();
  // Bar 8 (position 1), My (component 4): origin internal force is -f[4],
  // extremity f[10].  Case 1 governs the origin max, case 2 the extremity max.
  r.cases[0].bar_forces.f_local(1)[4] = -50.0;
  // With the origin's sign change the two cases give 50 and 10 there, against 5 and 40 at the
  // extremity, so the governing case differs between the ends.
  r.cases[1].bar_forces.f_local(1)[4] = -10.0;
  r.cases[0].bar_forces.f_local(1)[10] = 5.0;
  r.cases[1].bar_forces.f_local(1)[10] = 40.0;
  const ResultDb db = ResultDb::from_static(r);
  auto out = eval_effort_envelope_depth(r, env(false, {{K::Case, 1, 1.0, 0}, {K::Case, 2, 1.0, 0}}, PrivEffort{4}, 9),
                                        db, {}, {}, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->id, 9);
  EXPECT_EQ(out->component, 4);
  ASSERT_EQ(out->entries.size(), 2u);
  const EffortEnvelopeEntry& e = out->entries[1];
  EXPECT_EQ(e.bar, 8);
  // Internal forces at the origin are the stored end forces negated; those at the extremity are
  // taken as stored.
  auto origin = [&](size_t c) {
    Vec6 x{};
    for (size_t k = 0; k < 6; ++k) x[k] = -r.cases[c].bar_forces[1].f_local[k];
    return x;
  };
  auto extremity = [&](size_t c) {
    Vec6 x{};
    for (size_t k = 0; k < 6; ++k) x[k] = r.cases[c].bar_forces[1].f_local[6 + k];
    return x;
  };
  EXPECT_EQ(e.max_origin, origin(0));
  EXPECT_EQ(e.min_origin, origin(1));
  EXPECT_EQ(e.max_extremity, extremity(1));
  EXPECT_EQ(e.min_extremity, extremity(0));

  // Results without a case: absent; a case 0 without bars: no entries.
  StaticResults none = r;
  none.cases.clear();
  EXPECT_FALSE(eval_effort_envelope_depth(none, env(false, {}, PrivEffort{0}), db, {}, {}, 0));
  StaticResults nobars = r;
  // Only case 0 loses its bars while the source, case 2, keeps them: the list of bars to envelope
  // is read from case 0.
  nobars.cases[0].bar_forces.clear();
  auto empty = eval_effort_envelope_depth(nobars, env(false, {{K::Case, 2, 1.0, 0}}, PrivEffort{0}),
                                          ResultDb::from_static(nobars), {}, {}, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  // A source with fewer bars than case 0 fails the bar.
  StaticResults short_src = r;
  // Case 3 still has the first bar, yet the whole envelope is absent: no partial list of entries
  // is returned.
  short_src.cases[2].bar_forces.pop_back();
  EXPECT_FALSE(eval_effort_envelope_depth(short_src, env(false, {{K::Case, 3, 1.0, 0}}, PrivEffort{0}),
                                          ResultDb::from_static(short_src), {}, {}, 0));
  // A displacement component belongs to node envelopes and cannot rank bar-end forces.
  EXPECT_FALSE(eval_effort_envelope_depth(r, env(false, {{K::Case, 1, 1.0, 0}}, PrivDepla{0}), db, {}, {}, 0));
}

TEST(EffortEnvelopeEval, NestedEnvelopeEntersAtTheSameBarAndEnd) {
  const StaticResults r = make_results();
  const ResultDb db = ResultDb::from_static(r);
  const std::vector<TypedEnvelope> decls{
      env(false, {{K::Case, 1, 1.0, 0}, {K::Case, 2, 1.0, 0}}, PrivEffort{1}, 3),
  };
  // env 3 at factor 0.5 gives two candidates per end (0.5 * its min, 0.5 *
  // its max), then case 3 a third.
  auto out = eval_effort_envelope_depth(r, env(false, {{K::Env, 3, 0.5, 0}, {K::Case, 3, 1.0, 0}}, PrivEffort{1}),
                                        db, {}, decls, 0);
  auto inner = eval_effort_envelope_depth(r, decls[0], db, {}, {}, 0);
  ASSERT_TRUE(out && inner);
  ASSERT_EQ(out->entries.size(), 2u);
  for (size_t b = 0; b < 2; ++b) {
    const auto& f3 = r.cases[2].bar_forces[b].f_local;
    // The two ends are ranked separately, and the nested envelope hands over the vectors of the
    // same end, so origin and extremity values never mix.
    for (int end = 0; end < 2; ++end) {
      const EffortEnvelopeEntry& in = inner->entries[b];
      Vec6 cands[3];
      for (size_t k = 0; k < 6; ++k) {
        cands[0][k] = 0.5 * (end == 0 ? in.min_origin : in.min_extremity)[k];
        cands[1][k] = 0.5 * (end == 0 ? in.max_origin : in.max_extremity)[k];
        cands[2][k] = 1.0 * (end == 0 ? -f3[k] : f3[6 + k]);
      }
      size_t imax = 0, imin = 0;
      for (size_t i = 1; i < 3; ++i) {
        if (cands[i][1] > cands[imax][1]) imax = i;
        if (cands[i][1] < cands[imin][1]) imin = i;
      }
      const EffortEnvelopeEntry& e = out->entries[b];
      EXPECT_EQ(end == 0 ? e.max_origin : e.max_extremity, cands[imax]) << "bar " << b << " end " << end;
      EXPECT_EQ(end == 0 ? e.min_origin : e.min_extremity, cands[imin]) << "bar " << b << " end " << end;
    }
  }
  // Sources with fewer bars than case 0 fail the nested envelope, and with it the outer one.
  StaticResults fewer = r;
  // The bars are still listed from r, which has two, while the sources of env 3 come from the
  // shortened copy through its own database.
  fewer.cases[0].bar_forces.pop_back();
  fewer.cases[1].bar_forces.pop_back();
  const ResultDb fdb = ResultDb::from_static(fewer);
  EXPECT_FALSE(eval_effort_envelope_depth(r, env(false, {{K::Env, 3, 1.0, 0}}, PrivEffort{1}), fdb, {}, decls, 0));
}
