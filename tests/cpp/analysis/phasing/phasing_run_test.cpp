// Phasing runs on small beams: a one-shot construction equals the static
// solve, phases lock in their own states (closed forms), removals equal the
// structure solved without the removed part, the working-model cache builds
// only when the active set changes, and the origin ledgers and their
// weighting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/beam_models.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/statics/static_pipeline.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::phasing;
using vlx_model::Model;
using vlx_test::plane_beam;

namespace {

// A C40 concrete: these runs hold no dates, so its creep never enters.
const vlx_model::creep::TimeDependentConcrete kLaw{.fck = 40.0, .material = {}};

// Bars are named by their ids and supports by the node they sit on, so activate({1, 2}, {1, 3})
// means bars 1 and 2 with the supports at nodes 1 and 3.
PhaseEvent activate(std::vector<int64_t> bars, std::vector<int64_t> supports) {
  return events::Activate{std::move(bars), std::move(supports), {}};
}
PhaseEvent deactivate(std::vector<int64_t> bars, std::vector<int64_t> supports) {
  return events::Deactivate{std::move(bars), std::move(supports)};
}
PhaseEvent charg(std::vector<vlx_model::Load> loads) { return events::Charg{std::move(loads)}; }
// The load acts along global y whatever the bar's direction, so a negative wy points down.
vlx_model::Load udl(int64_t bar, double wy) {
  return vlx_model::BarUniform{bar, 0.0, wy, 0.0, vlx_model::LoadFrame::Global};
}

std::vector<int64_t> all_bars(const Model& m) {
  std::vector<int64_t> ids;
  for (const auto& b : m.bars) ids.push_back(b.id);
  return ids;
}
// Collects node numbers, not positions in m.supports, because activate and deactivate look
// supports up by node.
std::vector<int64_t> all_supports(const Model& m) {
  std::vector<int64_t> ids;
  for (const auto& s : m.supports) ids.push_back(s.node);
  return ids;
}

// EXPECT_TRUE is used because the fatal ASSERT form returns void and cannot stand in a function
// that returns a value.
PhasageRun make_run(const Model& m) {
  auto run = PhasageRun::make(m, kLaw, CreepKernel::one_shot(), 0.0);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().message());
  return std::move(run).value();
}

double scale_of(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s = std::max(s, std::abs(x));
  return s;
}

// Nodal values and bar end vectors of `a` against `b` (same layout), each
// family relative to its own largest magnitude in b.
void expect_states_near(const CaseResult& a, const CaseResult& b, double rel) {
  // The size checks are fatal because the loops below index both sides by a's lengths. A fatal
  // failure leaves this helper only; the calling test goes on.
  ASSERT_EQ(a.u_full.size(), b.u_full.size());
  ASSERT_EQ(a.bar_forces.size(), b.bar_forces.size());
  // The 1e-300 floor keeps the tolerance positive when b is all zero, in which case a must be zero
  // to practically the last digit. Translations and rotations share one scale, and so do forces
  // and moments, so a small moment beside large forces is checked less tightly in relative terms.
  const double su = std::max(scale_of(b.u_full), 1e-300);
  const double sr = std::max(scale_of(b.reactions), 1e-300);
  for (size_t i = 0; i < a.u_full.size(); ++i) EXPECT_NEAR(a.u_full[i], b.u_full[i], rel * su) << "u " << i;
  for (size_t i = 0; i < a.reactions.size(); ++i) EXPECT_NEAR(a.reactions[i], b.reactions[i], rel * sr) << "r " << i;
  double sf = 1e-300;
  for (const auto& bf : b.bar_forces)
    for (double x : bf.f_local) sf = std::max(sf, std::abs(x));
  for (size_t k = 0; k < a.bar_forces.size(); ++k) {
    EXPECT_EQ(a.bar_forces[k].bar, b.bar_forces[k].bar);
    for (size_t c = 0; c < 12; ++c) EXPECT_NEAR(a.bar_forces[k].f_local[c], b.bar_forces[k].f_local[c], rel * sf);
  }
}

