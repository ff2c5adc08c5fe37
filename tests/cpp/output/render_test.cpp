/*
 * Checks the text that result tables turn into, comparing whole strings so that a shift of one
 * space or a lost newline fails. Tables are built by hand from columns and rows or come from
 * note_table, and render lays them out; cell_text is also checked alone, one value and format at a
 * time. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "output/evaluator.hpp"
#include "output/render.hpp"

using namespace vlx_output;
using render::Cell;
using render::NumFormat;

TEST(Render, PlaneNodeTableByteForByte) {
  render::Table t;
  t.title = evaluator::src_label(ir::ResuSource::Charg, 1);
  t.title = "NOEUD " + t.title;
  t.columns = {render::id_column("NOEUD"), render::value_column("DX"), render::value_column("DY"),
               render::value_column("RZ")};
  // The negative zero must print without its sign, while -0.0025 keeps it.
  t.rows.push_back({Cell::num(3), Cell::num(0.001), Cell::num(-0.0025), Cell::num(-0.0)});
  EXPECT_EQ(t.render(),
            "NOEUD CHARG 1\n"
            " NOEUD          DX          DY          RZ\n"
            "     3   1.0000e-3  -2.5000e-3    0.0000e0\n");
}

TEST(Render, NoteTablePadsShortMessagesAndPrintsLongOnesWhole) {
  std::string m40(40, 'a'), m86(86, 'b');
  // The column is 64 wide: 60 spaces plus the 4 letters of NOTE, and 24 spaces plus the 40 of the
  // message.
  EXPECT_EQ(evaluator::note_table("RESU COMB 1", m40).render(),
            "RESU COMB 1\n" + std::string(60, ' ') + "NOTE\n" + std::string(24, ' ') + m40 + "\n");
  // An empty title gives no line at all, not a blank one, and 86 characters overrun the 64 without
  // being cut.
  EXPECT_EQ(evaluator::note_table("", m86).render(), std::string(60, ' ') + "NOTE\n" + m86 + "\n");
}

TEST(Render, CellTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { Cell cell; NumFormat fmt; const char* text; };
  // The integer format rounds halves away from zero (2.5 to 3, -2.5 to -3), unlike the tie to even
  // of exp; it turns NaN into 0 and clamps 1e300 to the int64_t limits.
  const Case cases[] = {
      {Cell::num(1.03125), NumFormat::exp(4), "1.0312e0"},      // exact tie goes to even
      {Cell::num(1.03135), NumFormat::exp(4), "1.0313e0"},      // just below the tie as a double
      {Cell::num(-0.0), NumFormat::exp(4), "0.0000e0"},
      {Cell::num(-1e-12), NumFormat::exp(4), "-1.0000e-12"},
      {Cell::num(1234.56), NumFormat::exp(4), "1.2346e3"},
      {Cell::num(9.99996e5), NumFormat::exp(4), "1.0000e6"},   // carry into the exponent
      {Cell::num(NAN), NumFormat::exp(4), "NaN"},
      {Cell::num(inf), NumFormat::exp(4), "inf"},
      {Cell::num(-inf), NumFormat::exp(4), "-inf"},
      {Cell::num(-0.0), NumFormat::fixed(2), "0.00"},
      {Cell::num(2.345), NumFormat::fixed(1), "2.3"},
      {Cell::num(2.5), NumFormat::integer(), "3"},
      {Cell::num(-2.5), NumFormat::integer(), "-3"},
      {Cell::num(NAN), NumFormat::integer(), "0"},
      {Cell::num(1e300), NumFormat::integer(), "9223372036854775807"},
      {Cell::num(-1e300), NumFormat::integer(), "-9223372036854775808"},
      {Cell::empty(), NumFormat::exp(4), "-"},
      {Cell::txt("ALL"), NumFormat::integer(), "ALL"},
  };
  for (const auto& c : cases) EXPECT_EQ(render::cell_text(c.cell, c.fmt), c.text) << c.text;
}

TEST(Render, ShortRowsAndMissingTitle) {
  render::Table t;
  t.columns = {render::id_column("MODE"), render::value_column("VBASE"), render::end_column()};
  t.rows.push_back({Cell::txt("ALL"), Cell::num(2.0)});
  // A row with no cells still takes a line, with a dash under each column.
  t.rows.push_back({});
  EXPECT_EQ(t.render(),
            "  MODE       VBASE  END\n"
            "   ALL    2.0000e0    -\n"
            "     -           -    -\n");
}

TEST(Render, SourceLabels) {
  EXPECT_EQ(evaluator::src_label(ir::ResuSource::Comb, 2), "COMB 2");
  EXPECT_EQ(evaluator::src_label(ir::ResuSource::Env, -1), "ENV -1");
  EXPECT_EQ(evaluator::src_label(ir::ResuSource::Surch, 3), "SURCH 3");
  EXPECT_EQ(evaluator::src_label(ir::ResuSource::Etat, 4), "ETAT 4");
  EXPECT_EQ(evaluator::src_label(ir::ResuSource::Phasage, 5), "PHASAGE 5");
}
