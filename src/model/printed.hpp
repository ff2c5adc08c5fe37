// Printed forms of model records: one-line texts listing a record's name and
// every field in declaration order.  Fingerprints hash these texts, so a
// single changed byte makes saved states unusable: change nothing lightly.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.hpp"

namespace vlx_model {

// "Plane", "Grill" or "Spatiale" (also used inside validation messages).
const char* option_name(AnalysisOption option);

// Value rules shared by every record (and by other records printed elsewhere).
void write_f64(std::string& out, double v);                    // 0.0, 1e-5, NaN, -inf
void write_text(std::string& out, std::string_view utf8);      // "a\"b\n"
void write_char(std::string& out, char32_t c);                 // 'y', '\''
void write_bool(std::string& out, bool v);                     // true / false
void write_i64(std::string& out, int64_t v);
void write_opt_f64(std::string& out, const std::optional<double>& v);    // None / Some(1.0)
void write_opt_text(std::string& out, const std::optional<std::string>& v);

// "None", or "Some(" + the value written by `write` + ")".
template <class T, class W>
void write_opt(std::string& out, const std::optional<T>& v, W write) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  write(out, *v);
  out += ')';
}

void write_printed(std::string& out, AnalysisOption v);
void write_printed(std::string& out, const Vec3& v);
void write_printed(std::string& out, const Node& v);
void write_printed(std::string& out, const EndReleases& v);
void write_printed(std::string& out, const SoilProps& v);
void write_printed(std::string& out, const SoilZone& v);
void write_printed(std::string& out, const Bar& v);
void write_printed(std::string& out, const Props& v);
void write_printed(std::string& out, const SectionKind& v);
void write_printed(std::string& out, const Section& v);
void write_printed(std::string& out, const Material& v);
void write_printed(std::string& out, const SupportKind& v);
void write_printed(std::string& out, const Support& v);
void write_printed(std::string& out, const CableElement& v);

// A list of records: "[", items joined by ", ", "]".
template <class T>
void write_printed(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) out += ", ";
    write_printed(out, items[k]);
  }
  out += ']';
}

template <class T>
std::string printed(const T& v) {
  std::string out;
  write_printed(out, v);
  return out;
}

// The printed form of a text or a character alone, e.g. for messages.
std::string printed_text(std::string_view utf8);
std::string printed_char(char32_t c);
std::string printed_f64(double v);

// Writes "Name { a: .., b: .. }" one field at a time.
class PrintedFields {
 public:
  PrintedFields(std::string& out, const char* name) : out_(out) {
    out_ += name;
    out_ += " { ";
  }
  std::string& field(const char* name) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    return out_;
  }
  void f64(const char* name, double v) { write_f64(field(name), v); }
  void opt_f64(const char* name, const std::optional<double>& v) { write_opt_f64(field(name), v); }
  void i64(const char* name, int64_t v) { write_i64(field(name), v); }
  void boolean(const char* name, bool v) { write_bool(field(name), v); }
  template <class T>
  void rec(const char* name, const T& v) {
    write_printed(field(name), v);
  }
  template <class T>
  void opt_rec(const char* name, const std::optional<T>& v) {
    write_opt(field(name), v, [](std::string& o, const T& x) { write_printed(o, x); });
  }
  PrintedFields(const PrintedFields&) = delete;
  PrintedFields& operator=(const PrintedFields&) = delete;
  ~PrintedFields() { out_ += " }"; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace vlx_model