// Compares with exactly 0.0 on purpose: a ledger that received no increment keeps its initial
// zeros, and a tolerance would hide a small share booked to the wrong ledger.
bool all_zero(const CaseResult& c) {
  for (double x : c.u_full)
    if (x != 0.0) return false;
  for (double x : c.reactions)
    if (x != 0.0) return false;
  for (const auto& bf : c.bar_forces)
    for (size_t k = 0; k < 12; ++k)
      if (bf.f_local[k] != 0.0 || bf.d_local[k] != 0.0) return false;
  return true;
}

}  // namespace

// With the whole structure activated before a single charg there is nothing to lock in, so the
// phased result must match the static one. The charg is booked entirely to ledger_g, which leaves
// the other two ledgers at zero.
TEST(PhasingRun, EverythingAtOnceEqualsTheStaticSolve) {
  Model m = plane_beam(4, {1, 3, 5});
  m.load_cases.push_back(vlx_test::uniform_case(1, {1, 2, 3, 4}, -1e4));
  m.load_cases[0].loads.push_back(vlx_model::NodalForce{2, 0.0, -3e4, 0.0, 0.0, 0.0, 2e3});
  auto stat = solve_static(m);
  ASSERT_TRUE(stat.ok());

  std::vector<PhaseEvent> tl = {activate(all_bars(m), all_supports(m)), charg(m.load_cases[0].loads)};
  auto r = solve_phasage_with_kernel(m, kLaw, CreepKernel::one_shot(), 0.0, tl);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The static solve is compared with a tolerance, but the final state and ledger_g are compared
  // bit for bit: both start at zero and receive the same increment.
  expect_states_near(r->final_state, stat->cases[0], 1e-12);
  EXPECT_EQ(r->final_state.u_full, r->ledgers.ledger_g.u_full);
  EXPECT_EQ(r->final_state.reactions, r->ledgers.ledger_g.reactions);
  EXPECT_EQ(r->final_state.bar_forces, r->ledgers.ledger_g.bar_forces);
  EXPECT_TRUE(all_zero(r->ledgers.ledger_po));
  EXPECT_TRUE(all_zero(r->ledgers.ledger_dp));
  // Each weight enters as (w - 1) times its ledger, so weights of 1 add exact zeros and must give
  // back the final state unchanged.
  auto w = r->ledgers.weighted(r->final_state, 1.0, 1.0, 1.0);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(*w, r->final_state);
  // The timeline has two events but leaves one stamp: the activation solves nothing and is not
  // stamped.
  ASSERT_EQ(r->regime_stamps.size(), 1u);
  EXPECT_STREQ(r->regime_stamps[0].first, "charg");
  EXPECT_EQ(r->final_state.case_id, -1);
  EXPECT_TRUE(r->final_state.non_superposable);
}

// Two spans of L = 4 m (two bars each), cast and loaded one after the
// other: the first span carries its load simply supported, so the pier
// moment is that of the second span's load alone on the continuous beam,
// -qL^2/16, half the monolithic -qL^2/8.
TEST(PhasingRun, SpanBySpanLocksInHalfThePierMoment) {
  // With these values qL^2/16 is 1e4 * 16 / 16 = 1e4 and the monolithic qL^2/8 is 2e4, so the two
  // cases are far apart compared with the tolerance of 1.6e-4.
  const double q = -1e4, L = 4.0;
  Model m = plane_beam(4, {1, 3, 5});
  // The order matters: bars 3 and 4 must be active before they are loaded, and they must join
  // after the first charg, or the first span would already be continuous over node 3 when it takes
  // its load.
  std::vector<PhaseEvent> tl = {activate({1, 2}, {1, 3}), charg({udl(1, q), udl(2, q)}),
                                activate({3, 4}, {5}), charg({udl(3, q), udl(4, q)})};
  auto r = solve_phasage_with_kernel(m, kLaw, CreepKernel::one_shot(), 0.0, tl);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // Index 1 is bar 2, whose far end is node 3, the pier. Component 5 at position 1.0 is the same
  // end moment that the static result holds in f_local[11], so the last check can compare the two
  // with their signs.
  const double pier = r->final_state.bar_forces[1].force_at(5, 1.0);
  EXPECT_NEAR(std::abs(pier), std::abs(q) * L * L / 16.0, 1e-9 * std::abs(q) * L * L);

  m.load_cases.push_back(vlx_test::uniform_case(1, {1, 2, 3, 4}, q));
  auto stat = solve_static(m);
  ASSERT_TRUE(stat.ok());
  const double mono = stat->cases[0].bar_forces[1].f_local[11];
  EXPECT_NEAR(std::abs(mono), std::abs(q) * L * L / 8.0, 1e-9 * std::abs(q) * L * L);
  EXPECT_NEAR(pier, 0.5 * mono, 1e-9 * std::abs(mono));
}

