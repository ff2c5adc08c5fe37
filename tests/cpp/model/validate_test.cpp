// Model validation: every failure text, the order in which checks run, the
// id index and the length tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/index.hpp"
#include "model/model_error.hpp"
#include "model/validate.hpp"
#include "members.hpp"

using namespace vlx_model;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The smallest section that passes under the default SPATIALE option: the four stiffness fields
// are positive and the optional ones stay unset. With no shear area present, a test can add a
// foundation without tripping the compatibility check.
Props unit_props() {
  Props p;
  p.sx = p.ix = p.iy = p.iz = 1.0;
  return p;
}

// A 10 m cantilever along X, clamped at node 1, one empty load case.
Model base() {
  Model m = vlx_members::one_section(unit_props(), 3e10);
  m.option = AnalysisOption::Spatiale;
  // The cases below rely on this layout: bar 1 joins nodes 1 and 2, at positions 0 and 1 of the
  // node list, and moving nodes[1] changes the bar's length.
  vlx_members::line_along_x(m, 1, 10.0);
  m.supports = {vlx_members::clamp(1)};
  // The id 7 differs from the list position 0, so an expected text that says "load case 7" proves
  // the id is printed and not the index.
  m.load_cases = {LoadCase{7, std::nullopt, {}}};
  return m;
}

// Gives write access into the variant of the first section. std::get throws if that section no
// longer holds the constant kind, so a mutator must call this before it swaps in a varying
// section.
Props& props0(Model& m) { return std::get<SectionConstant>(m.sections[0].kind).props; }
void load(Model& m, Load l) { m.load_cases[0].loads.push_back(l); }

// Adds cable nodes 10 and 11 at (0, 5, 0) and (x, 5, z), and one cable 4 between them.
void cable(Model& m, double x, double z, double l0, double w) {
  // Both anchors share y = 5, so the chord is the hypotenuse of x and z; with z = 0 it is simply
  // x. The two new nodes also enlarge the bounding box from which the length tolerance is taken.
  m.nodes.push_back(Node{10, {0, 5, 0}});
  m.nodes.push_back(Node{11, {x, 5, z}});
  m.cable_elements.push_back(CableElement{4, 10, 11, l0, 2e9, w});
}

// Keeps id 1 so that bar 1 still finds its section after the replacement. Both stations are valid
// and equal, which leaves the axis letter, or a later edit to one station, as the sole fault.
Section varlin(char axis) {
  return Section{1, std::nullopt, SectionVarLin{unit_props(), unit_props(), axis}};
}

struct Case {
  const char* name;
  // A std::function, not a plain function pointer, because some mutators are built by helper
  // lambdas and carry captured data.
  std::function<void(Model&)> mutate;
  std::string expected;  // empty: validation passes
};

// Every case starts from a fresh base model, so mutations never build up. A case that passes when
// it should fail ends the whole table through ASSERT, since there is then no error to read; a
// wrong text is recorded and the loop goes on.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Model m = base();
    c.mutate(m);
    auto r = validate(m);
    if (c.expected.empty()) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << (r.ok() ? "" : r.error().message());
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().message(), c.expected) << c.name;
    }
  }
}

}  // namespace

TEST(ModelError, DisplayTextOfEveryKind) {
  const std::pair<ModelError, const char*> cases[] = {
      {ModelError::bar_missing_node(3, 7), "bar 3 references missing node 7"},
      {ModelError::bar_missing_section(3, -2), "bar 3 references missing section -2"},
      {ModelError::bar_missing_material(3, 9), "bar 3 references missing material 9"},
      {ModelError::support_missing_node(12), "support references missing node 12"},
      {ModelError::load_case_missing(2, "bar 5"), "load case 2 references missing bar 5"},
      {ModelError::duplicate_id(4, "cable element"), "duplicate cable element id 4"},
      {ModelError::zero_length_bar(8), "bar 8 has zero length"},
      {ModelError::section_invalid(1, "sx must be > 0 for this option (got 0)"),
       "section 1: sx must be > 0 for this option (got 0)"},
      {ModelError::material_invalid(6, "E must be finite and > 0 (got -1)"), "material 6: E must be finite and > 0 (got -1)"},
      {ModelError::unsupported("x"), "unsupported feature: x"},
      {ModelError::cable_missing_node(4, 99), "cable element 4 references missing node 99"},
      {ModelError::cable_invalid(4, "w must be >= 0 (got -1)"), "cable element 4: w must be >= 0 (got -1)"},
      {ModelError::no_translational_restraint(),
       "no support or Winkler foundation restrains any translation: the structure has a rigid-body translation "
       "mode (singular stiffness)"},
      {ModelError::loads_missing("the loads of stage 1 reference missing node 9"),
       "the loads of stage 1 reference missing node 9"},
      {ModelError::node_invalid(5, "x must be finite (got NaN)"), "node 5: x must be finite (got NaN)"},
      {ModelError::load_invalid("load case 1 (index 0) load 2 (thermal): dt = inf is not finite"),
       "load case 1 (index 0) load 2 (thermal): dt = inf is not finite"},
      {ModelError::support_invalid(3, "rot_alpha must be finite (got NaN)"),
       "support at node 3: rot_alpha must be finite (got NaN)"},
      {ModelError::bar_invalid(7, "beta must be finite (got NaN)"), "bar 7: beta must be finite (got NaN)"},
  };
  // The table must follow the declaration order of the Kind enumerators: the counter expects
  // values 0, 1, 2 and so on, so unsupported, the tenth row, must be 9. A new kind needs a row at
  // the matching place, or the later rows fail.
  int kind = 0;
  for (const auto& [err, text] : cases) {
    EXPECT_EQ(static_cast<int>(err.kind), kind++);
    EXPECT_EQ(err.message(), text);
  }
}

TEST(Validate, BaseModelPasses) { EXPECT_TRUE(validate(base()).ok()); }

