// Records of the single-column seismic checks (ductility and residual
// displacement) computed from a time-history response, their
// calculation-note rows and their error.  The capacities are always the
// caller's: every check row carries the citation saying so.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/output/report.hpp"

namespace vlx_analysis::seismic_check {

// The citation of every check row (237 characters).
extern const std::string_view kJraNote;

struct DuctilityCheck {
  double peak_abs = 0.0;
  uint64_t peak_step = 0;
  double yield_value = 0.0;
  double mu = 0.0;
  double mu_capacity = 0.0;
  double margin = 0.0;
  output::Verdict verdict = output::Verdict::Pass;
};

struct ResidualCheck {
  double residual = 0.0;
  double allowable = 0.0;
  double margin = 0.0;
  output::Verdict verdict = output::Verdict::Pass;
};

// The demand row, then the capacity row carrying the citation and verdict.
std::array<output::ReportRow, 2> ductility_check_rows(const DuctilityCheck& check, std::string_view entity);
std::array<output::ReportRow, 2> residual_check_rows(const ResidualCheck& check, std::string_view entity,
                                                     std::string_view unit);

struct SeismicCheckError {
  struct EmptyHistory {
    std::string quantity;
  };
  struct NonPositiveYield {
    std::string quantity;
    double value;
  };
  struct CapacityNotGiven {
    std::string name;
    double value;
  };
  struct NonFiniteSample {
    std::string quantity;
    uint64_t step;
  };
  struct ResidualNotSettled {
    double ratio, tol;
  };
  struct HistoryLengthMismatch {
    uint64_t disp_len, vel_len;
  };
  std::variant<EmptyHistory, NonPositiveYield, CapacityNotGiven, NonFiniteSample, ResidualNotSettled,
               HistoryLengthMismatch>
      kind;

  std::string message() const;
};

}  // namespace vlx_analysis::seismic_check
