// Plain number texts and XML names for the visualisation writers.
#include "io/vtk_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/format.hpp"

namespace vlx_io {

// Builds the text of ASCII VTK arrays by appending to a string the caller owns. Numbers go through
// the two scalar writers, the line writers set them at a common indent, and the array writers put
// those lines between an opening and a closing tag. The field writers wrap a run of such arrays in
// one more element. No state is kept between calls, so the order of calls is the order in the
// document.
void append_u64(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_plain_f64(std::string& out, double v) {
  // NaN and the infinities are spelled here, so append_positional receives finite values only.
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  vlx_text::append_positional(out, v);
}

void append_xml_name(std::string& out, std::string_view name) {
  for (char c : name) {
    // One pass over the input, so the ampersand of an entity just written is not escaped again.
    // Bytes of multi-byte UTF-8 characters match no case and pass through.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // An XML reader turns a literal tab or line break in an attribute into a space; the
      // references preserve the character.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
}

namespace {
constexpr std::string_view kValues = "          ";  // indent of value lines
}  // namespace

void append_xyz_lines(std::string& out, std::span<const std::array<double, 3>> values) {
  for (const auto& v : values) {
    out += kValues;
    append_plain_f64(out, v[0]);
    out.push_back(' ');
    append_plain_f64(out, v[1]);
    out.push_back(' ');
    append_plain_f64(out, v[2]);
    out.push_back('\n');
  }
}

void append_value_line(std::string& out, std::span<const double> values) {
  out += kValues;
  for (double v : values) {
    append_plain_f64(out, v);
    out.push_back(' ');
  }
  out.push_back('\n');
}

void append_pair_line(std::string& out, std::span<const std::array<size_t, 2>> pairs) {
  out += kValues;
  for (const auto& c : pairs) {
    append_u64(out, c[0]);
    out.push_back(' ');
    append_u64(out, c[1]);
    out.push_back(' ');
  }
  out.push_back('\n');
}

void append_count_line(std::string& out, size_t n, uint64_t first, uint64_t step) {
  out += kValues;
  for (size_t k = 0; k < n; ++k) {
    // With first 1, step 1 and n 3 the line holds 1 2 3; with n 0 it is just the indent and the
    // line end.
    append_u64(out, first + step * k);
    out.push_back(' ');
  }
  out.push_back('\n');
}

void open_data_array(std::string& out, std::string_view type, std::optional<std::string_view> name, int components) {
  out += "        <DataArray type=\"";
  // Copied without escaping, so the caller has to pass text that is valid inside an attribute.
  out += type;
  out += '"';
  if (name) {
    out += " Name=\"";
    append_xml_name(out, *name);
    out += '"';
  }
  if (components > 0) {
    out += " NumberOfComponents=\"";
    append_u64(out, static_cast<uint64_t>(components));
    out += '"';
  }
  out += " format=\"ascii\">\n";
}

void close_data_array(std::string& out) { out += "        </DataArray>\n"; }

void append_points_array(std::string& out, std::span<const std::array<double, 3>> points) {
  open_data_array(out, "Float64", std::nullopt, 3);
  append_xyz_lines(out, points);
  close_data_array(out);
}

void append_count_array(std::string& out, std::string_view name, size_t n, uint64_t first, uint64_t step) {
  open_data_array(out, "Int64", name, 0);
  append_count_line(out, n, first, step);
  close_data_array(out);
}

namespace {

template <class Field, class Body>
void append_fields(std::string& out, std::string_view element, std::string_view active, std::span<const Field> fields,
                   Body&& body) {
  // Also guards fields.front() below, which needs at least one field.
  if (fields.empty()) return;
  out += "      <";
  out += element;
  out += ' ';
  out += active;
  out += "=\"";
  // Escaped the same way as the Name in open_data_array, so a reader can match the active field to
  // its array.
  append_xml_name(out, fields.front().name);
  out += "\">\n";
  for (const Field& f : fields) body(f);
  out += "      </";
  out += element;
  out += ">\n";
}

}  // namespace

void append_vector_fields(std::string& out, std::string_view element, std::span<const PointVector> fields) {
  append_fields(out, element, "Vectors", fields, [&](const PointVector& f) {
    open_data_array(out, "Float64", f.name, 3);
    append_xyz_lines(out, f.values);
    close_data_array(out);
  });
}

void append_scalar_fields(std::string& out, std::string_view element, std::span<const CellScalar> fields) {
  append_fields(out, element, "Scalars", fields, [&](const CellScalar& f) {
    open_data_array(out, "Float64", f.name, 0);
    append_value_line(out, f.values);
    close_data_array(out);
  });
}

}  // namespace vlx_io
