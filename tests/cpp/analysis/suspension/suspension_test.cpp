// Deck camber and the tools about a saved cable state: cambered profiles
// re-solved on their targets, the simple-beam camber in closed form, the
// live increment against two nonlinear solves, influence ordinates against
// unit-load increments, and the refusal texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/suspension/about_state.hpp"
#include "analysis/suspension/camber_sensitivity.hpp"
#include "analysis/suspension/deck_camber.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "form_finding_models.hpp"

namespace {

namespace sp = vlx_analysis::suspension;
namespace cs = vlx_analysis::cable_static;
using vlx_analysis::tangent::TangentState;
using vlx_model::Model;

// The same cable settings go into the nonlinear solves, the camber sensitivity and the saved
// tangent, so a mismatch between two of them cannot come from different catenary tolerances.
const vlx_cable::kernel::CableSolveOptions kCat{100, 1e-12, 200, 1e-13};

// Only the cable settings of the inner solve are replaced; the other camber and Newton options
// keep their defaults unless a test changes them.
sp::CamberOptions camber_options() {
  sp::CamberOptions o;
  o.inner.catenary = kCat;
  return o;
}

// The targets hold nodes 2 to 10 at elevation 0 under load, so the camber found must cancel the
// sag at each of them.
TEST(DeckCamber, SimpleBeamCamberIsTheMidspanDeflection) {
  const double q = 5e3, step = 2.0;
  const Model m = vlx_test::simple_beam(10, step, q);
  std::vector<sp::CamberTarget> targets;
  for (int id = 2; id <= 10; ++id) targets.push_back({id, 0.0});
  auto r = sp::solve_deck_camber(m, targets, camber_options());
  ASSERT_TRUE(r.ok()) << r.error().message();
  // Without cables the dead-load state comes from the linear static solver, and the variant tells
  // which solver ran; the stayed deck in the next test yields the cable alternative.
  EXPECT_TRUE(std::holds_alternative<vlx_analysis::statics::StaticResults>(r->state));
  // ei restates the bending stiffness of the bars of simple_beam and has to follow it if that
  // model changes. With l = 20 and ei = 6.3e7 the formula below gives a deflection of about 0.165.
  const double l = 10 * step, ei = 2.1e11 * 3e-4;
  // Close to, not equal to, the straight beam's deflection: the cambered bars
  // are a little longer and inclined.
  const double delta = 5.0 * q * std::pow(l, 4) / (384.0 * ei);
  // Targets start at node 2, so camber[4] belongs to node 6, which lies five steps of 2.0 along
  // the span of 20, at its middle.
  EXPECT_NEAR(r->camber[4], delta, 1e-3 * delta);
  EXPECT_LE(r->max_deviation, 1e-9 * r->span_scale);
  // The trace holds the deviation of the uncambered state and one more after each pass, hence one
  // entry more than there are passes.
  EXPECT_EQ(r->deviation_trace.size(), r->passes + 1);
  // Cambered elevations re-solved put every target on its elevation.
  Model cambered = m;
  // Target k is node k + 2, stored at nodes[k + 1] because the ids start at 1 and follow the
  // storage order. The camber is a change of the unloaded elevation, so it is added to pos.z.
  for (size_t k = 0; k < targets.size(); ++k) cambered.nodes[k + 1].pos.z += r->camber[k];
  auto again = vlx_analysis::statics::solve_static(cambered);
  ASSERT_TRUE(again.ok());
  // The displacement vector has six entries per node with the vertical translation third, so node
  // 6 (k = 4) reads entry 32. Camber plus displacement must come back to the target elevation 0.
  for (size_t k = 0; k < targets.size(); ++k)
    EXPECT_NEAR(cambered.nodes[k + 1].pos.z + again->cases[0].u_full[6 * (k + 1) + 2], 0.0, 1e-9 * r->span_scale);
}

// Targets above, on and below zero show that the profile is met as an elevation and not merely as
// a cancelled sag. The check is an independent nonlinear solve of the raised model.
TEST(DeckCamber, CableDeckReSolvedMeetsItsProfile) {
  const Model m = vlx_test::stayed_deck(std::nullopt);
  const std::vector<sp::CamberTarget> targets{{2, 0.05}, {3, 0.0}, {4, -0.02}};
  sp::CamberOptions o = camber_options();
  // The tolerance is relative to the span scale returned with the result; the same factor is used
  // below to build the absolute tolerance, so the two must be changed together.
  o.tol_dev_rel = 1e-8;
  auto r = sp::solve_deck_camber(m, targets, o);
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_TRUE(std::holds_alternative<cs::CableStaticResults>(r->state));
  const double tol = 1e-8 * r->span_scale;
  Model cambered = m;
  for (size_t k = 0; k < targets.size(); ++k) cambered.nodes[k + 1].pos.z += r->camber[k];
  // The re-solve takes the inner options of the camber run, so both reach equilibrium under the
  // same cable and Newton settings.
  auto again = cs::solve_cable_static_impl(cambered, o.inner);
  ASSERT_TRUE(again.ok());
  for (size_t k = 0; k < targets.size(); ++k)
    EXPECT_NEAR(cambered.nodes[k + 1].pos.z + again->results.cases[0].u_full[6 * (k + 1) + 2], targets[k].second,
                tol);
}

TEST(DeckCamber, SensitivityIsTheDerivativeOfReSolvedElevations) {
  // Central differences of the deformed target elevations over the camber,
  // each a full nonlinear re-solve of the raised model, against the
  // linearisation about the state (cable anchors and frame geometry moved),
  // on a deck already cambered so that its bars are turned.
  Model m = vlx_test::stayed_deck(0.3);
  // These offsets differ from node to node, so neighbouring bars get different slopes and the
  // terms that depend on a bar's inclination take part in the comparison.
  m.nodes[1].pos.z += 0.3;
  m.nodes[2].pos.z += 0.5;
  m.nodes[3].pos.z += 0.2;
  cs::CableStaticOptions o = camber_options().inner;
  // The difference below is divided by 2h = 2e-4, which multiplies any solver error in an
  // elevation by 5000. To stay within 1e-6 the elevations must be good to about 2e-10, hence the
  // tight Newton tolerance.
  o.tol_rel = 1e-12;
  const std::vector<size_t> at{1, 2, 3};  // nodes 2, 3, 4
  // Raises target k by dz, solves from the raised geometry and returns the deformed elevation of
  // all three targets, that is, raised position plus displacement. For the raised node itself the
  // result therefore includes the direct dz. EXPECT is used because a GoogleTest ASSERT cannot
  // return from a function that yields a value.
  auto elevations = [&](size_t k, double dz) {
    Model raised = m;
    if (dz != 0.0) raised.nodes[at[k]].pos.z += dz;
    auto st = cs::solve_cable_static_impl(raised, o);
    EXPECT_TRUE(st.ok()) << st.error().message();
    std::vector<double> z;
    for (size_t i : at) z.push_back(raised.nodes[i].pos.z + st->results.cases[0].u_full[6 * i + 2]);
    return z;
  };
  auto base = cs::solve_cable_static_impl(m, o);
  ASSERT_TRUE(base.ok());
  // The linearisation needs the converged state of the same model, so the base is solved first and
  // passed in together with the cable settings it was solved with.
  auto j = sp::camber_sensitivity(m, base->results, at, kCat);
  ASSERT_TRUE(j.ok()) << j.error().message();
  // Success carries an optional, so an ok result may still hold no matrix; both layers are checked
  // before the double dereference.
  ASSERT_TRUE(j->has_value());
  const auto& jac = **j;
  const double h = 1e-4;
  for (size_t k = 0; k < at.size(); ++k) {
    const auto up = elevations(k, h), down = elevations(k, -h);
    // Entries are grouped by the raised node, then by the node read. With three targets, jac[5] (k
    // = 1, i = 2) is the change of elevation of node 4 per unit camber at node 3.
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(jac[k * at.size() + i], (up[i] - down[i]) / (2 * h), 1e-6);
  }
}

TEST(DeckCamber, PassCountsAndTrace) {
  const Model m = vlx_test::simple_beam(4, 2.0, 1e3);
  // Already on target: no pass, no camber.
  auto none = sp::solve_deck_camber(m, {{2, 0.0}}, [] {
    auto o = camber_options();
    // A relative tolerance of 1.0 accepts a deviation as large as the span scale, so the sag under
    // this light load already counts as on target and the loop ends before any correction.
    o.tol_dev_rel = 1.0;
    return o;
  }());
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->passes, 0u);
  EXPECT_EQ(none->camber, std::vector<double>{0.0});
  EXPECT_EQ(none->deviation_trace.size(), 1u);
  // One correction allowed where two are needed (the first correction
  // changes the geometry it was measured on).
  auto o = camber_options();
  // The load here is 50 times that of the model above, which makes the change of geometry large
  // enough for a single pass to miss the default tolerance.
  o.max_iterations = 1;
  auto r = sp::solve_deck_camber(vlx_test::simple_beam(4, 2.0, 5e4), {{2, 0.0}, {3, 0.0}}, o);
  ASSERT_FALSE(r.ok());
  // The error keeps the trace too: the starting deviation and the one after the only pass allowed.
  EXPECT_EQ(r.error().trace().size(), 2u);
  // rfind with position 0 matches at the start only, so this is a prefix check; the deviation
  // printed after the prefix is left open.
  EXPECT_EQ(r.error().message().rfind("camber fixed point: no convergence after 1 passes (max deviation ", 0), 0u);
}

