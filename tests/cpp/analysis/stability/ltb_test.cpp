// Lateral-torsional buckling: the uniform-moment member against the closed
// form and its convergence, a model member under equal end moments against
// it, the mode layout, and the checks in their order with their texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/stability/ltb.hpp"
#include "members.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::stability;
using vlx_model::Model;

namespace {

// Tests the reduced lateral-torsional model at three levels: the uniform-moment solver against a
// formula, a model member against that solver, and the refusals against their texts. Constants
// describe one I-beam; member() builds it with a chosen number of bars and ids() lists those bars
// in chain order. A member's multiplier scales the reference moment kM, while the uniform-moment
// solver returns the moment itself, so the two are compared after multiplying by kM. Refusal tests
// start from a valid three-bar member and spoil it, mostly in one respect.
constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 2.1e11, kNu = 0.3;
// kIy is the smaller inertia, so y is the weak axis and E times kIy is the stiffness against
// lateral bending. The two must differ, as equal values leave the major axis undecided and are
// refused.
constexpr double kIy = 1.2e-5, kIz = 2.3e-4, kIx = 2.0e-7, kIw = 3.0e-7;
constexpr double kLen = 8.0;
// Reference end moment. The closed form gives about 1.00e5 for this beam, so multipliers of the
// member come out near 10.
constexpr double kM = 1e4;

// Critical moment for doubly symmetric fork-supported members under uniform moment. The last
// factor is the gain from warping stiffness: with eiw = 0 it becomes 1, and for the constants here
// it is about 1.27.
double closed_form(double ei, double gj, double eiw, double l) {
  return kPi / l * std::sqrt(ei * gj) * std::sqrt(1.0 + kPi * kPi * eiw / (l * l * gj));
}

// Isotropic relation between shear and Young's modulus; with the values above it gives about
// 8.08e10.
double g_mod() { return kE / (2.0 * (1.0 + kNu)); }

// An I-beam along X in `nb` bars (ids from 10), fork supports at the two ends, equal and
// opposite end moments about the strong axis (z): a uniform moment kM.
Model member(int nb) {
  Model m = vlx_members::one_section(vlx_members::props(5e-3, kIx, kIy, kIz), kE, kNu);
  // The entry belongs to section 1 and has beta_x = 0, a doubly symmetric section. Tests that need
  // a monosymmetric one overwrite that zero.
  m.warping_sections.push_back({1, kIw, 0.0});
  vlx_members::line_along_x(m, nb, kLen, nb, 10);
  // Components 1, 2 and 3 are held at both ends, which covers lateral displacement and twist, the
  // fork condition. Component 0 is held at the first end only, so the member can shorten freely
  // and an axial force at the far end runs through all the bars.
  m.supports = {vlx_members::support(1, {0, 1, 2, 3}), vlx_members::support(nb + 1, {1, 2, 3})};
  m.load_cases.push_back({1, std::nullopt, {vlx_model::NodalForce{1, 0, 0, 0, 0, 0, kM},
                                            vlx_model::NodalForce{nb + 1, 0, 0, 0, 0, 0, -kM}}});
  return m;
}

// Gives the ids in model order, which for member() is also the order along the axis that the chain
// check accepts.
std::vector<int64_t> ids(const Model& m) {
  std::vector<int64_t> out;
  for (const auto& b : m.bars) out.push_back(b.id);
  return out;
}

}  // namespace

TEST(LtbUniformMoment, ApproachesTheClosedFormAsElementsGrow) {
  const double ei = kE * kIy, gj = g_mod() * kIx, eiw = kE * kIw;
  const double exact = closed_form(ei, gj, eiw, kLen);
  // Starts at infinity so that the coarsest mesh passes the comparison with its predecessor.
  double prev_err = INFINITY;
  for (uint64_t n : {4u, 10u, 20u, 60u}) {
    auto r = ltb_critical_uniform_moment(ei, gj, eiw, 0.0, kLen, n);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const double err = std::abs(r->critical_multiplier / exact - 1.0);
    // Strictly smaller at each refinement: this catches a solver that is close to the formula but
    // converges to something else, at least down to the error reached with 60 elements.
    EXPECT_LT(err, prev_err) << n;
    // Just one mesh has an absolute bound; the others are judged by the trend alone.
    if (n == 20) {
      EXPECT_LT(err, 1e-3);
    }
    prev_err = err;
    // Four values at each node, and one node more than elements: n = 20 gives 84 entries.
    EXPECT_EQ(r->mode.size(), 4 * (n + 1));
    EXPECT_TRUE(r->warping_admitted);
  }
}

