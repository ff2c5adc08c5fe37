// The JSON pull reader.
#include "io/json_reader.hpp"

#include <charconv>
#include <cmath>

#include "io/yaml_scalar.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vlx_io {

using vlx_base::Err;
using vlx_base::Unit;

namespace {

// Reads JSON text in one forward pass, with the caller asking for each value, key or item in turn.
// All methods share the byte offset `i_`, which never moves back, and two strings used as stacks
// with one entry per open container; `first_` tells next_item and next_key whether a comma is due.
// Errors take their place from the offset, so many failing paths consume the offending byte before
// reporting. value() drives the same public methods recursively to hold or skip a whole value, and
// parse_json adds the check that nothing follows.
constexpr size_t kMaxJsonDepth = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is no hex digit, which hex4 turns into an error.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string JsonError::text() const {
  return vlx_text::format("{} at line {} column {}", message, pos.line, pos.column);
}

JsonPos JsonReader::pos_of(size_t consumed) const {
  JsonPos p;
  // Clamped because error_at_next asks for one byte past the offset, which may lie beyond the end.
  const size_t n = consumed < s_.size() ? consumed : s_.size();
  for (size_t k = 0; k < n; ++k) {
    if (s_[k] == '\n') {
      ++p.line;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  return p;
}

// Leaves the offset alone: the offending byte is counted in the place only, not consumed.
JsonError JsonReader::error_at_next(std::string message) const { return JsonError{std::move(message), pos_of(i_ + 1)}; }

void JsonReader::skip_ws() {
  while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
}

vlx_base::Result<JsonReader::Kind, JsonError> JsonReader::peek() {
  // Whitespace is the one thing peek moves past, so calling it again gives the same answer.
  skip_ws();
  if (at_end()) return Err{error("EOF while parsing a value")};
  const char c = s_[i_];
  switch (c) {
    // The first byte alone decides, so "nul" is announced as Null and fails later in read_null.
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default:
      if (c == '-' || is_digit(c)) return Kind::Number;
      return Err{error_at_next("expected value")};
  }
}

vlx_base::Status<JsonError> JsonReader::open(char c) {
  skip_ws();
  if (at_end()) return Err{error("EOF while parsing a value")};
  if (s_[i_] != c) return Err{error_at_next(c == '[' ? "invalid type: expected a list" : "invalid type: expected a map")};
  // Tested before anything is consumed or pushed: with 126 containers open another is accepted,
  // with 127 it is refused. This also bounds the recursion of value(), which goes one level deeper
  // only after a successful open.
  if (open_.size() + 1 >= kMaxJsonDepth) return Err{error_at_next("recursion limit exceeded")};
  ++i_;
  open_.push_back(c == '[' ? 'a' : 'o');
  // The two stacks grow and shrink together; next_item and next_key pop both at the closing
  // bracket.
  first_.push_back('1');
  return Unit{};
}

vlx_base::Status<JsonError> JsonReader::begin_object() { return open('{'); }
vlx_base::Status<JsonError> JsonReader::begin_array() { return open('['); }

vlx_base::Result<bool, JsonError> JsonReader::next_item() {
  skip_ws();
  if (at_end()) return Err{error("EOF while parsing a list")};
  // Needs an open container, since `first_` must not be empty here.
  const bool first = first_.back() == '1';
  if (s_[i_] == ']') {
    ++i_;
    open_.pop_back();
    first_.pop_back();
    return false;
  }
  if (!first) {
    if (s_[i_] != ',') return Err{error_at_next("expected `,` or `]`")};
    ++i_;
    skip_ws();
    // Catches "[1,]". If the text ends after the comma, true is still returned and the read of the
    // item reports the end.
    if (!at_end() && s_[i_] == ']') return Err{error_at_next("trailing comma")};
  }
  // Set before the item is read, so when a nested container closes and its flag is popped, the
  // outer list already expects a comma.
  first_.back() = '0';
  return true;
}

// An empty optional means the object has closed, while a key written as "" comes back as an empty
// string. Repeated keys are returned each time; nothing here compares them.
vlx_base::Result<std::optional<std::string>, JsonError> JsonReader::next_key() {
  skip_ws();
  if (at_end()) return Err{error("EOF while parsing an object")};
  const bool first = first_.back() == '1';
  if (s_[i_] == '}') {
    ++i_;
    open_.pop_back();
    first_.pop_back();
    return std::optional<std::string>{};
  }
  if (!first) {
    if (s_[i_] != ',') return Err{error_at_next("expected `,` or `}`")};
    ++i_;
    skip_ws();
    if (at_end()) return Err{error("EOF while parsing an object")};
    if (s_[i_] == '}') return Err{error_at_next("trailing comma")};
  }
  if (s_[i_] != '"') return Err{error_at_next("key must be a string")};
  auto key = read_string();
  if (!key) return Err{std::move(key).error()};
  // Recorded before the blanks and the colon are passed, so that error_at_key still points at the
  // closing quotation mark.
  key_end_ = i_;
  skip_ws();
  if (at_end()) return Err{error("EOF while parsing an object")};
  if (s_[i_] != ':') return Err{error_at_next("expected `:`")};
  ++i_;
  first_.back() = '0';
  return std::optional<std::string>{std::move(key).value()};
}

vlx_base::Result<std::string, JsonError> JsonReader::read_string() {
  skip_ws();
  if (at_end()) return Err{error("EOF while parsing a value")};
  if (s_[i_] != '"') return Err{error_at_next("invalid type: expected a string")};
  ++i_;
  std::string out;
  auto hex4 = [&](uint32_t& v) -> std::optional<JsonError> {
    v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return error("EOF while parsing a string");
      // The byte is consumed before it is judged, so the error falls on the bad digit itself.
      const int h = hex_value(s_[i_++]);
      if (h < 0) return error("invalid escape");
      v = v * 16 + static_cast<uint32_t>(h);
    }
    return std::nullopt;
  };
  for (;;) {
    if (at_end()) return Err{error("EOF while parsing a string")};
    const char c = s_[i_];
    if (c == '"') {
      ++i_;
      return out;
    }
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
    // non-ASCII text would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20)
      return Err{error_at_next("control character (\\u0000-\\u001F) found while parsing a string")};
    if (c != '\\') {
      // Bytes of multi-byte characters are copied one by one as they stand, without decoding.
      out.push_back(c);
      ++i_;
      continue;
    }
    ++i_;
    if (at_end()) return Err{error("EOF while parsing a string")};
    const char e = s_[i_++];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        uint32_t cp = 0;
        if (auto err = hex4(cp)) return Err{std::move(*err)};
        if (cp >= 0xdc00 && cp <= 0xdfff) return Err{error("lone leading surrogate in hex escape")};
        if (cp >= 0xd800 && cp <= 0xdbff) {
          if (at_end() || s_[i_] != '\\') {
            // Steps over the wrong byte so the error is placed on it; at the end of the text there
            // is none to count.
            if (!at_end()) ++i_;
            return Err{error("unexpected end of hex escape")};
          }
          ++i_;
          if (at_end() || s_[i_] != 'u') {
            if (!at_end()) ++i_;
            return Err{error("unexpected end of hex escape")};
          }
          ++i_;
          uint32_t lo = 0;
          if (auto err = hex4(lo)) return Err{std::move(*err)};
          if (lo < 0xdc00 || lo > 0xdfff) return Err{error("lone leading surrogate in hex escape")};
          cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
        }
        if (cp > 0x10ffff) return Err{error("invalid unicode code point")};
        vlx_text::append_utf8(out, static_cast<char32_t>(cp));
        break;
      }
      default: return Err{error("invalid escape")};
    }
  }
}

