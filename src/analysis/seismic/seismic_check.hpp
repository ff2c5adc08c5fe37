// The single-column seismic checks (ductility and residual displacement)
// computed from a time-history response: the checks themselves, their
// records, calculation-note rows and error.  Each check validates in a fixed
// order and reports the first failure only.  The capacities are always the
// caller's, never defaulted: every check row carries the citation saying so.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/report_row.hpp"
#include "base/result.hpp"

namespace vlx_analysis::seismic {

// The citation of every check row (237 characters).
extern const std::string_view kJraNote;

struct DuctilityCheck {
  double peak_abs = 0.0;
  uint64_t peak_step = 0;
  double yield_value = 0.0;
  double mu = 0.0;
  double mu_capacity = 0.0;
  double margin = 0.0;
  Verdict verdict = Verdict::Pass;
};

struct ResidualCheck {
  double residual = 0.0;
  double allowable = 0.0;
  double margin = 0.0;
  Verdict verdict = Verdict::Pass;
};

// The demand row, then the capacity row carrying the citation and verdict.
std::array<ReportRow, 2> ductility_check_rows(const DuctilityCheck& check, std::string_view entity);
std::array<ReportRow, 2> residual_check_rows(const ResidualCheck& check, std::string_view entity,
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

// The response a ductility is read from; its name ("displacement",
// "curvature") is the quantity of the error texts.
enum class Quantity : uint8_t { Displacement, Curvature };
std::string_view quantity_name(Quantity q);

// The demand of a per-step history: mu = max|sample| / yield_value, the peak
// and the first step reaching it.
struct Demand {
  double mu = 0.0;
  double peak_abs = 0.0;
  uint64_t peak_step = 0;
};

template <class T>
using CheckResult = vlx_base::Result<T, SeismicCheckError>;

// Checks the yield datum, then the history (non-empty, finite samples).
CheckResult<Demand> ductility_demand(std::span<const double> history, double yield_value, Quantity quantity);

// mu <= mu_capacity; the capacity is checked before the demand.
CheckResult<DuctilityCheck> ductility_check(std::span<const double> history, double yield_value, double mu_capacity,
                                            Quantity quantity);

// The final displacement sample, sign kept; earlier samples are not read.
CheckResult<double> residual_displacement(std::span<const double> history);

// |residual| <= delta_ra; the allowable is checked before the history.
CheckResult<ResidualCheck> residual_displacement_check(std::span<const double> history, double delta_ra);

// The residual, read only once the response has settled: the final speed is
// at most tol times the peak speed (a history at rest throughout is settled).
// Checks, in order: the displacement history, the paired lengths, tol, the
// velocity samples, the final displacement, the settling.
CheckResult<double> residual_displacement_settled(std::span<const double> disp, std::span<const double> vel,
                                                  double tol);

}  // namespace vlx_analysis::seismic