TEST(LtbMember, EqualEndMomentsGiveTheUniformMomentMcr) {
  const Model m = member(1);
  auto r = lateral_torsional_buckling(m, ids(m), 0);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // Forty elements match the subdivision used for a one-bar member, so both sides have the same
  // mesh and 1e-9 is reachable; another count would add a discretisation difference.
  auto ref = ltb_critical_uniform_moment(kE * kIy, g_mod() * kIx, kE * kIw, 0.0, kLen, 40);
  ASSERT_TRUE(ref.ok());
  EXPECT_NEAR(r->critical_multiplier * kM / ref->critical_multiplier, 1.0, 1e-9);
  const auto& mode = r->mode;
  // 164 = 4 x 41 nodes, which is how the forty elements show. The zero entries checked next are
  // the first and third of node 0 and of node 40, those a fork holds.
  ASSERT_EQ(mode.size(), 164u);
  EXPECT_EQ(mode[0], 0.0);
  EXPECT_EQ(mode[2], 0.0);
  EXPECT_EQ(mode[160], 0.0);
  EXPECT_EQ(mode[162], 0.0);
  double big = 0.0;
  for (double v : mode) big = std::max(big, std::abs(v));
  // The shape is scaled to a largest magnitude of exactly 1, and the line after requires that
  // entry to be positive.
  EXPECT_EQ(big, 1.0);
  EXPECT_NE(std::find(mode.begin(), mode.end(), 1.0), mode.end());
  // The same member in three bars: the same multiplier at 120 elements.
  const Model m3 = member(3);
  auto r3 = lateral_torsional_buckling(m3, ids(m3), 0);
  ASSERT_TRUE(r3.ok()) << r3.error().message();
  EXPECT_EQ(r3->mode.size(), 4u * 121u);
  // Three bars give 120 elements against 40, so the meshes differ and the tolerance is looser than
  // the one used on equal meshes.
  EXPECT_NEAR(r3->critical_multiplier / r->critical_multiplier, 1.0, 1e-6);
}