TEST(Validate, IndexAndDuplicates) {
  run({
      {"duplicate node", [](Model& m) { m.nodes.push_back(Node{2, {1, 1, 1}}); }, "duplicate node id 2"},
      {"nodes reported before bars",
       [](Model& m) {
         // The bar is duplicated first, yet the node is reported. The order of reports follows the
         // order in which the lists are indexed, not the order of the edits.
         m.bars.push_back(m.bars[0]);
         m.nodes.push_back(Node{1, {1, 1, 1}});
       },
       "duplicate node id 1"},
      {"duplicate section", [](Model& m) { m.sections.push_back(m.sections[0]); }, "duplicate section id 1"},
      {"duplicate material", [](Model& m) { m.materials.push_back(m.materials[0]); }, "duplicate material id 1"},
      {"duplicate bar", [](Model& m) { m.bars.push_back(m.bars[0]); }, "duplicate bar id 1"},
      {"duplicate cable",
       [](Model& m) {
         // A chord of 10.2 on l0 = 10 with some weight is a valid cable, so the repeated id is the
         // only fault.
         cable(m, 10.2, 0, 10, 100);
         m.cable_elements.push_back(m.cable_elements[0]);
       },
       "duplicate cable element id 4"},
      {"load case ids are not indexed", [](Model& m) { m.load_cases.push_back(m.load_cases[0]); }, ""},
  });
}

TEST(Validate, IndexMapsIdsToListPositions) {
  Model m = base();
  // The ids are unordered and one is negative, so an index that assumed dense, sorted or positive
  // ids would fail here. Bar 1 is rewired to nodes 30 and 7, which lie 2 apart.
  m.nodes = {Node{30, {0, 0, 0}}, Node{-4, {1, 0, 0}}, Node{7, {2, 0, 0}}};
  m.bars[0].n1 = 30;
  m.bars[0].n2 = 7;
  m.bars.push_back(m.bars[0]);
  m.bars[1].id = 1000;
  // Node 1 no longer exists, so the clamp must move to a node that does, or validation would stop
  // at the support.
  m.supports[0].node = -4;
  // Inserting at the front pushes section 1 to position 1, which separates an index of positions
  // from one that merely echoes ids.
  m.sections.insert(m.sections.begin(), Section{5, std::nullopt, SectionConstant{unit_props()}});
  auto r = validate(m);
  ASSERT_TRUE(r.ok()) << r.error().message();
  const Index& ix = r.value();
  EXPECT_EQ(ix.nodes.size(), 3u);
  EXPECT_EQ(ix.nodes.at(30), 0u);
  EXPECT_EQ(ix.nodes.at(-4), 1u);
  EXPECT_EQ(ix.nodes.at(7), 2u);
  EXPECT_EQ(ix.sections.at(5), 0u);
  EXPECT_EQ(ix.sections.at(1), 1u);
  EXPECT_EQ(ix.materials.at(1), 0u);
  EXPECT_EQ(ix.bars.at(1), 0u);
  EXPECT_EQ(ix.bars.at(1000), 1u);
  EXPECT_TRUE(ix.cable_elements.empty());
  EXPECT_EQ(lookup(ix.nodes, 7), std::optional<size_t>(2));
  // An unknown id gives an empty optional, whereas at() on the map would throw.
  EXPECT_EQ(lookup(ix.nodes, 8), std::nullopt);

  // build_index alone ignores everything but ids.
  m.materials[0].e = -1;
  // The negative modulus set above would fail validate, yet the index still builds. Callers that
  // use build_index alone must not take success as a sign that the model is valid.
  auto b = build_index(m);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.value().bars.at(1000), 1u);
}

TEST(Validate, Materials) {
  // The range for nu is open at both ends, so -1 and 0.5 fail while 0.49 passes. NaN must fail
  // too, which needs a test written as "not inside the range", because each comparison with NaN is
  // false. Density may be zero, but g_dyn may not.
  run({
      {"E zero", [](Model& m) { m.materials[0].e = 0; }, "material 1: E must be finite and > 0 (got 0)"},
      {"E inf", [](Model& m) { m.materials[0].e = kInf; }, "material 1: E must be finite and > 0 (got inf)"},
      {"nu 0.5", [](Model& m) { m.materials[0].nu = 0.5; }, "material 1: nu must be in (-1, 0.5) (got 0.5)"},
      {"nu -1", [](Model& m) { m.materials[0].nu = -1; }, "material 1: nu must be in (-1, 0.5) (got -1)"},
      {"nu NaN", [](Model& m) { m.materials[0].nu = kNaN; }, "material 1: nu must be in (-1, 0.5) (got NaN)"},
      {"nu 0.49", [](Model& m) { m.materials[0].nu = 0.49; }, ""},
      {"g_dyn 0", [](Model& m) { m.materials[0].g_dyn = 0; }, "material 1: g_dyn must be finite and > 0 (got 0)"},
      {"rho 0", [](Model& m) { m.materials[0].rho = 0.0; }, ""},
      {"rho negative", [](Model& m) { m.materials[0].rho = -2500.0; },
       "material 1: rho must be finite and >= 0 (got -2500)"},
      {"rho NaN", [](Model& m) { m.materials[0].rho = kNaN; }, "material 1: rho must be finite and >= 0 (got NaN)"},
      {"alpha_temp -inf", [](Model& m) { m.materials[0].alpha_temp = -kInf; },
       "material 1: alpha_temp must be finite (got -inf)"},
      {"alpha_temp tiny positional", [](Model& m) { m.materials[0].alpha_temp = 1e-5; }, ""},
      {"E checked before nu",
       [](Model& m) {
         // Both values are out of range; only the first one checked is reported, since validation
         // stops at its first failure.
         m.materials[0].e = -1;
         m.materials[0].nu = 2;
       },
       "material 1: E must be finite and > 0 (got -1)"},
      {"second material named",
       [](Model& m) {
         // Copying the valid material keeps its other fields good, so the message must name id 2
         // and g_dyn.
         Material bad = m.materials[0];
         bad.id = 2;
         bad.g_dyn = -9.81;
         m.materials.push_back(bad);
       },
       "material 2: g_dyn must be finite and > 0 (got -9.81)"},
  });
}