// Deactivating the support releases the reaction it had built up. The loaded state plus that
// release must add up to the beam that had no middle support from the start.
TEST(PhasingRun, RemovingALoadedMiddleSupportEqualsTheBeamWithoutIt) {
  const double q = -1e4;
  Model m = plane_beam(4, {1, 3, 5});
  std::vector<PhaseEvent> tl = {activate(all_bars(m), all_supports(m)),
                                charg({udl(1, q), udl(2, q), udl(3, q), udl(4, q)}), deactivate({}, {3})};
  auto r = solve_phasage_with_kernel(m, kLaw, CreepKernel::one_shot(), 0.0, tl);
  ASSERT_TRUE(r.ok()) << r.error().message();

  Model without = plane_beam(4, {1, 5});
  without.load_cases.push_back(vlx_test::uniform_case(1, {1, 2, 3, 4}, q));
  auto stat = solve_static(without);
  ASSERT_TRUE(stat.ok());
  expect_states_near(r->final_state, stat->cases[0], 1e-10);
  // Entries 12 to 17 are the six reaction components of node 3, from 6 * (3 - 1). They must be
  // exactly zero in the total and in each ledger; a remainder from two cancelling solves would
  // pass the comparison above but fail here.
  for (const CaseResult* c : {&r->final_state, &r->ledgers.ledger_g, &r->ledgers.ledger_po, &r->ledgers.ledger_dp})
    for (size_t k = 12; k < 18; ++k) EXPECT_EQ(c->reactions[k], 0.0);
  // A support release never invalidates the split.
  EXPECT_FALSE(r->ledgers.ledger_invalidated_by.has_value());
  ASSERT_EQ(r->regime_stamps.size(), 2u);
  EXPECT_STREQ(r->regime_stamps[1].first, "deactivate-release");
}

// A beam on a vertical prop at mid-span (bar 3, from node 2 down to a fixed
// node 4): removing the loaded prop equals the beam solved without it.
TEST(PhasingRun, RemovingALoadedPropEqualsTheStructureWithoutIt) {
  const double q = -2e4;
  // Node 4 and its support are added in both variants, so the displacement and reaction vectors
  // keep the same length and can be compared entry by entry; just the bar differs.
  auto build = [](bool with_prop) {
    Model m = plane_beam(2, {1, 3});
    m.nodes.push_back({4, {2.0, -2.0, 0.0}});
    vlx_model::Support fixed;
    fixed.node = 4;
    fixed.blocked = {true, true, false, false, false, true};
    fixed.kind = vlx_model::SupportRigid{};
    m.supports.push_back(fixed);
    if (with_prop) {
      vlx_model::Bar prop = m.bars[0];
      prop.id = 3;
      prop.n1 = 4;
      prop.n2 = 2;
      m.bars.push_back(prop);
    }
    return m;
  };
  Model m = build(true);
  // The prop alone is removed. The support at node 4 stays active, as it does in the comparison
  // model.
  std::vector<PhaseEvent> tl = {activate(all_bars(m), all_supports(m)), charg({udl(1, q), udl(2, q)}),
                                deactivate({3}, {})};
  auto r = solve_phasage_with_kernel(m, kLaw, CreepKernel::one_shot(), 0.0, tl);
  ASSERT_TRUE(r.ok()) << r.error().message();

  Model without = build(false);
  without.load_cases.push_back(vlx_test::uniform_case(1, {1, 2}, q));
  auto stat = solve_static(without);
  ASSERT_TRUE(stat.ok());
  CaseResult got = r->final_state;
  // Cutting to two records works because the prop was pushed last, at index 2.
  got.bar_forces.resize(2);  // the prop's record stays in the phasing layout
  expect_states_near(got, stat->cases[0], 1e-10);
  // Unlike a support release, removing a bar that carries forces invalidates the ledger split and
  // records why. An unset reason becomes an empty string here, so it shows up as a text mismatch.
  EXPECT_EQ(r->ledgers.ledger_invalidated_by.value_or(""),
            "Deactivate of force-carrying bars [3] at date 0 (bar removal releases a mixed-origin locked-in state "
            "in one un-decomposable increment)");
}