TEST(LtbMember, ChecksInOrderWithTheirTexts) {
  const std::string pre = "assembly error: unsupported: ";
  struct Row {
    const char* name;
    // An edit may change the model, the list of bars or the case index; the loop hands over all
    // three by reference.
    std::function<void(Model&, std::vector<int64_t>&, size_t&)> edit;
    std::string text;
  };
  // Returns a reference into the section, so an assignment through it changes the model. std::get
  // throws if the section is no longer of the constant kind.
  auto sec = [](Model& m) -> vlx_model::Props& {
    return std::get<vlx_model::SectionConstant>(m.sections[0].kind).props;
  };
  const std::string unlinked = "LTB: the member bars are not connected end-to-end (chain order matters): ";
  // Every edit starts from nodes 1 to 4 at x = 0, 2.67, 5.33 and 8, joined by bars 10, 11 and 12.
  // In the "turned back" row, for example, node 4 moves to x = 4, behind node 3 at 5.33, so the
  // last bar runs backwards.
  const std::vector<Row> rows{
      {"no bars", [](Model&, auto& b, auto&) { b.clear(); }, pre + "LTB: the member has no bars"},
      {"unknown bar", [](Model&, auto& b, auto&) { b.push_back(99); }, pre + "LTB: unknown bar id 99"},
      {"two sections",
       [](Model& m, auto&, auto&) {
         // The second section is an exact copy under another id, so sharing is judged by the
         // section assigned to a bar and not by equal properties.
         m.sections.push_back(m.sections[0]);
         m.sections.back().id = 2;
         m.bars[1].section = 2;
       },
       pre + "LTB: the member must share one section and one material across all its bars"},
      {"variable section",
       [&](Model& m, auto&, auto&) {
         // Copied by value on purpose: sec() refers to data inside the variant that the next line
         // replaces.
         const vlx_model::Props p = sec(m);
         m.sections[0].kind = vlx_model::SectionVarLin{p, p, 'y'};
       },
       pre + "LTB: the member section must be constant (prismatic) — variable sections are not supported by the "
             "reduced LTB element"},
      {"no warping", [](Model& m, auto&, auto&) { m.warping_sections.clear(); },
       pre + "LTB: section 1 has no warping constants (Iw, βx) — add a Model::warping_sections entry; the 12-DOF frame "
             "element cannot form the Wagner term without the warping DOF (diagnostics, not silence)"},
      // The plane option asks nothing of iy and ix; the member check does.
      {"zero iy",
       [&](Model& m, auto&, auto&) {
         m.option = vlx_model::AnalysisOption::Plane;
         sec(m).iy = 0.0;
       },
       pre + "LTB: the section needs positive iy and iz (both bending inertias)"},
      {"zero ix",
       [&](Model& m, auto&, auto&) {
         m.option = vlx_model::AnalysisOption::Plane;
         sec(m).ix = 0.0;
       },
       pre + "LTB: the section needs a positive ix (St-Venant torsion constant)"},
      {"iy == iz", [&](Model& m, auto&, auto&) { sec(m).iy = kIz; },
       pre + "LTB: iy == iz — the major/minor bending axis is ambiguous for this section"},
      {"case range", [](Model&, auto&, size_t& c) { c = 1; }, pre + "LTB: reference load case 1 out of range"},
      // A chain is read from either end; one that skips a bar is not a chain.
      {"three bars out of order", [](Model&, auto& b, auto&) { b = {10, 12, 11}; },
       pre + unlinked + "bars 10 and 12, listed one after the other, share no node"},
      {"a gap after two bars", [](Model&, auto& b, auto&) { b = {11, 10, 12}; },
       pre + unlinked + "bar 12 neither starts nor ends at node 1, where bar 10 leaves the member"},
      {"one bar twice", [](Model&, auto& b, auto&) { b = {10, 10}; },
       pre + "LTB: bar 10 is listed twice in the member"},
      {"one bar twice in a chain", [](Model&, auto& b, auto&) { b = {10, 11, 11, 12}; },
       pre + "LTB: bar 11 is listed twice in the member"},
      {"turned back",
       [](Model& m, auto&, auto&) { m.nodes[3].pos.x = 4.0; },
       pre + "LTB: the member turns back on itself at node 3"},
      {"turned section",
       [](Model& m, auto&, auto&) { m.bars[1].beta = 0.3; },
       pre + "LTB: bar 11 turns the section about the member's axis against bar 10 (its local axes differ by its "
             "roll angle or the way it is drawn): the reduced model takes one section orientation along the "
             "member; give it the roll angle of bar 10"},
      {"turned over monosymmetric",
       [](Model& m, auto&, auto&) {
         m.warping_sections[0].beta_x = 0.2;
         // Swapping the end nodes leaves the line of the member as it was but reverses the bar's
         // local axes, which matters once beta_x is not zero.
         std::swap(m.bars[1].n1, m.bars[1].n2);
       },
       pre + "LTB: the member's monosymmetric section is turned over in bar(s) 11 against bar 10: their local axes "
             "are turned over by the way they are drawn or their roll angle, so beta_x and the shear centre's offset "
             "point the other way there; draw them as bar 10 is drawn (the same way along the member, the same roll "
             "angle), or bar 10 as they are"},
      // The first bar drawn apart from the others: every other bar is named.
      {"first bar turned over",
       [](Model& m, auto&, auto&) {
         m.warping_sections[0].beta_x = 0.2;
         // Bar 10 stays the reference even when it is the odd one out, because it comes first in
         // the list; hence 11 and 12 are reported.
         std::swap(m.bars[0].n1, m.bars[0].n2);
       },
       pre + "LTB: the member's monosymmetric section is turned over in bar(s) 11, 12 against bar 10: their local "
             "axes are turned over by the way they are drawn or their roll angle, so beta_x and the shear centre's "
             "offset point the other way there; draw them as bar 10 is drawn (the same way along the member, the "
             "same roll angle), or bar 10 as they are"},
      {"turned section drawn back",
       [](Model& m, auto&, auto&) {
         m.bars[1].beta = 0.3;
         // Reversal together with a roll angle changes the advice: the message now asks for the
         // direction from node 2 to node 3 as well as the roll angle of bar 10.
         std::swap(m.bars[1].n1, m.bars[1].n2);
       },
       pre + "LTB: bar 11 turns the section about the member's axis against bar 10 (its local axes differ by its "
             "roll angle or the way it is drawn): the reduced model takes one section orientation along the "
             "member; draw it from node 2 to node 3, the way bar 10 runs, with its roll angle"},
      {"shear centre across",
       [&](Model& m, auto&, auto&) { sec(m).extz = 0.01; },
       pre + "LTB: section 1 has its shear centre off its axis of symmetry (extz = 0.01): the reduced model takes "
             "a section symmetric about the plane of its major-axis bending, its shear centre on its depth axis "
             "(local y)"},
      {"monosymmetric under axial force, no shear centre",
       [](Model& m, auto&, auto&) {
         m.warping_sections[0].beta_x = 0.2;
         // Node 4 is free along the axis, so this force compresses all three bars before it
         // reaches the support at node 1. The refusal needs both edits, the asymmetry and the
         // axial force.
         m.load_cases[0].loads.push_back(vlx_model::NodalForce{4, -1e3, 0, 0, 0, 0, 0});
       },
       pre + "LTB: section 1 is monosymmetric (beta_x = 0.2) and the member carries an axial force, which acts "
             "on its twist through the shear centre's offset from the centroid; the section holds none: give it "
             "to add_section as exty (the offset along local y, the section's depth axis)"},
      {"rigid offset", [](Model& m, auto&, auto&) { m.bars[1].ecc_ex = vlx_model::Vec3{-0.5, 0.0, 0.0}; },
       pre + "LTB: bar 11 has rigid end offsets, which the reduced model (the member between its end nodes, held by "
             "forks there) does not represent; give the member its nodes at the ends of its flexible part"},
      {"kinked", [](Model& m, auto&, auto&) { m.nodes[1].pos.y = 0.01; },
       pre + "LTB: the member is not straight (its bars are not collinear)"},
      {"end without support", [](Model& m, auto&, auto&) { m.supports[1].node = 3; },
       pre + "LTB: member end node 4 does not restrain its lateral displacement nor its twist — the reduced model "
             "has fork supports (lateral displacement and twist held by rigid supports at both member ends); a free "
             "or partly held end, such as a cantilever tip, is not supported"},
      {"nothing to buckle", [](Model& m, auto&, auto&) { m.load_cases[0].loads.clear(); },
       pre + "LTB: no positive critical multiplier — the reference state does not buckle laterally-torsionally"},
  };
  for (const auto& row : rows) {
    // Built anew for each row, so that one edit cannot leak into the next.
    Model m = member(3);
    std::vector<int64_t> bars = ids(m);
    size_t c = 0;
    row.edit(m, bars, c);
    // The index stays 0 unless a row changes it; as there is a single load case, 1 is already out
    // of range.
    auto r = lateral_torsional_buckling(m, bars, c);
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_EQ(r.error().message(), row.text) << row.name;
  }
}

