// The calculation report: titled sections of provenance-carrying rows, and
// its plain-text and markdown renderings.  Everything is a plain value, so a
// report renders to the same bytes on every call.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/output/output_error.hpp"
#include "base/result.hpp"

namespace vlx_analysis::output {

enum class Verdict { Pass, Fail };

struct ReportRow {
  std::string quantity;
  double value = 0.0;
  std::string unit;
  std::string entity;
  std::optional<std::string> citation;  // held clause text, printed verbatim
  std::optional<Verdict> verdict;
  double margin = 0.0;  // shown only with a verdict
  // Words printed in place of the value and the margin, for a state the
  // check has no number for (a stress state outside the resistance domain).
  std::optional<std::string> value_words;

  // A row with no citation, no verdict and margin 0.
  static ReportRow quantity_row(std::string_view quantity, double value, std::string_view unit,
                                std::string_view entity);
};

struct Section {
  std::string heading;
  std::vector<ReportRow> rows;
};

struct Report {
  std::string title;
  std::vector<Section> sections;

  std::string render_text() const;
  std::string render_markdown() const;
};

// The held citation when it has a non-white-space character (returned
// untrimmed); otherwise the refusal naming the code.  A clause number is never
// made up.
vlx_base::Result<std::string, OutputError> require_citation(std::string_view code,
                                                            const std::optional<std::string>& held);

}  // namespace vlx_analysis::output
