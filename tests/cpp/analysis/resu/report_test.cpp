// Calculation report records: plain row construction, both renderings byte
// for byte, cell escaping in markdown, and the citation guard.
#include <gtest/gtest.h>

#include "analysis/resu/report.hpp"

namespace vlx_analysis::resu {
namespace {

// Builds one report whose rows together reach the optional parts of both renderings: a row with
// citation and passing verdict, one with neither, one with a failing verdict but no citation, and
// a section with no rows at all.
Report sample() {
  ReportRow a = ReportRow::quantity_row("sigma", 12.5, "MPa", "bar 3");
  a.citation = "EN 1992-1-1 6.1";
  a.verdict = Verdict::Pass;
  a.margin = 0.2;
  // Negative zero must print as 0.0, the empty unit must leave no trailing blank, and the pipe and
  // line break are there to force cell escaping in markdown.
  ReportRow b = ReportRow::quantity_row("V|Ed", -0.0, "", "bar\n4");
  ReportRow c = ReportRow::quantity_row("w", 2.0, "mm", "");
  c.verdict = Verdict::Fail;
  c.margin = -0.15;
  return Report{"Deck", {Section{"Checks", {a, b, c}}, Section{"Empty", {}}}};
}

TEST(Report, PlainRowHasNoCitationNorVerdict) {
  ReportRow r = ReportRow::quantity_row("q", 1.5, "kN", "node 2");
  EXPECT_EQ(r.quantity, "q");
  EXPECT_EQ(r.value, 1.5);
  EXPECT_EQ(r.unit, "kN");
  EXPECT_EQ(r.entity, "node 2");
  EXPECT_FALSE(r.citation.has_value());
  EXPECT_FALSE(r.verdict.has_value());
  EXPECT_EQ(r.margin, 0.0);
}

TEST(Report, GoldenRenderings) {
  const Report rep = sample();
  // The text form has no cells to protect, so the pipe and the raw line break pass through
  // unchanged. An empty entity still prints its brackets, while a missing citation or verdict
  // drops out entirely.
  EXPECT_EQ(rep.render_text(),
            "===== Deck =====\n"
            "\n"
            "## Checks\n"
            "  sigma = 12.5 MPa  [bar 3]  (EN 1992-1-1 6.1)  -> OK (margin 0.2)\n"
            "  V|Ed = 0.0  [bar\n4]\n"
            "  w = 2.0 mm  []  -> NOT OK (margin -0.15)\n"
            "\n"
            "## Empty\n");
  // A pipe would open a new column and a line break would end the table row, so they become \| and
  // <br>. Absent citation and verdict show as a dash, but an empty entity stays blank. A section
  // without rows keeps its table header.
  EXPECT_EQ(rep.render_markdown(),
            "# Deck\n"
            "\n"
            "## Checks\n"
            "\n"
            "| Quantity | Value | Entity | Clause | Verdict |\n"
            "|---|---|---|---|---|\n"
            "| sigma | 12.5 MPa | bar 3 | EN 1992-1-1 6.1 | OK (margin 0.2) |\n"
            "| V\\|Ed | 0.0 | bar<br>4 | - | - |\n"
            "| w | 2.0 mm |  | - | NOT OK (margin -0.15) |\n"
            "\n"
            "## Empty\n"
            "\n"
            "| Quantity | Value | Entity | Clause | Verdict |\n"
            "|---|---|---|---|---|\n");
  const Report bare{"T", {}};
  EXPECT_EQ(bare.render_text(), "===== T =====\n");
  EXPECT_EQ(bare.render_markdown(), "# T\n");
}

TEST(Report, CitationGuard) {
  const char* refusal =
      "REPORT: refusing to cite '6.2' \xe2\x80\x94 no held clause text was supplied (a report presents held citations only; it does not mint clause numbers)";
  // Absent, empty and blank-only texts all count as not held. The last entry holds multi-byte
  // UTF-8 spaces, so a check limited to ASCII blanks would let it through.
  for (const std::optional<std::string>& held :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{" \t\r\n"},
        std::optional<std::string>{"\xe3\x80\x80\xc2\xa0"}}) {
    auto r = require_citation("6.2", held);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), refusal);
  }
  // Accepted text comes back byte for byte, outer blanks included. The clause number is not
  // compared with it: an empty clause with held text "x" passes too.
  EXPECT_EQ(require_citation("6.2", std::string(" 6.2 (1) ")).value(), " 6.2 (1) ");
  EXPECT_EQ(require_citation("", std::string("x")).value(), "x");
}

}  // namespace
}  // namespace vlx_analysis::resu
