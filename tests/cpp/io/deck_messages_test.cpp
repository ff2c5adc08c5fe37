// Exact failure texts of the deck reader, the lowering and the entry
// function, each behind the kind prefix the caller shows.
#include <gtest/gtest.h>

#include <string>

#include "io/deck_load.hpp"

namespace {

// Feeds small YAML decks to the loader and compares the whole error text, so wording, path, line
// and column are fixed together. Each test builds a table of rows, check walks it, and failure
// turns one load into a string: the error message, or a marker when the deck loads. Texts from the
// reading stage start with "YAML parse error", those from lowering and the study checks with
// "model error", so the prefix also shows which stage stopped the load. Several decks hold two
// faults, which fixes the one that is reported first.
struct Row {
  const char* what;
  // An owning string, because many decks are joined from shared fragments such as kBar or from
  // repeated brackets.
  std::string deck;
  // The complete text, positions included. Adding a space or a line to a deck therefore moves the
  // numbers expected here.
  std::string message;
};

// Gives a successful load a text of its own, so a deck that should fail but loads shows up as an
// ordinary mismatch in the table. The same marker lets a test state that a deck must load, as the
// nesting and alias limits do.
std::string failure(const std::string& deck) {
  auto r = vlx_io::load_deck_yaml_str(deck);
  // Has to come before the error is read, since a successful result holds none.
  if (r) return "(loaded)";
  return r.error().message();
}

// Uses EXPECT and not ASSERT, so one wrong row does not hide the rows after it. The row's label is
// printed on a mismatch, because the message alone may not tell which deck produced it.
void check(const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(failure(r.deck), r.message) << r.what;
}

// The order matters as much as the names: the text is compared literally with the list in the
// unknown-field message for the root.
const std::string kRootKeys =
    "`option`, `units`, `materials`, `sections`, `nodes`, `bars`, `supports`, `cable_elements`, `load_cases`, "
    "`study`, `combinations`, `envelopes`";

// Writes a YAML list of n ones: ones(3) gives "[1, 1, 1]" and ones(0) gives "[]". The lowering
// rows use ones(20), one entry short of the 21 that a packed 6 by 6 triangle needs (6 * 7 / 2).
std::string ones(int n) {
  std::string s = "[";
  for (int k = 0; k < n; ++k) s += k ? ", 1" : "1";
  return s + "]";
}

// A bar record with its brace left open, so that a row can append one more key and close it. Its
// length is part of the expected columns: after "  - " the 45 characters fill columns 5 to 49, ",
// ecc_or: " fills 50 to 59, and the value is reported at column 60. Changing this text shifts the
// columns for ecc_or, releases and soil_zones alike.
const std::string kBar = "{id: 1, n1: 1, n2: 2, section: 1, material: 1";

TEST(DeckReader, RecordAndValueMessages) {
  // Scalars are typed by how they are written: 1e3 is a float even though its value is whole,
  // while '1' and 007 are texts, and none of them passes as an id. A blank list item differs from
  // an explicit null: blank counts as a record without keys or a list of length 0, while ~ is
  // reported as a unit value. Repeated keys in free values are compared after parsing, so 0x10 and
  // 16 collide, as do 1.5e30 and 15e29. Fixed lists word a short and a long input differently.
  check({
      {"missing key, block record start",
       "option: plane\nmaterials: []\nsections: []\nnodes: []\nbars:\n  - id: 1\n    n1: 1\n    n2: 2\n"
       "    section: 1\n",
       "YAML parse error: bars[0]: missing field `material` at line 6 column 5"},
      {"unknown root key lists all twelve", "option: plane\nOption: x\n",
       "YAML parse error: unknown field `Option`, expected one of " + kRootKeys + " at line 2 column 1"},
      {"material key case", "option: plane\nmaterials:\n  - {id: 1, e: 2}\n",
       "YAML parse error: materials[0]: unknown field `e`, expected one of `id`, `name`, `E`, `nu`, `rho`, "
       "`g_dyn`, `alpha_temp` at line 3 column 13"},
      {"merge key is unknown", "option: plane\nnodes:\n  - {<<: {id: 1}}\n",
       "YAML parse error: nodes[0]: unknown field `<<`, expected one of `id`, `x`, `y`, `z` at line 3 column 6"},
      {"float for an integer", "option: plane\nnodes:\n  - {id: 1.0, x: 0, y: 0, z: 0}\n",
       "YAML parse error: nodes[0].id: invalid type: floating point `1.0`, expected i64 at line 3 column 10"},
      {"exponent shown positional", "option: plane\nnodes:\n  - {id: 1e3}\n",
       "YAML parse error: nodes[0].id: invalid type: floating point `1000.0`, expected i64 at line 3 column 10"},
      {"quoted integer is a text", "option: plane\nnodes:\n  - {id: '1'}\n",
       "YAML parse error: nodes[0].id: invalid type: string \"1\", expected i64 at line 3 column 10"},
      {"leading zero is a text", "option: plane\nnodes:\n  - {id: 007}\n",
       "YAML parse error: nodes[0].id: invalid type: string \"007\", expected i64 at line 3 column 10"},
      {"beyond u64", "option: plane\nnodes:\n  - {id: 18446744073709551616}\n",
       "YAML parse error: nodes[0].id: invalid type: integer `18446744073709551616` as u128, expected i64 at line 3 "
       "column 10"},
      {"beyond i64 below", "option: plane\nnodes:\n  - {id: -9223372036854775809}\n",
       "YAML parse error: nodes[0].id: invalid type: integer `-9223372036854775809` as i128, expected i64 at line 3 "
       "column 10"},
      {"u64 but not i64", "option: plane\nnodes:\n  - {id: 9223372036854775808}\n",
       "YAML parse error: nodes[0].id: invalid type: integer `9223372036854775808`, expected i64 at line 3 column 10"},
      {"string escapes", "option: plane\nnodes:\n  - {id: \"a\\\"b\\\\c\\td\\x1b\"}\n",
       "YAML parse error: nodes[0].id: invalid type: string \"a\\\"b\\\\c\\td\\u{1b}\", expected i64 at line 3 "
       "column 10"},
      {"hex integer is not a number", "option: plane\nnodes:\n  - {id: 1, x: 0x10}\n",
       "YAML parse error: nodes[0].x: invalid value: integer `16` written as `0x10`, expected f64: a real number is "
       "written in decimal (0x, 0o and 0b forms are read for integer ids and counts only) at line 3 column 16"},
      {"overflowing decimal is not a number", "option: plane\nnodes:\n  - {id: 1, x: 1e400}\n",
       "YAML parse error: nodes[0].x: invalid type: string \"1e400\", expected f64 at line 3 column 16"},
      {"boolean", "option: plane\nnodes:\n  - {id: 1, x: True}\n",
       "YAML parse error: nodes[0].x: invalid type: boolean `true`, expected f64 at line 3 column 16"},
      {"yes is a text", "option: plane\nnodes:\n  - {id: 1, x: yes}\n",
       "YAML parse error: nodes[0].x: invalid type: string \"yes\", expected f64 at line 3 column 16"},
      {"empty value for a number", "option: plane\nnodes:\n  - id: 1\n    x:\n",
       "YAML parse error: nodes[0].x: invalid type: unit value, expected f64 at line 4 column 7"},
      {"null for a number", "option: plane\nmaterials:\n  - {id: 1, E: 1, nu: null}\n",
       "YAML parse error: materials[0].nu: invalid type: unit value, expected f64 at line 3 column 23"},
      {"special float for an integer", "option: plane\nnodes:\n  - {id: .nan}\n",
       "YAML parse error: nodes[0].id: invalid type: floating point `NaN`, expected i64 at line 3 column 10"},
      {"negative count", "option: plane\nstudy:\n  - {bar: 1, divisions: -1}\n",
       "YAML parse error: study[0].divisions: invalid type: integer `-1`, expected usize at line 3 column 25"},
      {"fractional count", "option: plane\nstudy:\n  - {bar: 1, divisions: 2.5}\n",
       "YAML parse error: study[0].divisions: invalid type: floating point `2.5`, expected usize at line 3 column 25"},
      {"short fixed list", "option: plane\nbars:\n  - " + kBar + ", ecc_or: [1, 2]}\n",
       "YAML parse error: bars[0].ecc_or: invalid length 2, expected an array of length 3 at line 3 column 60"},
      {"long fixed list", "option: plane\nbars:\n  - " + kBar + ", ecc_or: [1, 2, 3, 4]}\n",
       "YAML parse error: bars[0].ecc_or: invalid length 4, expected sequence of 3 elements at line 3 column 60"},
      {"soil zone of four", "option: plane\nbars:\n  - " + kBar + ", soil_zones: [[1, 2, 3, 4]]}\n",
       "YAML parse error: bars[0].soil_zones[0]: invalid length 4, expected an array of length 5 at line 3 column "
       "65"},
      {"empty soil zone is a list of none", "option: plane\nbars:\n  - id: 1\n    soil_zones:\n      -\n",
       "YAML parse error: bars[0].soil_zones[0]: invalid length 0, expected an array of length 5 at line 5 column 8"},
      {"item of a fixed list", "option: plane\nload_cases:\n  - {id: 1, loads: [{type: t, w1: [1, a, 3]}]}\n",
       "YAML parse error: load_cases[0].loads[0].w1[1]: invalid type: string \"a\", expected f64 at line 3 column "
       "39"},
      {"duplicate at the record's first key", "option: plane\nbars:\n  - id: 1\n    n1: 1\n    id: 2\n",
       "YAML parse error: bars[0]: duplicate field `id` at line 3 column 5"},
      {"duplicate at 1:1 has no place", "nodes: []\noption: plane\nnodes: []\n",
       "YAML parse error: duplicate field `nodes`"},
      {"null list", "option: plane\nmaterials: ~\n",
       "YAML parse error: materials: invalid type: unit value, expected a sequence at line 2 column 12"},
      {"null releases", "option: plane\nbars:\n  - " + kBar + ", releases: null}\n",
       "YAML parse error: bars[0].releases: invalid type: unit value, expected a sequence at line 3 column 62"},
      {"fixed as one text", "option: plane\nsupports:\n  - {node: 1, fixed: dx dy}\n",
       "YAML parse error: supports[0].fixed: invalid type: string \"dx dy\", expected a sequence at line 3 column "
       "22"},
      {"scalar as a record", "option: plane\nbars:\n  - 5\n",
       "YAML parse error: bars[0]: invalid type: integer `5`, expected struct BarDto at line 3 column 5"},
      {"null as a record", "option: plane\nload_cases:\n  - ~\n",
       "YAML parse error: load_cases[0]: invalid type: unit value, expected struct LoadCaseDto at line 3 column 5"},
      {"empty item is a record of no keys", "option: plane\nbars:\n  -\n",
       "YAML parse error: bars[0]: missing field `id` at line 3 column 4"},
      {"node as a sequence", "option: plane\nnodes:\n  - [1, 0, 0, 0]\n",
       "YAML parse error: nodes[0]: invalid type: sequence, expected struct NodeDto at line 3 column 5"},
      {"mapping key", "option: plane\nnodes:\n  - {[a]: 1}\n",
       "YAML parse error: nodes[0]: invalid type: sequence, expected field identifier at line 3 column 6"},
      {"map for a text", "option: {a: 1}\n",
       "YAML parse error: option: invalid type: map, expected a string at line 1 column 9"},
      {"root is a list", "[1]\n", "YAML parse error: invalid type: sequence, expected struct ModelDto"},
      {"root list placed", "\n- 1\n",
       "YAML parse error: invalid type: sequence, expected struct ModelDto at line 2 column 1"},
      {"empty text", "", "YAML parse error: missing field `option`"},
      {"comments only", "# nothing\n", "YAML parse error: missing field `option` at line 2 column 1"},
      {"a record's missing key is tested in declared order", "option: plane\nnodes:\n  - {id: 1, x: 0}\n",
       "YAML parse error: nodes[0]: missing field `y` at line 3 column 5"},
      {"repeated key in a free value", "option: plane\nunits: {a: 1, a: 2}\n",
       "YAML parse error: units: duplicate entry with key \"a\" at line 2 column 8"},
      {"repeated key nested in a free value", "option: plane\ncombinations:\n  x: [{~: 1, null: 2}]\n",
       "YAML parse error: combinations.x[0]: duplicate entry with null key at line 3 column 7"},
      {"repeated numeric key", "option: plane\nunits: {0x10: a, 16: b}\n",
       "YAML parse error: units: duplicate entry with key 16 at line 2 column 8"},
      {"repeated boolean key", "option: plane\nunits: {true: a, True: b}\n",
       "YAML parse error: units: duplicate entry with key `true` at line 2 column 8"},
      {"repeated collection key", "option: plane\nunits: {[1]: a, [1]: b}\n",
       "YAML parse error: units: duplicate entry in YAML map at line 2 column 8"},
      {"repeated float key", "option: plane\nunits: {1.5e30: a, 15e29: b}\n",
       "YAML parse error: units: duplicate entry with key 1.5e30 at line 2 column 8"},
  });
}

TEST(DeckReader, DocumentAndSyntaxMessages) {
  // Two numbers here come from counting. The control character sits after 14 bytes of the first
  // line and 7 of "units: ", so its zero-based position is 21. In the depth row the first bracket
  // is at column 8 and the 128th at column 135, which is where nesting reaches level 129, the root
  // mapping being level 1.
  check({
      {"mapping value in a plain scalar", "option: plane\nunits:\n  a: 1\n  bbb: c: d\n",
       "YAML parse error: mapping values are not allowed in this context at line 4 column 9"},
      {"problem and context",
       "# deck\noption: plane\nunits: 1\nmaterials: []\nsections: []\nnodes: []\n  - x\n",
       "YAML parse error: did not find expected key at line 7 column 3, while parsing a block mapping at line 2 "
       "column 1"},
      {"byte offset only", "option: plane\nunits: \x01\n",
       "YAML parse error: control characters are not allowed at position 21"},
      {"a record fault before the broken place wins", "option: plane\nnodes:\n  - {id: x}\nunits: [\n",
       "YAML parse error: nodes[0].id: invalid type: string \"x\", expected i64 at line 3 column 10"},
      {"second document", "option: plane\n---\n",
       "YAML parse error: deserializing from YAML containing more than one document is not supported"},
      {"fault in the first document first", "option: 1\nnodes: ~\n---\n",
       "YAML parse error: nodes: invalid type: unit value, expected a sequence at line 2 column 8"},
      {"document end marker alone", "option: x\n...\n", "model error: unknown option 'x'"},
      {"unknown anchor", "option: plane\nnodes: *x\n", "YAML parse error: unknown anchor at line 2 column 8"},
      {"anchor defined after its alias", "option: plane\nunits: [*a, &a 1]\n",
       "YAML parse error: unknown anchor at line 2 column 9"},
      {"depth 129", "option: plane\nunits: " + std::string(128, '[') + std::string(128, ']') + "\n",
       "YAML parse error: recursion limit exceeded at line 2 column 135"},
  });
  // The accepted side of the limit: 127 lists inside the root mapping make 128 levels, one fewer
  // than the last row above.
  EXPECT_EQ(failure("option: plane\nunits: " + std::string(127, '[') + std::string(127, ']') + "\n"), "(loaded)");
}

// Covers the two ways in which a short or simple text could cost far too much work: aliases that
// multiply when replayed, and nesting that recurses. It also checks that ordinary heavy use of an
// alias still loads, so the limit cannot just be tightened.
TEST(DeckReader, AliasBudgetAndDepthStopWithoutExpanding) {
  // Nine levels of ten: a billion leaves if expanded.
  std::string bomb = "option: plane\nunits:\n  a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  std::string prev = "a";
  // Eight lines, b to i, on top of the ten leaves of a: each multiplies the count by ten, giving
  // 10^9 at i.
  for (char c = 'b'; c <= 'i'; ++c) {
    // The explicit std::string is needed, since adding a char to a string literal would move a
    // pointer instead of joining text. For c = 'b' the line starts "  b: &b [".
    bomb += std::string("  ") + c + ": &" + c + " [";
    // Refers only to the anchor of the line before, which is already defined; an alias ahead of
    // its anchor would fail as an unknown anchor instead.
    for (int k = 0; k < 10; ++k) bomb += (k ? ", *" : "*") + prev;
    bomb += "]\n";
    // Changed only after the line is finished, so that the next level points to this one.
    prev = std::string(1, c);
  }
  // The message carries no line or column, unlike the recursion limit.
  EXPECT_EQ(failure(bomb), "YAML parse error: repetition limit exceeded");
  // The same bomb replayed as records, and as a free value's keys.
  EXPECT_EQ(failure(bomb + "bars: *i\n"), "YAML parse error: repetition limit exceeded");
  // A long document earns a budget from its events seen after the replays.
  std::string late = "option: plane\nunits: [&a [1, 2], ";
  // Each alias replays a list of two numbers, which is four parser events: list start, two
  // scalars, list end. The 400 aliases thus stand for 1600 events.
  for (int k = 0; k < 400; ++k) late += "*a, ";
  late += "0]\nnodes: [";
  // Every record adds ten more events of its own: four keys, four values and the two ends of the
  // mapping. The comma left after the last record is legal in a YAML flow list and adds no empty
  // item.
  for (int k = 0; k < 10; ++k) late += "{id: " + std::to_string(k) + ", x: 0, y: 0, z: 0}, ";
  late += "]\n";
  EXPECT_EQ(failure(late), "(loaded)");

  // Two million brackets fail at the same column as the deck with 128, which shows that the reader
  // stops at the limit and does not first descend to the bottom.
  const std::string deep = "option: plane\nunits: " + std::string(1000000, '[') + std::string(1000000, ']') + "\n";
  EXPECT_EQ(failure(deep), "YAML parse error: recursion limit exceeded at line 2 column 135");
}

// The decks here are well-formed YAML, yet some rows still expect a parse error, because the keys
// of a load are checked against its type while reading. A missing `bar` is caught there, but a
// `bar` that is present and null passes the reader and fails in the lowering. The path counts
// loads from 0 and the text in brackets from 1, so loads[1] is also "load 2". The case id is named
// correctly even when it is written after the loads.
TEST(DeckLowering, Messages) {
  // Left open after "kind: " so that a row supplies the kind, further keys and the closing brace.
  const std::string sec = "sections:\n  - {id: 7, kind: ";
  // Rows with several faults fix the order of the checks: option first, then combinations before
  // envelopes; props_or, props_mi, props_ex for var_para; elastic_full before elastic_diag. Words
  // are lower-cased before they are compared and shown, but not trimmed, so 'PLANE ' stays unknown
  // because of its space. Load types are reported by their main name: DEFOR appears as
  // imposed_strain, thermal_gradient as thermal. Releases and supports depend on the option: rz_or
  // is accepted under Plane and refused under Grill, and dx likewise.
  check({
      {"option", "option: spatial\n", "model error: unknown option 'spatial'"},
      {"option shown lower-cased", "option: 'PLANE '\n", "model error: unknown option 'plane '"},
      {"option before everything", "option: x\nsections: [{id: 1, kind: k}]\n", "model error: unknown option 'x'"},
      {"combinations", "option: plane\ncombinations: [a]\nenvelopes: [b]\n",
       "model error: `combinations` is present in the YAML deck but the YAML front-end does not lower declarative "
       "COMB/ENV (use the programmatic API or a legacy deck); remove the block or leave it empty"},
      {"envelopes", "option: plane\ncombinations: {}\nenvelopes: [b]\n",
       "model error: `envelopes` is present in the YAML deck but the YAML front-end does not lower declarative "
       "COMB/ENV (use the programmatic API or a legacy deck); remove the block or leave it empty"},
      {"section kind", "option: plane\n" + sec + "Cone}\n", "model error: section 7 unknown kind 'cone'"},
      {"constant", "option: plane\n" + sec + "constant}\n", "model error: section 7 constant requires props"},
      {"var_lin or", "option: plane\n" + sec + "var_lin}\n", "model error: section 7 var_lin requires props_or"},
      {"var_lin ex", "option: plane\n" + sec + "VAR_LIN, props_or: {}}\n",
       "model error: section 7 var_lin requires props_ex"},
      {"var_lin axis beyond one byte", "option: plane\n" + sec + "var_lin, props_or: {}, props_ex: {}, axis: ζ}\n",
       "model error: section 7 VAR LIN axis 'ζ' (must be 'y' or 'z')"},
      {"var_para or", "option: plane\n" + sec + "var_para}\n", "model error: section 7 var_para requires props_or"},
      {"var_para mi", "option: plane\n" + sec + "var_para, props_or: {}, props_ex: {}}\n",
       "model error: section 7 var_para requires props_mi"},
      {"var_para ex", "option: plane\n" + sec + "var_para, props_or: {}, props_mi: {}}\n",
       "model error: section 7 var_para requires props_ex"},
      {"release word", "option: plane\nbars:\n  - " + kBar + ", releases: [rz_or, ry_mid]}\n",
       "model error: unknown release 'ry_mid'"},
      {"release inactive", "option: plane\nbars:\n  - " + kBar + ", releases: [RZ_OR, ry_ex]}\n",
       "model error: release 'ry_ex' acts on rotation DOF index 4, which is inactive under Plane"},
      {"release inactive grill", "option: grill\nbars:\n  - " + kBar + ", releases: [rz_or]}\n",
       "model error: release 'rz_or' acts on rotation DOF index 5, which is inactive under Grill"},
      {"dof word", "option: plane\nsupports:\n  - {node: 1, fixed: [x]}\n", "model error: unknown DOF 'x'"},
      {"dof inactive", "option: plane\nsupports:\n  - {node: 1, fixed: [dx, DZ]}\n",
       "model error: DOF 'dz' is inactive under Plane (only the option's active DOFs may be fixed)"},
      {"dof inactive grill", "option: grill\nsupports:\n  - {node: 1, fixed: [dx]}\n",
       "model error: DOF 'dx' is inactive under Grill (only the option's active DOFs may be fixed)"},
      {"elastic_full count", "option: plane\nsupports:\n  - {node: 3, elastic_full: " + ones(20) + "}\n",
       "model error: support node 3 elastic_full needs 21 entries (column-packed lower triangle), got 20"},
      {"elastic_full wins over elastic_diag",
       "option: plane\nsupports:\n  - {node: 3, elastic_full: " + ones(20) + ", elastic_diag: [1]}\n",
       "model error: support node 3 elastic_full needs 21 entries (column-packed lower triangle), got 20"},
      {"elastic_diag count", "option: plane\nsupports:\n  - {node: 3, elastic_diag: [1, 2, 3, 4, 5, 6, 7]}\n",
       "model error: support node 3 elastic_diag needs 6 entries (dx,dy,dz,rx,ry,rz), got 7"},
      {"load type", "option: plane\nload_cases: [{id: 1, loads: [{type: wind}]}]\n",
       "model error: unsupported load type 'wind' (known types: nodal_force, bar_uniform, bar_linear, bar_parabolic, "
       "imposed_strain, defor, defor_uni, imposed_strain_linear, defor_lin, dislocation, defor_con, shear_dislocation, "
       "defor_dy_dz, support_disp, thermal, thermal_uniform, thermal_gradient, self_weight, bar_concentrated)"},
      {"requires names the first word", "option: plane\nload_cases: [{id: 1, loads: [{type: DEFOR}]}]\n",
       "YAML parse error: load_cases[0].loads[0]: missing field `bar` for a load of type `imposed_strain` (load case "
       "1, load 1) at line 2 column 30"},
      {"a null bar is left to the lowering", "option: plane\nload_cases: [{id: 1, loads: [{type: DEFOR, bar: ~}]}]\n",
       "model error: imposed_strain requires 'bar'"},
      {"thermal alias", "option: plane\nload_cases: [{id: 1, loads: [{type: thermal_gradient}]}]\n",
       "YAML parse error: load_cases[0].loads[0]: missing field `bar` for a load of type `thermal` (load case 1, "
       "load 1) at line 2 column 30"},
      {"node load", "option: plane\nload_cases: [{id: 1, loads: [{type: support_disp}]}]\n",
       "YAML parse error: load_cases[0].loads[0]: missing field `node` for a load of type `support_disp` (load case "
       "1, load 1) at line 2 column 30"},
      {"a key of another type", "option: plane\nload_cases: [{id: 7, loads: [{type: nodal_force, node: 1},\n"
       "    {type: Bar_Linear, bar: 2, fy: -1}]}]\n",
       "YAML parse error: load_cases[0].loads[1].fy: `fy` is not a key of a load of type `bar_linear` (load case 7, "
       "load 2; its keys are `type`, `bar`, `frame`, `w1`, `w2`, `x1`, `x2`) at line 3 column 36"},
      {"the case id read after its loads", "option: plane\nload_cases: [{loads: [{type: self_weight, bar: 1}], id: 3}]\n",
       "YAML parse error: load_cases[0].loads[0].bar: `bar` is not a key of a load of type `self_weight` (load case "
       "3, load 1; its keys are `type`, `gx`, `gy`, `gz`) at line 2 column 48"},
      {"empty frame", "option: plane\nload_cases: [{id: 1, loads: [{type: bar_uniform, bar: 1, frame: ''}]}]\n",
       "model error: unknown load frame ''"},
      {"reference before frame", "option: plane\nload_cases: [{id: 1, loads: [{type: bar_linear, frame: x}]}]\n",
       "YAML parse error: load_cases[0].loads[0]: missing field `bar` for a load of type `bar_linear` (load case 1, "
       "load 1) at line 2 column 30"},
      {"reference before frame, bar null",
       "option: plane\nload_cases: [{id: 1, loads: [{type: bar_linear, bar: null, frame: x}]}]\n",
       "model error: bar_linear requires 'bar'"},
  });
}

// Study requests are checked in two steps with the lowering between them. The count of modes comes
// first, so a request without one is reported even when the option is wrong too. Whether the bar
// exists can only be decided on the lowered model, so with an unknown option the bad bar 99 goes
// unreported.
TEST(DeckEntry, StudyChecksAndPrecedence) {
  // The smallest deck with a bar to refer to: two nodes one unit apart and bar 1. It names section
  // 1 and material 1 without defining them, and the load at the end still succeeds. It closes with
  // a line break so that `study` can follow as a root key.
  const std::string model =
      "option: plane\nnodes: [{id: 1, x: 0, y: 0, z: 0}, {id: 2, x: 1, y: 0, z: 0}]\nbars:\n  - " + kBar + "}\n";
  // A mode counts as set when its value is not null, however empty: `rel: ~` gives 0 found, while
  // divisions 0 with two empty lists gives 3. The huge division count is 2^64 - 1, the largest
  // that fits an unsigned 64-bit integer, so it passes the reader and is stopped by the study
  // limit instead. Positions of NaN values count from 0, so the second entry of [0.5, .nan] is
  // position 1.
  check({
      {"two modes", model + "study: [{bar: 1, rel: [0.5], abs: [1]}]\n",
       "model error: study section on bar 1 must set exactly one of `divisions`, `rel`, `abs` (found 2)"},
      {"no mode", model + "study: [{bar: 1, rel: ~}]\n",
       "model error: study section on bar 1 must set exactly one of `divisions`, `rel`, `abs` (found 0)"},
      {"three modes", model + "study: [{bar: 1, divisions: 0, rel: [], abs: []}]\n",
       "model error: study section on bar 1 must set exactly one of `divisions`, `rel`, `abs` (found 3)"},
      {"unknown bar", model + "study: [{bar: 99, rel: []}]\n", "model error: study section references unknown bar 99"},
      {"study shape before lowering", "option: x\nstudy: [{bar: 1}]\n",
       "model error: study section on bar 1 must set exactly one of `divisions`, `rel`, `abs` (found 0)"},
      {"lowering before study bars", "option: x\nstudy: [{bar: 99, rel: [0]}]\n", "model error: unknown option 'x'"},
      {"no bars: the first request fails", "option: plane\nstudy: [{bar: 1, divisions: 4}]\n",
       "model error: study section references unknown bar 1"},
      {"division count beyond the limit", model + "study: [{bar: 1, divisions: 18446744073709551615}]\n",
       "model error: study section on bar 1: divisions 18446744073709551615 exceeds the limit of 1000000 segments "
       "per study request"},
      {"NaN relative abscissa", model + "study: [{bar: 1, rel: [0.5, .nan]}]\n",
       "model error: study section on bar 1: study abscissa at position 1 is NaN"},
      {"NaN absolute abscissa", model + "study: [{bar: 1, abs: [.NaN]}]\n",
       "model error: study section on bar 1: study abscissa at position 0 is NaN"},
  });
  // The accepted edge of the rules above: an empty list is a valid mode, and 1000000 divisions is
  // still within the limit.
  auto ok = vlx_io::load_deck_yaml_str(model + "study: [{bar: 1, rel: []}, {bar: 1, divisions: 1000000}]\n");
  // ASSERT, because the next line reads the value, which exists only after a successful load.
  ASSERT_TRUE(ok);
  // One entry for each request: the two are not merged although both name bar 1, and the empty one
  // is not dropped.
  EXPECT_EQ(ok->second.size(), 2u);
}

}  // namespace