TEST(PhasingRun, WorkingModelBuildsFollowTheActiveSet) {
  Model m = plane_beam(4, {1, 3, 5});
  PhasageRun run = make_run(m);
  // The count is cumulative over the run, so each expectation below includes the builds before it.
  auto builds = [&] { return run.ctx().working_model_builds(); };
  auto ok = [&](const PhaseEvent& e) {
    auto s = run.apply(e);
    ASSERT_TRUE(s.ok()) << s.error().message();
  };
  ok(activate({1, 2}, {1, 3}));
  ok(charg({}));  // an empty increment builds nothing
  EXPECT_EQ(builds(), 0u);
  // The first loaded charg triggers the build and the second, on the same active set, reuses it:
  // the count goes from 0 to 1, not 2.
  ok(charg({udl(1, -1.0)}));
  ok(charg({udl(2, -1.0)}));
  EXPECT_EQ(builds(), 1u);
  ok(activate({3}, {}));
  ok(charg({udl(3, -1.0)}));
  EXPECT_EQ(builds(), 2u);
  // The set without bar 3 was already built once, yet returning to it counts as a third build: the
  // cache does not keep earlier sets. The charg that follows finds this set cached.
  ok(deactivate({3}, {}));  // bar 3 carries forces: the release solves on the first set again
  EXPECT_EQ(builds(), 3u);
  ok(charg({udl(1, -1.0)}));
  EXPECT_EQ(builds(), 3u);

  // A floating bar: its build fails and the cached entry stays.
  ok(activate({4}, {}));
  // Bar 3 is gone and the support at node 5 was not activated, so bar 4 is connected to nothing
  // and the system is singular.
  EXPECT_FALSE(run.apply(charg({udl(4, -1.0)})).ok());
  EXPECT_EQ(builds(), 3u);
  // The refused charg left no forces in bar 4, so its removal needs no solve. The active set is
  // then the cached one again; had the failed build replaced the entry, the next charg would raise
  // the count to 4.
  ok(deactivate({4}, {}));  // unloaded: no release, nothing solved
  ok(charg({udl(1, -1.0)}));
  EXPECT_EQ(builds(), 3u);
}