TEST(Validate, Sections) {
  // The fields that must be positive depend on the analysis option. SPATIALE needs sx, ix, iy and
  // iz; Grill accepts zero sx and iz; Plane accepts zero ix and iy. A field that may be zero must
  // still be finite.
  run({
      {"spatiale sx 0", [](Model& m) { props0(m).sx = 0; }, "section 1: sx must be > 0 for this option (got 0)"},
      {"spatiale first zero wins",
       [](Model& m) {
         props0(m).iy = 0;
         props0(m).iz = 0;
       },
       "section 1: iy must be > 0 for this option (got 0)"},
      {"each field fully before the next",
       [](Model& m) {
         // Finiteness and sign are checked together for one field before the next is looked at. A
         // first pass for finiteness over all fields would report ix here instead of sx.
         props0(m).sx = -0.5;
         props0(m).ix = kNaN;
       },
       "section 1: sx must be > 0 for this option (got -0.5)"},
      {"ix NaN", [](Model& m) { props0(m).ix = kNaN; }, "section 1: ix must be finite (got NaN)"},
      {"grill sx iz zero",
       [](Model& m) {
         m.option = AnalysisOption::Grill;
         props0(m).sx = 0;
         props0(m).iz = 0;
       },
       ""},
      {"grill ix zero",
       [](Model& m) {
         m.option = AnalysisOption::Grill;
         props0(m).ix = 0;
       },
       "section 1: ix must be > 0 for this option (got 0)"},
      {"plane ix iy zero",
       [](Model& m) {
         m.option = AnalysisOption::Plane;
         props0(m).ix = 0;
         props0(m).iy = 0;
       },
       ""},
      {"plane iz zero",
       [](Model& m) {
         m.option = AnalysisOption::Plane;
         props0(m).iz = 0;
       },
       "section 1: iz must be > 0 for this option (got 0)"},
      {"not required still finite",
       [](Model& m) {
         m.option = AnalysisOption::Plane;
         props0(m).iy = kInf;
       },
       "section 1: iy must be finite (got inf)"},
      {"sy zero", [](Model& m) { props0(m).sy = 0.0; }, "section 1: sy must be finite and > 0 (got 0)"},
      {"sz inf", [](Model& m) { props0(m).sz = kInf; }, "section 1: sz must be finite and > 0 (got inf)"},
      {"ipol negative", [](Model& m) { props0(m).ipol = -1.0; }, "section 1: ipol must be finite and > 0 (got -1)"},
      {"vy NaN", [](Model& m) { props0(m).vy = kNaN; }, "section 1: vy must be finite (got NaN)"},
      {"negative fibre ordinates pass",
       [](Model& m) {
         // Fibre ordinates are signed and the ext values may be zero, so they are held to
         // finiteness alone, unlike the shear areas and ipol, which must be positive when given.
         props0(m).vy = -0.3;
         props0(m).wz = -0.4;
         props0(m).exty = 0.0;
       },
       ""},
      {"extz inf", [](Model& m) { props0(m).extz = kInf; }, "section 1: extz must be finite (got inf)"},
      {"varlin axis x", [](Model& m) { m.sections[0] = varlin('x'); },
       "unsupported feature: section 1 VAR LIN axis 'x' (must be 'y' or 'z')"},
      {"varlin axis quote escaped", [](Model& m) { m.sections[0] = varlin('\''); },
       "unsupported feature: section 1 VAR LIN axis '\\'' (must be 'y' or 'z')"},
      {"varlin axis Y", [](Model& m) { m.sections[0] = varlin('Y'); }, ""},
      {"varlin axis z", [](Model& m) { m.sections[0] = varlin('z'); }, ""},
      {"varlin ex station",
       [](Model& m) {
         m.sections[0] = varlin('y');
         // The message names the station before the field, so "ex iz" tells the user which end of
         // the bar to correct.
         std::get<SectionVarLin>(m.sections[0].kind).ex.iz = 0;
       },
       "section 1: ex iz must be > 0 for this option (got 0)"},
      {"varlin follows option",
       [](Model& m) {
         m.option = AnalysisOption::Grill;
         m.sections[0] = varlin('y');
         // The member has a trailing underscore because "or" is a reserved alternative token in
         // C++. Zero sx passes since Grill does not require it, at a station just as in a constant
         // section.
         std::get<SectionVarLin>(m.sections[0].kind).or_.sx = 0;
       },
       ""},
      {"varlin or before ex",
       [](Model& m) {
         m.sections[0] = varlin('z');
         // One station is checked completely, optional fields included, before the next begins;
         // otherwise the zero ex sx would be reported ahead of the shear area.
         std::get<SectionVarLin>(m.sections[0].kind).or_.sy = -1.0;
         std::get<SectionVarLin>(m.sections[0].kind).ex.sx = 0;
       },
       "section 1: or sy must be finite and > 0 (got -1)"},
      {"varpara mi ix under plane",
       [](Model& m) {
         m.option = AnalysisOption::Plane;
         m.sections[0] = Section{1, std::nullopt, SectionVarPara{unit_props(), unit_props(), unit_props()}};
         // A parabolic section is interpolated through reciprocals, so a zero at any station would
         // mean dividing by zero. The four stiffness fields must therefore be positive even under
         // Plane, which accepts ix = 0 for a constant section.
         std::get<SectionVarPara>(m.sections[0].kind).mi.ix = 0;
       },
       "section 1: mi ix must be > 0 at each of the three stations of a parabolic section, under every option (it "
       "interpolates sx, ix, iy and iz alike) (got 0)"},
      {"varpara mi ix NaN",
       [](Model& m) {
         m.sections[0] = Section{1, std::nullopt, SectionVarPara{unit_props(), unit_props(), unit_props()}};
         // The finiteness test comes first, so NaN gets the short text and not the long one about
         // the three stations.
         std::get<SectionVarPara>(m.sections[0].kind).mi.ix = kNaN;
       },
       "section 1: mi ix must be finite (got NaN)"},
      {"varpara ex sx under grill",
       [](Model& m) {
         m.option = AnalysisOption::Grill;
         m.sections[0] = Section{1, std::nullopt, SectionVarPara{unit_props(), unit_props(), unit_props()}};
         std::get<SectionVarPara>(m.sections[0].kind).ex.sx = 0;
       },
       "section 1: ex sx must be > 0 at each of the three stations of a parabolic section, under every option (it "
       "interpolates sx, ix, iy and iz alike) (got 0)"},
      {"materials before sections",
       [](Model& m) {
         props0(m).sx = 0;
         m.materials[0].e = 0;
       },
       "material 1: E must be finite and > 0 (got 0)"},
  });
}

