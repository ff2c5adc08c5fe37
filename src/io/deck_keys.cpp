// Key tables of the deck records: declared key order, value kinds, which keys
// are required, the defaults an absent key takes and the documentation the
// deck's schema carries.
#include <algorithm>

#include "io/deck_records.hpp"

namespace vlx_io {

namespace {

using K = ValueKind;
using D = KeyDefault;

constexpr D kNone{};
// The fallback opt and free_key give, so a key left out of the deck reads as null and the lowering
// can tell it from a written 0.
constexpr D kNull{D::Kind::Null, 0.0, {}};
constexpr D kEmptyList{D::Kind::EmptyList, 0.0, {}};
// Wraps a plain number as a default, so nu absent from a material reads as 0.2 and g_dyn as 9.81.
constexpr D num(double v) { return D{D::Kind::Number, v, {}}; }

// A key the deck must write. It gets no fallback here, since there is no value to fall back on.
constexpr KeySpec req(std::string_view name, K kind, std::string_view record = {}) {
  KeySpec k{};
  k.name = name;
  k.kind = kind;
  k.required = true;
  k.record = record;
  return k;
}
// A key that may be absent or null. For the Numbers kind n is the fixed length of the list: 3 for
// ecc_or, 4 for soil. lower_bar indexes those lists up to n - 1 without a length test, so n and
// the indices there have to change together.
constexpr KeySpec opt(std::string_view name, K kind, uint8_t n = 0) {
  KeySpec k{};
  k.name = name;
  k.kind = kind;
  k.optional = true;
  k.n = n;
  k.fallback = kNull;
  return k;
}
// Unlike opt, this leaves the optional flag unset and puts a real value in place of an absent key,
// so the lowering reads the field without testing for presence. For NumbersList, n is the length
// of one inner list, not of the outer one.
constexpr KeySpec with_default(std::string_view name, K kind, D fallback, uint8_t n = 0) {
  KeySpec k{};
  k.name = name;
  k.kind = kind;
  k.fallback = fallback;
  k.n = n;
  return k;
}
// The record text has to equal a name in kRecordSpecs byte for byte, because find_record_spec
// compares without folding case.
constexpr KeySpec list_of(std::string_view name, std::string_view record) {
  KeySpec k{};
  k.name = name;
  k.kind = K::RecordList;
  k.record = record;
  return k;
}
// Takes the spec by value and hands back the changed copy, so it can wrap any of the builders
// inside a constexpr table.
constexpr KeySpec describe(KeySpec k, std::string_view text) {
  k.description = text;
  return k;
}

// ---- root ------------------------------------------------------------------

constexpr std::string_view kOptionWords[] = {"plane", "grill", "spatiale"};

// The three words are compared again, as literals, in ModelDto::lower. A word added to
// kOptionWords alone would pass the table and then be refused there as an unknown option.
constexpr KeySpec option_key() {
  KeySpec k = req("option", K::Text);
  k.description =
      "Analysis option fixing the active DOF set (one of `plane`/`grill`/`spatiale`). The schema\n"
      "validates the canonical lowercase form; the loader also accepts uppercase variants.";
  k.words = kOptionWords;
  return k;
}

// The table puts no limit on the content. For combinations and envelopes the limit is applied in
// ModelDto::lower, which lets through nothing but absent or empty blocks; units is not read there
// at all.
constexpr KeySpec free_key(std::string_view name, std::string_view text) {
  KeySpec k{};
  k.name = name;
  k.kind = K::Free;
  k.optional = true;
  k.fallback = kNull;
  k.description = text;
  return k;
}

// ModelDto::lower turns these blocks into the model, except study, which the deck loader takes out
// and checks before lowering, or drops when no study is asked for.
constexpr KeySpec kModelKeys[] = {
    option_key(),
    free_key("units", "Informational only (the engine is unit-agnostic except code laws); accepts arbitrary content."),
    list_of("materials", "MaterialDto"),
    list_of("sections", "SectionDto"),
    list_of("nodes", "NodeDto"),
    list_of("bars", "BarDto"),
    list_of("supports", "SupportDto"),
    describe(list_of("cable_elements", "CableElementDto"),
             "Catenary cable elements. Consumed ONLY by the geometric-NL\n"
             "driver `solve_cable_static` (Python binding); every linear/iterative solve — including\n"
             "the YAML/CLI `solve_static` runner — hard-rejects a cable-carrying model with a typed\n"
             "message routing the user to the cable driver."),
    list_of("load_cases", "LoadCaseDto"),
    list_of("study", "StudySectionDto"),
    free_key("combinations",
             "Declarative combinations: not lowered. The loader accepts the key absent, null, `[]` or `{}` and\n"
             "refuses any other content by name; combine the results from Python (`Results.combine`)."),
    free_key("envelopes",
             "Declarative envelopes: not lowered. The loader accepts the key absent, null, `[]` or `{}` and\n"
             "refuses any other content by name; envelope the results from Python (`Results.envelope`)."),
};

// ---- structural records ----------------------------------------------------

constexpr KeySpec kMaterialKeys[] = {
    req("id", K::Integer),
    opt("name", K::Text),
    req("E", K::Number),
    with_default("nu", K::Number, num(0.2)),
    opt("rho", K::Number),
    with_default("g_dyn", K::Number, num(9.81)),
    opt("alpha_temp", K::Number),
};

constexpr std::string_view kKindWords[] = {"constant", "var_lin", "var_para"};

// As with the option, lower_section branches on the same three words, so a new kind needs a word
// here and a branch there.
constexpr KeySpec kind_key() {
  KeySpec k = req("kind", K::Text);
  k.description =
      "Section kind: `constant`, `var_lin` (linear taper), or `var_para` (parabolic taper). The\n"
      "schema validates the canonical lowercase form; the loader also accepts uppercase variants.";
  k.words = kKindWords;
  return k;
}

// Which of these blocks is needed depends on kind, and a key table cannot say that, so they are
// all optional here. lower_section then demands props for constant, props_or and props_ex for
// var_lin, and these two plus props_mi for var_para.
constexpr KeySpec props_key(std::string_view name) {
  KeySpec k{};
  k.name = name;
  k.kind = K::Record;
  k.optional = true;
  k.record = "PropsDto";
  return k;
}

constexpr KeySpec kSectionKeys[] = {
    req("id", K::Integer),
    opt("name", K::Text),
    kind_key(),
    props_key("props"),
    props_key("props_or"),
    props_key("props_mi"),
    props_key("props_ex"),
    describe(opt("axis", K::Text),
             "`var_lin` only: which local dimension varies, `\"y\"` or `\"z\"` (default `\"y\"`). The inertia bending\n"
             "across the varying dimension (its *height*) interpolates as degree-3 — cube of linearly-interpolated\n"
             "cube roots of the end inertias — the other linearly (CCS §2.5): `y` ⇒ `iz` cubic, `z` ⇒ `iy` cubic."),
};

// No property is required. lower_props reads an absent sx, ix, iy or iz as 0 and keeps the others
// as absent, so a missing shear area is not mistaken for a zero one.
constexpr KeySpec kPropsKeys[] = {
    opt("sx", K::Number),  opt("sy", K::Number),  opt("sz", K::Number),   opt("ix", K::Number),
    opt("iy", K::Number),  opt("iz", K::Number),  opt("ipol", K::Number), opt("vy", K::Number),
    opt("wy", K::Number),  opt("vz", K::Number),  opt("wz", K::Number),   opt("exty", K::Number),
    opt("extz", K::Number),
};

// All three coordinates are required under every option, so a plane deck writes z as well.
constexpr KeySpec kNodeKeys[] = {
    req("id", K::Integer),
    req("x", K::Number),
    req("y", K::Number),
    req("z", K::Number),
};

// The last number of a soil_zones entry is where the zone ends, and the next zone starts there: on
// a bar of length 10, entries ending at 4 and 10 cover 0 to 4 and 4 to 10.
constexpr KeySpec kBarKeys[] = {
    req("id", K::Integer),
    req("n1", K::Integer),
    req("n2", K::Integer),
    req("section", K::Integer),
    req("material", K::Integer),
    with_default("beta", K::Number, num(0.0)),
    with_default("releases", K::TextList, kEmptyList),
    opt("ecc_or", K::Numbers, 3),
    opt("ecc_ex", K::Numbers, 3),
    describe(opt("soil", K::Numbers, 4), "Winkler soil moduli `[kfx, kfy, kfz, kmx]` (local axes)."),
    describe(with_default("soil_zones", K::NumbersList, kEmptyList, 5),
             "Per-zone Winkler soil: each entry is `[kfx, kfy, kfz, kmx, x_end]` with `x_end` the absolute\n"
             "abscissa of the zone's far edge (ascending; the last should equal the bar length). Takes precedence\n"
             "over `soil`."),
};

// Records the exact entry count of a NumberList, whose length the kind itself does not fix.
// lower_support tests the sizes 6 and 21 again before it copies the values.
constexpr KeySpec counted(KeySpec k, uint8_t items) {
  k.items = items;
  return k;
}

// The 21 entries are the columns of the lower triangle, 6 + 5 + 4 + 3 + 2 + 1, so K11 is at index
// 6 and K22 at index 11. When both elastic keys are written, lower_support takes elastic_full and
// does not look at elastic_diag.
constexpr KeySpec kSupportKeys[] = {
    req("node", K::Integer),
    with_default("fixed", K::TextList, kEmptyList),
    describe(counted(opt("elastic_diag", K::NumberList), 6),
             "Diagonal elastic stiffness per global DOF — exactly 6 entries `[kdx,kdy,kdz,krx,kry,krz]`."),
    describe(counted(opt("elastic_full", K::NumberList), 21),
             "Coupled elastic support: the symmetric 6x6 stiffness as its **column-packed lower triangle**\n"
             "`[K00, K10..K50, K11, K21..K51, K22, ..., K55]` (21 entries), in the node's support frame. The spring\n"
             "DOFs must be left free (not in `fixed`)."),
    opt("rot_alpha", K::Number),
};

constexpr KeySpec kCableKeys[] = {
    req("id", K::Integer),
    req("n1", K::Integer),
    req("n2", K::Integer),
    req("l0", K::Number),
    req("ea", K::Number),
    with_default("w", K::Number, num(0.0)),
};

// ---- loads and study -------------------------------------------------------

constexpr KeySpec kLoadCaseKeys[] = {
    req("id", K::Integer),
    opt("name", K::Text),
    list_of("loads", "LoadDto"),
};

// Long and short spellings in pairs; parse_frame has to accept all six.
constexpr std::string_view kFrameWords[] = {"global", "glo", "local", "loc", "projected", "pro"};

// The default is itself run through parse_frame when a bar load leaves the frame out, so it must
// stay one of kFrameWords.
constexpr KeySpec frame_key() {
  KeySpec k = with_default("frame", K::Text, D{D::Kind::Text, 0.0, "global"});
  k.description =
      "Load frame for distributed/concentrated bar loads: `global`/`glo`, `local`/`loc`, or\n"
      "`projected`/`pro`. The schema validates the canonical lowercase form; the loader also\n"
      "accepts uppercase variants (e.g. `GLO`).";
  k.words = kFrameWords;
  return k;
}

// For components where leaving one out means no contribution. The displacements dx to rz use opt
// instead, because for a support an absent component and a prescribed 0 are different things.
constexpr KeySpec zero(std::string_view name) { return with_default(name, K::Number, num(0.0)); }

constexpr std::string_view kGravityText =
    "A component of the gravity vector of a `self_weight` (and, for `gy` and `gz`, a gradient of `thermal`). A\n"
    "self_weight that writes none of `gx`, `gy`, `gz` weighs under (0, 0, -9.81), as LoadCase.self_weight() does,\n"
    "in a `spatiale` or `grill` deck, and is refused in a `plane` deck; one that writes any takes the others as 0.";

// One flat record holds the keys of all load types, so type is the sole required key; kLoadKinds
// says which of the others belong to which type. The zero defaults of gx, gy and gz hide whether
// they were written, which is why the lowering asks gravity_given.
constexpr KeySpec kLoadKeys[] = {
    req("type", K::Text),
    opt("node", K::Integer),
    opt("bar", K::Integer),
    zero("fx"),
    zero("fy"),
    zero("fz"),
    zero("mx"),
    zero("my"),
    zero("mz"),
    frame_key(),
    opt("dx", K::Number),
    opt("dy", K::Number),
    opt("dz", K::Number),
    opt("rx", K::Number),
    opt("ry", K::Number),
    opt("rz", K::Number),
    zero("dt"),
    describe(zero("gy"), kGravityText),
    describe(zero("gz"), kGravityText),
    describe(zero("gx"), kGravityText),
    zero("at"),
    opt("w1", K::Numbers, 3),
    opt("w2", K::Numbers, 3),
    opt("wmid", K::Numbers, 3),
    zero("eps_x"),
    zero("kappa_x"),
    zero("kappa_y"),
    zero("kappa_z"),
    zero("x1"),
    with_default("x2", K::Number, num(1.0)),
    opt("e1", K::Numbers, 4),
    opt("e2", K::Numbers, 4),
    opt("jump", K::Numbers, 4),
    zero("vy"),
    zero("vz"),
};

// The rule that exactly one of divisions, rel and abs is set cannot be expressed by the flags, so
// all three are optional here and study_request counts them, refusing none as well as two or
// three.
constexpr KeySpec kStudyKeys[] = {
    req("bar", K::Integer),
    opt("name", K::Text),
    opt("divisions", K::Count),
    opt("rel", K::NumberList),
    opt("abs", K::NumberList),
};

constexpr std::string_view kStudyDoc =
    "A study-section block (legacy ETUDE/SUP/SEUL). Exactly one of `divisions` / `rel` / `abs` selects the\n"
    "abscissa mode:\n"
    "```yaml\n"
    "study:\n"
    "  - bar: 1\n"
    "    name: span        # optional label\n"
    "    divisions: 8      # PAS-style: 8 equal segments ⇒ 9 sections\n"
    "  - bar: 2\n"
    "    rel: [0.0, 0.5, 1.0]   # explicit relative abscissae ξ∈[0,1]\n"
    "  - bar: 3\n"
    "    abs: [0.0, 2.5]        # explicit distances from the origin end\n"
    "```";

constexpr std::string_view kCableDoc =
    "A catenary cable element: anchors `n1`/`n2` (node ids), unstrained length `l0` (> 0),\n"
    "axial rigidity `ea` (> 0), weight per unit unstrained length `w` (>= 0, global -Z;\n"
    "element data — always active in the cable driver, not a load).";

// ---- load kinds ------------------------------------------------------------

using W = std::string_view;

// From here on, a Words array holds the spellings of one load type with the canonical one first,
// and a Keys array the keys that type uses. lower_load compares against its own literals, so a
// spelling added here alone would be listed as known and still be refused.
constexpr W kNodalWords[] = {"nodal_force"};
constexpr W kNodalKeys[] = {"node", "fx", "fy", "fz", "mx", "my", "mz"};
constexpr W kNodeOnly[] = {"node"};
constexpr W kUniformWords[] = {"bar_uniform"};
constexpr W kUniformKeys[] = {"bar", "frame", "fx", "fy", "fz"};
constexpr W kBarOnly[] = {"bar"};
constexpr W kLinearWords[] = {"bar_linear"};
constexpr W kLinearKeys[] = {"bar", "frame", "w1", "w2", "x1", "x2"};
constexpr W kParabolicWords[] = {"bar_parabolic"};
constexpr W kParabolicKeys[] = {"bar", "frame", "w1", "wmid", "w2"};
constexpr W kStrainWords[] = {"imposed_strain", "defor", "defor_uni"};
constexpr W kStrainKeys[] = {"bar", "eps_x", "kappa_x", "kappa_y", "kappa_z"};
constexpr W kStrainLinWords[] = {"imposed_strain_linear", "defor_lin"};
constexpr W kStrainLinKeys[] = {"bar", "x1", "x2", "e1", "e2"};
constexpr W kDislocationWords[] = {"dislocation", "defor_con"};
constexpr W kDislocationKeys[] = {"bar", "at", "jump"};
// The key at defaults to 0 in kLoadKeys, so after reading, lower_load cannot see that it was left
// out; the need for it is stated here.
constexpr W kBarAt[] = {"bar", "at"};
constexpr W kShearWords[] = {"shear_dislocation", "defor_dy_dz"};
constexpr W kShearKeys[] = {"bar", "at", "vy", "vz"};
constexpr W kSettlementWords[] = {"support_disp"};
constexpr W kSettlementKeys[] = {"node", "dx", "dy", "dz", "rx", "ry", "rz"};
// The three spellings share one key list because lower_load makes the same Thermal load of each,
// with dt, gy and gz taken together.
constexpr W kThermalWords[] = {"thermal", "thermal_uniform", "thermal_gradient"};
constexpr W kThermalKeys[] = {"bar", "dt", "gy", "gz"};
constexpr W kWeightWords[] = {"self_weight"};
constexpr W kWeightKeys[] = {"gx", "gy", "gz"};
constexpr W kConcentratedWords[] = {"bar_concentrated"};
// No moments here: lower_load does not read mx, my or mz for a concentrated bar load.
constexpr W kConcentratedKeys[] = {"bar", "frame", "at", "fx", "fy", "fz"};

// Columns are the accepted words, the keys used and the keys that must be written. self_weight has
// an empty last column because it names no bar or node. Row order shows in the message for an
// unknown type, which lists the words as they stand here.
const LoadKindSpec kLoadKinds[] = {
    {kNodalWords, kNodalKeys, kNodeOnly},
    {kUniformWords, kUniformKeys, kBarOnly},
    {kLinearWords, kLinearKeys, kBarOnly},
    {kParabolicWords, kParabolicKeys, kBarOnly},
    {kStrainWords, kStrainKeys, kBarOnly},
    {kStrainLinWords, kStrainLinKeys, kBarOnly},
    {kDislocationWords, kDislocationKeys, kBarAt},
    {kShearWords, kShearKeys, kBarAt},
    {kSettlementWords, kSettlementKeys, kNodeOnly},
    {kThermalWords, kThermalKeys, kBarOnly},
    {kWeightWords, kWeightKeys, {}},
    {kConcentratedWords, kConcentratedKeys, kBarAt},
};

// Folds the first argument and not the second, so lower must already be lower case: "Defor_Lin"
// matches "defor_lin", but not the other way round. The length test comes first and keeps lower[i]
// in range.
bool same_ascii_word(std::string_view written, std::string_view lower) {
  if (written.size() != lower.size()) return false;
  for (size_t i = 0; i < written.size(); ++i) {
    char c = written[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Held apart from kRecordSpecs, so find_record_spec("ModelDto") gives a null pointer; the root is
// reached through model_record_spec.
const RecordSpec kModelSpec{"ModelDto", kModelKeys, {}};

// By name, in ascending byte order.
const RecordSpec kRecordSpecs[] = {
    {"BarDto", kBarKeys, {}},
    {"CableElementDto", kCableKeys, kCableDoc},
    {"LoadCaseDto", kLoadCaseKeys, {}},
    {"LoadDto", kLoadKeys, {}},
    {"MaterialDto", kMaterialKeys, {}},
    {"NodeDto", kNodeKeys, {}},
    {"PropsDto", kPropsKeys, {}},
    {"SectionDto", kSectionKeys, {}},
    {"StudySectionDto", kStudyKeys, kStudyDoc},
    {"SupportDto", kSupportKeys, {}},
};

}  // namespace

const RecordSpec& model_record_spec() { return kModelSpec; }

// The span views a table of static storage, so it and pointers into it stay valid as long as the
// program runs.
std::span<const RecordSpec> deck_record_specs() { return kRecordSpecs; }

std::span<const LoadKindSpec> load_kind_specs() { return kLoadKinds; }

// Tries every spelling of every row, ignoring ASCII case, so "DEFOR" finds the imposed_strain row.
// The result points into kLoadKinds and is not to be freed; an unknown word gives null, which the
// caller has to test.
const LoadKindSpec* find_load_kind(std::string_view word) {
  for (const LoadKindSpec& k : kLoadKinds)
    for (std::string_view w : k.words)
      if (same_ascii_word(word, w)) return &k;
  return nullptr;
}

// A plain scan that does not rely on the table's order. The match is exact, case included, and an
// unknown name gives null.
const RecordSpec* find_record_spec(std::string_view name) {
  for (const RecordSpec& r : kRecordSpecs)
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace vlx_io
