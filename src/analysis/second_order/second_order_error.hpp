// Options and error of the second-order (P-Delta) analysis and of the
// critical-multiplier bisection, which share them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"

namespace vlx_analysis::second_order {

struct SecondOrderOptions {
  uint64_t max_iterations = 30;
  double tol_rel_du = 1e-12;
  double tol_rel_res = 1e-10;
  double lambda_tol_rel = 1e-12;
  double lambda_max = 1e12;
};

class SecondOrderError {
 public:
  // Kind order is part of the interface.  Interrupted is the caller's own
  // stop request between two iterations or probes, never a fault.
  enum class Kind : uint8_t {
    BadOptions,
    CaseOutOfRange,
    Unsupported,
    ZeroVariableAxial,
    NotPositiveDefinite,
    NoInertiaFlip,
    Indefinite,
    NoConvergence,
    Analysis,
    Interrupted,
  };

  static SecondOrderError bad_options(std::string_view check);
  static SecondOrderError case_out_of_range(std::string_view role, uint64_t index, uint64_t count);
  static SecondOrderError unsupported(std::string_view what, std::string_view lifted_by);
  static SecondOrderError zero_variable_axial(uint64_t case_index);
  static SecondOrderError not_positive_definite(std::optional<uint64_t> constant_case);
  static SecondOrderError no_inertia_flip(double lambda_max);
  static SecondOrderError indefinite(uint64_t iteration, uint64_t negative_pivots);
  static SecondOrderError no_convergence(uint64_t iterations, double tol_rel_du, double tol_rel_res,
                                         std::vector<std::pair<double, double>> trace);
  static SecondOrderError interrupted();
  SecondOrderError(AnalysisError e);

  Kind kind() const { return kind_; }
  // The wrapped error of kind Analysis; null otherwise.
  const AnalysisError* analysis_error() const { return analysis_ ? &*analysis_ : nullptr; }
  // The iteration trace of kind NoConvergence (empty otherwise).
  const std::vector<std::pair<double, double>>& trace() const { return trace_; }

  std::string message() const;

 private:
  explicit SecondOrderError(Kind k) : kind_(k) {}

  Kind kind_;
  std::optional<AnalysisError> analysis_;
  std::string t0_, t1_;
  uint64_t u0_ = 0, u1_ = 0;
  bool has_u0_ = false;
  double x0_ = 0.0, x1_ = 0.0;
  std::vector<std::pair<double, double>> trace_;
};

// The five checks in field order; the first failing one as BadOptions.
std::optional<SecondOrderError> check_options(const SecondOrderOptions& o);

}  // namespace vlx_analysis::second_order
