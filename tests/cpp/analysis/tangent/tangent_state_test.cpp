// Tangent states of a static case: the FNV-1a vectors, what the fingerprint
// covers, the stored stiffness against the case's own equilibrium, the
// source text, the refusals of foreign results, and the provenance gate
// with its order of checks.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "analysis/beam_models.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/fingerprint.hpp"
#include "analysis/tangent/provenance_gate.hpp"
#include "analysis/tangent/refusal_texts.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "members.hpp"
#include "model/validate.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::tangent;
using vlx_model::Model;

namespace {

// A spatial frame with an elastic support, a release, an eccentric bar end
// and two load cases with ids 5 and 7.
Model frame() {
  Model m = vlx_members::one_section(vlx_members::props(0.2, 3e-3, 2e-3, 1e-3), 3e10, 0.2);
  // Nodes 1 and 4 are the feet of a portal 4 high and 5 wide; node 5 stands 3 out of its plane,
  // which makes the frame truly spatial.
  m.nodes = {{1, {0, 0, 0}}, {2, {0, 0, 4}}, {3, {5, 0, 4}}, {4, {5, 0, 0}}, {5, {5, 3, 4}}};
  using vlx_members::bar;
  m.bars = {bar(1, 1, 2), bar(2, 2, 3), bar(3, 4, 3), bar(4, 3, 5)};
  // The release and the eccentric end sit on different bars, bar 4 at its origin and bar 2 at its
  // extremity, so the stored stiffness has to include both effects.
  m.bars[3].releases.rz_or = true;
  m.bars[1].ecc_ex = vlx_model::Vec3{0.0, 0.0, -0.1};
  m.supports.push_back(vlx_members::clamp(1));
  vlx_model::Support spring;
  spring.node = 4;
  vlx_model::SupportElasticDiag k;
  // All six directions get a spring. They remain free unknowns, unlike the blocked ones of a rigid
  // support, and this enters the count of free DOFs tested below.
  for (auto& v : k.k) v = 1e8;
  spring.kind = k;
  m.supports.push_back(spring);
  m.supports.push_back(vlx_members::support(5, {0, 1, 2}));
  // The ids 5 and 7 differ from the positions 0 and 1, so a mix-up of case id and case index shows
  // up in the tests.
  m.load_cases.push_back({5, std::nullopt, {vlx_model::NodalForce{2, 1e4, 2e3, -5e3, 0, 1e3, 0}}});
  m.load_cases.push_back(
      {7, std::nullopt, {vlx_model::BarUniform{2, 0.0, 0.0, -2e4, vlx_model::LoadFrame::Global},
                         vlx_model::NodalForce{5, 0, 0, 0, 3e3, 0, -2e3}}});
  return m;
}

// Sixteen digits with leading zeros, the form in which the refusal text prints a fingerprint; 0x1f
// becomes 0x000000000000001f.
std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
  return buf;
}

// The saved fingerprint comes first and the presented model's second; swapping them would still
// read well but would blame the wrong side.
std::string fingerprint_text(uint64_t saved, uint64_t presented) {
  return "phasing snapshot / tangent belongs to a model with structural fingerprint " + hex(saved) +
         ", but the presented model fingerprints to " + hex(presented) +
         " — resuming or linearizing against a different structure is rejected";
}

const std::string kRefused = "saved tangent refused: ";

// Solves the model and snapshots one case, chosen by its position in load_cases and not by its id.
TangentState static_tangent(const Model& m, size_t index) {
  auto r = solve_static(m);
  EXPECT_TRUE(r.ok()) << r.error().message();
  auto t = TangentState::of_static_case(m, *r, index);
  EXPECT_TRUE(t.ok()) << t.error().message();
  return std::move(t).value();
}

}  // namespace

// Known FNV-1a values in 64 bits pin the hash itself, since a changed hash would make fingerprints
// saved earlier fail to match.
TEST(Fingerprint, Fnv1aVectors) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
  // The second argument is the hash so far, so hashing a text in pieces must give the same value
  // as hashing it whole.
  EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
}

