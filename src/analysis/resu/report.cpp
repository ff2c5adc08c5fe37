// Report renderings and the citation guard.
#include "analysis/resu/report.hpp"

#include "analysis/fmt_f64.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vlx_analysis::resu {

using vlx_text::format;

namespace {

// Renders a report as plain text or as a markdown table and refuses a blank citation. Both
// renderers walk the sections and rows in stored order and take their wording from value_text and
// verdict_text, so a change there shows in both. The markdown path also passes quantity, value,
// entity and clause through md_cell. require_citation works apart from the rendering and hands
// back either the held text or an error.
std::string value_text(const ReportRow& r) {
  if (r.value_words) return *r.value_words;
  std::string v = fmt_f64(r.value);
  if (!r.unit.empty()) v = format("{} {}", v, r.unit);
  return v;
}

std::string verdict_text(Verdict v, const ReportRow& r) {
  const char* word = v == Verdict::Pass ? "OK" : "NOT OK";
  // A row without a number has no margin either: a failed row with the words "outside domain"
  // reads "NOT OK (no margin: outside domain)".
  if (r.value_words) return format("{} (no margin: {})", word, *r.value_words);
  return format("{} (margin {})", word, fmt_f64(r.margin));
}

// A markdown table cell holds one line and splits at '|': both would break the
// row, so pipes are escaped and line breaks (\r\n, \r, \n) become <br>.
std::string md_cell(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '|') {
      out += "\\|";
    } else if (c == '\r') {
      out += "<br>";
      // Consumes the \n of a \r\n pair, so "a\r\nb" gives one <br> and not two.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

bool has_non_space(std::string_view s) {
  // next_code_point moves i forward itself, so the loop has no increment of its own; an empty
  // string gives false.
  size_t i = 0;
  while (i < s.size())
    if (!vlx_text::is_white_space(vlx_text::next_code_point(s, i))) return true;
  return false;
}

}  // namespace

std::string Report::render_text() const {
  std::string out = format("===== {} =====\n", title);
  for (const auto& sec : sections) {
    out += format("\n## {}\n", sec.heading);
    for (const auto& r : sec.rows) {
      out += format("  {} = {}  [{}]", r.quantity, value_text(r), r.entity);
      if (r.citation) out += format("  ({})", *r.citation);
      if (r.verdict) out += format("  -> {}", verdict_text(*r.verdict, r));
      out += '\n';
    }
  }
  return out;
}

std::string Report::render_markdown() const {
  std::string out = format("# {}\n", title);
  for (const auto& sec : sections) {
    out += format("\n## {}\n\n", sec.heading);
    out += "| Quantity | Value | Entity | Clause | Verdict |\n";
    out += "|---|---|---|---|---|\n";
    for (const auto& r : sec.rows) {
      // The dash stands in for an absent clause so that the row keeps its five cells.
      std::string clause = r.citation ? md_cell(*r.citation) : "-";
      std::string verdict = r.verdict ? verdict_text(*r.verdict, r) : "-";
      out += format("| {} | {} | {} | {} | {} |\n", md_cell(r.quantity), md_cell(value_text(r)), md_cell(r.entity),
                    clause, verdict);
    }
  }
  return out;
}

vlx_base::Result<std::string, ResuError> require_citation(std::string_view code,
                                                            const std::optional<std::string>& held) {
  // A citation of spaces alone is refused just like an absent one.
  if (held && has_non_space(*held)) return *held;
  return vlx_base::Err{ResuError{ResuError::RefuseCitation{std::string(code)}}};
}

}  // namespace vlx_analysis::resu