// Each case spoils one thing in a setup that is otherwise accepted and compares the whole text.
// Where an input breaks two rules at once, the expected text fixes which check comes first: the
// added target {2, NaN} is both a duplicate and not finite, and must be reported as a duplicate.
TEST(DeckCamber, RefusalTextsInCheckOrder) {
  struct Case {
    const char* name;
    std::function<void(Model&, std::vector<sp::CamberTarget>&, sp::CamberOptions&)> change;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"iterations", [](Model&, auto&, sp::CamberOptions& o) { o.max_iterations = 0; },
       "bad suspension options: max_iterations must be >= 1"},
      {"tol", [](Model&, auto&, sp::CamberOptions& o) { o.tol_dev_rel = 0.0; },
       "bad suspension options: tol_dev_rel must be finite and > 0"},
      {"empty", [](Model&, std::vector<sp::CamberTarget>& t, auto&) { t.clear(); },
       "camber needs at least one (node, target) pair"},
      {"duplicate before NaN", [&](Model&, std::vector<sp::CamberTarget>& t, auto&) { t.push_back({2, nan}); },
       "duplicate camber node at target index 2"},
      {"NaN", [&](Model&, std::vector<sp::CamberTarget>& t, auto&) { t[1].second = nan; },
       "bad suspension options: target value must be finite"},
      {"cases", [](Model& m, auto&, auto&) { m.load_cases.push_back({2, std::nullopt, {}}); },
       "camber is defined for exactly one combined dead-load case (got 2)"},
      {"missing", [](Model&, std::vector<sp::CamberTarget>& t, auto&) { t[1].first = 77; },
       "camber target references missing node 77"},
      {"blocked", [](Model&, std::vector<sp::CamberTarget>& t, auto&) { t[1].first = 1; },
       "camber target on node 1: its vertical translation is blocked by a support, so the profile there cannot "
       "respond to fabrication camber (zero sensitivity row \u2014 the target is out of reach)"},
      {"plane", [](Model& m, std::vector<sp::CamberTarget>& t, auto&) {
         // A plane model has no free vertical translation, so even node 3, in the middle of the
         // four bars, is refused with the same text as a supported node.
         m.option = vlx_model::AnalysisOption::Plane;
         m.supports[0].blocked = {true, true, false, false, false, false};
         m.supports[1].blocked = {false, true, false, false, false, false};
         // The dead load of a plane model acts along y, the plane's own direction.
         for (auto& l : m.load_cases[0].loads) {
           // std::get throws if the load is of another type, so this relies on simple_beam loading
           // its bars with uniform loads only.
           auto& u = std::get<vlx_model::BarUniform>(l);
           std::swap(u.wy, u.wz);
         }
         t = {{3, 0.0}};
       },
       "camber target on node 3: its vertical translation is blocked by a support, so the profile there cannot "
       "respond to fabrication camber (zero sensitivity row \u2014 the target is out of reach)"},
  };
  // The changes alter model, targets and options in place, so each case starts from fresh copies.
  for (const auto& c : cases) {
    Model m = vlx_test::simple_beam(4, 2.0, 1e3);
    std::vector<sp::CamberTarget> t{{2, 0.0}, {3, 0.0}};
    sp::CamberOptions o = camber_options();
    c.change(m, t, o);
    auto r = sp::solve_deck_camber(m, t, o);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message(), c.text) << c.name;
  }
  // A dead-load failure names the pass, with the initial-state note at pass 0.
  sp::CamberOptions o = camber_options();
  // This limits the Newton iterations of the inner equilibrium solve, not the camber passes, so
  // the failure comes before the first correction and is reported at pass 0.
  o.inner.max_iterations = 1;
  auto r = sp::solve_deck_camber(vlx_test::stayed_deck(), {{3, 0.0}}, o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind(
                "dead-load equilibrium failed at camber pass 0 (camber on an unconverged initial state is rejected): "
                "cable-static Newton: no convergence in substep 1/1 after 1 iterations",
                0),
            0u)
      << r.error().message();
}

