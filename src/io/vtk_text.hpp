// Text pieces shared by the VTU, XDMF and VTP writers: numbers in plain
// positional notation (shortest digits that read back exactly, never an
// exponent: 1.0 -> "1", 1e21 -> "1" and 21 zeros, -0.0 -> "-0", NaN -> "NaN",
// infinities "inf"/"-inf") and field names escaped for XML attributes.
#pragma once
#include <array>
#include <cstdint>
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

inline constexpr std::string_view kSignConventionComment =
    "<!-- EFFORT cell-data sign convention: N tension-positive (internal FE); legacy RESU/LISTER output flips N to "
    "compression-positive -->\n";

}  // namespace vlx_io
