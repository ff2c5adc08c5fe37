// What a deck reads and lowers to when it is accepted: defaults, the empty
// and null rules, number forms, aliases, and the model records built.
#include <gtest/gtest.h>

#include <cmath>

#include "io/deck_load.hpp"
#include "io/deck_records.hpp"
#include "io/yaml_scalar.hpp"

namespace {

using namespace vlx_io;
using namespace vlx_model;

// Uses EXPECT because a gtest ASSERT can only return from a void function. A failed read is
// recorded and an empty ModelDto comes back, so tests that index into a list can first assert its
// size.
ModelDto read(const std::string& text) {
  auto r = ModelDto::deserialize(text);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? std::move(r).value() : ModelDto{};
}

// Runs both stages, text to ModelDto and then ModelDto to Model. A deck that fails to read is
// still lowered, as an empty ModelDto, so one bad text may be reported twice; the first report is
// the cause.
Model lowered(const std::string& text) {
  auto r = ModelDto::lower(read(text));
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? std::move(r).value() : Model{};
}

// Each record leaves something out in a different way: a missing key, an empty value, `~`, `null`,
// `{}` or `[]`. The checks below fix which of these mean absent and which mean present but empty.
TEST(DeckReading, DefaultsAndEmptyValues) {
  const ModelDto d = read(
      "option: 3\n"
      "units:\n"
      "materials:\n"
      "  - {id: 1, E: 210000}\n"
      "  - {id: 2, E: 1, name: ~, rho: , alpha_temp: null}\n"
      "sections:\n"
      "  - {id: 1, kind: null, props: {}, props_or: , name: ~}\n"
      "bars:\n"
      "  - {id: 1, n1: 1, n2: 2, section: 1, material: 1, ecc_or: , releases: }\n"
      "supports:\n"
      "  - {node: 4, fixed: , elastic_diag: [1, 2, 3]}\n"
      "cable_elements:\n"
      "  - {id: 1, n1: 1, n2: 2, l0: 0, ea: 1}\n"
      "load_cases:\n"
      "  - {id: 1, loads: [{type: bar_linear, bar: 1, x1: 0.5}, {type: ~}, {type: support_disp, node: 1, dx: ~}]}\n"
      "  - {id: 2, loads: }\n"
      "study:\n"
      "  - {bar: 1, rel: []}\n");
  // The deck holds a bare 3, but the field is a text, so the number's spelling is kept.
  EXPECT_EQ(d.option, "3");
  EXPECT_FALSE(d.units);
  ASSERT_EQ(d.materials.size(), 2u);
  EXPECT_EQ(d.materials[0].E, 210000.0);
  // Material 1 gives only `id` and `E`; the other values checked here are defaults.
  EXPECT_EQ(d.materials[0].nu, 0.2);
  EXPECT_EQ(d.materials[0].g_dyn, 9.81);
  // `~`, an empty value and `null` all leave an optional field unset.
  EXPECT_FALSE(d.materials[1].name || d.materials[1].rho || d.materials[1].alpha_temp);
  // A text field that is not optional takes the word `null` as its text, while the optional `name:
  // ~` beside it becomes unset.
  EXPECT_EQ(d.sections[0].kind, "null");
  EXPECT_FALSE(d.sections[0].name);
  // `{}` makes a record that is present with its fields unset, whereas the empty `props_or` makes
  // no record at all.
  ASSERT_TRUE(d.sections[0].props);
  EXPECT_FALSE(d.sections[0].props->sx);
  EXPECT_FALSE(d.sections[0].props_or);
  EXPECT_FALSE(d.bars[0].ecc_or);
  // For a list an empty value means no items, not an error.
  EXPECT_TRUE(d.bars[0].releases.empty());
  EXPECT_EQ(d.bars[0].beta, 0.0);
  EXPECT_TRUE(d.supports[0].fixed.empty());
  // Three values are accepted where six belong: reading does not check this length, so a later
  // stage has to deal with it.
  EXPECT_EQ(d.supports[0].elastic_diag->size(), 3u);
  EXPECT_EQ(d.cable_elements[0].w, 0.0);
  const LoadDto& l = d.load_cases[0].loads[0];
  // Only `x1` is in the deck; `x2` and `frame` show the defaults of a load.
  EXPECT_EQ(l.x1, 0.5);
  EXPECT_EQ(l.x2, 1.0);
  EXPECT_EQ(l.frame, "global");
  EXPECT_FALSE(d.load_cases[0].loads[2].dx);
  // As with `kind`, the load's `type` is a plain text, so `~` survives as the one-character word.
  EXPECT_EQ(d.load_cases[0].loads[1].type, "~");
  EXPECT_TRUE(d.load_cases[1].loads.empty());
  // An empty `rel` list stays distinct from an absent `rel`, so code after the reader can tell
  // them apart.
  ASSERT_TRUE(d.study[0].rel);
  EXPECT_TRUE(d.study[0].rel->empty());
}

// For these values the reader keeps a shape and drops the content. Null forms give no shape, and
// only an untagged empty collection counts as empty.
TEST(DeckReading, FreeValuesKeepOnlyTheirShape) {
  struct Case {
    const char* text;
    std::optional<FreeShape> shape;
  };
  // `[[]]` is Other because the outer list has one item, and `!t []` is Other because of its tag,
  // although nothing is inside it.
  for (const Case& c : {Case{"combinations:", std::nullopt}, Case{"combinations: ~", std::nullopt},
                        Case{"combinations: []", FreeShape::EmptySequence},
                        Case{"combinations: {}", FreeShape::EmptyMapping}, Case{"combinations: [[]]", FreeShape::Other},
                        Case{"combinations: !t []", FreeShape::Other}, Case{"combinations: 0", FreeShape::Other}}) {
    EXPECT_EQ(read(std::string("option: plane\n") + c.text + "\n").combinations, c.shape) << c.text;
  }
}

TEST(DeckReading, NumberForms) {
  struct Case {
    const char* text;
    double value;
  };
  // The edges: `1e-400` underflows to zero instead of failing, 2^64 is read as a double, and
  // infinity is taken in several letter cases and with a sign.
  for (const Case& c : {Case{"3", 3.0}, Case{"+3", 3.0}, Case{".5", 0.5}, Case{"5.", 5.0}, Case{"-.5e1", -5.0},
                        Case{"1E-3", 1e-3}, Case{"1e-400", 0.0}, Case{"-0", -0.0}, Case{"0.1", 0.1},
                        Case{"18446744073709551616", 18446744073709551616.0}, Case{".Inf", INFINITY},
                        Case{"-.INF", -INFINITY}, Case{"+.inf", INFINITY}}) {
    const ModelDto d = read(std::string("option: p\nnodes: [{id: 1, x: ") + c.text + ", y: 0, z: 0}]\n");
    ASSERT_EQ(d.nodes.size(), 1u) << c.text;
    EXPECT_EQ(d.nodes[0].x, c.value) << c.text;
    // Equality treats 0.0 and -0.0 as the same, so the sign bit is compared separately to catch a
    // lost minus.
    EXPECT_EQ(std::signbit(d.nodes[0].x), std::signbit(c.value)) << c.text;
  }
  // NaN differs from itself, so it cannot be a row of the table above, which compares with
  // equality.
  EXPECT_TRUE(std::isnan(read("option: p\nnodes: [{id: 1, x: .NaN, y: 0, z: 0}]\n").nodes[0].x));
  // Integer fields take base prefixes with a sign in front: `-0o17` is -(1 * 8 + 7) = -15, and
  // `0b101` is 4 + 1 = 5.
  for (auto [text, id] : {std::pair{"0x1F", 31}, {"-0o17", -15}, {"0b101", 5}, {"+7", 7}, {"0", 0}}) {
    EXPECT_EQ(read(std::string("option: p\nnodes: [{id: ") + text + ", x: 0, y: 0, z: 0}]\n").nodes[0].id, id)
        << text;
  }
  // Words a lenient reader would take for numbers stay texts.
  for (const char* text : {"inf", "nan", "1_000", "0x", "1e", "--1", "+-1", "1.2.3", "0x1G"})
    EXPECT_EQ(resolve_scalar(text, true).kind, ScalarValue::Kind::Text) << text;
}

// Aliases stand for a whole mapping (`*n`) and for a single number (`*z`) anchored inside another
// anchored record.
TEST(DeckReading, AliasesReplayWholeRecords) {
  const ModelDto d = read(
      "option: plane\n"
      "nodes:\n"
      "  - &n {id: 1, x: 0, y: 0, z: &z 2.5}\n"
      "  - *n\n"
      "  - {id: 3, x: *z, y: 0, z: 0}\n");
  ASSERT_EQ(d.nodes.size(), 3u);
  // The alias repeats the id as well, so two nodes now share id 1 and reading does not object.
  EXPECT_EQ(d.nodes[1].id, 1);
  EXPECT_EQ(d.nodes[1].z, 2.5);
  EXPECT_EQ(d.nodes[2].x, 2.5);
  // An error inside a replayed record names the place of use and the anchor's text.
  auto r = ModelDto::deserialize("option: plane\nunits: &u {id: 1.5}\nnodes: [*u]\n");
  // The anchored mapping passes under `units`, and fails only when it is replayed as a node, whose
  // id must be an integer. Column 16 is where `1.5` starts in the `units` text.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), IoError::Kind::Yaml);
  EXPECT_EQ(r.error().cause(), "nodes[0].id: invalid type: floating point `1.5`, expected i64 at line 2 column 16");
}

// One large deck where each record exercises a rule of lowering. std::get throws when a variant
// holds another alternative, so each such line checks the kind chosen as well as the values.
TEST(DeckLowering, RecordsBuilt) {
  const Model m = lowered(
      "option: Spatiale\n"
      "combinations: []\n"
      "envelopes: {}\n"
      "sections:\n"
      "  - {id: 1, kind: CONSTANT, props: {sx: 2, sy: 0.5}}\n"
      "  - {id: 2, kind: var_lin, props_or: {sx: 1}, props_ex: {sx: 2}, props: {sx: 9}}\n"
      "  - {id: 3, kind: var_lin, props_or: {}, props_ex: {}, axis: zed}\n"
      "  - {id: 4, kind: var_lin, props_or: {}, props_ex: {}, axis: Z}\n"
      "  - {id: 5, kind: var_para, props_or: {}, props_mi: {}, props_ex: {}}\n"
      "bars:\n"
      "  - {id: 9, n1: 1, n2: 2, section: 1, material: 1, releases: [rz_or, RZ_OR, ry_ex], ecc_or: [1, 2, 3],\n"
      "     soil: [1, 2, 3, 4], soil_zones: [[1, 2, 3, 4, 5]]}\n"
      "supports:\n"
      "  - {node: 1, fixed: [DX, rz], elastic_full: " +
      std::string("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21]") +
      ", elastic_diag: [1, 2, 3]}\n"
      "  - {node: 2, elastic_diag: [1, 2, 3, 4, 5, 6], rot_alpha: 0.5}\n"
      "  - {node: 3}\n"
      "load_cases:\n"
      "  - id: 4\n"
      "    name: dead\n"
      "    loads:\n"
      "      - {type: nodal_force, node: 1, fy: 2}\n"
      "      - {type: bar_uniform, bar: 9, fz: -3, frame: PRO}\n"
      "      - {type: bar_linear, bar: 9, w2: [1, 2, 3], x1: 0.25, frame: loc}\n"
      "      - {type: bar_parabolic, bar: 9, wmid: [0, 0, 1]}\n"
      "      - {type: defor_uni, bar: 9, kappa_z: 1e-3}\n"
      "      - {type: defor_lin, bar: 9, e2: [1, 2, 3, 4]}\n"
      "      - {type: defor_con, bar: 9, at: 0.5}\n"
      "      - {type: defor_dy_dz, bar: 9, at: 0.5, vy: 1}\n"
      "      - {type: support_disp, node: 2, dz: 0.01}\n"
      "      - {type: thermal_uniform, bar: 9, dt: 20}\n"
      "      - {type: self_weight}\n"
      "      - {type: Bar_Concentrated, bar: 9, at: 0.3, fy: 1}\n");
  EXPECT_EQ(m.option, AnalysisOption::Spatiale);
  // Two rules for missing properties: `ix` becomes 0.0, while `sz` stays unset, so a missing value
  // there can be told from a given zero.
  const auto& c1 = std::get<SectionConstant>(m.sections[0].kind).props;
  EXPECT_EQ(c1.sx, 2.0);
  EXPECT_EQ(c1.ix, 0.0);
  EXPECT_EQ(c1.sy, 0.5);
  EXPECT_FALSE(c1.sz);
  // Section 2 names no axis and gets 'y'. `zed` is accepted and gives 'z', while `Z` keeps its
  // capital, so code that compares the axis must allow for both cases.
  EXPECT_EQ(std::get<SectionVarLin>(m.sections[1].kind).axis, 'y');
  EXPECT_EQ(std::get<SectionVarLin>(m.sections[2].kind).axis, 'z');
  EXPECT_EQ(std::get<SectionVarLin>(m.sections[3].kind).axis, 'Z');
  EXPECT_EQ(m.sections[4].kind.index(), 2u);
  const Bar& b = m.bars[0];
  // Three names set only two flags: `rz_or` and `RZ_OR` are the same release, since case is
  // ignored and a repeat is harmless.
  EXPECT_EQ(b.releases, (EndReleases{false, true, true, false}));
  EXPECT_EQ(b.ecc_or, (Vec3{1, 2, 3}));
  EXPECT_FALSE(b.ecc_ex);
  EXPECT_EQ(b.soil, (SoilProps{1, 2, 3, 4}));
  // The first four numbers of a zone fill its SoilProps and the fifth is kept beside them.
  EXPECT_EQ(b.soil_zones, (std::vector<SoilZone>{{SoilProps{1, 2, 3, 4}, 5}}));
  // `DX` and `rz` set the first and last of six flags, again without regard to case.
  EXPECT_EQ(m.supports[0].blocked, (std::array<bool, 6>{true, false, false, false, false, true}));
  // The support gives both elastic forms. The full one wins, and the three-value `elastic_diag`,
  // too short by itself, is not refused. Index 20 is the last of the 21 values.
  EXPECT_EQ(std::get<SupportElasticFull>(m.supports[0].kind).k[20], 21.0);
  EXPECT_EQ(std::get<SupportElasticDiag>(m.supports[1].kind).k[5], 6.0);
  EXPECT_EQ(m.supports[1].rot_alpha, 0.5);
  // With no elastic entry and nothing fixed, the support takes the first alternative of the
  // variant.
  EXPECT_EQ(m.supports[2].kind.index(), 0u);
  const auto& loads = m.load_cases[0].loads;
  EXPECT_EQ(m.load_cases[0].id, 4);
  EXPECT_EQ(m.load_cases[0].name, "dead");
  // Must hold before the indexing below, which does no bounds check of its own.
  ASSERT_EQ(loads.size(), 12u);
  // Components left out of a load become zero; only `fy` was given.
  EXPECT_EQ(std::get<NodalForce>(loads[0]), (NodalForce{1, 0, 2, 0, 0, 0, 0}));
  EXPECT_EQ(std::get<BarUniform>(loads[1]), (BarUniform{9, 0, 0, -3, LoadFrame::Projected}));
  // The missing `w1` gives three zeros, `x1` is kept and `x2` falls back to 1.0. `loc` here and
  // `PRO` above show that frame names ignore case.
  EXPECT_EQ(std::get<BarLinear>(loads[2]), (BarLinear{9, 0, 0, 0, 1, 2, 3, 0.25, 1.0, LoadFrame::Local}));
  EXPECT_EQ(std::get<BarParabolic>(loads[3]).wzm, 1.0);
  EXPECT_EQ(std::get<ImposedStrain>(loads[4]).kappa_z, 1e-3);
  // With no positions given the strain covers 0.0 to 1.0, and the missing start values are zeros.
  EXPECT_EQ(std::get<ImposedStrainLinear>(loads[5]), (ImposedStrainLinear{9, 0.0, 1.0, {}, {1, 2, 3, 4}}));
  EXPECT_EQ(std::get<Dislocation>(loads[6]), (Dislocation{9, 0.5, {}}));
  EXPECT_EQ(std::get<ShearDislocation>(loads[7]), (ShearDislocation{9, 0.5, 1, 0}));
  // An imposed displacement differs from a force: components not given stay unset instead of
  // becoming zero, so only the third one is imposed.
  EXPECT_EQ(std::get<SupportDisp>(loads[8]), (SupportDisp{2, Opt6{std::nullopt, std::nullopt, 0.01}}));
  EXPECT_EQ(std::get<Thermal>(loads[9]), (Thermal{9, 20, 0, 0}));
  // Without components, the gravity of LoadCase.self_weight().
  EXPECT_EQ(std::get<SelfWeight>(loads[10]), (SelfWeight{0, 0, -9.81}));
  // The mixed-case type name is still recognised, and without a `frame` the load is in the global
  // one.
  EXPECT_EQ(std::get<BarConcentrated>(loads[11]), (BarConcentrated{9, 0.3, 0, 1, 0, 0.0, 0.0, 0.0, LoadFrame::Global}));
}

TEST(DeckLowering, UncheckedValuesPassToTheModelCheck) {
  // Unknown references, repeated ids and zero-length bars are the model check's to refuse.
  const Model m = lowered(
      "option: plane\nnodes: [{id: 1, x: 0, y: 0, z: 0}, {id: 1, x: 0, y: 0, z: 0}]\n"
      "bars: [{id: 5, n1: 1, n2: 1, section: 8, material: 9}]\n");
  // Both nodes with id 1 survive: lowering neither merges nor refuses them.
  EXPECT_EQ(m.nodes.size(), 2u);
  // The section number is carried over although the deck defines no section 8.
  EXPECT_EQ(m.bars[0].section, 8);
  EXPECT_TRUE(m.warping_sections.empty());
}

}  // namespace