// --- about a saved cable state --------------------------------------------

struct Saved {
  // The model the tangent was built on. The consumers compare the two by fingerprint, so tests
  // that need a mismatch alter a copy of one and keep the other.
  Model model;
  TangentState tangent;
};

// Solves the stayed deck under its own loads and snapshots the converged state. The tangent is
// built before the model is moved into the result, and with the cable settings of the solve.
Saved saved_deck() {
  Model m = vlx_test::stayed_deck();
  cs::CableStaticOptions o;
  o.catenary = kCat;
  auto st = cs::solve_cable_static_impl(m, o);
  if (!st) ADD_FAILURE() << st.error().message();
  auto t = TangentState::of_cable_state(m, st->results, kCat);
  if (!t) ADD_FAILURE() << t.error().message();
  return {std::move(m), std::move(t).value()};
}

// Builds a live case with one nodal force and no moments set. Unit loads and the live load both
// come from here, so increments and influence ordinates are compared on the same kind of load.
vlx_model::LoadCase nodal(vlx_model::Id node, double fx, double fy, double fz) {
  vlx_model::NodalForce f;
  f.node = node;
  f.fx = fx;
  f.fy = fy;
  f.fz = fz;
  return {9, std::nullopt, {f}};
}

// The increment is the solution of one linear system about the saved state, so it must equal the
// derivative of the nonlinear displacements with respect to the load factor. A central difference
// cancels the second-order part, which would otherwise show up as a false mismatch.
TEST(AboutCableState, IncrementIsTheFirstOrderChangeOfTheNonlinearState) {
  const Saved s = saved_deck();
  const vlx_model::LoadCase live = nodal(3, 2e2, -1e2, -5e3);
  auto du = sp::linearized_increment_about(s.model, s.tangent, live);
  ASSERT_TRUE(du.ok()) << du.error().message();
  ASSERT_EQ(du->size(), 6 * s.model.nodes.size());
  // Central difference of two nonlinear solves, base +/- eps live.
  const double eps = 1e-2;
  // u[0] is the state under base plus eps times the live load, u[1] under base minus it.
  std::vector<double> u[2];
  for (int k = 0; k < 2; ++k) {
    Model m = s.model;
    vlx_model::NodalForce f = std::get<vlx_model::NodalForce>(live.loads[0]);
    const double sgn = k == 0 ? 1.0 : -1.0;
    f.fx *= sgn * eps;
    f.fy *= sgn * eps;
    f.fz *= sgn * eps;
    // The small force joins the existing dead-load case instead of forming a case of its own,
    // because a cable state depends on the total load and cannot be superposed. With eps = 1e-2
    // the vertical part is 50 either way.
    m.load_cases[0].loads.push_back(f);
    cs::CableStaticOptions o;
    o.catenary = kCat;
    o.tol_rel = 1e-12;
    auto st = cs::solve_cable_static_impl(m, o);
    ASSERT_TRUE(st.ok()) << st.error().message();
    u[k] = st->results.cases[0].u_full;
  }
  // The tolerance is set by the largest entry of the increment, so entries that are zero or tiny
  // are not judged on their own size.
  double scale = 0.0;
  for (double v : *du) scale = std::max(scale, std::fabs(v));
  // An increment of zeros would make the tolerance zero and the comparison meaningless, so it is
  // excluded first.
  ASSERT_GT(scale, 0.0);
  for (size_t i = 0; i < du->size(); ++i)
    EXPECT_NEAR((u[0][i] - u[1][i]) / (2.0 * eps), (*du)[i], 1e-5 * scale) << i;
}

