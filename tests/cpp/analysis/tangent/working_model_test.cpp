// The active working model, section overrides, tangents of phasing save
// points (built here in C++) and the influence line about a saved state
// against the stage model built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "analysis/beam_models.hpp"
#include "analysis/phasing/active_working_model.hpp"
#include "analysis/phasing/phasing_snapshot.hpp"
#include "analysis/phasing/snapshot_tangent.hpp"
#include "analysis/statics/case_arithmetic.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/fingerprint.hpp"
#include "analysis/tangent/provenance_gate.hpp"
#include "analysis/tangent/refusal_texts.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::tangent;
using vlx_analysis::phasing::BarEnd;
using vlx_analysis::phasing::PhaseHinge;
using vlx_analysis::phasing::PhasingSnapshot;
using vlx_model::Model;
using vlx_test::plane_beam;

namespace {

// Checks how a construction stage becomes a working model and then a tangent. A small four-bar
// beam feeds every test; snapshot_of solves it and wraps the result as a saved stage,
// tangent_of_snapshot turns that into a TangentState, and influence_line_about sweeps the state
// together with the full model. The expected side is a two-bar model assembled separately, so
// stiffness and influence values are compared with an independent build. The remaining tests fix
// the order in which faults are reported, with this prefix opening the refusal texts but not the
// fingerprint mismatch.
const std::string kRefused = "saved tangent refused: ";

// Four 2 m bars, nodes 1..5, pinned at 1, rollers at 3 and 5; bar 3 has its
// own release rz at the origin; a second, stiffer section 2; one load case.
Model staged_beam() {
  // Bars are indexed from 0 but numbered from 1, so bars[2] below is bar 3 and, in the tests,
  // bars[1] is bar 2.
  Model m = plane_beam(4, {1, 3, 5});
  m.bars[2].releases.rz_or = true;
  // Copied by value, so tripling iz leaves section 1 as it was; no bar uses section 2 until an
  // override assigns it.
  auto s2 = m.sections[0];
  s2.id = 2;
  std::get<vlx_model::SectionConstant>(s2.kind).props.iz *= 3.0;
  m.sections.push_back(s2);
  m.load_cases.push_back(vlx_test::uniform_case(1, {1, 2, 3, 4}, -1e4));
  return m;
}

// True only for a rigid support with every component blocked and no rot_alpha, which is what an
// idle node needs to add no free DOF.
bool all_fixed(const vlx_model::Support& s) {
  for (bool b : s.blocked)
    if (!b) return false;
  return std::holds_alternative<vlx_model::SupportRigid>(s.kind) && !s.rot_alpha;
}

// The solution comes from the whole beam, not from the listed active bars and supports. That is
// enough here because the tests only check that acc is carried through unchanged.
PhasingSnapshot snapshot_of(const Model& m) {
  PhasingSnapshot s;
  s.label = "deck cast";
  s.model_fingerprint = model_fingerprint(m);
  s.active_bars = {1, 2};
  s.active_supports = {1, 3};
  auto r = solve_static(m);
  EXPECT_TRUE(r.ok());
  s.acc = r->cases[0];
  s.acc.case_id = -1;
  s.acc.non_superposable = true;
  // As a run books it: all of it to S(G).
  s.ledger_g = s.acc;
  // Copied from acc after its id and flag are set, then scaled by zero, so this ledger and
  // ledger_dp keep the same layout and the three ledgers still add up to acc.
  s.ledger_po = s.acc;
  vlx_analysis::statics::scale_case(s.ledger_po, 0.0);
  s.ledger_dp = s.ledger_po;
  return s;
}

}  // namespace

