// Initial-state form finding and the two-stage suspension-span driver:
// found lengths written back and re-solved meet their targets, the stage-1
// closed form against an independent funicular, least squares ending at the
// stationary point, and the refusal texts in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/form_finding/initial_state.hpp"
#include "analysis/form_finding/uelm.hpp"
#include "form_finding_models.hpp"

namespace {

namespace ff = vlx_analysis::form_finding;
namespace cs = vlx_analysis::cable_static;
using Kind = ff::FormFindingUnknown::Kind;
using vlx_model::Model;

// The equilibrium solve is held much tighter than the 1e-9 deviation that the tests ask of form
// finding. With a loose inner solve, its own error would show up as deviation and disturb the
// comparison with a fresh solve.
cs::CableStaticOptions inner() {
  cs::CableStaticOptions o;
  o.catenary = {100, 1e-13, 200, 1e-13};
  o.tol_rel = 1e-12;
  return o;
}

ff::FormFindingOptions options(bool least_squares = false) {
  ff::FormFindingOptions o;
  o.inner = inner();
  o.least_squares = least_squares;
  return o;
}

// Displacements of the one load case, six per node in the order of m.nodes. A failed solve is
// recorded as a test failure and gives zeros of the same length, so callers can still index the
// result.
std::vector<double> solved_u(const Model& m) {
  auto r = cs::solve_cable_static_impl(m, inner());
  if (!r) ADD_FAILURE() << r.error().message();
  return r ? r->results.cases[0].u_full : std::vector<double>(6 * m.nodes.size(), 0.0);
}

// Deformed coordinate of the node at position p: the start coordinate plus its displacement. The
// argument p is a position in m.nodes, not a node id, and c runs from 0 to 2.
double coord(const Model& m, const std::vector<double>& u, size_t p, size_t c) {
  const auto& q = m.nodes[p].pos;
  return (c == 0 ? q.x : c == 1 ? q.y : q.z) + u[6 * p + c];
}

// Writes found values into a copy of the model (cable L0, bar lack of fit).
Model with_values(Model m, const std::vector<ff::FormFindingUnknown>& unknowns, const std::vector<double>& v) {
  for (size_t j = 0; j < unknowns.size(); ++j) {
    if (unknowns[j].kind == Kind::Cable) {
      for (auto& c : m.cable_elements)
        if (c.id == unknowns[j].id) c.l0 = v[j];
    } else {
      // A bar has no stored length to overwrite, so its lack of fit is turned into an imposed
      // strain over the chord between its end nodes.
      for (const auto& b : m.bars) {
        if (b.id != unknowns[j].id) continue;
        size_t a = 0, e = 0;
        for (size_t p = 0; p < m.nodes.size(); ++p) {
          if (m.nodes[p].id == b.n1) a = p;
          if (m.nodes[p].id == b.n2) e = p;
        }
        vlx_model::ImposedStrain s;
        s.bar = b.id;
        // A positive value means a bar made too short, hence the minus sign: 0.004 on a chord of
        // 10 gives a strain of -0.0004.
        s.eps_x = -v[j] / vlx_test::chord(m, a, e);
        // The strain joins the existing case and does not open a second one, because cable statics
        // accepts exactly one load case.
        m.load_cases[0].loads.push_back(s);
      }
    }
  }
  return m;
}

// A search task with its known answer. Entry j of init and truth belongs to unknowns[j], so the
// three lists must keep the same order and length.
struct Problem {
  Model model;
  std::vector<ff::FormFindingUnknown> unknowns;
  std::vector<ff::FormFindingTarget> targets;
  std::vector<double> init;
  std::vector<double> truth;
};

// Targets read off the state of known values, searched from a start away
// from them.
Problem from_truth(Model m, std::vector<ff::FormFindingUnknown> unknowns, std::vector<double> truth,
                   std::vector<double> init, const std::vector<std::pair<size_t, size_t>>& at) {
  Problem p{std::move(m), std::move(unknowns), {}, std::move(init), std::move(truth)};
  // Solving with the true values first and reading the targets from that state guarantees that a
  // solution exists, and that truth is one.
  const Model t = with_values(p.model, p.unknowns, p.truth);
  const auto u = solved_u(t);
  // The pairs in `at` name a node by position, while a target wants the node id, so the id is
  // looked up here.
  for (auto [pos, c] : at) p.targets.push_back({p.model.nodes[pos].id, c, coord(t, u, pos, c)});
  return p;
}

Problem hung_node_problem() {
  Model m = vlx_test::hung_node();
  const double c1 = vlx_test::chord(m, 0, 2), c2 = vlx_test::chord(m, 2, 1);
  // The true lengths exceed the chords by 1.2 % and 0.3 %; the search starts from 2 % and 0.1 %,
  // too long on one side and too short on the other. Two targets, x and z of the hung node, match
  // the two unknowns.
  return from_truth(m, {{Kind::Cable, 1}, {Kind::Cable, 2}}, {1.012 * c1, 1.003 * c2}, {1.02 * c1, 1.001 * c2},
                    {{2, 0}, {2, 2}});
}

Problem stayed_deck_problem() {
  Model m = vlx_test::stayed_deck();
  std::vector<double> truth, init;
  for (const auto& c : m.cable_elements) {
    // The true cables are 0.05 % shorter than the model's own, which serve as the start. Values
    // are pushed in the order of cable_elements, which has to agree with the ids 11, 12, 13 listed
    // below.
    truth.push_back(c.l0 * 0.9995);
    init.push_back(c.l0);
  }
  truth.push_back(0.004);  // pylon shortening
  init.push_back(0.0);
  return from_truth(m, {{Kind::Cable, 11}, {Kind::Cable, 12}, {Kind::Cable, 13}, {Kind::Bar, 5}}, truth, init,
                    {{1, 2}, {3, 2}, {5, 0}, {5, 2}});
}

TEST(InitialState, FoundValuesReSolvedMeetEveryTarget) {
  for (const Problem& p : {hung_node_problem(), stayed_deck_problem()}) {
    auto r = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, options());
    ASSERT_TRUE(r.ok()) << r.error().message();
    // span_scale turns the relative tolerance into a length, so the same factor fits both the
    // small and the larger model.
    const double tol = 1e-9 * r->span_scale;
    EXPECT_LE(r->max_deviation, tol);
    EXPECT_GE(r->iterations, 1u);
    // The trace starts with the deviation at the initial values and gains one entry per iteration.
    EXPECT_EQ(r->deviation_trace.size(), r->iterations + 1);
    EXPECT_GT(r->sigma_ratio, 0.0);
    // The 1 in the bound is an absolute part: the pylon's 0.004 would otherwise demand an accuracy
    // of 4e-9.
    for (size_t j = 0; j < p.truth.size(); ++j) EXPECT_NEAR(r->values[j], p.truth[j], 1e-6 * (1.0 + p.truth[j]));

    // The found values go into a fresh copy that is solved outside the form-finding code, so the
    // targets are confirmed without relying on the deviations it reports.
    const Model back = with_values(p.model, p.unknowns, r->values);
    const auto u = solved_u(back);
    for (size_t i = 0; i < p.targets.size(); ++i) {
      size_t pos = 0;
      while (back.nodes[pos].id != p.targets[i].node) ++pos;
      const double dev = coord(back, u, pos, p.targets[i].comp) - p.targets[i].value;
      EXPECT_LE(std::fabs(dev), tol) << i;
      // The reported deviations must be those of the returned values, not of the iterate before
      // them.
      EXPECT_NEAR(dev, r->deviations[i], 1e-9 * tol + 1e-12);
    }
  }
}