TEST(AboutCableState, InfluenceOrdinatesAreUnitLoadIncrements) {
  const Saved s = saved_deck();
  // The sweep is deliberately out of order along the deck: ordinates must come back in the order
  // asked for, not sorted by position.
  const std::vector<int64_t> load_nodes{4, 2, 3, 6};
  for (size_t comp : {0u, 2u}) {
    for (size_t load_comp : {1u, 2u}) {
      auto line = sp::cable_influence_about(s.model, s.tangent, 3, comp, load_nodes, load_comp);
      ASSERT_TRUE(line.ok()) << line.error().message();
      EXPECT_EQ(line->load_nodes, load_nodes);
      // The abscissa runs along the load nodes from the first one's X.
      double along = s.model.nodes[static_cast<size_t>(load_nodes[0] - 1)].pos.x;
      for (size_t j = 0; j < load_nodes.size(); ++j) {
        const auto id = load_nodes[j];
        if (j > 0) {
          const auto& p = s.model.nodes[static_cast<size_t>(load_nodes[j - 1] - 1)].pos;
          const auto& q = s.model.nodes[static_cast<size_t>(id - 1)].pos;
          // The step is the distance in space between consecutive load nodes, so the abscissa does
          // not decrease even where the sweep turns back, as from node 4 to node 2.
          along += std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
        }
        EXPECT_NEAR(line->x[j], along, 1e-12 * std::fabs(along));
        double f[3] = {0, 0, 0};
        f[load_comp] = 1.0;
        auto du = sp::linearized_increment_about(s.model, s.tangent, nodal(id, f[0], f[1], f[2]));
        ASSERT_TRUE(du.ok());
        // The effect is at node 3, stored at index 2, so component 2 reads entry 14 of the full
        // vector.
        const double ref = (*du)[6 * 2 + comp];
        // The small absolute term keeps the tolerance above zero when the reference ordinate
        // itself is zero.
        EXPECT_NEAR(line->values[j], ref, 1e-12 * std::fabs(ref) + 1e-20) << comp << load_comp << id;
      }
    }
  }
  // An effect at the skew roller (node 5) reads its global component.
  auto skew = sp::cable_influence_about(s.model, s.tangent, 5, 0, {3}, 0);
  ASSERT_TRUE(skew.ok());
  // Node 5 is at index 4, so its global X displacement is entry 24 of the increment. Reading the
  // roller's own turned axes instead would give another value.
  auto du = sp::linearized_increment_about(s.model, s.tangent, nodal(3, 1.0, 0.0, 0.0));
  EXPECT_NEAR(skew->values[0], (*du)[6 * 4 + 0], 1e-12 * std::fabs((*du)[6 * 4]));
}