// Each row gives an active set and the bars, releases and supports expected from it. In the second
// row bar 1 reaches nodes 1 and 2, so 3, 4 and 5 get an added support; nodes 3 and 5 then appear
// twice, once with their kept support and once held.
TEST(ActiveWorkingModel, FiltersReleasesAndHoldsIdleNodes) {
  const Model m = staged_beam();
  struct Row {
    const char* what;
    // Unordered on purpose: {5, 3} and {4, 2} must still come out in model order, as {3, 5} and
    // {2, 4}.
    std::unordered_set<int64_t> bars, supports;
    // The last field of a hinge is its closed flag. In the final row bar 2 gains one release at
    // its extremity, bar 3 combines its own rz_or with the hinge's two origin releases, and the
    // closed hinge, the one on inactive bar 4 and the one on unknown bar 99 add nothing.
    std::vector<PhaseHinge> hinges;
    std::vector<int64_t> kept_bars;
    std::vector<vlx_model::EndReleases> releases;  // of the kept bars
    std::vector<int64_t> kept_supports;            // nodes of the kept supports, model order
    std::vector<int64_t> fixed_nodes;              // nodes no active bar reaches, held by an added rigid support
  };
  const vlx_model::EndReleases none{};
  const std::vector<Row> rows{
      {"empty active set", {}, {}, {}, {}, {}, {}, {1, 2, 3, 4, 5}},
      // a node no active bar reaches is held, whatever its kept support leaves free
      {"support without bar", {1}, {5, 3}, {}, {1}, {none}, {3, 5}, {3, 4, 5}},
      {"active bars reach their nodes", {4, 2}, {}, {}, {2, 4}, {none, none}, {}, {1}},
      {"open hinges OR, closed and inactive ones change nothing",
       {2, 3},
       {1},
       {{2, false, true, BarEnd::Extremity, false},
        {3, true, true, BarEnd::Origin, false},
        {2, true, true, BarEnd::Origin, true},
        {4, true, true, BarEnd::Origin, false},
        {99, true, false, BarEnd::Origin, false}},
       {2, 3},
       {{false, false, false, true}, {true, true, false, false}},
       {1},
       {1, 5}},
  };
  for (const auto& row : rows) {
    const Model w = phasing::active_working_model(m, row.bars, row.supports, row.hinges);
    // Loads are dropped, while nodes, sections, materials and options stay whole even when bars
    // are filtered out.
    EXPECT_TRUE(w.load_cases.empty()) << row.what;
    EXPECT_EQ(w.nodes, m.nodes) << row.what;
    EXPECT_EQ(w.sections, m.sections) << row.what;
    EXPECT_EQ(w.materials, m.materials) << row.what;
    EXPECT_EQ(w.option, m.option) << row.what;
    // Fatal on mismatch, because the loop below indexes the expected lists by the position of the
    // actual bars.
    ASSERT_EQ(w.bars.size(), row.kept_bars.size()) << row.what;
    for (size_t k = 0; k < w.bars.size(); ++k) {
      EXPECT_EQ(w.bars[k].id, row.kept_bars[k]) << row.what;
      EXPECT_EQ(w.bars[k].releases, row.releases[k]) << row.what << " bar " << w.bars[k].id;
    }
    // Kept supports come first and added ones follow, so the second loop starts reading at
    // kept_supports.size().
    ASSERT_EQ(w.supports.size(), row.kept_supports.size() + row.fixed_nodes.size()) << row.what;
    for (size_t k = 0; k < row.kept_supports.size(); ++k) {
      const auto& s = w.supports[k];
      EXPECT_EQ(s.node, row.kept_supports[k]) << row.what;
      // A kept support must equal the original in full, not merely sit on the same node.
      for (const auto& orig : m.supports)
        if (orig.node == s.node) {
          EXPECT_EQ(s, orig) << row.what;
        }
    }
    for (size_t k = 0; k < row.fixed_nodes.size(); ++k) {
      const auto& s = w.supports[row.kept_supports.size() + k];
      EXPECT_EQ(s.node, row.fixed_nodes[k]) << row.what;
      EXPECT_TRUE(all_fixed(s)) << row.what;
    }
  }
}

TEST(WorkingModel, OverridesAndWhenACopyIsMade) {
  const Model m = staged_beam();
  Model o = m.clone();
  // Pairs are applied in order as bar id, section id: bar 2 goes to section 2 and back to 1, bar 4
  // ends on 2, and bar 9, which does not exist, is skipped without error.
  apply_section_overrides(o, {{2, 2}, {9, 2}, {4, 2}, {2, 1}});
  EXPECT_EQ(o.bars[1].section, 1);  // the later pair wins
  EXPECT_EQ(o.bars[3].section, 2);
  EXPECT_EQ(o.bars[0].section, 1);
  EXPECT_EQ(o.bars[2].section, 1);

  TangentProvenance p;
  p.source = StaticCaseSource{1};
  WorkingModel same = resolve_working_model(m, p);
  // With neither overrides nor an active set the result refers to the caller's model itself, so
  // that model has to outlive it.
  EXPECT_FALSE(same.is_owned());
  EXPECT_EQ(&same.get(), &m);

  // A single override is enough to force an owned copy, which still keeps its load cases; the pair
  // for unknown bar 77 is ignored.
  p.section_overrides = {{3, 2}, {77, 1}};
  WorkingModel copy = resolve_working_model(m, p);
  ASSERT_TRUE(copy.is_owned());
  EXPECT_EQ(copy.get().load_cases, m.load_cases);
  EXPECT_EQ(copy.get().bars[2].section, 2);
  EXPECT_EQ(m.bars[2].section, 1);  // the caller's model is untouched

  // The overrides set above remain in p, so this case combines both: the filter leaves bars 1 and
  // 3, and bar 3, now at index 1, carries section 2.
  p.active = ActiveSet{{1, 3}, {1}};
  WorkingModel staged = resolve_working_model(m, p);
  ASSERT_TRUE(staged.is_owned());
  EXPECT_TRUE(staged.get().load_cases.empty());
  ASSERT_EQ(staged.get().bars.size(), 2u);
  EXPECT_EQ(staged.get().bars[1].section, 2);
  // The working model of a tangent never carries hinges: bar 3 keeps only its own release.
  EXPECT_EQ(staged.get().bars[1].releases, (vlx_model::EndReleases{false, true, false, false}));
}

