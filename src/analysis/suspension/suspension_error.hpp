// SuspensionError: the error of the tools about a cable state (influence
// lines and live increments on a saved coupled tangent) and of deck camber.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/cable_static/cable_static.hpp"

namespace vlx_analysis::suspension {

class SuspensionError {
 public:
  // Kind order is part of the interface.
  enum class Kind : uint8_t {
    BadOptions,
    NotCableAware,
    FreeDofMismatch,
    LiveCaseSupportDisplacement,
    NoCamberTarget,
    DuplicateCamberNode,
    MissingNode,
    BlockedTarget,
    CaseCount,
    DeadLoadFailed,
    FrameSolveFailed,
    Consumer,
    NotConverged,
    Interrupted,  // the caller's stop request answered true
    HeldByStays,  // the camber barely moves some targets: the cables' lengths set them
  };

  static SuspensionError bad_options(std::string text);
  static SuspensionError not_cable_aware();
  // The model's free-DOF count first, the tangent's second (the message
  // prints them the other way round).
  static SuspensionError free_dof_mismatch(uint64_t model_dofs, uint64_t tangent_dofs);
  static SuspensionError live_case_support_displacement();
  static SuspensionError no_camber_target();
  static SuspensionError duplicate_camber_node(uint64_t index);
  static SuspensionError missing_node(int64_t node);
  static SuspensionError blocked_target(int64_t node);
  static SuspensionError case_count(uint64_t count);
  static SuspensionError dead_load_failed(uint64_t pass, cable_static::CableStaticError error);
  static SuspensionError frame_solve_failed(uint64_t pass, AnalysisError error);
  static SuspensionError consumer(AnalysisError error);
  static SuspensionError not_converged(uint64_t passes, double max_deviation, double tol, std::vector<double> trace);
  static SuspensionError interrupted();
  // The target nodes whose deformed elevation moves by less than
  // kHeldSensitivity of the camber, and the largest such sensitivity.
  static SuspensionError held_by_stays(std::vector<int64_t> nodes, double sensitivity, uint64_t passes);

  Kind kind() const { return kind_; }
  // The deviation trace of NotConverged (empty for every other kind).
  const std::vector<double>& trace() const { return trace_; }
  std::string message() const;

 private:
  explicit SuspensionError(Kind k) : kind_(k) {}
  Kind kind_;
  std::string text_;
  int64_t id_ = 0;
  uint64_t n0_ = 0, n1_ = 0;
  double x0_ = 0.0, x1_ = 0.0;
  std::vector<double> trace_;
  std::vector<int64_t> nodes_;
  std::optional<cable_static::CableStaticError> cable_;
  std::optional<AnalysisError> analysis_;
};

}  // namespace vlx_analysis::suspension
