// The records of a YAML model deck as the reader fills them: what the text
// says, with the reader's defaults, before any word is given its meaning.
// Each record also has a key table (names in declared order, value kinds,
// defaults, documentation) that the reader and the deck's JSON schema share.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "io/io_error.hpp"
#include "model/model.hpp"

namespace vlx_io {

struct PropsDto {
  std::optional<double> sx, sy, sz, ix, iy, iz, ipol, vy, wy, vz, wz, exty, extz;
};

struct MaterialDto {
  int64_t id = 0;
  std::optional<std::string> name;
  double E = 0.0;
  double nu = 0.2;
  std::optional<double> rho;
  double g_dyn = 9.81;
  std::optional<double> alpha_temp;
};

struct SectionDto {
  int64_t id = 0;
  std::optional<std::string> name;
  std::string kind;
  std::optional<PropsDto> props, props_or, props_mi, props_ex;
  std::optional<std::string> axis;
};

struct NodeDto {
  int64_t id = 0;
  double x = 0.0, y = 0.0, z = 0.0;
};

struct BarDto {
  int64_t id = 0, n1 = 0, n2 = 0, section = 0, material = 0;
  double beta = 0.0;
  std::vector<std::string> releases;
  std::optional<std::array<double, 3>> ecc_or, ecc_ex;
  std::optional<std::array<double, 4>> soil;
  std::vector<std::array<double, 5>> soil_zones;
};

struct SupportDto {
  int64_t node = 0;
  std::vector<std::string> fixed;
  std::optional<std::vector<double>> elastic_diag, elastic_full;
  std::optional<double> rot_alpha;
};

struct CableElementDto {
  int64_t id = 0, n1 = 0, n2 = 0;
  double l0 = 0.0, ea = 0.0, w = 0.0;
};

struct LoadDto {
  std::string type;
  std::optional<int64_t> node, bar;
  double fx = 0.0, fy = 0.0, fz = 0.0, mx = 0.0, my = 0.0, mz = 0.0;
  std::string frame = "global";
  std::optional<double> dx, dy, dz, rx, ry, rz;
  double dt = 0.0, gy = 0.0, gz = 0.0, gx = 0.0, at = 0.0;
  std::optional<std::array<double, 3>> w1, w2, wmid;
  double eps_x = 0.0, kappa_x = 0.0, kappa_y = 0.0, kappa_z = 0.0;
  double x1 = 0.0, x2 = 1.0;
  std::optional<std::array<double, 4>> e1, e2, jump;
  double vy = 0.0, vz = 0.0;
  // Whether any of `gx`, `gy`, `gz` was written: a self weight without them
  // takes the module's default gravity (or is refused where it would load
  // nothing), it does not weigh zero.
  bool gravity_given = false;
};

struct LoadCaseDto {
  int64_t id = 0;
  std::optional<std::string> name;
  std::vector<LoadDto> loads;
};

struct StudySectionDto {
  int64_t bar = 0;
  std::optional<std::string> name;
  std::optional<uint64_t> divisions;
  std::optional<std::vector<double>> rel, abs;
};

// A free value (`units`, `combinations`, `envelopes`): nothing reads its
// content, so only its shape is kept.
enum class FreeShape : uint8_t { EmptySequence, EmptyMapping, Other };

struct ModelDto {
  std::string option;
  std::optional<FreeShape> units;  // not given when absent or null
  std::vector<MaterialDto> materials;
  std::vector<SectionDto> sections;
  std::vector<NodeDto> nodes;
  std::vector<BarDto> bars;
  std::vector<SupportDto> supports;
  std::vector<CableElementDto> cable_elements;
  std::vector<LoadCaseDto> load_cases;
  std::vector<StudySectionDto> study;
  std::optional<FreeShape> combinations, envelopes;

  // Reads a deck text; the error is of kind Yaml, its cause the reader's
  // message (path, text, place).
  static vlx_base::Result<ModelDto, IoError> deserialize(std::string_view text);

  // Gives the deck its meaning as a structural model (the study list is not
  // read); the error is of kind Model.
  static vlx_base::Result<vlx_model::Model, IoError> lower(ModelDto deck);
};

// "global"/"glo", "local"/"loc", "projected"/"pro", in any ASCII letter case.
vlx_base::Result<vlx_model::LoadFrame, IoError> parse_frame(std::string_view word);

// ---- key tables ------------------------------------------------------------

enum class ValueKind : uint8_t {
  Text,         // any scalar, as written
  Number,       // f64
  Integer,      // i64
  Count,        // u64
  TextList,     // list of texts
  NumberList,   // list of numbers, any length
  Numbers,      // list of exactly n numbers
  NumbersList,  // list of lists of exactly n numbers
  Record,       // one record
  RecordList,   // list of records
  Free,         // any content
};

struct KeyDefault {
  enum class Kind : uint8_t { None, Null, Number, EmptyList, Text };
  Kind kind = Kind::None;
  double number = 0.0;
  std::string_view text;
};

struct KeySpec {
  std::string_view name;
  ValueKind kind = ValueKind::Text;
  bool optional = false;  // null or absent: not given
  bool required = false;
  uint8_t n = 0;                   // Numbers, NumbersList: the fixed length
  std::string_view record;         // Record, RecordList: the record's name
  KeyDefault fallback;             // the schema's "default"
  std::string_view description;    // empty: none
  std::span<const std::string_view> words;  // the schema's "enum", empty: none
  uint8_t items = 0;               // NumberList with a fixed count in the schema (min = max)
};

struct RecordSpec {
  std::string_view name;
  std::span<const KeySpec> keys;
  std::string_view description;  // empty: none
};

// What each load kind reads of the flat load record: its type words
// (canonical first), the keys it reads besides `type` and, among them, those
// it cannot do without.  A key outside `keys` would be silently dropped, so
// the reader refuses it; the schema carries the same table.
struct LoadKindSpec {
  std::span<const std::string_view> words;
  std::span<const std::string_view> keys;
  std::span<const std::string_view> required;
};

std::span<const LoadKindSpec> load_kind_specs();
// The kind of a type word, in any ASCII letter case; null for an unknown word.
const LoadKindSpec* find_load_kind(std::string_view word);

// The root record and the ten records below it, root first.
const RecordSpec& model_record_spec();
std::span<const RecordSpec> deck_record_specs();  // the ten, by name order
const RecordSpec* find_record_spec(std::string_view name);

}  // namespace vlx_io