TEST(TangentOfPhasingSnapshot, LinearisesTheStage) {
  const Model m = staged_beam();
  PhasingSnapshot s = snapshot_of(m);
  s.hinges = {{1, false, true, BarEnd::Extremity, true}};  // closed: accepted, adds nothing
  s.section_overrides = {{2, 2}};
  // The model passed in is the full one; the stage reaches the tangent through the snapshot's
  // active lists and section overrides, which must reappear in the provenance.
  auto t = vlx_analysis::phasing::tangent_of_snapshot(m, s);
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(source_text(t->provenance.source), "etat:deck cast");
  EXPECT_EQ(t->state, s.acc);
  EXPECT_EQ(t->fingerprint, s.model_fingerprint);
  EXPECT_TRUE(t->converged);
  EXPECT_FALSE(t->regularized);
  ASSERT_TRUE(t->provenance.active.has_value());
  EXPECT_EQ(t->provenance.active->bars, s.active_bars);
  EXPECT_EQ(t->provenance.active->supports, s.active_supports);
  EXPECT_EQ(t->provenance.section_overrides, s.section_overrides);

  // The stage by hand: two bars on a pin at 1 and a roller at 3, bar 2 stiffer.
  Model stage = plane_beam(2, {1, 3});
  // Section 2 has to exist in the hand-built stage before bar 2 can refer to it.
  stage.sections = m.sections;
  stage.bars[1].section = 2;
  auto op = linear_operator(stage);
  ASSERT_TRUE(op.ok());
  // Nodes 4 and 5 are held fixed in the working model, so the free DOFs match.
  EXPECT_EQ(t->n_free(), op->dofs.n_free);
  // Compared exactly, not within a tolerance: both matrices must hold the same entries in the same
  // order.
  EXPECT_EQ(t->stiffness.values(), op->stiffness.values());
  EXPECT_EQ(t->stiffness.row_idx(), op->stiffness.row_idx());

  const std::vector<int64_t> load_nodes{1, 2, 3};
  const std::vector<InfluenceEffect> effects{DisplacementEffect{2, 1}, ReactionEffect{3, 1},
                                             BarForceEffect{2, 0.5, 5}};
  for (const auto& effect : effects) {
    // Takes the full model and rebuilds the stage from the tangent's provenance, whereas the
    // reference below sweeps the two-bar model directly.
    auto about = influence_line_about(m, *t, effect, load_nodes, 1);
    ASSERT_TRUE(about.ok()) << about.error().message();
    auto by_hand = influence_line_with_section(stage, effect, load_nodes, 1);
    ASSERT_TRUE(by_hand.ok()) << by_hand.error().message();
    EXPECT_EQ(about->load_nodes, by_hand->load_nodes);
    EXPECT_EQ(about->x, by_hand->x);
    ASSERT_EQ(about->values.size(), by_hand->values.size());
    for (size_t k = 0; k < about->values.size(); ++k)
      EXPECT_NEAR(about->values[k], by_hand->values[k], 1e-12 * (1.0 + std::abs(by_hand->values[k])));
  }
  // The full structure's line differs: the stage is what is swept.
  auto full = influence_line(m, effects[0], load_nodes, 1);
  auto about = influence_line_about(m, *t, effects[0], load_nodes, 1);
  // Index 1 is load node 2, where the displacement is also read. A gap above 0.1 % shows that the
  // stage was swept and not the full beam.
  EXPECT_GT(std::abs(full->values[1] - about->values[1]), 1e-3 * std::abs(about->values[1]));
}

