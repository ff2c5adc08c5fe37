// Literal texts of the converted script: numbers read back bit for bit and
// never use an exponent; deck texts can only be literal values or comment
// bodies.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "model/model.hpp"
#include "rk5/emit_literals.hpp"

namespace {

using namespace vlx_rk5;

// Expected texts for the limits of double. Whole values have no decimal point, and both infinities
// as well as either sign of NaN become float('nan'). The largest double needs its 17 digits plus
// 292 zeros, 309 digits in all; the smallest has 323 zeros between the point and its 5.
TEST(EmitLiterals, NumberTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double v;
    std::string text;
  } rows[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.5e-5, "0.000025"},
      {1e16, "10000000000000000"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {1.0, "1"},
      {-2.0, "-2"},
      {35000000.0, "35000000"},
      {0.0, "0"},
      {-0.0, "-0"},
      {nan, "float('nan')"},
      {-nan, "float('nan')"},
      {inf, "float('nan')"},
      {-inf, "float('nan')"},
      {5e-324, "0." + std::string(323, '0') + "5"},  // smallest subnormal
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
  };
  for (const Row& r : rows) EXPECT_EQ(py_float(r.v), r.text) << r.text;
}

// Smallest precision whose correctly rounded %.*e form reads back: the
// shortest round-trip digits, found by the C library instead of our code.
std::string shortest_digits_by_printf(double v) {
  // The longest text is 24 characters, for instance a sign, 17 digits, a point and e-308, so 64
  // leaves ample room.
  char buf[64];
  // Precision p prints p + 1 significant digits. The loop ends at p = 16 because 17 digits are
  // enough to read any finite double back.
  for (int p = 0; p < 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string digits;
  // Stops at the e so that the exponent's digits are not counted; the sign and the point are
  // skipped.
  for (const char* c = buf; *c && *c != 'e'; ++c)
    if (*c >= '0' && *c <= '9') digits += *c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// Reduces a positional text to the form shortest_digits_by_printf returns: "-0.000025" gives "25"
// and "35000000" gives "35". The scale and the sign are lost, so the caller must check the value
// separately.
std::string significant_digits(const std::string& text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  size_t first = d.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  d.erase(0, first);
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  return d;
}

// Random bits, unlike random values, spread over the whole exponent range. The fixed seed makes a
// failure repeatable.
TEST(EmitLiterals, RandomBitPatternsReadBackWithShortestPositionalDigits) {
  std::mt19937_64 rng(20240917);
  int checked = 0;
  while (checked < 100000) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Non-finite values have a fixed text instead of digits, and zero has no significant digit.
    // They are skipped before the count, so 100000 real numbers are tested.
    if (!std::isfinite(v) || v == 0.0) continue;
    ++checked;
    std::string t = py_float(v);
    ASSERT_EQ(t.find_first_not_of("-0123456789."), std::string::npos) << t;
    // A decimal point must appear exactly when the value has a fractional part.
    ASSERT_EQ(t.find('.') == std::string::npos, std::trunc(v) == v) << t;
    if (t.find('.') != std::string::npos) {
      ASSERT_NE(t.back(), '0') << t;
    }
    double back = std::strtod(t.c_str(), nullptr);
    // Compares bytes, which is stricter than ==: it would also tell 0.0 from -0.0.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << t;
    ASSERT_EQ(significant_digits(t), shortest_digits_by_printf(v)) << t;
  }
}

// Covers the small helpers that build ids, lists and keyword arguments.
TEST(EmitLiterals, IdsListsCombosAndKeywords) {
  EXPECT_EQ(id_text(int64_t{-42}), "-42");
  EXPECT_EQ(id_text(size_t{7}), "7");
  // name_id gives text usable inside a Python name, where a minus sign is not allowed, while
  // id_text keeps the sign. The lowest int64 has no positive counterpart in its own type, so
  // negating it as int64 would overflow.
  EXPECT_EQ(name_id(-3), "m3");
  EXPECT_EQ(name_id(12), "12");
  EXPECT_EQ(name_id(std::numeric_limits<int64_t>::min()), "m9223372036854775808");

  const std::array<double, 3> l3{1.0, 0.5, -2.0};
  EXPECT_EQ(py_list(l3), "[1, 0.5, -2]");
  const std::array<double, 4> l4{0.0, std::nan(""), 1e-7, -0.0};
  EXPECT_EQ(py_list(l4), "[0, float('nan'), 0.0000001, -0]");

  const std::array<std::pair<size_t, double>, 2> combo{{{0, 1.35}, {2, 1.5}}};
  EXPECT_EQ(py_combo(combo), "[(0, 1.35), (2, 1.5)]");
  EXPECT_EQ(py_combo({}), "[]");

  // Values pair with keywords by position, and an empty optional drops its keyword without
  // shifting the rest: index 2 stays dz and index 4 stays ry.
  const std::array<std::optional<double>, 6> vals{std::nullopt, std::nullopt, -0.01,
                                                  std::nullopt, 0.002, std::nullopt};
  const std::array<std::string_view, 6> kws{"dx", "dy", "dz", "rx", "ry", "rz"};
  EXPECT_EQ(py_optional_kwargs(vals, kws), (std::vector<std::string>{"dz=-0.01", "ry=0.002"}));

  EXPECT_EQ(dofs_string({true, true, true, true, true, true}), "dx dy dz rx ry rz");
  EXPECT_EQ(dofs_string({true, false, true, false, true, false}), "dx dz ry");
  EXPECT_EQ(dofs_string({}), "");
}

// The order comes from the writer, not from the assignments: ipol is set before sy here, yet sy is
// written first.
TEST(EmitLiterals, PropsDictWritesTheFourThenThePresentOptionalsInOrder) {
  vlx_model::Props p;
  p.sx = 0.5;
  p.ix = 0.01;
  p.iy = 0.02;
  p.iz = 0.03;
  p.vy = 9.0;  // never written
  p.exty = 9.0;
  EXPECT_EQ(props_dict(p), R"({"sx": 0.5, "ix": 0.01, "iy": 0.02, "iz": 0.03})");
  p.sz = 0.4;
  EXPECT_EQ(props_dict(p), R"({"sx": 0.5, "ix": 0.01, "iy": 0.02, "iz": 0.03, "sz": 0.4})");
  p.ipol = 0.05;
  p.sy = 0.3;
  EXPECT_EQ(props_dict(p),
            R"({"sx": 0.5, "ix": 0.01, "iy": 0.02, "iz": 0.03, "sy": 0.3, "sz": 0.4, "ipol": 0.05})");
}

TEST(EmitLiterals, DeckTextsAreEscapedForLiteralsAndComments) {
  using namespace std::string_literals;
  // The three columns differ in what could break the script. In a literal, quotes and backslashes
  // are escaped too, since \N{ or \U would start a Python escape. In a comment they stay, as do
  // tabs, but a line break must be escaped or "import os" would become a line of code. NUL and
  // bytes that are not valid UTF-8 become \x escapes in both. The s suffix keeps the text after
  // the embedded NUL.
  struct Row {
    std::string text, body, quoted, comment;
  } rows[] = {
      {"He said \"go\"", "He said \\\"go\\\"", "\"He said \\\"go\\\"\"", "He said \"go\""},
      {"a\"\"\"b", "a\\\"\\\"\\\"b", "\"a\\\"\\\"\\\"b\"", "a\"\"\"b"},
      {"x\\", "x\\\\", "\"x\\\\\"", "x\\"},
      {"\\N{", "\\\\N{", "\"\\\\N{\"", "\\N{"},
      {"C:\\Users", "C:\\\\Users", "\"C:\\\\Users\"", "C:\\Users"},
      {"n\nimport os", "n\\nimport os", "\"n\\nimport os\"", "n\\nimport os"},
      {"a\rb\tc", "a\\rb\\tc", "\"a\\rb\\tc\"", "a\\rb\tc"},
      {"z\0y\x7f\x01"s, "z\\x00y\\x7f\\x01", "\"z\\x00y\\x7f\\x01\"", "z\\x00y\x7f\x01"},
      {"b\xc3\xa9ton \xe2\x80\x94", "b\xc3\xa9ton \xe2\x80\x94", "\"b\xc3\xa9ton \xe2\x80\x94\"",
       "b\xc3\xa9ton \xe2\x80\x94"},
      {"bad\xe9\xc3", "bad\\xe9\\xc3", "\"bad\\xe9\\xc3\"", "bad\\xe9\\xc3"},
      {"it's", "it's", "\"it's\"", "it's"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(py_string_body(r.text), r.body) << r.text;
    EXPECT_EQ(py_quoted(r.text), r.quoted) << r.text;
    EXPECT_EQ(py_comment_text(r.text), r.comment) << r.text;
  }
}

}  // namespace