TEST(PhasingRun, RefusalsCarryTheirTexts) {
  Model m = plane_beam(2, {1, 3});
  {  // a load on a bar that is not active
    std::vector<PhaseEvent> tl = {activate({1}, {1, 3}), charg({udl(2, -1.0)})};
    auto r = solve_phasage_with_kernel(m, kLaw, CreepKernel::one_shot(), 0.0, tl);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), PhasingError::Kind::LoadOnInactiveBar);
    EXPECT_EQ(r.error().message(),
              "phasage increment load targets bar 2, which is not active at this point of the timeline (a load on "
              "an inactive bar would take no effect; activate the bar before loading it)");
  }
  {  // a model with a cable element
    Model c = m;
    c.cable_elements.push_back(vlx_model::CableElement{});
    // The timeline is empty, so the refusal comes from the model itself before any event is
    // applied.
    auto r = solve_phasage_with_kernel(c, kLaw, CreepKernel::one_shot(), 0.0, {});
    ASSERT_FALSE(r.ok());
    ASSERT_NE(r.error().analysis_error(), nullptr);
    EXPECT_NE(r.error().message().find("model carries cable elements, which the phasing of solve_phasage, "
                                       "solve_phasage_variants and solve_phasage_chain does not take: run a phasing "
                                       "with cables through Model.solve_phasage_cables"),
              std::string::npos);
    EXPECT_NE(r.error().message().find("continue each branch from it with Model.resume_phasage_cables"),
              std::string::npos);
  }
  {  // a loaded bar on a rigid offset cannot be released
    Model e = m;
    e.bars[1].ecc_ex = vlx_model::Vec3{0.0, 0.1, 0.0};
    // The charg on bar 2 is essential: an unloaded bar is removed without a release and would not
    // reach this refusal.
    std::vector<PhaseEvent> tl = {activate({1, 2}, {1, 3}), charg({udl(2, -1.0)}), deactivate({2}, {})};
    auto r = solve_phasage_with_kernel(e, kLaw, CreepKernel::one_shot(), 0.0, tl);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(),
              "assembly error: unsupported: phasage Deactivate bar 2: the release of a loaded bar with EXC eccentric "
              "links or Winkler soil is not implemented (the rotation-only end-force transfer would be wrong) — keep "
              "the bar active or remove the feature");
  }
}

// A bar that is removed and activated again must come back free of forces and deformations, with
// nothing left from its first life. Bar 1 still rests on nodes 1 and 2 after the removal, so the
// release has a stable structure to solve on.
TEST(PhasingRun, ReactivationClearsTheBarInEveryState) {
  Model m = plane_beam(2, {1, 2, 3});
  PhasageRun run = make_run(m);
  for (const auto& e : {activate({1, 2}, {1, 2, 3}), charg({udl(1, -5.0), udl(2, -5.0)}), deactivate({2}, {3}),
                        activate({2}, {3})}) {
    auto r = run.apply(e);
    ASSERT_TRUE(r.ok()) << r.error().message();
  }
  const PhasingState& s = run.state();
  // bar_forces[1] is bar 2. The ledgers are checked along with the total because each holds its
  // own record of the bar.
  for (const CaseResult* c : {&s.acc, &s.ledgers.ledger_g, &s.ledgers.ledger_po, &s.ledgers.ledger_dp})
    for (size_t k = 0; k < 12; ++k) {
      EXPECT_EQ(c->bar_forces[1].f_local[k], 0.0);
      EXPECT_EQ(c->bar_forces[1].d_local[k], 0.0);
    }
  EXPECT_EQ(s.bar_t0.at(2), 0.0);
}

