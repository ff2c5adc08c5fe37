/*
 * Turns tables of typed cells into fixed-width text. Rendering walks the columns, not the cells,
 * so each line has one entry per column; a number's text follows its column's format, while text
 * and empty cells ignore it. Padding is applied last, to the finished text.
 */
#include "output/render.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "text/format.hpp"

namespace vlx_output::render {

Column id_column(std::string header) { return {NumFormat::integer(), std::move(header), 6}; }
Column end_column() { return {NumFormat::integer(), "END", 4}; }
Column value_column(std::string header) { return {NumFormat::exp(4), std::move(header), 11}; }
Column note_column() { return {NumFormat::integer(), "NOTE", 64}; }

namespace {

// Nearest integer, halves away from zero, saturated at the i64 bounds; NaN is 0.
int64_t rounded_i64(double v) {
  // NaN and out-of-range values must be settled before the cast, which is undefined for them.
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // 2^63 is the first double above the i64 range, hence >= here; -2^63 is itself a valid i64,
  // hence the strict < below.
  if (r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// A text wider than its column is kept whole, so it pushes the rest of its line to the right.
void append_aligned(std::string& out, const std::string& s, size_t width) {
  if (s.size() < width) out.append(width - s.size(), ' ');
  out += s;
}

}  // namespace

std::string cell_text(const Cell& c, const NumFormat& f) {
  switch (c.kind) {
    case Cell::Kind::Empty: return "-";
    case Cell::Kind::Text: return c.text;
    case Cell::Kind::Number: break;
  }
  double v = c.number == 0.0 ? 0.0 : c.number;  // -0 prints as +0
  switch (f.kind) {
    case NumFormat::Kind::Exp: return vlx_text::f64_exp(v, f.precision);
    case NumFormat::Kind::Fixed: return vlx_text::f64_fixed(v, f.precision);
    case NumFormat::Kind::Int: return std::to_string(rounded_i64(v));
  }
  return {};
}

void Table::render_into(std::string& out) const {
  if (!title.empty()) {
    out += title;
    out += '\n';
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ' ';
    append_aligned(out, columns[i].header, columns[i].width);
  }
  out += '\n';
  for (const auto& row : rows) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) out += ' ';
      // A row shorter than the column list is filled up with dashes; cells beyond the last column
      // are not printed.
      append_aligned(out, i < row.size() ? cell_text(row[i], columns[i].format) : std::string("-"),
                     columns[i].width);
    }
    out += '\n';
  }
}

std::string Table::render() const {
  std::string out;
  render_into(out);
  return out;
}

}  // namespace vlx_output::render
