// One row of a calculation report: a quantity with its unit and entity, an
// optional held citation and verdict.  The check results of the families
// (seismic checks, section checks) hand rows out; the report (`resu/`)
// gathers them into sections and renders them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vlx_analysis {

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

}  // namespace vlx_analysis