// Walks the JSON number grammar first and converts afterwards, so forms from_chars would accept
// but JSON forbids never reach it. Reading stops at the first byte that cannot continue the
// number; in "1x" the x is left for the next call to refuse.
vlx_base::Result<JsonNumber, JsonError> JsonReader::read_number() {
  skip_ws();
  const size_t start = i_;
  if (at_end()) return Err{error("EOF while parsing a value")};
  const bool neg = s_[i_] == '-';
  if (neg) ++i_;
  // A digit must follow the sign, the point and the exponent mark, so "-", "1." and "1e" all fail
  // here.
  auto digit_needed = [&]() -> std::optional<JsonError> {
    if (at_end()) return error("EOF while parsing a value");
    if (!is_digit(s_[i_])) {
      ++i_;
      return error("invalid number");
    }
    return std::nullopt;
  };
  if (auto e = digit_needed()) return Err{std::move(*e)};
  if (s_[i_] == '0') {
    ++i_;
    // A leading zero stands alone: "0" and "0.5" pass, "01" does not.
    if (!at_end() && is_digit(s_[i_])) return Err{error_at_next("invalid number")};
  } else {
    while (!at_end() && is_digit(s_[i_])) ++i_;
  }
  bool is_float = false;
  if (!at_end() && s_[i_] == '.') {
    // A point or an exponent makes the number a Float even when its value is whole, so 1e2 reads
    // as 100.0 and not as an integer.
    is_float = true;
    ++i_;
    if (auto e = digit_needed()) return Err{std::move(*e)};
    while (!at_end() && is_digit(s_[i_])) ++i_;
  }
  if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
    is_float = true;
    ++i_;
    if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (auto e = digit_needed()) return Err{std::move(*e)};
    while (!at_end() && is_digit(s_[i_])) ++i_;
  }
  const std::string_view text = s_.substr(start, i_ - start);
  JsonNumber n;
  if (!is_float) {
    const std::string_view digits = neg ? text.substr(1) : text;
    uint64_t mag = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
    // A magnitude beyond 64 bits fails here and drops through to the double conversion below.
    if (r.ec == std::errc()) {
      if (!neg) {
        n.kind = JsonNumber::Kind::PosInt;
        n.u = mag;
        return n;
      }
      // An integer cannot hold the sign of "-0", so it is kept as a double.
      if (mag == 0) {
        n.kind = JsonNumber::Kind::Float;
        n.f = -0.0;
        return n;
      }
      if (mag <= (uint64_t{1} << 63)) {
        n.kind = JsonNumber::Kind::NegInt;
        // Negates in unsigned arithmetic, because the magnitude 2^63 has no positive signed form;
        // it yields the lowest int64_t. A larger magnitude falls through to a double.
        n.i = static_cast<int64_t>(~mag + 1);
        return n;
      }
    }
  }
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars gives the same code for too large and too small. A non-negative exponent means
    // too large, as in 1e400, and is an error; a tiny value such as 1e-400 becomes zero with its
    // sign kept.
    if (decimal_exponent(text) >= 0) return Err{error("number out of range")};
    v = neg ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || !std::isfinite(v)) {
    return Err{error("number out of range")};
  }
  n.kind = JsonNumber::Kind::Float;
  n.f = v;
  return n;
}