TEST(Fingerprint, CoversTheStructureOnly) {
  const Model base = frame();
  const uint64_t fp = model_fingerprint(base);
  struct Change {
    const char* what;
    std::function<void(Model&)> apply;
    bool changes;
  };
  // The last field says whether the fingerprint must move. Loads and warping sections are left out
  // of it, while geometry, sections, materials, supports, releases, cables and the option count. A
  // shift of 1e-12 and a factor of 1 + 1e-15, a few units in the last place, must be seen, so
  // values may not be rounded before hashing.
  const std::vector<Change> changes{
      {"load cases dropped", [](Model& m) { m.load_cases.clear(); }, false},
      {"a load added", [](Model& m) { m.load_cases[0].loads.push_back(vlx_model::SelfWeight{}); }, false},
      {"a warping section", [](Model& m) { m.warping_sections.push_back({1, 1e-6, 0.0}); }, false},
      {"one coordinate", [](Model& m) { m.nodes[2].pos.y = 1e-12; }, true},
      {"one property", [](Model& m) { std::get<vlx_model::SectionConstant>(m.sections[0].kind).props.iz *= 1.0 + 1e-15; }, true},
      {"a material value", [](Model& m) { m.materials[0].nu = 0.25; }, true},
      {"a support flag", [](Model& m) { m.supports[2].blocked[3] = true; }, true},
      {"a release", [](Model& m) { m.bars[0].releases.ry_ex = true; }, true},
      {"a cable element", [](Model& m) { m.cable_elements.push_back({1, 2, 5, 6.0, 1e8, 10.0}); }, true},
      {"the option", [](Model& m) { m.option = vlx_model::AnalysisOption::Plane; }, true},
  };
  for (const auto& c : changes) {
    // Each change works on its own clone, so the changes do not add up and the fingerprint of the
    // base stays the reference.
    Model m = base.clone();
    c.apply(m);
    EXPECT_EQ(model_fingerprint(m) != fp, c.changes) << c.what;
  }
  EXPECT_EQ(model_fingerprint(base.clone()), fp);
}

// Multiplying the stored stiffness by the solved displacements must give back the load vector.
// This ties the matrix, its equation numbering and the saved state together, so an error in one of
// them leaves a residual.
TEST(TangentOfStaticCase, StiffnessTimesFreeSolutionIsTheFreeLoad) {
  const Model m = frame();
  auto r = solve_static(m);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The load assembly needs the node index, the rotations and the bar kinematics, so they are
  // rebuilt here from the model independently of the tangent.
  auto index = vlx_model::validate(m);
  ASSERT_TRUE(index.ok());
  auto rotations = vlx_assembly::node_rotations(m, *index);
  auto bars = vlx_assembly::bar_kinematics(m, *index, rotations);
  ASSERT_TRUE(bars.ok());
  for (size_t c = 0; c < 2; ++c) {
    auto t = TangentState::of_static_case(m, *r, c);
    ASSERT_TRUE(t.ok()) << t.error().message();
    const size_t n = t->n_free();
    ASSERT_EQ(t->stiffness.rows(), n);
    // 30 DOFs less 6 at the clamp and 3 at the pinned node leave 21.
    ASSERT_EQ(n, 5 * 6 - 6 - 3);  // node 1 fixed, node 5 pinned, the spring DOFs free
    // No skew node: the free entries of the state's global displacements are the free solution.
    std::vector<double> u(n), ku(n);
    // equation() returns nothing for a blocked DOF, so those are skipped and the full vector of 30
    // shrinks to the 21 entries in matrix order.
    for (size_t full = 0; full < t->dofs.n_full(); ++full)
      if (auto e = t->dofs.equation(full)) u[*e] = t->state.u_full[full];
    sparse_matvec(t->stiffness, u, ku);
    auto loads = vlx_assembly::assemble_loads(m.load_cases[c], *index, *bars, t->dofs, rotations);
    ASSERT_TRUE(loads.ok());
    // The residual is judged against the largest load entry, since many entries are zero. In the
    // first case that is 1e4, which gives a tolerance of 1e-4.
    double scale = 0.0;
    for (double f : loads->rhs) scale = std::max(scale, std::abs(f));
    for (size_t e = 0; e < n; ++e) EXPECT_NEAR(ku[e], loads->rhs[e], 1e-8 * scale) << "case " << c << " eq " << e;
    EXPECT_EQ(t->state, r->cases[c]);
    EXPECT_EQ(t->fingerprint, model_fingerprint(m));
    // A linear static case has no iteration or phases behind it, so its snapshot is converged, not
    // regularized, and carries no active set or section overrides.
    EXPECT_TRUE(t->converged);
    EXPECT_FALSE(t->regularized);
    EXPECT_FALSE(t->provenance.active.has_value());
    EXPECT_TRUE(t->provenance.section_overrides.empty());
  }
}

