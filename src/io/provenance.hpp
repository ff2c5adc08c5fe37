// Who wrote a stored file, and the two members every stored JSON file opens
// with: "schema_version" and "provenance".  Shared by the results store and
// the phasing snapshot so both write and read them the same way.
#pragma once
#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "io/json_reader.hpp"
#include "io/json_writer.hpp"

namespace vlx_io {

struct Provenance {
  std::string generator = "vantelorix";
  std::string note;
  bool operator==(const Provenance&) const = default;
};

// `"schema_version": N` as the next member of the open object.
void write_schema_version_field(JsonWriter& w, uint32_t version);
// `"provenance": {"generator": ..., "note": ...}` as the next member.
void write_provenance_field(JsonWriter& w, const Provenance& p);

// The value of a "provenance" key: an object with the required texts
// "generator" and "note" (other keys skipped), or the array form
// [generator, note].
vlx_base::Result<Provenance, JsonError> read_provenance(JsonReader& r);

}  // namespace vlx_io