TEST(InitialState, StartWithinToleranceReturnsAtOnce) {
  Problem p = hung_node_problem();
  // Starting from the answer, the first equilibrium solve already meets the targets, so no
  // Jacobian is built. The ratio of singular values then keeps the neutral value 1, and the input
  // comes back bit for bit.
  p.init = p.truth;
  auto r = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, options());
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->iterations, 0u);
  EXPECT_EQ(r->deviation_trace.size(), 1u);
  EXPECT_EQ(r->sigma_ratio, 1.0);
  EXPECT_EQ(r->values, p.truth);
}

// More targets than unknowns with values no length can meet: the run ends
// where no change of the unknown lowers the Euclidean deviation, above the
// tolerance.
TEST(InitialState, InconsistentLeastSquaresEndsAtTheStationaryPoint) {
  Problem p = hung_node_problem();
  // Unknown, truth and start are shortened together to stay the same length. One cable length now
  // has to serve two targets.
  p.unknowns.pop_back();
  p.truth.pop_back();
  p.init.pop_back();
  p.targets[0].value += 0.05;  // x no longer agrees with z
  auto r = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, options(true));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_GT(r->max_deviation, 1e-9 * r->span_scale);
  // Sum of squared deviations for a trial length, from an independent solve. The root is left out,
  // as it does not move the minimum.
  const auto norm_at = [&](double l0) {
    const Model m = with_values(p.model, p.unknowns, {l0});
    const auto u = solved_u(m);
    double s = 0.0;
    for (const auto& t : p.targets) {
      // Both targets sit on node 3, which is at position 2 of the node list.
      const size_t pos = t.node == 3 ? 2 : 0;
      const double d = coord(m, u, pos, t.comp) - t.value;
      s += d * d;
    }
    return s;
  };
  const double here = norm_at(r->values[0]);
  // A small step to either side must not lower the sum. That confirms a minimum without knowing
  // the length beforehand.
  for (double h : {1e-5, -1e-5}) EXPECT_GE(norm_at(r->values[0] + h), here) << h;
  // Without opting in, the same targets are refused.
  auto refused = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, options(false));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), ff::FormFindingError::Kind::OverDetermined);
}