TEST(Validate, WarpingSections) {
  // A warping record points to its section by id, and the id is looked up before the values are
  // used. iw must be positive, while beta_x is required to be finite.
  run({
      {"valid", [](Model& m) { m.warping_sections = {WarpingSection{1, 1e-3, 0.2}}; }, ""},
      {"unknown section", [](Model& m) { m.warping_sections = {WarpingSection{9, 1e-3, 0.0}}; },
       "section 9: warping_sections references an unknown section id"},
      {"iw zero", [](Model& m) { m.warping_sections = {WarpingSection{1, 0.0, 0.0}}; },
       "section 1: warping constant iw must be finite and > 0 (got 0)"},
      {"beta_x NaN", [](Model& m) { m.warping_sections = {WarpingSection{1, 2.0, kNaN}}; },
       "section 1: warping beta_x must be finite (got NaN)"},
      {"sections before warping",
       [](Model& m) {
         // Both records are wrong. The section itself is reported first, so warping data is
         // examined only once the sections have passed.
         m.warping_sections = {WarpingSection{9, 1e-3, 0.0}};
         props0(m).iz = 0;
       },
       "section 1: iz must be > 0 for this option (got 0)"},
  });
}

TEST(Validate, Bars) {
  // In the two short-bar cases, the extra node 3 at x = 10 keeps the box 10 m wide and the
  // tolerance at 1e-8. Without it the box would shrink with the bar: a 1e-9 bar would be measured
  // against about 1e-18 and would pass.
  run({
      {"missing n1", [](Model& m) { m.bars[0].n1 = 5; }, "bar 1 references missing node 5"},
      {"missing n2 after n1 passes", [](Model& m) { m.bars[0].n2 = 6; }, "bar 1 references missing node 6"},
      {"n1 reported first",
       [](Model& m) {
         // Both ends are missing, and references are followed in the order n1, n2, section,
         // material, so node 5 is the one named.
         m.bars[0].n1 = 5;
         m.bars[0].n2 = 6;
       },
       "bar 1 references missing node 5"},
      {"missing section",
       [](Model& m) {
         m.bars[0].section = 3;
         m.bars[0].material = 4;
       },
       "bar 1 references missing section 3"},
      {"missing material", [](Model& m) { m.bars[0].material = 4; }, "bar 1 references missing material 4"},
      // 10 m model: len_tol = 1e-8.
      {"zero length 1e-9", [](Model& m) { m.nodes[1].pos = {1e-9, 0, 0}; m.nodes.push_back(Node{3, {10, 0, 0}}); },
       "bar 1 has zero length"},
      {"length 1e-7 passes", [](Model& m) { m.nodes[1].pos = {1e-7, 0, 0}; m.nodes.push_back(Node{3, {10, 0, 0}}); },
       ""},
      {"same node both ends", [](Model& m) { m.bars[0].n2 = 1; }, "bar 1 has zero length"},
      {"NaN coordinate named", [](Model& m) { m.nodes[1].pos.y = kNaN; }, "node 2: y must be finite (got NaN)"},
      // An infinite coordinate would make every bar's length tolerance infinite.
      {"node at infinity named before bars",
       [](Model& m) {
         m.nodes.push_back(Node{3, {0, 0, -kInf}});
         m.bars[0].section = 3;
       },
       "node 3: z must be finite (got -inf)"},
      {"offsets meet",
       [](Model& m) {
         // Along X the ends land at 0 + 4 = 4 and 10 - 6 = 4, leaving only the z difference of
         // about 1e-9, which is below the tolerance of 1e-8. The trailing digits in the text come
         // from rounding 1.000000001 in binary.
         m.bars[0].ecc_or = Vec3{4, 0, 1};
         m.bars[0].ecc_ex = Vec3{-6, 0, 1.000000001};
       },
       "unsupported feature: bar 1: its rigid offsets bring its two ends together (length 0.000000001000000082740371 "
       "between them)"},
      {"offsets 1e-7 apart pass",
       [](Model& m) {
         // Same geometry with a z gap of 1e-7, ten times the tolerance, so the flexible part
         // counts as having a length.
         m.bars[0].ecc_or = Vec3{4, 0, 1};
         m.bars[0].ecc_ex = Vec3{-6, 0, 1.0000001};
       },
       ""},
      {"equal offsets pass", [](Model& m) { m.bars[0].ecc_or = m.bars[0].ecc_ex = Vec3{4, 0, 1}; }, ""},
      {"offsets past each other reverse the bar",
       [](Model& m) {
         // The start moves to x = 7 and the end to x = 4, so the flexible part points backwards.
         // The offsets use 7 + 6 = 13 of the 10 available. Its length is not near zero, so the
         // previous check alone would not catch it.
         m.bars[0].ecc_or = Vec3{7, 0, 1};
         m.bars[0].ecc_ex = Vec3{-6, 0, 0};
       },
       "unsupported feature: bar 1: its rigid offsets reverse its flexible part (they take up 13 along the bar, "
       "which is 10 long between its nodes)"},
      {"offsets across the bar pass whatever their length",
       [](Model& m) { m.bars[0].ecc_or = Vec3{0, 40, -30}; }, ""},
      {"second bar reported",
       [](Model& m) {
         Bar b = m.bars[0];
         b.id = 2;
         b.material = 8;
         m.bars.push_back(b);
       },
       "bar 2 references missing material 8"},
      {"bars before supports",
       [](Model& m) {
         m.bars[0].section = 3;
         m.supports[0].node = 99;
       },
       "bar 1 references missing section 3"},
      {"warping before bars",
       [](Model& m) {
         m.bars[0].section = 3;
         m.warping_sections = {WarpingSection{1, -1.0, 0.0}};
       },
       "section 1: warping constant iw must be finite and > 0 (got -1)"},
  });
}