// Matches the word and does not look beyond it, so extra letters are left for the following call
// to refuse. A mismatching byte is consumed and the error points at it.
vlx_base::Status<JsonError> JsonReader::literal(std::string_view word) {
  skip_ws();
  for (char c : word) {
    if (at_end()) return Err{error("EOF while parsing a value")};
    if (s_[i_++] != c) return Err{error("expected ident")};
  }
  return Unit{};
}

vlx_base::Result<bool, JsonError> JsonReader::read_bool() {
  skip_ws();
  const bool t = !at_end() && s_[i_] == 't';
  // Anything not starting with 't' is tried as "false", so a wrong value fails on its first byte.
  auto r = literal(t ? "true" : "false");
  if (!r) return Err{std::move(r).error()};
  return t;
}

vlx_base::Status<JsonError> JsonReader::read_null() { return literal("null"); }

// With `keep` false the same path runs with the same checks, but nothing is stored and a null
// value is returned.
vlx_base::Result<JsonValue, JsonError> JsonReader::value(bool keep) {
  auto k = peek();
  if (!k) return Err{std::move(k).error()};
  // A default value stands for JSON null and for the results that are dropped.
  JsonValue v;
  switch (*k) {
    case Kind::Null: {
      auto r = read_null();
      if (!r) return Err{std::move(r).error()};
      return v;
    }
    case Kind::Bool: {
      auto r = read_bool();
      if (!r) return Err{std::move(r).error()};
      return keep ? JsonValue::of_bool(*r) : v;
    }
    case Kind::Number: {
      auto r = read_number();
      if (!r) return Err{std::move(r).error()};
      if (!keep) return v;
      switch (r->kind) {
        case JsonNumber::Kind::PosInt:
          // The tree's integers are signed, so 9223372036854775807 stays exact while
          // 9223372036854775808 becomes a double.
          if (r->u <= static_cast<uint64_t>(INT64_MAX)) return JsonValue::of_int(static_cast<int64_t>(r->u));
          return JsonValue::of_float(static_cast<double>(r->u));
        case JsonNumber::Kind::NegInt: return JsonValue::of_int(r->i);
        case JsonNumber::Kind::Float: return JsonValue::of_float(r->f);
      }
      return v;
    }
    case Kind::String: {
      auto r = read_string();
      if (!r) return Err{std::move(r).error()};
      return keep ? JsonValue::of_string(*r) : v;
    }
    case Kind::Array: {
      if (auto r = begin_array(); !r) return Err{std::move(r).error()};
      JsonValue a = JsonValue::array();
      for (;;) {
        auto more = next_item();
        if (!more) return Err{std::move(more).error()};
        if (!*more) break;
        auto item = value(keep);
        if (!item) return Err{std::move(item).error()};
        if (keep) a.items.push_back(std::move(item).value());
      }
      return keep ? a : v;
    }
    case Kind::Object: {
      if (auto r = begin_object(); !r) return Err{std::move(r).error()};
      JsonValue o = JsonValue::object();
      for (;;) {
        auto key = next_key();
        if (!key) return Err{std::move(key).error()};
        if (!*key) break;
        auto item = value(keep);
        if (!item) return Err{std::move(item).error()};
        if (keep) o.add(**key, std::move(item).value());
      }
      return keep ? o : v;
    }
  }
  return v;
}

