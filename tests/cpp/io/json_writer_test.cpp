// The JSON writer: float and text forms, and the layout of nested values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "io/json_writer.hpp"

namespace {

using vlx_io::JsonValue;

TEST(JsonWriter, FloatTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The rows fix where the form changes: 0.000025 is written out but 0.000001 becomes `1e-6`, and
  // 1e15 is written out but 1e16 becomes `1e+16`. Plain forms keep a `.0`, so they read back as
  // floats. JSON has no NaN or infinity, hence `null`.
  const std::pair<double, const char*> rows[] = {
      {0.0, "0.0"},          {-0.0, "-0.0"},        {1.0, "1.0"},        {12500.0, "12500.0"},
      {-3.75, "-3.75"},      {-0.00123, "-0.00123"}, {0.000025, "0.000025"}, {0.000001, "1e-6"},
      {0.00000015, "1.5e-7"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {-2.5e20, "-2.5e+20"},
      {0.1 + 0.2, "0.30000000000000004"}, {9.81, "9.81"}, {5e-324, "5e-324"}, {1.7976931348623157e308,
                                                                            "1.7976931348623157e+308"},
      {123456789012345.6, "123456789012345.6"}, {nan, "null"}, {inf, "null"}, {-inf, "null"},
  };
  for (const auto& [v, text] : rows) EXPECT_EQ(vlx_io::json_float_text(v), text) << text;
}

TEST(JsonWriter, TextEscapes) {
  std::string out;
  // The length counts bytes, not characters: 14 single-byte ones up to the first space, 2 for `é`,
  // another space and 3 for the dash make 20. The slash, 0x7f and the UTF-8 bytes pass through
  // unescaped.
  vlx_io::append_json_string(out, std::string("q\"b\\/\b\t\n\f\r\x01\x1f\x7f é —", 20));
  EXPECT_EQ(out, "\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f é —\"");
}

TEST(JsonWriter, Layout) {
  // Members are written in the order they were added, and empty containers stay on one row.
  JsonValue v = JsonValue::object();
  v.add("a", JsonValue::of_int(-3));
  v.add("empty", JsonValue::array());
  v.add("none", JsonValue::object());
  v.add("list", JsonValue::array({JsonValue::of_float(1.5), JsonValue::null_value(), JsonValue::of_bool(true)}));
  JsonValue inner = JsonValue::object();
  inner.add("k", JsonValue::of_string("x"));
  v.add("obj", inner);
  EXPECT_EQ(vlx_io::to_json_text(v),
            "{\n  \"a\": -3,\n  \"empty\": [],\n  \"none\": {},\n  \"list\": [\n    1.5,\n    null,\n    true\n  ],\n"
            "  \"obj\": {\n    \"k\": \"x\"\n  }\n}");
  EXPECT_EQ(vlx_io::to_json_text(JsonValue::array()), "[]");
}

}  // namespace