TEST(Validate, SoilZonesAndFoundationCompatibility) {
  // Builds a mutator that shortens bar 1 to 5 m and adds one zone per end abscissa. The list is
  // captured by value because the mutator runs after this call has returned and its parameter is
  // gone.
  auto zones = [](std::vector<double> ends) {
    return [ends](Model& m) {
      m.nodes[1].pos = {5, 0, 0};
      for (double e : ends) m.bars[0].soil_zones.push_back(SoilZone{SoilProps{0, 0, 5e7, 0}, e});
    };
  };
  run({
      {"zones reach L", zones({2.0, 5.0}), ""},
      {"zones within 1e-6 L",
       [](Model& m) {
         // The last zone stops 1e-6 short of L = 5.000001, inside the allowed 1e-6 L, which is
         // about 5e-6. This lets rounded input reach the end of the bar.
         m.nodes[1].pos = {5.000001, 0, 0};
         m.bars[0].soil_zones = {SoilZone{{}, 2.0}, SoilZone{{}, 5.0}};
       },
       ""},
      {"equal ends", zones({2.0, 2.0}),
       "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 1 ends at 2 (after 2)"},
      {"first ends at 0", zones({0.0, 5.0}),
       "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 0 ends at 0 (after 0)"},
      {"NaN end", zones({1.5, kNaN}),
       "unsupported feature: bar 1 soil_zones must be strictly ascending within (0, L]; zone 1 ends at NaN (after "
       "1.5)"},
      {"short of L", zones({2.0, 4.5}),
       "unsupported feature: bar 1 soil_zones last zone ends at 4.5 but must reach the bar length 5"},
      {"past L", zones({5.01}),
       "unsupported feature: bar 1 soil_zones last zone ends at 5.01 but must reach the bar length 5"},
      {"soil with shear area",
       [](Model& m) {
         // The presence of a soil record is what makes a foundation, whatever its stiffness
         // values, so a default record is enough to conflict with a shear area.
         m.bars[0].soil = SoilProps{};
         props0(m).sz = 0.4;
       },
       "unsupported feature: bar 1 combines a Winkler foundation with reduced shear sections (sy/sz), which is not "
       "allowed"},
      {"zones with shear area at a varpara mid station",
       [zones](Model& m) {
         // Calls the returned mutator directly, then replaces the section kind. The shear area is
         // set at the middle station alone, so the check has to look at all three stations and not
         // just the ends.
         zones({5.0})(m);
         SectionVarPara vp{unit_props(), unit_props(), unit_props()};
         vp.mi.sy = 0.3;
         m.sections[0].kind = vp;
       },
       "unsupported feature: bar 1 combines a Winkler foundation with reduced shear sections (sy/sz), which is not "
       "allowed"},
      {"shear area before eccentricity",
       [](Model& m) {
         // The bar breaks two rules at once, shear area and eccentricity with a foundation; the
         // shear area is the one reported.
         m.bars[0].soil = SoilProps{};
         m.bars[0].ecc_ex = Vec3{0, 0, 1};
         m.sections[0] = varlin('y');
         std::get<SectionVarLin>(m.sections[0].kind).ex.sy = 0.2;
       },
       "unsupported feature: bar 1 combines a Winkler foundation with reduced shear sections (sy/sz), which is not "
       "allowed"},
      {"soil with eccentricity",
       [](Model& m) {
         m.bars[0].soil = SoilProps{};
         m.bars[0].ecc_or = Vec3{0, 0, -0.25};
       },
       "unsupported feature: bar 1 combines an eccentric rigid link (EXC) with a Winkler foundation, which is not "
       "supported (the foundation would attach at bar-end, not node, DOFs)"},
      {"shear area without foundation", [](Model& m) { props0(m).sy = 0.4; }, ""},
  });
}

TEST(Validate, Supports) {
  // The base clamp stays in place, so the model is still restrained and the added support's node
  // is the only fault.
  run({
      {"missing node", [](Model& m) { m.supports.push_back(Support{42, {}, SupportRigid{}, std::nullopt}); },
       "support references missing node 42"},
  });
}

