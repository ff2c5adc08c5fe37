// The script written for a converted deck, checked whole against texts
// written out by hand: a deck touching every model record kind, every load
// kind, the gravity rescaling, the placeholder materials, the soil padding and
// the fire-scenario case filter; an empty deck.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rk5/emit_script.hpp"

namespace {

using namespace vlx_rk5;
using namespace vlx_model;

// Leaves the optional properties unset, so a section built from this writes just these four until
// a test adds one. The arguments run sx, ix, iy, iz, whereas add_section in the expected script
// lists ix last.
Props props(double sx, double ix, double iy, double iz) {
  Props p;
  p.sx = sx, p.ix = ix, p.iy = iy, p.iz = iz;
  return p;
}

// Builds an on-axis bar without releases or soil; a test then adds the one feature it needs. The
// section and material are ids and may name something the deck lacks, as bar 4 does with material
// 7.
Bar bar(Id id, Id n1, Id n2, Id section, Id material, double beta = 0) {
  Bar b;
  b.id = id, b.n1 = n1, b.n2 = n2, b.section = section, b.material = material, b.beta = beta;
  return b;
}

// Each record here matches a line or a NOTE in kFullScript, so a change on one side needs the same
// change on the other. Several records are incomplete on purpose, to bring out the fallbacks.
Deck full_deck() {
  Deck d;
  Model& m = d.model;
  m.option = AnalysisOption::Spatiale;
  // The line break in the second note must come out as \n within the comment; otherwise "import
  // os" would run as a statement.
  d.notes = {"POIDS without bar list ignored", "CABLE 1 TENSION 3\nimport os"};

  Material m1;
  // The script divides rho by g_dyn: 25 / 10 gives 2.5, and 78.5 / 9.81 gives 8.002038735983689.
  // Only the g_dyn of 10 is written out; the 9.81 of the second material is left off its line.
  m1.id = 1, m1.e = 3.5e10, m1.nu = 0.2, m1.rho = 25, m1.g_dyn = 10;
  Material m2;
  m2.id = 2, m2.e = 2.1e11, m2.nu = 0.3, m2.rho = 78.5, m2.g_dyn = 9.81, m2.alpha_temp = 1.2e-5;
  m.materials = {m1, m2};
  MaterialDef c3;
  // Material 3 exists only in this list, not among the elastic materials. Bar 3 uses it, so its E
  // is taken from the concrete's modulus. Material 7 is in neither list and gets the flagged
  // placeholder.
  c3.id = 3, c3.fck = 35, c3.rh = 70;
  d.materials = {c3};

  Section s1{1, std::nullopt, SectionConstant{props(0.5, 0.01, 0.02, 0.03)}};
  std::get<SectionConstant>(s1.kind).props.sz = 0.4;
  // The axis letter is upper case here and must be written as "z".
  Section s2{2, std::nullopt, SectionVarLin{props(1, 0.1, 0.2, 0.3), props(2, 0.1, 0.2, 0.6), 'Z'}};
  Section s3{3, std::nullopt, SectionVarPara{props(1, 0.1, 0.2, 0.3), props(1.5, 0.1, 0.2, 0.3), props(1, 0.1, 0.2, 0.3)}};
  std::get<SectionVarPara>(s3.kind).mi.ipol = 0.7;
  m.sections = {s1, s2, s3};

  m.nodes = {{1, {0, 0, 0}}, {2, {10, 0, 0}}, {3, {10, 0, 5}}, {4, {20, 0, 5}}, {-3, {0, 0, 5}}};

  // Bar 1 has both an offset and a soil, and its expected line drops the offset in favour of the
  // soil. Bar 2 has the same offset without soil and keeps it, which shows that the soil is what
  // removes it.
  Bar b1 = bar(1, 1, 2, 1, 1);
  b1.ecc_or = Vec3{0, 0.25, 0};
  b1.soil = SoilProps{1, 2, 3000, 4};
  Bar b2 = bar(2, 2, 3, 2, 2);
  b2.releases.ry_or = b2.releases.rz_ex = true;
  b2.ecc_or = Vec3{0, 0.25, 0};
  Bar b3 = bar(3, 3, 4, 3, 3);
  // Bar 3 runs from x = 10 to x = 20, so its length is 10 and the zone ending at 9.5 leaves 0.5
  // uncovered. The script adds a zone of zero stiffness that ends at 10.
  b3.soil_zones = {{SoilProps{1, 2, 3, 4}, 9.5}};
  Bar b4 = bar(4, 4, -3, 1, 7, 0.5);
  m.bars = {b1, b2, b3, b4};

  PrecDef p1;
  p1.id = 1, p1.tension = 1395;
  d.precs = {p1};
  CableDef k1;
  // Bar 9 does not exist, so the whole cable is replaced by a NOTE, although bar 1 is there. The
  // tendons dictionary stays empty.
  k1.id = 1, k1.prec = 1, k1.bars = {1, 9}, k1.trace = {{2, 0.5, 0}, {10, -1.5, 0}};
  d.cables = {k1};

  Support r1{1, {true, true, true, false, false, false}, SupportRigid{}, 0.0};
  SupportElasticDiag diag;
  // Index 1 becomes ky and index 5 krz; the zero stiffnesses are not written. The angle 0.3
  // appears as rot_alpha here, while the 0.0 of the first support and the 0.3 of the unilateral
  // one leave no trace.
  diag.k[1] = 1e6, diag.k[5] = 2.5;
  Support r2{2, {}, diag, 0.3};
  SupportUnilateral uni;
  uni.sign[2] = -1;
  Support r3{3, {false, false, true, false, false, false}, uni, 0.3};
  SupportElasticFull full;
  // Twenty-one different values, so that a swapped or skipped entry shows in the list.
  for (size_t k = 0; k < 21; ++k) full.k[k] = double(k + 1);
  Support r4{4, {}, full, std::nullopt};
  Support r5{-3, {true, true, true, true, true, true}, SupportRigid{}, std::nullopt};
  m.supports = {r1, r2, r3, r4, r5};

  // Case 2 belongs to the first INCENDIE, not the last, and must not reach the script.
  LoadCase dropped{2, "dropped", {NodalForce{2, 0, 0, 1}}};
  SupportDisp settle{1, {}};
  settle.d[2] = -0.01, settle.d[4] = 0.002;
  // One load of each kind, plus a second BarLinear. The first covers 0.25 to 1 and writes x1 and
  // x2; the last covers the full 0 to 1 and omits them. The infinite force must become
  // float('nan'), and zero moments are left off the concentrated load.
  LoadCase all{5, "He said \"go\"", {}};
  all.loads = {
      NodalForce{2, 0, 0, -10},
      BarUniform{1, 0, 0, -5, LoadFrame::Projected},
      BarLinear{2, 0, 0, -1, 0, 0, -3, 0.25, 1, LoadFrame::Global},
      BarParabolic{3, 0, 0, 0, 0, 0, -2, 0, 0, 0, LoadFrame::Local},
      ImposedStrain{1, 1e-4},
      ImposedStrainLinear{2, 0, 0.5, {1e-4, 0, 0, 0}, {0, 0, 0, 2e-3}},
      ImposedStrainParabolic{.bar = 3, .e0 = {}, .emid = {0, 0, 1e-3, 0}, .flow = {}, .flow_integrals = {}},
      Dislocation{4, 0.5, {0.01, 0, 0, 0}},
      ShearDislocation{4, 0.25, 0.002, 0},
      settle,
      Thermal{2, 20, 1, -1},
      SelfWeight{0, 0, -9.81},
      BarConcentrated{1, 0.5, std::numeric_limits<double>::infinity(), 0, -100, 0.0, 0.0, 0.0, LoadFrame::Local},
      BarLinear{1, 1, 0, 0, 2, 0, 0, 0, 1, LoadFrame::Global},
  };
  LoadCase unnamed{-7, std::nullopt, {}};
  m.load_cases = {dropped, all, unnamed};
  // The last entry picks case 5, so the cases 2 and -7 are both dropped. The remaining case is
  // named lc0 from its place among the kept cases, and the closing print counts one.
  d.incendies = {{1, 1, 2}, {2, 1, 5}};
  return d;
}

// Expected script, compared character for character, including the final newline. The PY delimiter
// is needed because the text itself contains a parenthesis followed by a quote, which would end a
// plain raw string. The order matters to Python as well: bars look up nodes, secs and mats, which
// must be filled by then.
const char* const kFullScript = R"PY("""Auto-generated from a legacy deck by vlx-rk5::emit. Title: (untitled)
Run: PYTHONPATH=<dir-with-vantelorix.so> python3 model.py"""
import vantelorix

__vlx_solves__ = []  # (analysis_type, result_object) per analysis run

# ===== legacy-deck -> vantelorix converter NOTES (deferred / not auto-converted) =====
# NOTE: POIDS without bar list ignored
# NOTE: CABLE 1 TENSION 3\nimport os

m = vantelorix.Model(option="spatiale")

concretes = {}
concretes[3] = vantelorix.Concrete("ec2", 35, cement="normal", rh=70, material=3)

mats = {}
mats[1] = m.add_material(E=35000000000, nu=0.2, rho=2.5, g_dyn=10)
mats[2] = m.add_material(E=210000000000, nu=0.3, rho=8.002038735983689, alpha_temp=0.000012)
# NOTE: E of a MATERIAU concrete, concretes[k].modulus(28), is in MPa (N/mm2) like its FCK, as the deck took it: the deck's forces and lengths must be in N and mm (or MN and m); for N and m multiply E by 1e6.
# NOTE: material 3 is carried only by a time-dependent MATERIAU block; its static stiffness uses concretes[3].modulus(28), nu=0.2 (concrete).
mats[3] = m.add_material(E=concretes[3].modulus(28), nu=0.2)
# NOTE: the deck defines no elastic material for bar material id 7 (a traffic/forfaitaire deck needs none). A flagged default is emitted so the model CONSTRUCTS; set a real E via m.add_material before any stiffness analysis.
mats[7] = m.add_material(E=35000000.0, nu=0.2)  # placeholder: deck states no modulus

secs = {}
secs[1] = m.add_section(sx=0.5, iy=0.02, iz=0.03, ix=0.01, sz=0.4)
secs[2] = m.add_section_var_lin(origin={"sx": 1, "ix": 0.1, "iy": 0.2, "iz": 0.3}, extremity={"sx": 2, "ix": 0.1, "iy": 0.2, "iz": 0.6}, axis="z")
secs[3] = m.add_section_var_para(origin={"sx": 1, "ix": 0.1, "iy": 0.2, "iz": 0.3}, mid={"sx": 1.5, "ix": 0.1, "iy": 0.2, "iz": 0.3, "ipol": 0.7}, extremity={"sx": 1, "ix": 0.1, "iy": 0.2, "iz": 0.3})

nodes = {}
nodes[1] = m.add_node(0, 0, 0)
nodes[2] = m.add_node(10, 0, 0)
nodes[3] = m.add_node(10, 0, 5)
nodes[4] = m.add_node(20, 0, 5)
nodes[-3] = m.add_node(0, 0, 5)

bars = {}
# NOTE: bar 1 has EXC eccentricities AND a Winkler foundation -- vantelorix cannot combine the two (the soil would attach at bar-end, not node, DOFs), so the offsets are NOT emitted; this bar runs on-axis on its foundation.
bars[1] = m.add_bar(nodes[1], nodes[2], section=secs[1], material=mats[1], beta=0)
bars[2] = m.add_bar(nodes[2], nodes[3], section=secs[2], material=mats[2], beta=0, ry_or=True, rz_ex=True, ecc_or=[0, 0.25, 0])
bars[3] = m.add_bar(nodes[3], nodes[4], section=secs[3], material=mats[3], beta=0)
bars[4] = m.add_bar(nodes[4], nodes[-3], section=secs[1], material=mats[7], beta=0.5)

tendons = {}
# NOTE: CABLE 1 (its tendons and prestress) left out: the script builds no bar 9.

m.bar_soil(bars[1], kfx=1, kfy=2, kfz=3000, kmx=4)
# NOTE: bar 3 soil zones stop at 9.5 but the bar is 10 long; the uncovered span had no soil -- padded with an explicit zero-stiffness zone so the model is valid.
m.bar_soil_zones(bars[3], [[1, 2, 3, 4, 9.5], [0, 0, 0, 0, 10]])

m.support(nodes[1], dofs="dx dy dz")
m.elastic_support(nodes[2], ky=1000000, krz=2.5, rot_alpha=0.3)
m.unilateral_support(nodes[3], dofs="dz", sign=-1)
m.elastic_full_support(nodes[4], k=[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21])
m.support(nodes[-3], dofs="dx dy dz rx ry rz")

lc0 = m.load_case("He said \"go\"")
lc0.nodal_force(nodes[2], fx=0, fy=0, fz=-10, mx=0, my=0, mz=0)
lc0.bar_uniform(bars[1], wx=0, wy=0, wz=-5, local=False, projected=True)
lc0.bar_linear(bars[2], wx1=0, wy1=0, wz1=-1, wx2=0, wy2=0, wz2=-3, local=False, projected=False, x1=0.25, x2=1)
lc0.bar_parabolic(bars[3], wx0=0, wy0=0, wz0=0, wxm=0, wym=0, wzm=-2, wx1=0, wy1=0, wz1=0, local=True, projected=False)
lc0.imposed_strain(bars[1], eps_x=0.0001, kappa_x=0, kappa_y=0, kappa_z=0)
lc0.imposed_strain_linear(bars[2], x1=0, x2=0.5, e1=[0.0001, 0, 0, 0], e2=[0, 0, 0, 0.002])
lc0.imposed_strain_parabolic(bars[3], e0=[0, 0, 0, 0], emid=[0, 0, 0.001, 0], e1=[0, 0, 0, 0])
lc0.dislocation(bars[4], at=0.5, jump=[0.01, 0, 0, 0])
lc0.shear_dislocation(bars[4], at=0.25, vy=0.002, vz=0)
lc0.support_disp(nodes[1], dz=-0.01, ry=0.002)
lc0.thermal(bars[2], dt=20, gy=1, gz=-1)
# NOTE: mass-bearing materials disagree on g_dyn; self_weight uses g_dyn=10 -- the static self-weight of bars with a different g_dyn is approximate (split the load case per material if exactness is needed).
lc0.self_weight(gx=0, gy=0, gz=-10)
lc0.bar_concentrated(bars[1], at=0.5, fx=float('nan'), fy=0, fz=-100, local=True, projected=False)
lc0.bar_linear(bars[1], wx1=1, wy1=0, wz1=0, wx2=2, wy2=0, wz2=0, local=False, projected=False)

res = m.solve()
__vlx_solves__.append(("static", res))
print("solved 1 load case(s) over 5 node(s), 4 bar(s)")
for nid in nodes:
    print(f"  node {nid} dz="+repr(res.node_disp(nodes[nid], "dz", 0)))
)PY";

// The deck is compared with a copy taken beforehand because the case filter removes load cases; it
// must do so without touching the caller's model.
TEST(EmitScript, FullDeckGivesTheScriptWrittenOutByHand) {
  const Deck deck = full_deck();
  const Deck before = deck;
  EXPECT_EQ(deck_to_python(deck), kFullScript);
  EXPECT_EQ(deck.model, before.model);  // the deck's own cases stay
}

TEST(EmitScript, EmptyDeckWritesTheSkeletonAndNoSolve) {
  Deck d;
  // The title goes inside a docstring, where three bare quotes would close it and \N{x} would be
  // read as an escape.
  d.title = "Pont \"\"\" de l'\\N{x}";
  d.model.option = AnalysisOption::Plane;
  // The dictionaries for mats, secs, nodes and bars are written even when empty, while the notes,
  // concretes and tendons blocks are left out entirely.
  EXPECT_EQ(deck_to_python(d),
            "\"\"\"Auto-generated from a legacy deck by vlx-rk5::emit. Title: Pont \\\"\\\"\\\" de l'\\\\N{x}\n"
            "Run: PYTHONPATH=<dir-with-vantelorix.so> python3 model.py\"\"\"\n"
            "import vantelorix\n\n"
            "__vlx_solves__ = []  # (analysis_type, result_object) per analysis run\n\n"
            "m = vantelorix.Model(option=\"plane\")\n\n"
            "mats = {}\n\nsecs = {}\n\nnodes = {}\n\nbars = {}\n\n"
            "# No load cases in the deck \xE2\x80\x94 geometry/properties only; nothing to solve.\n");
}

// Load-case details the full deck does not reach: ids as labels, a single
// mass-bearing material (rescaled, no NOTE), gravity without any, NaN ranges
// and a settlement with no component.
TEST(EmitScript, LoadCaseLabelsGravityAndRanges) {
  // Calls emit_load_cases directly, without the deck and its fire-scenario filter, so each case in
  // the model is written.
  Model m;
  m.option = AnalysisOption::Plane;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.nodes = {{5, {0, 0, 0}}, {6, {1, 0, 0}}};
  m.sections = {Section{1, std::nullopt, SectionConstant{}}};
  m.bars = {bar(3, 5, 6, 1, 1)};
  // No material has been added yet, so gravity stays at -9.81. The NaN end makes the range differ
  // from the full 0 to 1, so x1 and x2 are both written. The empty settlement leaves a comma
  // before the parenthesis, which Python accepts in a call. Case 30 has no loads but still gets
  // its line.
  m.load_cases = {{10, std::nullopt, {SelfWeight{0, 0, -9.81}, SelfWeight{0, 0, 0}}},
                  {20, "a\\b\nc", {BarLinear{3, 0, 1, 0, 0, 1, 0, 0, nan}, SupportDisp{5, {}}}},
                  {30, std::nullopt, {}}};
  std::string s;
  emit_load_cases(s, m);
  const std::string no_mass =
      "lc0 = m.load_case(\"case 10\")\n"
      "lc0.self_weight(gx=0, gy=0, gz=-9.81)\n"
      "lc0.self_weight(gx=0, gy=0, gz=0)\n\n"
      "lc1 = m.load_case(\"a\\\\b\\nc\")\n"
      "lc1.bar_linear(bars[3], wx1=0, wy1=1, wz1=0, wx2=0, wy2=1, wz2=0, local=False, projected=False, x1=0, "
      "x2=float('nan'))\n"
      "lc1.support_disp(nodes[5], )\n\n"
      "lc2 = m.load_case(\"case 30\")\n\n";
  EXPECT_EQ(s, no_mass);

  Material plain;  // no density: does not take part
  plain.id = 1, plain.g_dyn = 3;
  Material mass;
  mass.id = 2, mass.rho = 25, mass.g_dyn = 10;
  Material close = mass;  // agrees within the relative tolerance
  // The relative gap is 5e-13. The expected text has no NOTE about differing g_dyn, unlike the
  // full deck, where 10 meets 9.81.
  close.id = 3, close.g_dyn = 10 + 5e-12;
  m.materials = {plain, mass, close};
  // The vector's length over the POIDS gravity is the factor a combined
  // case put on it: kept, only the gravity moves to the reference.
  m.load_cases = {{1, "g",
                   {SelfWeight{3, 0, -4}, SelfWeight{0, 0, 0}, SelfWeight{0, 0, -9.81}, SelfWeight{0, 0, -9.81 * 1.35},
                    SelfWeight{0, 0, 9.81 * 0.5}}}};
  // emit_load_cases appends, so the string has to be emptied before each new comparison.
  s.clear();
  emit_load_cases(s, m);
  EXPECT_EQ(s,
            "lc0 = m.load_case(\"g\")\nlc0.self_weight(gx=3.058103975535168, gy=0, gz=-4.077471967380224)\n"
            "lc0.self_weight(gx=0, gy=0, gz=0)\nlc0.self_weight(gx=0, gy=0, gz=-10)\n"
            "lc0.self_weight(gx=0, gy=0, gz=-13.5)\nlc0.self_weight(gx=0, gy=0, gz=5)\n\n");
  // At the POIDS gravity itself the stored vector is written unchanged.
  mass.g_dyn = 9.81;
  m.materials = {mass};
  m.load_cases = {{1, "g", {SelfWeight{0, 0, -9.81 * 1.35}}}};
  s.clear();
  emit_load_cases(s, m);
  // The last digits are those of the product 9.81 * 1.35 in double. Dividing by the gravity and
  // multiplying back could round them differently.
  EXPECT_EQ(s, "lc0 = m.load_case(\"g\")\nlc0.self_weight(gx=0, gy=0, gz=-13.243500000000001)\n\n");

  // A model without load cases adds nothing, not even a blank line.
  m.load_cases.clear();
  s.clear();
  emit_load_cases(s, m);
  EXPECT_EQ(s, "");
}

}  // namespace