vlx_base::Status<JsonError> JsonReader::skip_value() {
  auto r = value(false);
  if (!r) return Err{std::move(r).error()};
  return Unit{};
}

vlx_base::Result<JsonValue, JsonError> JsonReader::read_value() { return value(true); }

vlx_base::Result<std::string, JsonError> JsonReader::describe_next() {
  auto k = peek();
  if (!k) return Err{std::move(k).error()};
  switch (*k) {
    // Containers are left unread, so the place reported stays before their opening bracket,
    // whereas scalars below are consumed.
    case Kind::Array: return std::string("sequence");
    case Kind::Object: return std::string("map");
    case Kind::Null: {
      if (auto r = read_null(); !r) return Err{std::move(r).error()};
      return std::string("null");
    }
    case Kind::Bool: {
      auto r = read_bool();
      if (!r) return Err{std::move(r).error()};
      return std::string(*r ? "boolean `true`" : "boolean `false`");
    }
    case Kind::String: {
      auto r = read_string();
      if (!r) return Err{std::move(r).error()};
      return "string " + debug_quoted(*r);
    }
    case Kind::Number: {
      auto r = read_number();
      if (!r) return Err{std::move(r).error()};
      switch (r->kind) {
        case JsonNumber::Kind::PosInt: return "integer `" + std::to_string(r->u) + "`";
        case JsonNumber::Kind::NegInt: return "integer `" + std::to_string(r->i) + "`";
        case JsonNumber::Kind::Float: return "floating point `" + json_float_text(r->f) + "`";
      }
    }
  }
  return std::string();
}

vlx_base::Status<JsonError> JsonReader::finish() {
  skip_ws();
  // For "1 2" the error is at column 3, the first byte after the blanks.
  if (!at_end()) return Err{error_at_next("trailing characters")};
  return Unit{};
}

vlx_base::Result<JsonValue, JsonError> parse_json(std::string_view text) {
  JsonReader r(text);
  auto v = r.read_value();
  if (!v) return v;
  // Without this check, text after a complete root value would be ignored.
  if (auto f = r.finish(); !f) return Err{std::move(f).error()};
  return v;
}

}  // namespace vlx_io