TEST(InitialState, RefusalTextsInCheckOrder) {
  // The cases below change a copy of this valid problem. Where a change breaks several rules at
  // once, the expected text also fixes which check comes first.
  const Problem base = hung_node_problem();
  struct Case {
    const char* name;
    std::function<void(Problem&, ff::FormFindingOptions&)> change;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"max_iterations", [](Problem&, ff::FormFindingOptions& o) { o.max_iterations = 0; },
       "bad form-finding options: max_iterations must be >= 1"},
      {"tol", [&](Problem&, ff::FormFindingOptions& o) { o.tol_dev_rel = nan; },
       "bad form-finding options: tol_dev_rel must be finite and > 0"},
      {"rank tol", [](Problem&, ff::FormFindingOptions& o) { o.svd_rank_tol = 1.0; },
       "bad form-finding options: svd_rank_tol must be in (0, 1)"},
      {"no unknown", [](Problem& p, ff::FormFindingOptions&) { p.unknowns.clear(); },
       "form finding needs at least one unknown"},
      {"no target", [](Problem& p, ff::FormFindingOptions&) { p.targets.clear(); },
       "form finding needs at least one target"},
      {"init length", [](Problem& p, ff::FormFindingOptions&) { p.init.pop_back(); },
       "init has 1 values for 2 unknowns (must match)"},
      {"under", [](Problem& p, ff::FormFindingOptions&) { p.targets.pop_back(); },
       "2 unknowns but only 1 targets: the unstrained-length set is indeterminate (no minimum-norm default; add "
       "targets or drop unknowns)"},
      {"over", [](Problem& p, ff::FormFindingOptions&) { p.targets.push_back({3, 1, 0.0}); },
       "3 targets for 2 unknowns: over-determined \u2014 set least_squares = true to opt in"},
      {"cap",
       [](Problem& p, ff::FormFindingOptions&) {
         // The 4097 copies are duplicates too, and 4097 of each keeps the counts equal. The cap
         // text can therefore come back only if the size is checked after the counts and before
         // the duplicates.
         p.targets.assign(4097, {3, 0, 0.0});
         p.unknowns.assign(4097, {Kind::Cable, 1});
         p.init.assign(4097, 1.0);
       },
       "4097 targets x 4097 unknowns exceeds the dense Gauss-Newton cap (4096)"},
      {"duplicate unknown", [](Problem& p, ff::FormFindingOptions&) { p.unknowns[1] = {Kind::Cable, 1}; },
       "duplicate unknown at index 1"},
      {"comp", [](Problem& p, ff::FormFindingOptions&) { p.targets[1].comp = 3; },
       "target on node 3 component 3: only translations 0..3 are targetable"},
      {"duplicate target", [](Problem& p, ff::FormFindingOptions&) { p.targets[1].comp = 0; },
       "duplicate target at index 1"},
      {"cases", [](Problem& p, ff::FormFindingOptions&) { p.model.load_cases.push_back({2, std::nullopt, {}}); },
       "equilibrium solve failed: cable statics is nonlinear: exactly one combined load case is required (got 2; no "
       "superposition)"},
      {"missing cable", [](Problem& p, ff::FormFindingOptions&) { p.unknowns[1] = {Kind::Cable, 9}; },
       "unknown references missing cable element 9"},
      {"zero L0", [](Problem& p, ff::FormFindingOptions&) { p.init[1] = 0.0; },
       "initial value 0 at unknown index 1 out of range (cable L0 must be finite and > 0; bar delta finite)"},
      {"missing bar", [](Problem& p, ff::FormFindingOptions&) { p.unknowns[1] = {Kind::Bar, 4}; },
       "unknown references missing bar 4"},
      {"missing node", [](Problem& p, ff::FormFindingOptions&) { p.targets[1].node = 8; },
       "target references missing node 8"},
  };
  for (const auto& c : cases) {
    // A new copy for each case keeps one change from leaking into the next.
    Problem p = base;
    ff::FormFindingOptions o = options();
    c.change(p, o);
    auto r = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, o);
    ASSERT_FALSE(r.ok()) << c.name;
    // The whole text is compared, so a change of wording in the solver has to be repeated in this
    // table.
    EXPECT_EQ(r.error().message(), c.text) << c.name;
  }
}

