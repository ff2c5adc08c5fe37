// Fixed-layout text tables of the legacy-deck listing: a title line, a header
// line and one line per row, columns right-aligned and joined by one space.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vlx_output::render {

struct NumFormat {
  enum class Kind { Exp, Fixed, Int };
  Kind kind = Kind::Exp;
  int precision = 4;  // Exp and Fixed
  static NumFormat exp(int p) { return {Kind::Exp, p}; }
  static NumFormat fixed(int p) { return {Kind::Fixed, p}; }
  static NumFormat integer() { return {Kind::Int, 0}; }
};

struct Column {
  NumFormat format;
  std::string header;
  size_t width = 0;
};

struct Cell {
  enum class Kind { Number, Empty, Text };
  Kind kind = Kind::Empty;
  double number = 0.0;
  std::string text;
  static Cell num(double v) { return {Kind::Number, v, {}}; }
  static Cell empty() { return {}; }
  static Cell txt(std::string s) { return {Kind::Text, 0.0, std::move(s)}; }
};

// The column kinds of the listing.
Column id_column(std::string header);     // Int, width 6
Column end_column();                      // "END", Int, width 4
Column value_column(std::string header);  // Exp 4, width 11
Column note_column();                     // "NOTE", Int, width 64

struct Table {
  std::string title;
  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;

  std::string render() const;
  // Appends the rendered text to `out` (avoids a copy per table).
  void render_into(std::string& out) const;
};

// The text of one cell in a column of format `f` (before alignment).
std::string cell_text(const Cell& c, const NumFormat& f);

}  // namespace vlx_output::render
