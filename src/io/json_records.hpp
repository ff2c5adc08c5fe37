// Reading fixed records out of JSON text with the pull reader: a record is an
// object of known keys (unknown keys skipped, a repeated key refused, absent
// required keys reported at the closing brace, the first in key order) or
// the array of its field values in key order.  The refusal texts are those
// of a strict record reader: "missing field `a`", "duplicate field `a`",
// "invalid type: map, expected u32", "invalid length 1, expected struct X
// with 2 elements" (an array form too short or too long), ...
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "io/json_reader.hpp"

namespace vlx_io {

struct JsonField {
  std::string_view key;
  bool required = true;  // in the object form
  // The array form may end before this field (it then reads as absent); by
  // default the array form needs every field.
  bool array_may_end = false;
  // A key added to a record whose array form already had its length: the
  // length a short array is told it needs leaves such keys out.
  bool added_later = false;
};

using JsonStatus = vlx_base::Status<JsonError>;

// Reads field k of the record with `read_field(k)`.  `name` is the record's
// name as shown in refusals ("StoredResults" -> "struct StoredResults").
template <class F>
JsonStatus read_json_record(JsonReader& r, std::string_view name, std::span<const JsonField> fields, F&& read_field);

// "invalid type: <what follows>, expected <expected>", after reading what
// follows (a text, number or literal) or at the byte before it (list, map).
JsonError json_invalid_type(JsonReader& r, std::string_view expected);

vlx_base::Result<double, JsonError> read_json_f64(JsonReader& r);
vlx_base::Result<int64_t, JsonError> read_json_i64(JsonReader& r);
vlx_base::Result<uint32_t, JsonError> read_json_u32(JsonReader& r);
// The full unsigned 64-bit range, read exactly.
vlx_base::Result<uint64_t, JsonError> read_json_u64(JsonReader& r);
vlx_base::Result<bool, JsonError> read_json_bool(JsonReader& r);
vlx_base::Result<std::string, JsonError> read_json_text(JsonReader& r);
// A list of exactly six numbers ("an array of length 6").
JsonStatus read_json_six(JsonReader& r, std::array<double, 6>& out);
// A list of exactly N items, each read with `read_item(k)`: fewer or more
// fail with "invalid length k, expected an array of length N" (k the number
// found, the extra items counted to the closing bracket).
template <size_t N, class F>
JsonStatus read_json_fixed(JsonReader& r, F&& read_item);
// After `read` items of a list: skips what is left of it up to and including
// its closing bracket and returns the list's whole length.
vlx_base::Result<size_t, JsonError> json_items_left(JsonReader& r, size_t read);
// A list whose items are read one by one with `read_item()`.
template <class F>
JsonStatus read_json_list(JsonReader& r, F&& read_item);

}  // namespace vlx_io

#include "io/json_records_impl.hpp"
