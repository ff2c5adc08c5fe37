// Pretty-printed JSON text: two-space indentation, one member or item per
// line, "[]" and "{}" for empty containers, no line feed after the root.
//
// Numbers: integers in decimal; floats with the shortest digits that read
// back to the same double, plain between 1e-5 and 1e16 ("0.0", "-0.0",
// "12500.0", "0.000025") and scientific outside ("1e-6", "1.5e-7", "1e+16");
// NaN and the infinities as null.  Texts escape the quotation mark, the
// backslash and the control characters; everything else is written as is.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlx_io {

// The float text of the writer, returned or appended.
std::string json_float_text(double v);
void append_json_float(std::string& out, double v);
// A text in double quotes with the JSON escapes.
void append_json_string(std::string& out, std::string_view s);

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{', true); }
  void end_object() { close('}'); }
  void begin_array() { open('[', false); }
  void end_array() { close(']'); }
  // The next member's key; its value follows.
  void key(std::string_view k);

  void string(std::string_view s);
  void integer(int64_t v);
  void unsigned_integer(uint64_t v);
  void number(double v);
  void boolean(bool v);
  void null();
  // An already formed value text (a number or a literal).
  void raw(std::string_view text);

 private:
  struct Level {
    bool object = false;
    size_t count = 0;
  };
  void open(char c, bool object);
  void close(char c);
  void before_value();
  void newline_indent(size_t depth);

  std::string& out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// A JSON value held whole, members in the order given.
struct JsonValue {
  enum class Kind : uint8_t { Null, Bool, Int, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  static JsonValue null_value() { return JsonValue{}; }
  static JsonValue of_bool(bool b);
  static JsonValue of_int(int64_t v);
  static JsonValue of_float(double v);
  static JsonValue of_string(std::string_view s);
  static JsonValue array(std::vector<JsonValue> items = {});
  static JsonValue object();

  // Appends a member (objects only) and returns its value.
  JsonValue& add(std::string_view key, JsonValue v);
  // The member named key, or null when there is none.
  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);
  bool operator==(const JsonValue&) const = default;
};

void write_json(JsonWriter& w, const JsonValue& v);
// The whole value as pretty-printed text, without a final line feed.
std::string to_json_text(const JsonValue& v);

}  // namespace vlx_io