TEST(PhasingLedgers, WeightedChecksAndOrder) {
  Model m = plane_beam(2, {1, 3});
  std::vector<PhaseEvent> tl = {activate({1, 2}, {1, 3}), charg({udl(1, -3.0)})};
  auto r = solve_phasage_with_kernel(m, kLaw, CreepKernel::one_shot(), 0.0, tl);
  ASSERT_TRUE(r.ok());
  // A copy, since the test goes on to change the ledgers while r->final_state stays as the
  // reference.
  PrestressLedgers l = r->ledgers;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Row {
    double g, po, dp;
    std::string text;
  };
  // The second row has three bad weights and must name w_g, which fixes the order of the checks:
  // g, then po, then dp.
  const std::vector<Row> rows = {
      {nan, 1, 1, "weight w_g = NaN is not finite"},
      {nan, nan, nan, "weight w_g = NaN is not finite"},
      {1, nan, 1, "weight w_po = NaN is not finite"},
      {1, 1, inf, "weight w_dp = inf is not finite"},
  };
  for (const auto& row : rows) {
    auto w = l.weighted(r->final_state, row.g, row.po, row.dp);
    ASSERT_FALSE(w.ok());
    EXPECT_NE(w.error().message().find(row.text), std::string::npos) << w.error().message();
  }
  // The evaluation order: ((x + (w_g - 1) g) + (w_po - 1) po) + (w_dp - 1) dp.
  l.ledger_po = l.ledger_g;
  scale_case(l.ledger_po, 0.25);
  l.ledger_dp = l.ledger_g;
  scale_case(l.ledger_dp, -0.125);
  auto w = l.weighted(r->final_state, 1.1, 1.02, 0.8);
  ASSERT_TRUE(w.ok());
  // Floating-point sums depend on their order, so the expected value is built step by step and
  // compared exactly. The run has one charg, so x equals g; for x = 1 the terms are 1 + 0.1 + 0.02
  // * 0.25 + (-0.2) * (-0.125) = 1.13.
  for (size_t i = 0; i < w->u_full.size(); ++i) {
    const double x = r->final_state.u_full[i], g = l.ledger_g.u_full[i];
    double e = x + (1.1 - 1.0) * g;
    e = e + (1.02 - 1.0) * l.ledger_po.u_full[i];
    e = e + (0.8 - 1.0) * l.ledger_dp.u_full[i];
    EXPECT_EQ(w->u_full[i], e);
  }
  // The layout is checked even with weights of 1, where the short ledger would contribute nothing.
  l.ledger_dp.bar_forces.pop_back();
  auto bad = l.weighted(r->final_state, 1.0, 1.0, 1.0);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find("weighted.s_dp.bar_forces has length 1 but the model layout requires 2"),
            std::string::npos);
  // The first reason is kept and the second ignored. ledger_dp is still one record short here, so
  // the expected text also shows that invalidation is reported ahead of the layout error.
  l.invalidate("first");
  l.invalidate("second");
  auto inv = l.weighted(r->final_state, 1.0, 1.0, 1.0);
  ASSERT_FALSE(inv.ok());
  EXPECT_NE(inv.error().message().find("invalidated by: first — "), std::string::npos);
}

// Charg adds its increment straight into acc and S(G); that must equal
// adding the full-layout increment, bit for bit, over the same states.
TEST(PhasingRun, DirectAdditionEqualsTheFullLayoutIncrement) {
  Model m = plane_beam(4, {1, 3, 5});
  PhasageRun run = make_run(m);
  // Bar 4 and the support at node 5 stay inactive, so the active part is smaller than the full
  // layout. The first charg gives nonzero totals, so the additions below involve real rounding.
  ASSERT_TRUE(run.apply(activate({1, 2, 3}, {1, 3})).ok());
  ASSERT_TRUE(run.apply(charg({udl(1, -7.3), udl(3, 2.9)})).ok());
  const PhasingState& s = run.state();
  const std::vector<vlx_model::Load> loads = {udl(2, 4.1), vlx_model::NodalForce{4, 1.5, -3.7, 0, 0, 0, 0.25}};
  auto inc = run.ctx().solve_increment(s.view(), s.acc.u_full, loads);
  ASSERT_TRUE(inc.ok());
  // a, b and c are copies, so both ways of adding start from the same values and the run's own
  // state is not touched.
  CaseResult a = s.acc, b = s.acc, c = s.ledgers.ledger_g;
  accumulate(a, *inc);
  // One solve feeds both targets, as a charg does with the total and ledger_g.
  ASSERT_TRUE(run.ctx().add_increment(s.view(), loads, {&b, &c}).ok());
  EXPECT_EQ(a, b);
  CaseResult g = s.ledgers.ledger_g;
  accumulate(g, *inc);
  EXPECT_EQ(g, c);
  // Bar 4 is not active, so the load is refused, and b must still hold what it held before the
  // call.
  EXPECT_FALSE(run.ctx().add_increment(s.view(), {udl(4, 1.0)}, {&b}).ok());
  EXPECT_EQ(a, b);  // a refused increment adds nothing
}
