// A pull reader of JSON text for the file formats that read JSON back: the
// caller walks the values it expects and the reader checks the syntax on the
// way, with the messages and places of a strict reader ("expected `,` or
// `]`", "trailing comma", "EOF while parsing an object", ...).
//
// Places are the line and column of the last byte read (column 0 before the
// first byte of a line): for a malformed text the offending byte, for a text
// that ends too early its last byte.  A record reader built on this reports
// its own refusals (missing or repeated keys, wrong kinds) at `pos()`.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "io/json_writer.hpp"

namespace vlx_io {

struct JsonPos {
  uint64_t line = 1;
  uint64_t column = 0;
};

struct JsonError {
  std::string message;
  JsonPos pos;
  // "<message> at line L column C".
  std::string text() const;
};

struct JsonNumber {
  enum class Kind : uint8_t { PosInt, NegInt, Float };
  Kind kind = Kind::PosInt;
  uint64_t u = 0;   // PosInt
  int64_t i = 0;    // NegInt (below zero)
  double f = 0.0;   // Float ("-0" reads as -0.0, integers beyond 64 bits as the nearest double)
};

class JsonReader {
 public:
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

  explicit JsonReader(std::string_view text) : s_(text) {}

  // The kind of the next value (whitespace skipped); nothing is consumed.
  vlx_base::Result<Kind, JsonError> peek();

  vlx_base::Status<JsonError> begin_object();
  // After begin_object or a member's value: the next key (its ':' consumed),
  // or nothing at the closing brace.
  vlx_base::Result<std::optional<std::string>, JsonError> next_key();

  vlx_base::Status<JsonError> begin_array();
  // After begin_array or an item: true when an item follows (not consumed),
  // false at the closing bracket (consumed).
  vlx_base::Result<bool, JsonError> next_item();

  vlx_base::Result<std::string, JsonError> read_string();
  vlx_base::Result<JsonNumber, JsonError> read_number();
  vlx_base::Result<bool, JsonError> read_bool();
  vlx_base::Status<JsonError> read_null();
  // Any value, checked and dropped (nesting limited to 128 levels).
  vlx_base::Status<JsonError> skip_value();
  // Any value, held whole (a positive integer above the signed 64-bit range
  // is held as the nearest double).
  vlx_base::Result<JsonValue, JsonError> read_value();

  // What the next value is, for an "invalid type: {}, expected {}" refusal:
  // "null", "boolean `true`", "integer `7`", "floating point `1.5`" (the
  // writer's float form), "string \"...\"" (these are read, so `pos()` is
  // their last byte), or "sequence" and "map" (not read).
  vlx_base::Result<std::string, JsonError> describe_next();

  // Only whitespace may follow the root value.
  vlx_base::Status<JsonError> finish();

  // The place of the last byte read.
  JsonPos pos() const { return pos_of(i_); }
  JsonError error(std::string message) const { return JsonError{std::move(message), pos()}; }
  // A refusal placed at the next byte (the offending byte counts as read).
  JsonError error_at_next(std::string message) const;
  // A refusal placed at the closing quotation mark of the last key read.
  JsonError error_at_key(std::string message) const { return JsonError{std::move(message), pos_of(key_end_)}; }

 private:
  JsonPos pos_of(size_t consumed) const;
  void skip_ws();
  bool at_end() const { return i_ >= s_.size(); }
  vlx_base::Status<JsonError> literal(std::string_view word);
  vlx_base::Result<JsonValue, JsonError> value(bool keep);

  vlx_base::Status<JsonError> open(char c);

  std::string_view s_;
  size_t i_ = 0;
  size_t key_end_ = 0;  // bytes consumed up to the last key's closing quotation mark
  std::string open_;   // the containers open, 'a' or 'o' each
  std::string first_;  // per open container: '1' until its first member
};

// The whole text as one JSON value followed only by whitespace.
vlx_base::Result<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace vlx_io