TEST(TangentOfStaticCase, SourceNamesTheCaseIdAndIndexIsChecked) {
  const Model m = frame();
  auto r = solve_static(m);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(source_text(static_tangent(m, 0).provenance.source), "static_case:5");
  EXPECT_EQ(source_text(static_tangent(m, 1).provenance.source), "static_case:7");
  // The name is given as UTF-8 bytes and must pass into the text unchanged.
  EXPECT_EQ(source_text(EtatSource{"cl\xc3\xa9 1"}), "etat:cl\xc3\xa9 1");
  EXPECT_EQ(source_text(CableStateSource{-1}), "cable_state:-1");
  // There are two cases, so index 2 is the first one out of range.
  auto t = TangentState::of_static_case(m, *r, 2);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message(), "assembly error: unsupported: tangent: case index 2 out of range (2 cases)");
}

// Results are matched to the model by node and bar ids in storage order, because forces and
// displacements are read by position. A swap of two bars or nodes must therefore be refused
// although the set of ids is the same.
TEST(TangentOfStaticCase, RefusesResultsOfAnotherModel) {
  const Model m = frame();
  const std::string text = "assembly error: unsupported: tangent: the results do not belong to this model (node or bar ids differ)";
  struct Other {
    const char* what;
    std::function<void(Model&)> change;
  };
  // Each other model solves and keeps the case count; only its ids or sizes differ.
  const std::vector<Other> others{
      {"one node id", [](Model& o) {
         o.nodes[4].id = 9;
         o.bars[3].n2 = 9;
         o.supports[2].node = 9;
         std::get<vlx_model::NodalForce>(o.load_cases[1].loads[1]).node = 9;
       }},
      {"one bar id", [](Model& o) { o.bars[3].id = 8; }},
      {"bar order", [](Model& o) { std::swap(o.bars[2], o.bars[3]); }},
      {"node order", [](Model& o) { std::swap(o.nodes[3], o.nodes[4]); }},
      {"one node more", [](Model& o) { o.nodes.push_back({6, {9, 9, 9}}); o.supports.push_back({6, {true, true, true, true, true, true}, vlx_model::SupportRigid{}, std::nullopt}); }},
      {"one bar less", [](Model& o) { o.bars.pop_back(); o.supports[2].blocked.fill(true); }},
  };
  for (const auto& other : others) {
    Model o = m.clone();
    other.change(o);
    auto r = solve_static(o);
    ASSERT_TRUE(r.ok()) << other.what << ": " << r.error().message();
    auto t = TangentState::of_static_case(m, *r, 0);
    ASSERT_FALSE(t.ok()) << other.what;
    EXPECT_EQ(t.error().message(), text) << other.what;
    // The index check comes first.
    auto late = TangentState::of_static_case(m, *r, 5);
    EXPECT_EQ(late.error().message(), "assembly error: unsupported: tangent: case index 5 out of range (2 cases)");
  }
  // Loads differ, structure and ids equal: accepted.
  Model loads = m.clone();
  // Self weight changes the results but no id or size, so the snapshot is accepted: the check
  // compares the structure's ids and not the loads that produced the state.
  loads.load_cases[0].loads.push_back(vlx_model::SelfWeight{});
  auto r = solve_static(loads);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(TangentState::of_static_case(m, *r, 0).ok());
}

TEST(TangentOfStaticCase, ModelErrorsAreWrapped) {
  Model m = frame();
  auto r = solve_static(m);
  ASSERT_TRUE(r.ok());
  // The modulus is spoiled after the solve, so the ids still match the results and the failure has
  // to come from the model itself; its error kind is kept.
  m.materials[0].e = -1.0;
  auto t = TangentState::of_static_case(m, *r, 0);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().kind(), AnalysisError::Kind::Model);
}

