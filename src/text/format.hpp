// Number texts and the message formatter of every error message.
//
// Placeholders: "{}" (floats: shortest round-trip, no trailing ".0",
// positional from 1e-9 to below 1e16 in magnitude and with an exponent
// beyond ("1e308", "2.5e-12"), "NaN"/"inf"/"-inf"), "{:.N}" (N decimals), "{:.Ne}" (mantissa with N
// decimals, exponent without '+' or leading zeros), "{:#018x}" (0x and 16
// lower-case hex digits), "{:?}" (debug form: lists in brackets, quoted
// texts, floats with ".0").  "{{" and "}}" are literal braces.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vlx_text {

std::string f64(double v);                 // "{}"
std::string f64_fixed(double v, int prec); // "{:.N}"
std::string f64_exp(double v, int prec);   // "{:.Ne}"
std::string f64_debug(double v);           // "{:?}"
std::string hex016(uint64_t v);            // "{:#018x}"
std::string quoted(std::string_view s);    // "{:?}" of a text

// Appends a finite value as the digits of its shortest round-trip form laid
// out positionally: no exponent, zeros padded (1e30 -> "1" and 30 zeros,
// 1.5e-7 -> "0.00000015", -0.0 -> "-0").  Callers write NaN and infinities
// their own way.
void append_positional(std::string& out, double v);

// One formatting argument.
class Arg {
 public:
  enum class Kind { F64, I64, U64, Str, Bool, Char, IntList, F64List, StrList };
  Arg(double v) : kind_(Kind::F64), f_(v) {}
  Arg(float v) : kind_(Kind::F64), f_(v) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_signed_v<I> &&
                                          !std::is_same_v<I, char> && !std::is_same_v<I, bool>,
                                      int> = 0>
  Arg(I v) : kind_(Kind::I64), i_(static_cast<int64_t>(v)) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_unsigned_v<I> &&
                                          !std::is_same_v<I, bool>,
                                      int> = 0>
  Arg(I v) : kind_(Kind::U64), u_(static_cast<uint64_t>(v)) {}
  Arg(bool v) : kind_(Kind::Bool), b_(v) {}
  Arg(char v) : kind_(Kind::Char), c_(v) {}
  Arg(const char* s) : kind_(Kind::Str), s_(s) {}
  Arg(std::string_view s) : kind_(Kind::Str), s_(s) {}
  Arg(const std::string& s) : kind_(Kind::Str), s_(s) {}
  Arg(const std::vector<int64_t>& v);
  Arg(const std::vector<uint64_t>& v);
  Arg(const std::vector<double>& v);
  Arg(const std::vector<std::string>& v);

  // Renders with the format options between ':' and '}' (empty for "{}").
  std::string render(std::string_view spec) const;

 private:
  Kind kind_;
  double f_ = 0;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  bool b_ = false;
  char c_ = 0;
  std::string s_;
  std::vector<int64_t> il_;
  std::vector<double> fl_;
  std::vector<std::string> sl_;
};

std::string format_args(std::string_view fmt, const std::vector<Arg>& args);

template <class... A>
std::string format(std::string_view fmt, const A&... a) {
  return format_args(fmt, std::vector<Arg>{Arg(a)...});
}

}  // namespace vlx_text
