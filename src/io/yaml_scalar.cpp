// Scalar resolution of deck values (YAML 1.1 and 1.2 agree on every form
// accepted here) and the texts that describe a refused value.
#include "io/yaml_scalar.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>

#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vlx_io {

namespace {

using u128 = unsigned __int128;

// Decides what a YAML scalar means and words the messages about it. Resolution tries null,
// boolean, integer and float in that order, and the first form that fits wins. Integers are kept
// as a sign and a 128-bit magnitude, so range questions are answered later by the fits and
// conversion methods. The text functions work the other way and turn numbers and strings into
// readable forms.
constexpr u128 kU128Max = ~static_cast<u128>(0);
// The magnitude of the smallest signed 128-bit value. Negative integers may go as far as this,
// positive ones up to kU128Max.
constexpr u128 kI128MinMagnitude = static_cast<u128>(1) << 127;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  // A digit too large for the radix is refused too, so the e in 1e3 fails in radix 10 and the text
  // goes on to the float test.
  return d >= 0 && d < radix ? d : -1;
}

// Digits in the radix, at least one; false on overflow of 128 bits.
bool parse_magnitude(std::string_view digits, int radix, u128& out) {
  if (digits.empty()) return false;
  u128 v = 0;
  for (char c : digits) {
    const int d = digit_value(c, radix);
    if (d < 0) return false;
    // Tests v * radix + d against the maximum without computing it, since the product itself could
    // wrap. In radix 10 the maximum ends in 455: with all digits but the last read, a 5 still fits
    // and a 6 is refused.
    if (v > (kU128Max - static_cast<u128>(d)) / static_cast<u128>(radix)) return false;
    v = v * static_cast<u128>(radix) + static_cast<u128>(d);
  }
  out = v;
  return true;
}

// A sign followed by a zero and more digits ("007"): a text in YAML 1.2.
bool leading_zero_digits(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // A lone 0 is left to parse_int. Texts such as 0.5 and 0x10 get past this line but fail the
  // digit loop.
  if (s.size() < 2 || s[0] != '0') return false;
  for (char c : s.substr(1))
    if (!is_ascii_digit(c)) return false;
  return true;
}

bool parse_int(std::string_view s, ScalarValue& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  const bool minus = neg;
  int radix = 10;
  // Needs at least one character after the prefix; a bare 0x stays in radix 10 and fails on the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    radix = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  }
  u128 mag = 0;
  // out is untouched on failure. A decimal integer too large for 128 bits therefore still reaches
  // parse_float and can become a Float.
  if (!parse_magnitude(s, radix, mag)) return false;
  if (neg && mag > kI128MinMagnitude) return false;
  out.kind = ScalarValue::Kind::Int;
  // For -0, negative is false while minus stays true: the integer is a plain zero, but int_as_f64
  // still yields -0.0.
  out.negative = neg && mag != 0;
  out.minus = minus;
  out.based = radix != 10;
  out.magnitude = mag;
  return true;
}

// Decimal or exponent form (".5" and "5." included), finite values only.
bool parse_float(std::string_view s, double& out) {
  std::string_view body = s;
  // std::from_chars does not accept a leading plus, so it is dropped here. Without the check
  // below, +-1 would then read as -1.
  if (!body.empty() && body[0] == '+') {
    body.remove_prefix(1);
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) return false;
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") {
    out = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // Checks the shape by hand before converting, because std::from_chars would also accept words
  // such as inf and nan, which are texts here.
  size_t i = 0;
  if (i < body.size() && body[i] == '-') ++i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && is_ascii_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_ascii_digit(body[i])) ++i, ++frac_digits;
  }
  // Refuses a lone point or sign, while .5 and 5. pass with one digit on either side.
  if (int_digits + frac_digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && is_ascii_digit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != body.size()) return false;
  double v = 0.0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range either way: a value below the smallest subnormal reads as
    // a zero of its sign; one above the largest double is not a number.
    if (decimal_exponent(body) >= 0) return false;
    v = body[0] == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

// Gives the power of ten of the first nonzero digit. For 0.00123e-400 the point is at 1 and that
// digit at 3, so 1 - 3 - 1 - 400 = -403; for 123.45 it is 3 - 0 - 1 = 2. Expects a nonempty text
// whose shape has been checked.
long decimal_exponent(std::string_view s) {
  size_t i = s[0] == '-' ? 1 : 0;
  long point = 0, first = -1, pos = 0;
  bool seen_point = false;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      seen_point = true;
      point = pos;
      continue;
    }
    if (first < 0 && s[i] != '0') first = pos;
    ++pos;
  }
  if (!seen_point) point = pos;
  if (first < 0) return -1000000;
  long exp = 0;
  if (i < s.size()) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // The cap keeps a very long exponent from overflowing long, even where long has 32 bits.
    for (; i < s.size(); ++i) exp = std::min(exp * 10 + (s[i] - '0'), 100000000L);
    if (neg) exp = -exp;
  }
  return point - first - 1 + exp;
}