// The gate checks the fingerprint first, then convergence, then regularization. The first row
// breaks all three and must name the fingerprint; the third breaks the last two and must name
// convergence.
TEST(ProvenanceGate, ChecksInOrderWithExactTexts) {
  const Model m = frame();
  const TangentState good = static_tangent(m, 0);
  const uint64_t fp = good.fingerprint;
  struct Case {
    bool foreign;
    bool converged;
    bool regularized;
    std::string message;  // empty: passes
  };
  const std::vector<Case> cases{
      {true, false, true, fingerprint_text(fp ^ 1, fp)},
      {true, true, false, fingerprint_text(fp ^ 1, fp)},
      {false, false, true, kRefused + kRefuseNotConverged},
      {false, false, false, kRefused + kRefuseNotConverged},
      {false, true, true, kRefused + kRefuseRegularized},
      {false, true, false, ""},
  };
  // The table compares against these constants and would follow any change in them, so their
  // wording is pinned here once.
  EXPECT_EQ(std::string(kRefuseNotConverged),
            "the linearization state is not a converged equilibrium — an influence line about it would linearize a "
            "non-state");
  EXPECT_EQ(std::string(kRefuseRegularized),
            "a numerical regularization was still active in the saved tangent — reset it and re-save (the "
            "polluted-SAUVER trap)");
  for (const auto& c : cases) {
    TangentState t = good;
    // Flipping the lowest bit gives a value that is sure to differ from fp.
    if (c.foreign) t.fingerprint = fp ^ 1;
    t.converged = c.converged;
    t.regularized = c.regularized;
    auto w = provenance_gate(m, t);
    if (c.message.empty()) {
      ASSERT_TRUE(w.ok()) << w.error().message();
      // A static-case tangent works on the caller's model itself.
      EXPECT_FALSE(w->is_owned());
      // The same address shows that no copy was made, so the caller's model has to outlive the
      // returned handle.
      EXPECT_EQ(&w->get(), &m);
    } else {
      ASSERT_FALSE(w.ok());
      EXPECT_EQ(w.error().message(), c.message);
    }
  }
  // Small values print with all sixteen digits.
  TangentState t = good;
  t.fingerprint = 0x1f;
  EXPECT_EQ(provenance_gate(m, t).error().message(), fingerprint_text(0x1f, fp));
  EXPECT_NE(fingerprint_text(0x1f, fp).find("0x000000000000001f"), std::string::npos);
}

TEST(ProvenanceGate, AnotherStructureIsRefusedLoadsAreNot) {
  const Model m = frame();
  const TangentState t = static_tangent(m, 0);
  Model other = m.clone();
  // Moving one node keeps ids and sizes, so the fingerprint is what tells this structure from the
  // saved one.
  other.nodes[4].pos.z += 0.5;
  auto w = provenance_gate(other, t);
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().message(), fingerprint_text(t.fingerprint, model_fingerprint(other)));
  // Cases are not part of the fingerprint, so a model stripped of them still passes the gate.
  Model reloaded = m.clone_without_cases();
  EXPECT_TRUE(provenance_gate(reloaded, t).ok());
}

TEST(StateAxialField, WorkingBarOrderAndRefusals) {
  const Model m = frame();
  CaseResult state;
  for (const auto& b : m.bars) {
    BarForces bf;
    bf.bar = b.id;
    // N = 10 id at the origin and 30 id at the extremity, tension positive:
    // the bar's geometric stiffness takes the mean, 20 id.
    bf.f_local[0] = -10.0 * static_cast<double>(b.id);
    // Entries 0 and 6 are the axial end forces on the bar, and a pull at the origin points against
    // the local axis, hence the minus sign there. Bar 4 has -40 and 120, which are tensions of 40
    // and 120 with mean 80.
    bf.f_local[6] = 30.0 * static_cast<double>(b.id);
    state.bar_forces.push_back(bf);
  }
  // The working list holds bars 4, 1 and 3, a subset in another order. The result must follow this
  // list, with forces found through the bar id: 80, 20, 60.
  std::vector<vlx_model::Bar> working{m.bars[3], m.bars[0], m.bars[2]};
  auto n = state_axial_field(m.bars, working, state);
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(*n, (std::vector<double>{80.0, 20.0, 60.0}));

  CaseResult short_state = state;
  // Three force records against four bars in the pool: the length is checked against the whole
  // pool, not against the three working bars.
  short_state.bar_forces.pop_back();
  auto len = state_axial_field(m.bars, working, short_state);
  ASSERT_FALSE(len.ok());
  EXPECT_EQ(len.error().message(),
            "phasing snapshot field tangent.state.bar_forces has length 3 but the model layout requires 4 — the "
            "snapshot does not fit this model");

  std::vector<vlx_model::Bar> stray = working;
  // The list becomes bars 4, 42, 1, 3, 43. Two of them are unknown, and the message must name 42,
  // the first in working order.
  stray.insert(stray.begin() + 1, m.bars[0]);
  stray[1].id = 42;
  stray.push_back(m.bars[0]);
  stray.back().id = 43;
  auto missing = state_axial_field(m.bars, stray, state);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "assembly error: unsupported: tangent: working-model bar 42 is not in the model's bar pool");
}