TEST(Validate, CableElements) {
  // With z = 0 the chord equals x. At x = 10.4 the weightless cable is 4 % longer than l0, hence
  // taut and under the 5 % limit. The sagging one has a chord of sqrt(82), about 9.06, below l0,
  // which is allowed because its weight gives it a shape.
  run({
      {"taut cable passes", [](Model& m) { cable(m, 10.4, 0, 10, 0); }, ""},
      {"sagging heavy cable passes", [](Model& m) { cable(m, 9.0, 1.0, 10, 150); }, ""},
      {"needs spatiale",
       [](Model& m) {
         m.option = AnalysisOption::Plane;
         cable(m, 10.2, 0, 10, 100);
       },
       "unsupported feature: cable elements require the SPATIALE option (a catenary needs dx, dy, dz and the global "
       "-Z weight; Plane auto-blocks some of them)"},
      {"needs spatiale grill",
       [](Model& m) {
         m.option = AnalysisOption::Grill;
         // Zero sx is accepted under Grill, so the section passes and the cable is what fails.
         props0(m).sx = 0;
         cable(m, 10.2, 0, 10, 100);
       },
       "unsupported feature: cable elements require the SPATIALE option (a catenary needs dx, dy, dz and the global "
       "-Z weight; Grill auto-blocks some of them)"},
      {"l0 NaN",
       [](Model& m) {
         // Both l0 and ea are non-finite, and l0 is the one reported.
         cable(m, 10.2, 0, kNaN, 100);
         m.cable_elements[0].ea = kInf;
       },
       "cable element 4: l0 must be finite (got NaN)"},
      {"ea inf", [](Model& m) { cable(m, 10.2, 0, 10, 100); m.cable_elements[0].ea = kInf; },
       "cable element 4: ea must be finite (got inf)"},
      {"w -inf", [](Model& m) { cable(m, 10.2, 0, 10, -kInf); }, "cable element 4: w must be finite (got -inf)"},
      {"ea zero before l0",
       [](Model& m) {
         // Here both values are finite but out of range, and ea is reported before l0, the reverse
         // of the order used for finiteness. Merging the two groups of checks would change which
         // fault is shown.
         cable(m, 10.2, 0, -1, 100);
         m.cable_elements[0].ea = 0;
       },
       "cable element 4: ea must be > 0 (got 0)"},
      {"l0 negative", [](Model& m) { cable(m, 10.2, 0, -1, 100); }, "cable element 4: l0 must be > 0 (got -1)"},
      {"w negative", [](Model& m) { cable(m, 10.2, 0, 10, -1); }, "cable element 4: w must be >= 0 (got -1)"},
      {"missing anchor n1",
       [](Model& m) {
         cable(m, 10.2, 0, 10, 100);
         m.cable_elements[0].n1 = 77;
       },
       "cable element 4 references missing node 77"},
      {"missing anchor n2",
       [](Model& m) {
         cable(m, 10.2, 0, 10, 100);
         m.cable_elements[0].n2 = 78;
       },
       "cable element 4 references missing node 78"},
      // Box of the base model with the cable nodes: 10 x 5 x 0, len_tol = 1e-9 sqrt(125).
      {"coincident anchors",
       [](Model& m) {
         // With x = 0 the chord is also vertical, so the coincidence check must run before the
         // vertical one for this text to appear.
         cable(m, 0, 0, 10, 100);
         m.nodes.back().pos = {0, 5, 1e-9};
       },
       "cable element 4: anchor nodes 10 and 11 coincide (chord 0.000000001 <= len_tol 0.000000011180339887498949)"},
      {"vertical chord", [](Model& m) { cable(m, 0, 10, 10.2, 100); },
       "cable element 4: vertical chord (horizontal projection 0 vs scale 10.2): the (H,V) catenary parameterization "
       "degenerates; a vertical hanger is not supported: model it as a bar"},
      {"chord too long", [](Model& m) { cable(m, 10.5, 0, 10, 100); },
       "cable element 4: chord 10.5 exceeds the stretched length 10.5 the linear-elastic catenary admits (l0 = 10, "
       "max mean strain 0.05)"},
      {"weightless slack", [](Model& m) { cable(m, 9.9, 0, 10, 0); },
       "cable element 4: weightless (w = 0) and slack (chord 9.9 <= l0 10): zero tension, indeterminate geometry — a "
       "cable cannot push"},
      {"with unilateral support",
       [](Model& m) {
         // Each half of the model is valid alone; it is the combination that is refused. The next
         // case keeps a unilateral support without a cable and passes.
         cable(m, 10.2, 0, 10, 100);
         Support s{2, {false, false, true, false, false, false}, SupportUnilateral{}, std::nullopt};
         std::get<SupportUnilateral>(s.kind).sign[2] = 1.0;
         m.supports.push_back(s);
       },
       "unsupported feature: cable elements combined with DECOL unilateral supports: no driver couples the uplift "
       "active-set with the cable Newton"},
      {"unilateral without cables",
       [](Model& m) {
         m.supports.push_back(Support{2, {false, false, true, false, false, false}, SupportUnilateral{}, std::nullopt});
       },
       ""},
      {"supports before cables",
       [](Model& m) {
         // The cable has a negative l0 and the support an unknown node. Support references are
         // settled first, so the cable is not reached.
         cable(m, 10.2, 0, -1, 100);
         m.supports[0].node = 50;
       },
       "support references missing node 50"},
  });
}

TEST(Validate, TranslationalRestraint) {
  const std::string fail =
      "no support or Winkler foundation restrains any translation: the structure has a rigid-body translation mode "
      "(singular stiffness)";
  // Makes a mutator that replaces the supports with a single one at node 1. With the default
  // argument no direction is blocked, so an elastic support must restrain through its springs
  // alone.
  auto only = [](SupportKind kind, std::array<bool, 6> blocked = {}) {
    return [kind, blocked](Model& m) { m.supports = {Support{1, blocked, kind, std::nullopt}}; };
  };
  SupportElasticDiag dz0, dz1, rx1;
  // A spring that is given but equal to zero restrains nothing, so the check must look at the
  // value and not merely at whether one is present.
  dz0.k[2] = 0.0;
  dz1.k[2] = 1e3;
  rx1.k[3] = 1e9;
  SupportElasticDiag nan_spring;
  nan_spring.k[1] = kNaN;
  SupportElasticFull off_diag, k_dy;
  // Neither term counts: (1, 0) couples two translations without stiffness on the diagonal, and
  // (3, 3) resists a rotation.
  off_diag.k[packed_index(1, 0)] = 5.0;
  off_diag.k[packed_index(3, 3)] = 5.0;
  // The first row of a packed symmetric 6 x 6 matrix fills slots 0 to 5, so slot 6 is the diagonal
  // term (1, 1), that is dy.
  k_dy.k[6] = 1e6;
  run({
      {"no supports", [](Model& m) { m.supports.clear(); }, fail},
      {"rotations only", only(SupportRigid{}, {false, false, false, true, true, true}), fail},
      {"rigid dy", only(SupportRigid{}, {false, true, false, false, false, false}), ""},
      {"elastic dz 0", only(dz0), fail},
      {"elastic dz 1e3", only(dz1), ""},
      {"elastic rx only", only(rx1), fail},
      // A NaN spring is named before the restraint is looked at.
      {"elastic NaN named", only(nan_spring), "support at node 1: spring constant ky must be finite (got NaN)"},
      {"full off-diagonal only", only(off_diag), fail},
      {"full dy diagonal", only(k_dy), ""},
      {"unilateral dz", only(SupportUnilateral{}, {false, false, true, false, false, false}), ""},
      {"foundation alone",
       [](Model& m) {
         m.supports.clear();
         // A foundation satisfies this check by being present, even with four zero values.
         m.bars[0].soil = SoilProps{0, 0, 0, 0};
       },
       ""},
      {"no bars", [](Model& m) {
         // With no bars the restraint requirement does not apply, so a model without supports
         // passes.
         m.supports.clear();
         m.bars.clear();
       },
       ""},
  });
}