TEST(InitialState, BarUnknownRefusals) {
  Problem p = stayed_deck_problem();
  // Entry 3 is the bar. Its delta may be zero or negative, unlike a cable length, but it still has
  // to be finite.
  p.init[3] = std::numeric_limits<double>::quiet_NaN();
  auto nan_delta = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, options());
  ASSERT_FALSE(nan_delta.ok());
  EXPECT_EQ(nan_delta.error().message(),
            "initial value NaN at unknown index 3 out of range (cable L0 must be finite and > 0; bar delta finite)");
  p = stayed_deck_problem();
  p.model.nodes[5].pos = p.model.nodes[2].pos;  // pylon top on its foot
  auto zero = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, options());
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error().message(), "bad form-finding options: bar of zero length");
  // A target on a blocked DOF gives a zero Jacobian row.
  p = stayed_deck_problem();
  // Node 1 is held in direction 2, so no unknown can move this target. Four unknowns then face at
  // most three independent rows, and the rank check has to refuse.
  p.targets[0] = {1, 2, 0.1};
  auto blocked = ff::solve_initial_state(p.model, p.unknowns, p.targets, p.init, options());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().kind(), ff::FormFindingError::Kind::RankDeficient);
}

// --- the suspension span ---------------------------------------------------

struct Span {
  ff::UelmSpan span;
  ff::UelmMap map;
};

