/*
 * Turns C++ values into pieces of Python source: numbers, ids, lists, dictionaries, keyword
 * arguments, and string or comment text. Floating-point values all pass through append_py_float,
 * so they look the same wherever they are used. Text passes through escape_utf8, which checks the
 * encoding and leaves one-byte characters to a rule that differs between string literals and
 * comments. Nothing is kept between calls.
 */
#include "rk5/emit_literals.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "model/model.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex_escape(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Length of the well-formed UTF-8 sequence starting at s[i], 0 if none.
size_t utf8_length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 are refused because they could only begin overlong forms.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  else return 0;
  // A sequence cut off by the end of the text counts as malformed, and this check keeps the reads
  // below within bounds.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  unsigned char c1 = b(i + 1);
  if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
  if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
  if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
  return n;
}

// `text` character by character: a byte that starts no well-formed UTF-8
// sequence as a \xNN escape, a multi-byte character as it is, and each
// one-byte character as `ascii(out, c)` writes it.
template <class Ascii>
std::string escape_utf8(std::string_view text, Ascii ascii) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_length(text, i);
    if (n == 0) {
      append_hex_escape(out, static_cast<unsigned char>(text[i]));
      // Only the bad byte is consumed, so reading resumes at the next one: E9 41 comes out as \xe9
      // followed by A.
      ++i;
    } else if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      ascii(out, static_cast<unsigned char>(text[i++]));
    }
  }
  return out;
}

}  // namespace

void append_py_float(std::string& out, double v) {
  // Infinities take this path as well as NaN. The call form is needed because Python has no bare
  // `nan` literal.
  if (!std::isfinite(v)) {
    out += "float('nan')";
    return;
  }
  char buf[40];
  // Integral values below 2^53 in magnitude: the integer's own digits.
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
    // The cast to int64_t loses the sign of -0.0, so the minus is added by hand.
    if (v == 0 && std::signbit(v)) out += '-';
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
    out.append(buf, r.ptr);
    return;
  }
  vlx_text::append_positional(out, v);
}

std::string py_float(double v) {
  std::string out;
  append_py_float(out, v);
  return out;
}

void append_id(std::string& out, int64_t id) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, id);
  out.append(buf, r.ptr);
}

std::string id_text(int64_t id) { return std::to_string(id); }
std::string id_text(size_t pos) { return std::to_string(pos); }

// Makes an id usable inside a Python variable name: -5 becomes m5, since a minus sign would be
// read as subtraction.
std::string name_id(int64_t id) {
  std::string s = std::to_string(id);
  if (s[0] == '-') s[0] = 'm';
  return s;
}

std::string py_list(std::span<const double> values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += py_float(values[i]);
  }
  return out + "]";
}

std::string py_combo(std::span<const std::pair<size_t, double>> terms) {
  std::string out = "[";
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i) out += ", ";
    out += "(" + id_text(terms[i].first) + ", " + py_float(terms[i].second) + ")";
  }
  return out + "]";
}

std::string props_dict(const vlx_model::Props& p) {
  std::string out = "{";
  auto entry = [&](const char* key, double v) {
    // A length above 1 means an entry already follows the opening brace, so a comma is due.
    if (out.size() > 1) out += ", ";
    out += "\"";
    out += key;
    out += "\": " + py_float(v);
  };
  entry("sx", p.sx);
  entry("ix", p.ix);
  entry("iy", p.iy);
  entry("iz", p.iz);
  if (p.sy) entry("sy", *p.sy);
  if (p.sz) entry("sz", *p.sz);
  if (p.ipol) entry("ipol", *p.ipol);
  return out + "}";
}

// Blocked flags 0, 1 and 5 give "dx dy rz"; with none blocked the result is empty.
std::string dofs_string(const std::array<bool, 6>& blocked) {
  static constexpr const char* kWords[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  std::string out;
  for (size_t i = 0; i < 6; ++i) {
    if (!blocked[i]) continue;
    if (!out.empty()) out += ' ';
    out += kWords[i];
  }
  return out;
}

std::vector<std::string> py_optional_kwargs(std::span<const std::optional<double>> values,
                                            std::span<const std::string_view> keywords) {
  std::vector<std::string> items;
  // Values and keywords pair up by position, and whatever exceeds the shorter list is ignored.
  size_t n = values.size() < keywords.size() ? values.size() : keywords.size();
  for (size_t i = 0; i < n; ++i)
    if (values[i]) items.push_back(std::string(keywords[i]) + "=" + py_float(*values[i]));
  return items;
}

// Escapes text for use between double quotes, which the caller adds; py_quoted adds them itself.
std::string py_string_body(std::string_view text) {
  return escape_utf8(text, [](std::string& out, unsigned char c) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) append_hex_escape(out, c);
        else out += static_cast<char>(c);
    }
  });
}

std::string py_quoted(std::string_view text) { return "\"" + py_string_body(text) + "\""; }

// A raw line break would end the comment and turn the rest into code, so it is escaped. Quotes and
// backslashes have no effect in a comment and stay as they are.
std::string py_comment_text(std::string_view text) {
  return escape_utf8(text, [](std::string& out, unsigned char c) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\0') out += "\\x00";
    else out += static_cast<char>(c);
  });
}

}  // namespace vlx_rk5