TEST(Validate, LoadCases) {
  run({
      {"nodal missing node", [](Model& m) { load(m, NodalForce{9}); }, "load case 7 references missing node 9"},
      {"support disp missing node", [](Model& m) { load(m, SupportDisp{-3, {}}); },
       "load case 7 references missing node -3"},
      {"uniform missing bar", [](Model& m) { load(m, BarUniform{5}); }, "load case 7 references missing bar 5"},
      {"parabolic missing bar", [](Model& m) { load(m, BarParabolic{6}); }, "load case 7 references missing bar 6"},
      {"strain missing bar", [](Model& m) { load(m, ImposedStrain{6}); }, "load case 7 references missing bar 6"},
      {"strain parabolic missing bar", [](Model& m) { load(m, ImposedStrainParabolic{.bar = 6, .flow = {}, .flow_integrals = {}}); },
       "load case 7 references missing bar 6"},
      {"self weight always passes", [](Model& m) { load(m, SelfWeight{}); }, ""},
      {"plane fz", [](Model& m) {
         m.option = AnalysisOption::Plane;
         NodalForce f{2};
         // Both fz and my are inactive under Plane. Components are scanned in the order dx to rz,
         // so dz is the one named.
         f.fz = 1;
         f.my = 3;
         load(m, f);
       },
       "unsupported feature: nodal force on node 2 (case 7) has a non-zero dz component (1), which is inactive under "
       "Plane"},
      {"plane fz negative zero", [](Model& m) {
         m.option = AnalysisOption::Plane;
         NodalForce f{2};
         // Negative zero compares equal to zero and must not count as a load, while fx and mz are
         // active under Plane and pass.
         f.fz = -0.0;
         f.fx = 5;
         f.mz = 2;
         load(m, f);
       },
       ""},
      {"plane ry", [](Model& m) {
         m.option = AnalysisOption::Plane;
         NodalForce f{2};
         f.my = -2.5;
         load(m, f);
       },
       "unsupported feature: nodal force on node 2 (case 7) has a non-zero ry component (-2.5), which is inactive "
       "under Plane"},
      {"grill fx NaN", [](Model& m) {
         m.option = AnalysisOption::Grill;
         NodalForce f{2};
         // NaN differs from zero in a comparison, so it counts as a non-zero component and is
         // refused here instead of being dropped with the inactive direction.
         f.fx = kNaN;
         load(m, f);
       },
       "unsupported feature: nodal force on node 2 (case 7) has a non-zero dx component (NaN), which is inactive "
       "under Grill"},
      {"grill mz", [](Model& m) {
         m.option = AnalysisOption::Grill;
         NodalForce f{2};
         // fz and mx are active under Grill, so the scan passes over them and stops at mz.
         f.fz = 1;
         f.mx = 1;
         f.mz = 0.5;
         load(m, f);
       },
       "unsupported feature: nodal force on node 2 (case 7) has a non-zero rz component (0.5), which is inactive "
       "under Grill"},
      {"spatiale anything", [](Model& m) { load(m, NodalForce{2, 1, 2, 3, 4, 5, 6}); }, ""},
      {"bar linear ok", [](Model& m) { load(m, BarLinear{1, 0, 0, -1, 0, 0, -2, 0.25, 0.25}); }, ""},
      {"bar linear reversed", [](Model& m) { load(m, BarLinear{1, 0, 0, 0, 0, 0, 0, 0.75, 0.25}); },
       "unsupported feature: bar_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=0.75, x2=0.25)"},
      {"bar linear NaN", [](Model& m) { load(m, BarLinear{1, 0, 0, 0, 0, 0, 0, 0, kNaN}); },
       "unsupported feature: bar_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=0, x2=NaN)"},
      {"bar linear missing bar first", [](Model& m) { load(m, BarLinear{2, 0, 0, 0, 0, 0, 0, 2, 1}); },
       "load case 7 references missing bar 2"},
      {"strain linear", [](Model& m) {
         ImposedStrainLinear s{1};
         // The whole chain 0 ≤ x1 ≤ x2 ≤ 1 is one test with one text that prints both values, so a
         // start before the bar and an end past it read alike. Equal bounds are allowed, as the
         // bar linear case at 0.25 shows.
         s.x1 = -0.1;
         s.x2 = 0.5;
         load(m, s);
       },
       "unsupported feature: imposed_strain_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=-0.1, x2=0.5)"},
      {"strain linear past 1", [](Model& m) {
         ImposedStrainLinear s{1};
         s.x1 = 0.5;
         s.x2 = 1.5;
         load(m, s);
       },
       "unsupported feature: imposed_strain_linear on bar 1 needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1=0.5, x2=1.5)"},
      {"dislocation at 1 ok", [](Model& m) { load(m, Dislocation{1, 1.0}); }, ""},
      {"dislocation", [](Model& m) { load(m, Dislocation{1, 1.5}); },
       "unsupported feature: dislocation 'at'=1.5 on bar 1 must be in [0,1]"},
      {"shear dislocation same text", [](Model& m) { load(m, ShearDislocation{1, kNaN}); },
       "unsupported feature: dislocation 'at'=NaN on bar 1 must be in [0,1]"},
      {"concentrated", [](Model& m) { load(m, BarConcentrated{1, -0.25}); },
       "unsupported feature: bar_concentrated 'at'=-0.25 on bar 1 must be in [0,1]"},
      {"thermal without alpha", [](Model& m) { load(m, Thermal{1, 0, 0, 1e-3}); },
       "unsupported feature: thermal load on bar 1 but material 1 has no alpha_temp"},
      {"thermal NaN counts", [](Model& m) { load(m, Thermal{1, kNaN, 0, 0}); },
       "unsupported feature: thermal load on bar 1 but material 1 has no alpha_temp"},
      {"thermal zero without alpha", [](Model& m) { load(m, Thermal{1, 0, -0.0, 0}); }, ""},
      {"thermal with alpha", [](Model& m) {
         // The coefficient is needed only when a thermal term is non-zero: 30 passes once
         // alpha_temp is set, while a load of zeros passes without it.
         m.materials[0].alpha_temp = 1e-5;
         load(m, Thermal{1, 30, 0, 0});
       },
       ""},
      {"first load of the list", [](Model& m) {
         // Loads are checked in list order, so the bad position comes out before the missing node
         // of the second load.
         load(m, BarConcentrated{1, 2});
         load(m, NodalForce{9});
       },
       "unsupported feature: bar_concentrated 'at'=2 on bar 1 must be in [0,1]"},
      {"later case named", [](Model& m) {
         // Case 7 is empty and passes, so the loop has to go on to the second case. The message
         // uses the id 8 and not the name.
         m.load_cases.push_back(LoadCase{8, std::string("wind"), {BarUniform{3}}});
       },
       "load case 8 references missing bar 3"},
      {"restraint before load cases", [](Model& m) {
         m.supports.clear();
         load(m, BarUniform{3});
       },
       "no support or Winkler foundation restrains any translation: the structure has a rigid-body translation mode "
       "(singular stiffness)"},
  });
}

