// IncrementError: why the coupled cable-frame increment about an accumulated
// state failed.  A failure of the shared layers is carried whole as an
// AnalysisError; the other kinds are the increment's own (a free DOF no
// stiffness reaches, a cable the kernel refuses, no convergence).  Phasing
// carries it whole in its own error, with the texts users read there.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "analysis/analysis_error.hpp"
#include "cable/cable_error.hpp"

namespace vlx_analysis::cable_static {

class IncrementError {
 public:
  enum class Kind : uint8_t { Analysis, Rejected, CableElement, NotConverged };

  IncrementError(AnalysisError e) : kind_(Kind::Analysis), inner_(std::move(e)) {}

  // The increment cannot be set up; `reason` is the printed refusal.
  static IncrementError rejected(std::string reason);
  static IncrementError cable_element(int64_t cable, vlx_cable::CableError error);
  static IncrementError not_converged(uint64_t iterations, double residual, double tol);

  Kind kind() const { return kind_; }
  // The shared failure of kind Analysis; null for every other kind.
  const AnalysisError* analysis_error() const { return std::get_if<AnalysisError>(&inner_); }
  // The kernel's failure of kind CableElement; null otherwise.
  const vlx_cable::CableError* cable_error() const { return std::get_if<vlx_cable::CableError>(&inner_); }
  const std::string& reason() const { return reason_; }
  int64_t cable() const { return cable_; }
  uint64_t iterations() const { return iterations_; }
  double residual() const { return residual_; }
  double tol() const { return tol_; }

 private:
  explicit IncrementError(Kind k) : kind_(k) {}

  Kind kind_;
  std::variant<std::monostate, AnalysisError, vlx_cable::CableError> inner_;
  std::string reason_;  // Rejected
  int64_t cable_ = 0;   // CableElement
  uint64_t iterations_ = 0;
  double residual_ = 0.0, tol_ = 0.0;
};

inline IncrementError IncrementError::rejected(std::string reason) {
  IncrementError e(Kind::Rejected);
  e.reason_ = std::move(reason);
  return e;
}
inline IncrementError IncrementError::cable_element(int64_t cable, vlx_cable::CableError error) {
  IncrementError e(Kind::CableElement);
  e.cable_ = cable;
  e.inner_ = std::move(error);
  return e;
}
inline IncrementError IncrementError::not_converged(uint64_t iterations, double residual, double tol) {
  IncrementError e(Kind::NotConverged);
  e.iterations_ = iterations;
  e.residual_ = residual;
  e.tol_ = tol;
  return e;
}

}  // namespace vlx_analysis::cable_static