Span span_of(double w) {
  Span s;
  // The left end is at (0, 0) and the right end at (120, 6), with four hangers between them. The
  // sag of 12 is prescribed at hanger 1, counted from zero, which is the one at x = 45. Only the
  // cable weight w varies between tests.
  s.span = {0.0, 0.0, 120.0, 6.0, {20.0, 45.0, 70.0, 95.0}, {2e5, 3e5, 2.5e5, 1.5e5}, 1, 12.0, 2e9, w};
  // Four hangers cut the cable into five segments, so there is one cable id more than node ids.
  // Both lists run from left to right.
  s.map = {{101, 102, 103, 104, 105}, {11, 12, 13, 14}};
  return s;
}

const vlx_cable::kernel::CableSolveOptions kCat{100, 1e-12, 200, 1e-13};

// The span's model with its cable nodes on the stage-1 profile.
Model span_model(const Span& s) {
  // The model starts on the profile that stage 1 computes, so the driver begins close to its
  // targets. A refused stage 1 is recorded as a failure.
  auto first = ff::stage1_with(s.span, std::nullopt, kCat);
  if (!first) ADD_FAILURE() << first.error().message();
  return vlx_test::suspension_span(s.span.x_left, s.span.z_left, s.span.x_right, s.span.z_right, s.span.hanger_x,
                                   first->node_z, s.span.hanger_load, s.span.ea, s.span.w);
}

TEST(Uelm, WeightlessStageOneIsTheFunicularWithElasticSegments) {
  const Span s = span_of(0.0);
  auto r = ff::stage1_with(s.span, std::nullopt, kCat);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // Independent funicular: moments of the simple beam, H from the sag.
  const auto& x = s.span.hanger_x;
  const auto& p = s.span.hanger_load;
  const double l = 120.0;
  double ra = 0.0;
  // Left reaction of a simple beam under the hanger loads: 166667 + 187500 + 104167 + 31250 =
  // 489583.
  for (size_t i = 0; i < 4; ++i) ra += p[i] * (l - x[i]) / l;
  std::vector<double> m(4);
  for (size_t i = 0; i < 4; ++i) {
    m[i] = ra * x[i];
    // Moment at hanger i: the reaction times its arm, less the loads to the left. At the sag node
    // this is 489583 * 45 - 200000 * 25 = 17031250.
    for (size_t k = 0; k < i; ++k) m[i] -= p[k] * (x[i] - x[k]);
  }
  // The cable hangs below its chord by M / H, so a sag of 12 at hanger 1 fixes H = 17031250 / 12,
  // about 1419271.
  const double h = m[1] / 12.0;
  EXPECT_NEAR(r->h, h, 1e-12 * h);
  std::vector<double> px{0.0}, pz{0.0};
  for (size_t i = 0; i < 4; ++i) {
    // Height of the chord less M / H. At the sag node this gives 2.25 - 12 = -9.75.
    const double z = 6.0 * x[i] / l - m[i] / h;
    EXPECT_NEAR(r->node_z[i], z, 1e-12 * 12.0) << i;
    px.push_back(x[i]);
    pz.push_back(z);
  }
  px.push_back(l);
  pz.push_back(6.0);
  ASSERT_EQ(r->segment_l0.size(), 5u);
  for (size_t j = 0; j < 5; ++j) {
    const double dx = px[j + 1] - px[j], dz = pz[j + 1] - pz[j];
    const double chord = std::hypot(dx, dz);
    // H is the same in all segments of a weightless cable under vertical loads, so the tension
    // follows from the slope alone.
    const double t = h * chord / dx;
    // From T = EA * (chord - L0) / L0 the unstrained length is L0 = chord * EA / (EA + T),
    // slightly less than the chord.
    EXPECT_NEAR(r->segment_l0[j], chord * 2e9 / (2e9 + t), 1e-12 * chord) << j;
  }
}

