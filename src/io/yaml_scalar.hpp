// How a YAML scalar of the deck is read: null, boolean, integer, number or
// text, by the rules shared with the free values.  Only plain scalars are
// resolved; a quoted or block scalar is always a text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vlx_io {

struct ScalarValue {
  enum class Kind : uint8_t { Null, Bool, Int, Float, Text };
  Kind kind = Kind::Text;
  bool boolean = false;
  // Int: sign and magnitude, up to the 128-bit ranges.
  bool negative = false;   // below zero ("-0" is not)
  bool minus = false;      // written with a minus sign
  bool based = false;      // written in 0x, 0o or 0b form
  unsigned __int128 magnitude = 0;
  double number = 0.0;  // Float

  bool fits_i64() const;
  bool fits_u64() const;
  // The integer's value as the nearest double ("-0" reads as -0.0, as its
  // decimal text does).
  double int_as_f64() const;
  int64_t as_i64() const;
  uint64_t as_u64() const { return static_cast<uint64_t>(magnitude); }
};

// Resolves a scalar's characters; `plain` is false for quoted and block scalars.
ScalarValue resolve_scalar(std::string_view s, bool plain);

// What a failure says the deck holds: "unit value", "boolean `true`",
// "integer `5`" (" as u128"/" as i128" beyond the 64-bit ranges),
// "floating point `2.0`", "string \"...\"".
std::string found_text(const ScalarValue& v, std::string_view s);

// Decimal exponent of the first significant digit of a decimal number text
// ("-12.5e3" gives 4); a text of zeros gives a large negative value.
long decimal_exponent(std::string_view s);

// Decimal text of a 128-bit magnitude with its sign.
std::string int128_text(bool negative, unsigned __int128 magnitude);

// A text in double quotes with quotation marks, backslashes and control
// characters escaped ("\n", "\u{1b}").
std::string debug_quoted(std::string_view s);

// A float as the free values print a numeric key: ".nan", ".inf", "-.inf",
// or the shortest digits, positional with ".0" for a whole number between
// 1e-5 and 1e21 and "1e21"/"1.5e-7" outside.
std::string free_float_text(double v);

}  // namespace vlx_io
