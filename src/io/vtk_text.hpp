// Text pieces shared by the VTU, XDMF and VTP writers: numbers in plain
// positional notation (shortest digits that read back exactly, never an
// exponent: 1.0 -> "1", 1e21 -> "1" and 21 zeros, -0.0 -> "-0", NaN -> "NaN",
// infinities "inf"/"-inf"), field names escaped for XML attributes, the
// value lines and the ASCII DataArray elements.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlx_io {

void append_plain_f64(std::string& out, double v);
void append_u64(std::string& out, uint64_t v);
// `&`, `<`, `>`, `"` as entities; tab, LF and CR as character references.
// Other control characters pass unchanged (callers that take names from
// outside refuse them first).
void append_xml_name(std::string& out, std::string_view name);

// A named vector field on the points and a named scalar field on the cells;
// the values are borrowed from the producer.
struct PointVector {
  std::string name;
  std::span<const std::array<double, 3>> values;
};

struct CellScalar {
  std::string name;
  std::span<const double> values;
};

// Value lines, each at the indent of the values inside a data element.
// One "x y z" line per triple.
void append_xyz_lines(std::string& out, std::span<const std::array<double, 3>> values);
// One line: every value followed by a space.
void append_value_line(std::string& out, std::span<const double> values);
// One line: both indices of every pair, each followed by a space.
void append_pair_line(std::string& out, std::span<const std::array<size_t, 2>> pairs);
// One line of n integers first, first + step, ..., each followed by a space.
void append_count_line(std::string& out, size_t n, uint64_t first, uint64_t step);

// ASCII DataArray elements inside a VTK Piece.  The name is left out when
// absent (an empty name is still written), the component count when 0.
void open_data_array(std::string& out, std::string_view type, std::optional<std::string_view> name, int components);
void close_data_array(std::string& out);
// The point coordinates (Float64, three components).
void append_points_array(std::string& out, std::span<const std::array<double, 3>> points);
// An Int64 array holding first, first + step, ... (n values).
void append_count_array(std::string& out, std::string_view name, size_t n, uint64_t first, uint64_t step);
// A PointData or CellData element naming its first field as the active one
// (`Vectors` or `Scalars`); nothing when there is no field.
void append_vector_fields(std::string& out, std::string_view element, std::span<const PointVector> fields);
void append_scalar_fields(std::string& out, std::string_view element, std::span<const CellScalar> fields);

inline constexpr std::string_view kSignConventionComment =
    "<!-- EFFORT cell-data sign convention: N tension-positive (internal FE); legacy RESU/LISTER output flips N to "
    "compression-positive -->\n";

}  // namespace vlx_io
