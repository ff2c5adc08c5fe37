// The number text of result tables and calculation reports (shared by the
// output tables and the seismic check rows), and the
// right-alignment of table cells.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vlx_analysis {

// Fixed notation with at most six decimals, trailing zeros dropped but at
// least one decimal kept ("2.0", "0.123457", "-0.0"); "NaN", "+inf", "-inf".
std::string fmt_f64(double x);

// Right-aligns text in width bytes; a text of width bytes or more gets exactly
// one leading space so neighbouring cells never touch.
std::string pad_left(std::string_view text, size_t width);

}  // namespace vlx_analysis