TEST(LtbUniformMoment, ArgumentChecksAndEmptyMember) {
  struct Row {
    uint64_t n;
    double ei, gj, eiw, l;
    const char* text;
  };
  // The second row is wrong in both n and ei and must report n, which fixes the order of the
  // checks. The NaN row needs a test written as "not > 0", since NaN is not <= 0 either.
  const std::vector<Row> rows{
      {0, 1, 1, 1, 1, "assembly error: unsupported: LTB: n_elem must be >= 1"},
      {0, -1, 1, 1, 1, "assembly error: unsupported: LTB: n_elem must be >= 1"},
      {4, 1, 0, 1, 1, "assembly error: unsupported: LTB: ei_weak, gj, ei_w and l must all be > 0"},
      {4, 1, 1, NAN, 1, "assembly error: unsupported: LTB: ei_weak, gj, ei_w and l must all be > 0"},
      {4, 1, 1, 1, -2, "assembly error: unsupported: LTB: ei_weak, gj, ei_w and l must all be > 0"},
  };
  for (const auto& row : rows) {
    auto r = ltb_critical_uniform_moment(row.ei, row.gj, row.eiw, 0.0, row.l, row.n);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), row.text);
  }
  // With no elements there is nothing to assemble, and the solver must answer with an error
  // instead of an empty mode.
  auto empty = ltb_solve({}, {true}, {true});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "assembly error: unsupported: LTB: empty member");
}