bool ScalarValue::fits_i64() const {
  // The negative side reaches one further: 2^63 fits as a negative value but not as a positive
  // one.
  return negative ? magnitude <= (static_cast<u128>(1) << 63) : magnitude <= static_cast<u128>(INT64_MAX);
}

bool ScalarValue::fits_u64() const { return !negative && magnitude <= static_cast<u128>(UINT64_MAX); }

double ScalarValue::int_as_f64() const {
  const double m = static_cast<double>(magnitude);
  return minus ? -m : m;
}

int64_t ScalarValue::as_i64() const {
  if (!negative) return static_cast<int64_t>(magnitude);
  // Negates in unsigned arithmetic, since 2^63 has no positive int64_t. A magnitude of 5 becomes
  // 2^64 - 5, which converts to -5. The result is exact only when fits_i64 holds.
  return static_cast<int64_t>(~static_cast<uint64_t>(magnitude) + 1);
}

ScalarValue resolve_scalar(std::string_view s, bool plain) {
  ScalarValue v;
  // A quoted or block scalar is not resolved, so a quoted 12 or true stays a text.
  if (!plain) return v;
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    v.kind = ScalarValue::Kind::Null;
    return v;
  }
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    v.kind = ScalarValue::Kind::Bool;
    v.boolean = s[0] == 't' || s[0] == 'T';
    return v;
  }
  // Has to come before parse_int, which would read 007 as 7.
  if (leading_zero_digits(s)) return v;
  if (parse_int(s, v)) return v;
  double f = 0.0;
  if (parse_float(s, f)) {
    v.kind = ScalarValue::Kind::Float;
    v.number = f;
  }
  return v;
}

std::string int128_text(bool negative, unsigned __int128 magnitude) {
  char buf[48];
  char* p = buf + sizeof buf;
  // Fills the buffer from its end, lowest digit first. The body runs at least once, so zero gives
  // 0; 39 digits and a sign fit in the 48 characters.
  do {
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  return std::string(p, buf + sizeof buf);
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    // Remembers where the character starts, so that an unescaped one is copied with its original
    // bytes.
    const size_t at = i;
    const char32_t c = vlx_text::next_code_point(s, i);
    switch (c) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      default:
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(s.substr(at, i - at));
        }
    }
  }
  return out + "\"";
}

std::string found_text(const ScalarValue& v, std::string_view s) {
  switch (v.kind) {
    case ScalarValue::Kind::Null: return "unit value";
    case ScalarValue::Kind::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
    case ScalarValue::Kind::Int: {
      std::string t = "integer `" + int128_text(v.negative, v.magnitude) + "`";
      if (!v.negative && v.magnitude > static_cast<u128>(UINT64_MAX)) t += " as u128";
      if (v.negative && !v.fits_i64()) t += " as i128";
      return t;
    }
    case ScalarValue::Kind::Float: {
      std::string t = vlx_text::f64(v.number);
      // Keeps a whole float apart from an integer in the message: 3 becomes 3.0.
      if (std::isfinite(v.number) && t.find('.') == std::string::npos) t += ".0";
      return "floating point `" + t + "`";
    }
    case ScalarValue::Kind::Text: return "string " + debug_quoted(s);
  }
  return {};
}

std::string free_float_text(double v) {
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v < 0 ? "-.inf" : ".inf";
  char buf[64];
  // The shortest digits that read back exactly, always with an exponent, so digits and scale can
  // be taken apart below.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  const size_t e = sci.find('e');
  const int exp10 = std::stoi(sci.substr(e + 1));
  std::string mant = sci.substr(0, e);
  const bool neg = mant[0] == '-';
  // The sign is put back at the end, so the positions below count digits only.
  if (neg) mant.erase(0, 1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  const int kk = exp10 + 1;  // position of the decimal point after the digits' start
  const int n = static_cast<int>(digits.size());
  std::string out;
  // For 1500 the digits are 15 and kk is 4, so two zeros are added: 1500.0. Zero takes this branch
  // as well and gives 0.0.
  if (kk >= n && kk <= 21) {
    out = digits + std::string(static_cast<size_t>(kk - n), '0') + ".0";
  } else if (kk > 0 && kk <= 21) {
    // The point falls inside the digits: 125 with kk 2 gives 12.5.
    out = digits.substr(0, static_cast<size_t>(kk)) + "." + digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Small values get zeros after the point: 12 with kk -3 gives 0.00012. From 1e-6 down the
    // exponent form below takes over.
    out = "0." + std::string(static_cast<size_t>(-kk), '0') + digits;
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    // kk - 1 is the exponent again, written without a plus sign or padding, as in 1e21.
    out.append(std::to_string(kk - 1));
  }
  if (neg) out.insert(out.begin(), '-');
  return out;
}

}  // namespace vlx_io
