// The schema-version and provenance members of stored files.
#include "io/provenance.hpp"

#include <array>

#include "io/json_records.hpp"

namespace vlx_io {

void write_schema_version_field(JsonWriter& w, uint32_t version) {
  w.key("schema_version");
  w.unsigned_integer(version);
}

void write_provenance_field(JsonWriter& w, const Provenance& p) {
  w.key("provenance");
  w.begin_object();
  w.key("generator");
  w.string(p.generator);
  w.key("note");
  w.string(p.note);
  w.end_object();
}

// Both texts are required by the field table, so a successful read has replaced the default
// generator that `p` starts out with.
vlx_base::Result<Provenance, JsonError> read_provenance(JsonReader& r) {
  static constexpr std::array<JsonField, 2> kFields{{{"generator"}, {"note"}}};
  Provenance p;
  // `k` is the index of the key in kFields, 0 for the generator and 1 for the note, so the table's
  // order and the choice below must change together.
  auto s = read_json_record(r, "Provenance", kFields, [&](size_t k) -> JsonStatus {
    auto t = read_json_text(r);
    if (!t) return vlx_base::Err{std::move(t).error()};
    (k == 0 ? p.generator : p.note) = std::move(t).value();
    return vlx_base::Unit{};
  });
  if (!s) return vlx_base::Err{std::move(s).error()};
  return p;
}

}  // namespace vlx_io