TEST(Uelm, SolvedSpanMeetsItsProfile) {
  for (double w : {0.0, 200.0}) {
    const Span s = span_of(w);
    const Model m = span_model(s);
    ff::FormFindingOptions o = options();
    if (w > 0.0) {
      // The weight shifts the nodes along the span; the unit-gain fixed
      // point closes that slowly (a few per cent a pass, then less).
      o.max_iterations = 300;
      o.tol_dev_rel = 1e-6;
      o.inner.tol_rel = 1e-10;
    }
    auto r = ff::solve_uelm(m, s.span, s.map, o);
    ASSERT_TRUE(r.ok()) << w << ": " << r.error().message();
    const double tol = o.tol_dev_rel * r->span_scale;
    EXPECT_LE(r->max_deviation, tol);
    // Five deviations: the heights of the four hanger nodes and the position along the span of the
    // sag node.
    EXPECT_EQ(r->deviations.size(), 5u);
    EXPECT_EQ(r->deviation_trace.size(), r->passes + 1);
    // The same catenary settings as the driver's inner solve are used here, not kCat, because the
    // target heights are compared for equal bits.
    auto first = ff::stage1_with(s.span, std::nullopt, o.inner.catenary);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(r->target_z, first->node_z);
    const auto& u = r->state.results.cases[0].u_full;
    // The first two nodes of the model are the cable ends, so hanger i sits at position 2 + i.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(m.nodes[2 + i].pos.z + u[6 * (2 + i) + 2], r->target_z[i], tol) << w;
    // Position 3 is the sag node, whose x has to return to 45. The heights alone would not notice
    // a profile that drifts along the span.
    EXPECT_NEAR(m.nodes[3].pos.x + u[6 * 3], 45.0, tol);
    if (w == 0.0) { EXPECT_LE(r->passes, 1u); }  // the weightless polygon is already the state
  }
}

TEST(Uelm, LayoutTextsInCheckOrder) {
  struct Case {
    const char* name;
    std::function<void(Span&)> change;
    std::string text;
  };
  // Most changes break a single rule. An abscissa equal to its neighbour (45 twice) counts as out
  // of order, and one on the support counts as outside the span. The EA case passes the layout
  // checks and is refused later, by the segment itself, which is why its text starts differently.
  const Case cases[] = {
      {"no hanger", [](Span& s) { s.span.hanger_x.clear(); }, "bad UELM layout: no hanger points"},
      {"loads", [](Span& s) { s.span.hanger_load.pop_back(); },
       "bad UELM layout: hanger_load length != hanger_x length"},
      {"span", [](Span& s) { s.span.x_right = 0.0; }, "bad UELM layout: x_right must exceed x_left"},
      {"first outside", [](Span& s) { s.span.hanger_x[0] = 0.0; },
       "bad UELM layout: hanger abscissa outside the open span"},
      {"load NaN", [](Span& s) { s.span.hanger_load[3] = std::nan(""); }, "bad UELM layout: non-finite hanger load"},
      {"order", [](Span& s) { s.span.hanger_x[2] = 45.0; },
       "bad UELM layout: hanger abscissae must be strictly increasing"},
      {"sag node", [](Span& s) { s.span.sag_node = 4; }, "bad UELM layout: sag_node out of range"},
      {"sag", [](Span& s) { s.span.sag = 0.0; }, "bad UELM layout: sag must be finite and > 0"},
      {"w", [](Span& s) { s.span.w = -1.0; }, "bad UELM layout: w must be finite and >= 0"},
      {"upward", [](Span& s) { s.span.hanger_load = {-1e5, -1e5, -1e5, -1e5}; },
       "bad UELM layout: simple-beam moment at the sag node must be > 0 (downward net load)"},
      {"ea", [](Span& s) { s.span.ea = 0.0; }, "UELM stage-1 segment 0: cable EA must be > 0 (got 0)"},
  };
  for (const auto& c : cases) {
    Span s = span_of(0.0);
    c.change(s);
    auto r = ff::stage1_with(s.span, std::nullopt, kCat);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message(), c.text) << c.name;
  }
}