// The phasing engine calls the case check on its own, with an index that may
// miss the bar's material.
TEST(Validate, LoadCaseAloneReportsMissingMaterial) {
  Model m = base();
  // build_index looks at ids and not at references, so it succeeds although bar 1 now points to a
  // material that does not exist. A full validate would stop at the bar before any load was
  // examined.
  m.bars[0].material = 3;
  auto ix = build_index(m);
  ASSERT_TRUE(ix.ok());
  LoadCase lc{11, std::nullopt, {Thermal{1, 5, 0, 0}}};
  auto r = validate_load_case(m, ix.value(), lc);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "bar 1 references missing material 3");
  // With every thermal term at zero the material is never looked up, so the missing reference goes
  // unnoticed and the case passes.
  lc.loads[0] = Thermal{1, 0, 0, 0};
  EXPECT_TRUE(validate_load_case(m, ix.value(), lc).ok());
}

TEST(Validate, CheckPropsStationPrefix) {
  Props p = unit_props();
  p.wy = kInf;
  // The station prefix is pasted in as given, so the caller supplies the trailing space in "mi ".
  // An empty prefix gives the text of a constant section.
  auto r = check_props_station(12, "mi ", p, PropsRequired{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ModelError::Kind::SectionInvalid);
  EXPECT_EQ(r.error().message(), "section 12: mi wy must be finite (got inf)");
  p = Props{};  // all zero, nothing required
  EXPECT_TRUE(check_props_station(12, "", p, PropsRequired{}).ok());
}

TEST(Validate, LengthTolerance) {
  Model m;
  // With no nodes, or a single one, the box has no diagonal. The tolerance then falls back to the
  // smallest positive normal double and so never becomes zero.
  EXPECT_EQ(length_tolerance(m), std::numeric_limits<double>::min());
  m.nodes = {Node{1, {1, 2, 3}}};
  EXPECT_EQ(length_tolerance(m), std::numeric_limits<double>::min());
  // Box 3 x 4 x 12 (diagonal 13); the NaN coordinates take no part.
  m.nodes = {Node{1, {0, 0, 0}}, Node{2, {3, kNaN, 12}}, Node{3, {kNaN, 4, kNaN}}, Node{4, {-0.0, 1, 6}}};
  // x runs from 0 to 3, y from 0 to 4 and z from 0 to 12, giving sqrt(9 + 16 + 144) = 13. A node
  // with one NaN coordinate still contributes its other ones.
  EXPECT_EQ(length_tolerance(m), 1e-9 * 13.0);
  // An axis whose coordinates are all NaN has no extent.
  m.nodes = {Node{1, {kNaN, 0, 0}}, Node{2, {kNaN, 4, 3}}};
  // Only y and z have an extent, 4 and 3, so the diagonal is 5.
  EXPECT_EQ(length_tolerance(m), 1e-9 * 5.0);
  // An infinite extent gives an infinite tolerance; an axis whose
  // coordinates are all +inf has the extent inf - inf, which must fall back
  // to the floor rather than yield a NaN tolerance.
  m.nodes = {Node{1, {0, 0, 0}}, Node{2, {kInf, 0, 0}}};
  EXPECT_EQ(length_tolerance(m), kInf);
  m.nodes = {Node{1, {kInf, 0, 0}}, Node{2, {kInf, 0, 0}}};
  EXPECT_EQ(length_tolerance(m), std::numeric_limits<double>::min());
}

TEST(Validate, DoesNotTouchTheModelAndRepeats) {
  Model m = base();
  // The missing bar makes both runs fail, so the comparison covers the error kind and its contents
  // and not just two successes.
  m.load_cases[0].loads.push_back(BarUniform{4});
  Model copy = m;
  auto a = validate(m);
  auto b = validate(m);
  // The model holds no NaN, which would make it unequal to its own copy and break this comparison.
  EXPECT_EQ(m, copy);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), b.error());
}
