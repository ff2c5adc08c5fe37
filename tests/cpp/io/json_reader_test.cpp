// The JSON reader: syntax failures with their places, values read back as
// the writer wrote them.
#include <gtest/gtest.h>

#include <cmath>

#include "io/json_reader.hpp"

namespace {

using vlx_io::JsonValue;

// Returns the message, or `(parsed)` on success, so that one table can hold both refused and
// accepted texts.
std::string failure(const std::string& text) {
  auto r = vlx_io::parse_json(text);
  return r ? "(parsed)" : r.error().text();
}

TEST(JsonReader, SyntaxFailures) {
  // Columns count from 1 and start again after a newline; column 0 means nothing was read on that
  // row. At an early end the place is the last character read (`[1, 2` gives 5), otherwise the
  // character that broke the rule (`[1 2]` gives 4). The last two rows fix the depth limit: 127
  // nested lists parse, and the 128th bracket is refused.
  const std::pair<std::string, std::string> rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1, }", "expected value at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"[1, 2, ]", "trailing comma at line 1 column 8"},
      {"{\"a\": 1,\n}", "trailing comma at line 2 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {std::string(127, '[') + std::string(127, ']'), "(parsed)"},
      {std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& [text, message] : rows) EXPECT_EQ(failure(text), message) << text;
}

TEST(JsonReader, ValuesAndNumbers) {
  // The list holds the numbers where the choice between integer and float matters.
  auto v = vlx_io::parse_json(
      " {\"a\": [1, -2, 3.5, -0, 1e-400, 18446744073709551615, -9223372036854775808], \"s\": \"\\u00e9\\ud83d\\ude00\\n\","
      " \"t\": true, \"n\": null, \"o\": {}} ");
  ASSERT_TRUE(v) << v.error().text();
  const JsonValue& a = *v->find("a");
  EXPECT_EQ(a.items[0], JsonValue::of_int(1));
  EXPECT_EQ(a.items[1], JsonValue::of_int(-2));
  EXPECT_EQ(a.items[2], JsonValue::of_float(3.5));
  // `-0` has no fraction, yet it must be a float, because an integer zero would lose the sign.
  EXPECT_TRUE(a.items[3].kind == JsonValue::Kind::Float && std::signbit(a.items[3].number));
  EXPECT_EQ(a.items[4], JsonValue::of_float(0.0));
  // 2^64 - 1 does not fit a signed 64-bit integer, so it becomes the nearest double instead of an
  // error; the lowest signed value, next, still fits.
  EXPECT_EQ(a.items[5], JsonValue::of_float(18446744073709551615.0));
  EXPECT_EQ(a.items[6], JsonValue::of_int(INT64_MIN));
  EXPECT_EQ(v->find("s")->text, "é😀\n");
  EXPECT_EQ(*v->find("o"), JsonValue::object());
  // What the writer writes reads back the same, and writes again to the same text.
  const std::string text = vlx_io::to_json_text(*v);
  auto again = vlx_io::parse_json(text);
  ASSERT_TRUE(again);
  // Texts are compared, not values, so a change in number form or member order between the two
  // writes would show as well.
  EXPECT_EQ(vlx_io::to_json_text(*again), text);
  // Values where too few digits would lose bits: 0.1 + 0.2 needs 17 digits, and 5e-324 is the
  // smallest positive double.
  for (double x : {0.1 + 0.2, 1e16, -2.5e20, 1.5e-7, 5e-324, 12500.0}) {
    auto r = vlx_io::parse_json(vlx_io::json_float_text(x));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->number, x);
  }
}

// These descriptions become the "invalid type" part of error messages. A float is written anew
// from its value, so `3e0` is described as `3.0`, while strings are shown quoted and escaped.
TEST(JsonReader, DescribesWhatItFound) {
  const std::pair<const char*, const char*> rows[] = {
      {"null", "null"},           {" true", "boolean `true`"},   {"7", "integer `7`"},
      {"-7", "integer `-7`"},     {"1.5", "floating point `1.5`"}, {"3e0", "floating point `3.0`"},
      {"\"a\\\"b\"", "string \"a\\\"b\""}, {"[1]", "sequence"},        {"{}", "map"},
  };
  for (const auto& [text, found] : rows) {
    vlx_io::JsonReader r(text);
    auto d = r.describe_next();
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(*d, found) << text;
  }
  // Walks the reader by hand, in order: open the object, read the key, describe the value.
  vlx_io::JsonReader r("{\"schema_version\": \"2\"}");
  ASSERT_TRUE(r.begin_object());
  ASSERT_TRUE(r.next_key());
  ASSERT_TRUE(r.describe_next());
  // Describing a value also consumes it, so the error is placed at the closing quote of `"2"`,
  // column 22, and not at its start in column 20.
  EXPECT_EQ(r.error("invalid type").text(), "invalid type at line 1 column 22");
}

}  // namespace