TEST(Uelm, DriverRefusalsBeforeAnySolve) {
  const Span base = span_of(0.0);
  // Model and layout are built once from the same span, so a case that changes one of them makes
  // the two disagree in just that point.
  const Model m0 = span_model(base);
  struct Case {
    const char* name;
    std::function<void(Span&, Model&, ff::FormFindingOptions&)> change;
    std::string text;
  };
  const Case cases[] = {
      {"passes", [](Span&, Model&, ff::FormFindingOptions& o) { o.max_iterations = 0; },
       "bad form-finding options: max_iterations must be >= 1"},
      {"segments", [](Span& s, Model&, ff::FormFindingOptions&) { s.map.segment_cables.pop_back(); },
       "bad UELM layout: segment_cables must have hanger_x.len() + 1 entries"},
      {"nodes", [](Span& s, Model&, ff::FormFindingOptions&) { s.map.cable_nodes.pop_back(); },
       "bad UELM layout: cable_nodes must have hanger_x.len() entries"},
      {"missing cable", [](Span& s, Model&, ff::FormFindingOptions&) { s.map.segment_cables[2] = 7; },
       "unknown references missing cable element 7"},
      {"duplicate cable", [](Span& s, Model&, ff::FormFindingOptions&) { s.map.segment_cables[2] = 101; },
       "bad UELM layout: duplicate cable id in segment_cables"},
      {"missing node", [](Span& s, Model&, ff::FormFindingOptions&) { s.map.cable_nodes[1] = 99; },
       "target references missing node 99"},
      {"off plane", [](Span&, Model& m, ff::FormFindingOptions&) { m.nodes[3].pos.y = 1e-12; },
       "bad UELM layout: UELM span must lie in the global X-Z plane (y = 0); use solve_initial_state for spatial "
       "problems"},
      {"no hanger",
       [](Span& s, Model&, ff::FormFindingOptions&) {
         // The map is cut down along with the span: no hangers means one segment and no nodes. The
         // counts then agree, and the refusal has to come from the missing hangers.
         s.span.hanger_x.clear();
         s.map.segment_cables = {101};
         s.map.cable_nodes.clear();
       },
       "bad UELM layout: no hanger points"},
      {"unconverged",
       [](Span&, Model& m, ff::FormFindingOptions& o) {
         o.max_iterations = 1;
         // Scaling the loads together keeps the funicular shape but raises the tensions, so
         // lengths found for the original loads stretch too far. std::get throws if a load is not
         // a nodal force, so the case may hold nothing else.
         for (auto& l : m.load_cases[0].loads) std::get<vlx_model::NodalForce>(l).fz *= 1.3;
       },
       ""},
  };
  for (const auto& c : cases) {
    Span s = base;
    Model m = m0;
    ff::FormFindingOptions o = options();
    c.change(s, m, o);
    auto r = ff::solve_uelm(m, s.span, s.map, o);
    // The empty text marks the one case that gets as far as solving. Its message contains a
    // computed deviation, so kind, trace and the start of the message are checked instead of the
    // full text.
    if (c.text.empty()) {
      // Loads the stage-1 profile does not carry: two solves, then NoConvergence naming the cap.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind(), ff::FormFindingError::Kind::NoConvergence);
      EXPECT_EQ(r.error().trace().size(), 2u);
      // rfind with start position 0 can match only at the beginning, so this asks whether the
      // message starts with the given words.
      EXPECT_EQ(r.error().message().rfind("form finding: no convergence after 1 iterations (max deviation ", 0), 0u);
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message(), c.text) << c.name;
  }
  // y = -0.0 is on the plane.
  Model m = m0;
  // Negative zero compares equal to zero, so the plane check has to let it pass, while the 1e-12
  // used above is refused.
  m.nodes[3].pos.y = -0.0;
  EXPECT_TRUE(ff::solve_uelm(m, base.span, base.map, options()).ok());
}

}  // namespace
