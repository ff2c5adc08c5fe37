// Scalar fields and number lists of JSON records.
#include "io/json_records.hpp"

#include <limits>

namespace vlx_io {

using vlx_base::Err;

// Turns the next JSON value into a C++ scalar, or into an error that says what was found and what
// was expected. The scalar readers share one pattern: peek at the kind, hand a wrong kind to
// json_invalid_type, and only then consume the value; failures of the reader itself pass up
// unchanged. Integers are range-checked in the signedness the reader gave them, before any
// narrowing. json_items_left finishes a list whose wanted items have already been read, so that
// its whole length can be judged.
JsonError json_invalid_type(JsonReader& r, std::string_view expected) {
  auto found = r.describe_next();
  if (!found) return std::move(found).error();
  return r.error(vlx_text::format("invalid type: {}, expected {}", *found, expected));
}

vlx_base::Result<size_t, JsonError> json_items_left(JsonReader& r, size_t read) {
  // Counting starts at the items the caller has already consumed: with read = 6 and two items
  // left, both are skipped and 8 comes back; with none left the result is 6 itself.
  for (size_t n = read;; ++n) {
    auto more = r.next_item();
    if (!more) return Err{std::move(more).error()};
    if (!*more) return n;
    if (auto s = r.skip_value(); !s) return Err{std::move(s).error()};
  }
}

vlx_base::Result<double, JsonError> read_json_f64(JsonReader& r) {
  auto kind = r.peek();
  if (!kind) return Err{std::move(kind).error()};
  if (*kind != JsonReader::Kind::Number) return Err{json_invalid_type(r, "f64")};
  auto n = r.read_number();
  if (!n) return Err{std::move(n).error()};
  switch (n->kind) {
    // Integers are accepted as doubles, but above 2^53 the cast may round: 9007199254740993
    // becomes 9007199254740992.
    case JsonNumber::Kind::PosInt: return static_cast<double>(n->u);
    case JsonNumber::Kind::NegInt: return static_cast<double>(n->i);
    case JsonNumber::Kind::Float: break;
  }
  return n->f;
}

namespace {

// An integer field within [lo, hi]; `what` names the field's type.
vlx_base::Result<int64_t, JsonError> read_integer(JsonReader& r, int64_t lo, uint64_t hi, std::string_view what) {
  auto kind = r.peek();
  if (!kind) return Err{std::move(kind).error()};
  if (*kind != JsonReader::Kind::Number) return Err{json_invalid_type(r, what)};
  auto n = r.read_number();
  if (!n) return Err{std::move(n).error()};
  switch (n->kind) {
    case JsonNumber::Kind::PosInt:
      // Compared as unsigned before the cast. Both callers pass a hi no greater than the int64_t
      // maximum, so the cast below keeps the value.
      if (n->u > hi) return Err{r.error(vlx_text::format("invalid value: integer `{}`, expected {}", n->u, what))};
      return static_cast<int64_t>(n->u);
    case JsonNumber::Kind::NegInt:
      if (n->i < lo) return Err{r.error(vlx_text::format("invalid value: integer `{}`, expected {}", n->i, what))};
      return n->i;
    case JsonNumber::Kind::Float: break;
  }
  // Reached only for the Float kind, which is refused whatever its value, never rounded.
  return Err{r.error(vlx_text::format("invalid type: floating point `{}`, expected {}", json_float_text(n->f), what))};
}

}  // namespace

vlx_base::Result<int64_t, JsonError> read_json_i64(JsonReader& r) {
  return read_integer(r, std::numeric_limits<int64_t>::min(),
                      static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), "i64");
}

vlx_base::Result<uint32_t, JsonError> read_json_u32(JsonReader& r) {
  // With lo = 0 a negative is refused, and 4294967296 is one too large, so the narrowing below
  // cannot lose bits.
  auto v = read_integer(r, 0, std::numeric_limits<uint32_t>::max(), "u32");
  if (!v) return Err{std::move(v).error()};
  return static_cast<uint32_t>(*v);
}

// Not built on read_integer, whose int64_t result cannot carry values above 9223372036854775807.
vlx_base::Result<uint64_t, JsonError> read_json_u64(JsonReader& r) {
  auto kind = r.peek();
  if (!kind) return Err{std::move(kind).error()};
  if (*kind != JsonReader::Kind::Number) return Err{json_invalid_type(r, "u64")};
  auto n = r.read_number();
  if (!n) return Err{std::move(n).error()};
  switch (n->kind) {
    case JsonNumber::Kind::PosInt: return n->u;
    case JsonNumber::Kind::NegInt:
      return Err{r.error(vlx_text::format("invalid value: integer `{}`, expected u64", n->i))};
    case JsonNumber::Kind::Float: break;
  }
  return Err{r.error(vlx_text::format("invalid type: floating point `{}`, expected u64", json_float_text(n->f)))};
}

vlx_base::Result<bool, JsonError> read_json_bool(JsonReader& r) {
  auto kind = r.peek();
  if (!kind) return Err{std::move(kind).error()};
  if (*kind != JsonReader::Kind::Bool) return Err{json_invalid_type(r, "a boolean")};
  return r.read_bool();
}

vlx_base::Result<std::string, JsonError> read_json_text(JsonReader& r) {
  auto kind = r.peek();
  if (!kind) return Err{std::move(kind).error()};
  if (*kind != JsonReader::Kind::String) return Err{json_invalid_type(r, "a string")};
  return r.read_string();
}

JsonStatus read_json_six(JsonReader& r, std::array<double, 6>& out) {
  return read_json_fixed<6>(r, [&](size_t k) -> JsonStatus {
    auto v = read_json_f64(r);
    if (!v) return Err{std::move(v).error()};
    // Items are stored as they arrive, so a failure at the fourth leaves the first three already
    // overwritten in out.
    out[k] = *v;
    return vlx_base::Unit{};
  });
}

}  // namespace vlx_io
