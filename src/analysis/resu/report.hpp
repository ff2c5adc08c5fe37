// The calculation report: titled sections of provenance-carrying rows, and
// its plain-text and markdown renderings.  Everything is a plain value, so a
// report renders to the same bytes on every call.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/resu/resu_error.hpp"
#include "analysis/report_row.hpp"
#include "base/result.hpp"

namespace vlx_analysis::resu {

// The rows are the analysis root's (`report_row.hpp`): check results of
// other families hand them out without depending on the report.
using vlx_analysis::ReportRow;
using vlx_analysis::Verdict;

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
vlx_base::Result<std::string, ResuError> require_citation(std::string_view code,
                                                            const std::optional<std::string>& held);

}  // namespace vlx_analysis::resu