TEST(AboutCableState, RefusalTexts) {
  const Saved s = saved_deck();
  // A static-case tangent is refused before its fingerprint is looked at.
  Model frame = vlx_test::simple_beam(4, 2.0, 1e3);
  auto lin = vlx_analysis::statics::solve_static(frame);
  ASSERT_TRUE(lin.ok());
  auto st = TangentState::of_static_case(frame, *lin, 0);
  ASSERT_TRUE(st.ok());
  const std::string not_cable =
      "the tangent is not a cable-aware CableState snapshot \u2014 build it with TangentState::of_cable_state (a "
      "frame tangent would silently drop the cable coupling)";
  auto a = sp::linearized_increment_about(s.model, *st, nodal(3, 0, 0, 1));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().message(), not_cable);

  // One added node changes the structural fingerprint while the tangent stays as saved. Only the
  // prefix is compared, since the rest carries the wrapped message of the tangent consumer.
  Model grown = s.model;
  grown.nodes.push_back({7, {5.0, 0.0, 0.0}});
  auto b = sp::linearized_increment_about(grown, s.tangent, nodal(3, 0, 0, 1));
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().message().rfind("tangent consumer failed: ", 0), 0u);
  EXPECT_EQ(b.error().kind(), sp::SuspensionError::Kind::Consumer);

  TangentState unconverged = s.tangent;
  // Only the flag changes; fingerprint and stiffness still fit the model, so the refusal can come
  // from nothing else.
  unconverged.converged = false;
  auto c = sp::cable_influence_about(s.model, unconverged, 3, 2, {2}, 2);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().message(),
            "tangent consumer failed: saved tangent refused: the linearization state is "
            "not a converged equilibrium \u2014 an influence line about it would linearize a non-state");

  TangentState smaller = s.tangent;
  // An empty 3 by 3 matrix: compressed columns need one pointer more than there are columns, hence
  // four zeros. The fingerprint still matches, so the size check is the one that has to catch
  // this.
  smaller.stiffness = vlx_solver::CscMatrix::from_parts(3, 3, {0, 0, 0, 0}, {}, {});
  auto d = sp::cable_influence_about(s.model, smaller, 3, 2, {2}, 2);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().message().rfind("the saved tangent has 3 free DOFs but the model has ", 0), 0u);

  struct Case {
    const char* name;
    std::function<vlx_base::Result<vlx_analysis::statics::InfluenceLine, sp::SuspensionError>()> run;
    std::string text;
  };
  // Some cases break two rules to fix the order. The static tangent with load component 3 is
  // refused for the component, so that check precedes the one for a cable tangent; effect node 70
  // and load node 80 are both missing, and 70 is named, so the effect is looked up first.
  const Case cases[] = {
      {"comp", [&] { return sp::cable_influence_about(s.model, s.tangent, 3, 3, {2}, 2); },
       "bad suspension options: cable_influence_about: components must be translations 0..2"},
      {"load comp", [&] { return sp::cable_influence_about(s.model, *st, 3, 0, {2}, 3); },
       "bad suspension options: cable_influence_about: components must be translations 0..2"},
      {"empty", [&] { return sp::cable_influence_about(s.model, s.tangent, 3, 0, {}, 2); },
       "bad suspension options: cable_influence_about: empty load-node sweep"},
      {"static tangent", [&] { return sp::cable_influence_about(s.model, *st, 3, 0, {2}, 2); }, not_cable},
      {"missing effect", [&] { return sp::cable_influence_about(s.model, s.tangent, 70, 0, {80}, 2); },
       "camber target references missing node 70"},
      {"missing load node", [&] { return sp::cable_influence_about(s.model, s.tangent, 3, 0, {2, 80}, 2); },
       "camber target references missing node 80"},
      {"blocked effect", [&] { return sp::cable_influence_about(s.model, s.tangent, 1, 2, {2}, 2); },
       "camber target on node 1: its vertical translation is blocked by a support, so the profile there cannot "
       "respond to fabrication camber (zero sensitivity row \u2014 the target is out of reach)"},
  };
  for (const auto& c : cases) {
    auto r = c.run();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message(), c.text) << c.name;
  }

  // A settlement in the live case is refused; the same case without it runs.
  vlx_model::LoadCase live = nodal(3, 0, 0, -1e3);
  // The settlement is added beside an ordinary nodal force, so the case is refused for containing
  // it even though the rest could be solved.
  vlx_model::SupportDisp sd;
  sd.node = 1;
  sd.d[2] = -0.01;
  live.loads.push_back(sd);
  auto e = sp::linearized_increment_about(s.model, s.tangent, live);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message(),
            "the live increment case prescribes support displacements \u2014 not representable in the linearized "
            "one-solve surface; drive settlements through the staged (solve_cable_static_about / timeline) path");
  // Removing the settlement restores the plain force, which shows that nothing else in the case
  // caused the refusal.
  live.loads.pop_back();
  EXPECT_TRUE(sp::linearized_increment_about(s.model, s.tangent, live).ok());
}

}  // namespace
