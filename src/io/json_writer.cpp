// The JSON writer and the value tree.
#include "io/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vlx_io {

// Builds indented JSON text by appending to a string the caller owns, and holds a value tree that
// is written through the same writer. Each value passes through before_value, which writes the
// comma and line break its place calls for; key does this itself and sets after_key_ so that the
// value stays on the key's line. levels_ has one entry per open container: its size gives the
// indentation, and each count tells whether a comma is due. write_json walks a JsonValue
// recursively over those calls.
void append_json_float(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0.0) {
    // The comparison above holds for both zeros, so the sign bit is what tells them apart.
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back to the same double.
  // These are at most 17, so both buffers are ample.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = sci.find('e');
  int exp10 = 0;
  // from_chars accepts a minus but not a plus, so a plus is stepped over: "1.25e+04" gives exp10 =
  // 4.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  std::string_view mant = sci.substr(0, e);
  const bool neg = mant[0] == '-';
  if (neg) mant.remove_prefix(1);
  char dbuf[32];
  size_t nd = 0;
  for (char c : mant)
    if (c != '.') dbuf[nd++] = c;
  const std::string_view digits(dbuf, nd);
  if (neg) out += '-';
  const int n = static_cast<int>(digits.size());
  if (exp10 >= -5 && exp10 <= 15) {
    if (exp10 >= 0) {
      const int units = exp10 + 1;
      if (n <= units) {
        // 12500 has digits "125" and exp10 = 4, hence 5 places before the point: two zeros are
        // added, then ".0".
        out.append(digits);
        out.append(static_cast<size_t>(units - n), '0');
        out.append(".0");
      } else {
        // 123.45 has digits "12345" and exp10 = 2, so the point falls after the third digit.
        out.append(digits, 0, static_cast<size_t>(units));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(units));
      }
    } else {
      out.append("0.");
      // 0.000025 is 2.5e-05: -exp10 - 1 = 4 zeros stand between the point and "25".
      out.append(static_cast<size_t>(-exp10 - 1), '0');
      out.append(digits);
    }
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exp10 < 0 ? '-' : '+');
    char ebuf[8];
    // The exponent is written anew from its absolute value because to_chars pads it to two digits:
    // "1.5e-07" becomes "1.5e-7".
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, exp10 < 0 ? -exp10 : exp10);
    out.append(ebuf, er.ptr);
  }
}

std::string json_float_text(double v) {
  std::string s;
  append_json_float(s, v);
  return s;
}

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char ch : s) {
    // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass the test for
    // control characters below; as unsigned they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out.append(buf);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void JsonWriter::newline_indent(size_t depth) {
  out_.push_back('\n');
  out_.append(2 * depth, ' ');
}

void JsonWriter::before_value() {
  // key has already written the comma, the line break and the count for this member, so the value
  // adds none.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& l = levels_.back();
  if (l.count++ != 0) out_.push_back(',');
  newline_indent(levels_.size());
}

// Needs an open container, since levels_.back() is read unchecked, and the value must be written
// before the next key or the close.
void JsonWriter::key(std::string_view k) {
  Level& l = levels_.back();
  if (l.count++ != 0) out_.push_back(',');
  newline_indent(levels_.size());
  append_json_string(out_, k);
  out_.append(": ");
  after_key_ = true;
}

void JsonWriter::open(char c, bool object) {
  // Must come before the push, so that the new container is counted and indented as an item of its
  // parent.
  before_value();
  out_.push_back(c);
  levels_.push_back(Level{object, 0});
}

void JsonWriter::close(char c) {
  const bool empty = levels_.back().count == 0;
  levels_.pop_back();
  // The level is already popped, so the bracket lines up with the line that opened the container;
  // an empty one closes on the same line.
  if (!empty) newline_indent(levels_.size());
  out_.push_back(c);
}

void JsonWriter::string(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}
void JsonWriter::integer(int64_t v) { raw(std::to_string(v)); }
void JsonWriter::unsigned_integer(uint64_t v) { raw(std::to_string(v)); }
void JsonWriter::number(double v) {
  before_value();
  append_json_float(out_, v);
}
void JsonWriter::boolean(bool v) { raw(v ? "true" : "false"); }
void JsonWriter::null() { raw("null"); }
void JsonWriter::raw(std::string_view text) {
  before_value();
  out_.append(text);
}

// The factories set the kind and its one matching field. The rest keep their defaults, which
// matters because the defaulted operator== compares every field, not just the one in use.
JsonValue JsonValue::of_bool(bool b) {
  JsonValue v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}
JsonValue JsonValue::of_int(int64_t i) {
  JsonValue v;
  v.kind = Kind::Int;
  v.integer = i;
  return v;
}
JsonValue JsonValue::of_float(double f) {
  JsonValue v;
  v.kind = Kind::Float;
  v.number = f;
  return v;
}
JsonValue JsonValue::of_string(std::string_view s) {
  JsonValue v;
  v.kind = Kind::String;
  v.text = s;
  return v;
}
JsonValue JsonValue::array(std::vector<JsonValue> items) {
  JsonValue v;
  v.kind = Kind::Array;
  v.items = std::move(items);
  return v;
}
JsonValue JsonValue::object() {
  JsonValue v;
  v.kind = Kind::Object;
  return v;
}

// The reference points into the members vector, so a later add to the same object may invalidate
// it. Repeated keys are not merged: both are written, and find returns the first.
JsonValue& JsonValue::add(std::string_view key, JsonValue v) {
  members.emplace_back(std::string(key), std::move(v));
  return members.back().second;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}
JsonValue* JsonValue::find(std::string_view key) {
  for (auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

void write_json(JsonWriter& w, const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: w.null(); break;
    case JsonValue::Kind::Bool: w.boolean(v.boolean); break;
    case JsonValue::Kind::Int: w.integer(v.integer); break;
    case JsonValue::Kind::Float: w.number(v.number); break;
    case JsonValue::Kind::String: w.string(v.text); break;
    case JsonValue::Kind::Array:
      w.begin_array();
      for (const JsonValue& x : v.items) write_json(w, x);
      w.end_array();
      break;
    case JsonValue::Kind::Object:
      w.begin_object();
      for (const auto& [k, x] : v.members) {
        w.key(k);
        write_json(w, x);
      }
      w.end_object();
      break;
  }
}

std::string to_json_text(const JsonValue& v) {
  std::string out;
  JsonWriter w(out);
  write_json(w, v);
  return out;
}

}  // namespace vlx_io
