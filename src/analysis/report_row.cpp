// The plain report row.
#include "analysis/report_row.hpp"

namespace vlx_analysis {

// Builds a report row from the four given values; other fields keep what default construction
// gives them.
ReportRow ReportRow::quantity_row(std::string_view quantity, double value, std::string_view unit,
                                  std::string_view entity) {
  ReportRow r;
  r.quantity = quantity;
  r.value = value;
  r.unit = unit;
  r.entity = entity;
  return r;
}

}  // namespace vlx_analysis