// Each row removes the fault reported by the row before, so the first one left must be named:
// fingerprint, then support overrides, then open hinge, then active cables.
TEST(TangentOfPhasingSnapshot, RefusalsInOrder) {
  const Model m = staged_beam();
  const PhasingSnapshot good = snapshot_of(m);
  const uint64_t fp = good.model_fingerprint;
  vlx_model::Support replaced = m.supports[1];
  replaced.kind = vlx_model::SupportElasticDiag{};
  const PhaseHinge open{2, true, false, BarEnd::Origin, false};
  struct Fault {
    bool foreign, overrides, hinge, cables;
    std::string message;
  };
  // Writes the fingerprint as 0x and 16 zero-padded digits, matching the form used in the mismatch
  // message.
  auto hex = [](uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
    return std::string(buf);
  };
  const std::string mismatch = "phasing snapshot / tangent belongs to a model with structural fingerprint " +
                               hex(fp + 1) + ", but the presented model fingerprints to " + hex(fp) +
                               " — resuming or linearizing against a different structure is rejected";
  const std::vector<Fault> faults{
      {true, true, true, true, mismatch},
      {false, true, true, true, kRefused + kRefuseSupportOverrides},
      {false, false, true, true, kRefused + kRefuseOpenHinge},
      {false, false, false, true, kRefused + kRefuseActiveCables},
  };
  // The wording is spelled out here because the loop below builds its expected text from the same
  // constant and would not notice a change to it.
  EXPECT_EQ(std::string(kRefuseOpenHinge),
            "the snapshot carries an OPEN phase hinge — the staged-tangent / IL-about surface does not carry the "
            "hinge overlay yet; close the hinge (clavage) or linearize a hinge-free stage");
  for (const auto& f : faults) {
    PhasingSnapshot s = good;
    if (f.foreign) s.model_fingerprint = fp + 1;
    if (f.overrides) s.support_overrides = {{3, replaced}};
    // A closed hinge precedes the open one, so the check has to look beyond the first entry.
    if (f.hinge) s.hinges = {{1, true, false, BarEnd::Origin, true}, open};
    if (f.cables) s.active_cables = {{1, 4.0}};
    auto t = vlx_analysis::phasing::tangent_of_snapshot(m, s);
    ASSERT_FALSE(t.ok()) << f.message;
    EXPECT_EQ(t.error().message(), f.message);
  }
}

// The state carries three faults at once, a cable source, a wrong fingerprint and no convergence,
// and the cable refusal must come first.
TEST(InfluenceLineAbout, CableStateRefusedBeforeTheGate) {
  const Model m = staged_beam();
  auto t = vlx_analysis::phasing::tangent_of_snapshot(m, snapshot_of(m));
  ASSERT_TRUE(t.ok());
  TangentState cable = *t;
  cable.provenance.source = CableStateSource{1};
  // Flipping one bit guarantees a value different from the real fingerprint.
  cable.fingerprint ^= 1;
  cable.converged = false;
  auto r = influence_line_about(m, cable, DisplacementEffect{2, 1}, {1, 2}, 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            kRefused +
                "the tangent is a cable-aware CableState snapshot, but this influence sweep re-assembles a frame-only "
                "operator and would silently drop the cable stiffness — use suspension::cable_influence_about "
                "(displacement effects, solved against the saved coupled tangent)");
  // Without the cable source the gate speaks: fingerprint first.
  TangentState frame = cable;
  // Only the source changes; the wrong fingerprint and the cleared converged flag are inherited
  // from the copy, so the error kind shows which of the two is tested first.
  frame.provenance.source = EtatSource{"x"};
  auto g = influence_line_about(m, frame, DisplacementEffect{2, 1}, {1, 2}, 1);
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error().kind(), AnalysisError::Kind::ModelFingerprintMismatch);
  // Sweep errors come back unchanged.
  auto sweep = influence_line_about(m, *t, DisplacementEffect{2, 1}, {1, 2}, 6);
  // The final argument 6 makes both sweeps fail, and the text from the staged one must match the
  // plain one with no added prefix.
  auto direct = influence_line(m, DisplacementEffect{2, 1}, {1, 2}, 6);
  ASSERT_FALSE(sweep.ok());
  EXPECT_EQ(sweep.error().message(), direct.error().message());
}
