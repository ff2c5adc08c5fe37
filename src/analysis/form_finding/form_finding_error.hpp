// FormFindingError: the one error of the form-finding drivers (initial state,
// the two-stage suspension span) and of the least-squares SVD solve they use.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/cable_static/cable_static.hpp"
#include "cable/cable_error.hpp"

namespace vlx_analysis::form_finding {

// Carries one failure as a kind plus the data its text needs, so that callers branch on kind() and
// show message(). The constructor is private and takes only the kind, so new errors come from the
// static factories, which fill the members that belong to their kind and leave the others at their
// defaults. Failures of the statics, the tangent and the cable layer are held inside as whole
// errors.
class FormFindingError {
 public:
  // Kind order is part of the interface.
  enum class Kind : uint8_t {
    BadOptions,
    NoUnknown,
    NoTarget,
    InitLength,
    MissingCable,
    MissingBar,
    DuplicateUnknown,
    MissingTargetNode,
    NonTranslationTarget,
    DuplicateTarget,
    InitOutOfRange,
    UnderDetermined,
    OverDetermined,
    RankDeficient,
    GaussNewtonCap,
    SvdNotConverged,
    // This kind and the next two each wrap an error of a lower layer, and message() appends that
    // error's own text.
    Equilibrium,
    Tangent,
    UelmStage1Segment,
    BadUelmLayout,
    NoConvergence,
    Interrupted,  // the caller's stop request answered true
  };

  static FormFindingError bad_options(std::string text);
  static FormFindingError no_unknown();
  static FormFindingError no_target();
  static FormFindingError init_length(uint64_t init_count, uint64_t unknown_count);
  static FormFindingError missing_cable(int64_t cable);
  static FormFindingError missing_bar(int64_t bar);
  static FormFindingError duplicate_unknown(uint64_t index);
  static FormFindingError missing_target_node(int64_t node);
  static FormFindingError non_translation_target(int64_t node, uint64_t comp);
  static FormFindingError duplicate_target(uint64_t index);
  static FormFindingError init_out_of_range(uint64_t index, double value);
  static FormFindingError under_determined(uint64_t targets, uint64_t unknowns);
  static FormFindingError over_determined(uint64_t targets, uint64_t unknowns);
  static FormFindingError rank_deficient(double ratio, double tol);
  static FormFindingError gauss_newton_cap(uint64_t targets, uint64_t unknowns, uint64_t cap);
  static FormFindingError svd_not_converged(uint64_t sweeps);
  static FormFindingError equilibrium(cable_static::CableStaticError error);
  static FormFindingError tangent(AnalysisError error);
  static FormFindingError uelm_stage1_segment(uint64_t segment, vlx_cable::CableError error);
  static FormFindingError bad_uelm_layout(std::string text);
  static FormFindingError no_convergence(uint64_t iterations, double max_deviation, double tol,
                                         std::vector<double> trace);
  static FormFindingError interrupted();

  Kind kind() const { return kind_; }
  // The deviation trace of NoConvergence (empty for every other kind).
  const std::vector<double>& trace() const { return trace_; }
  // Builds the string anew on each call from the stored members.
  std::string message() const;

 private:
  explicit FormFindingError(Kind k) : kind_(k) {}
  Kind kind_;
  // Free text supplied by the caller, used by BadOptions and BadUelmLayout.
  std::string text_;
  // Signed, as the model ids passed to the factories are; 0 also stands in kinds that have no id,
  // so read it only together with the kind.
  int64_t id_ = 0;
  // Counts, indices, a component, a segment or a cap, depending on the kind.
  uint64_t n0_ = 0, n1_ = 0, n2_ = 0;
  double x0_ = 0.0, x1_ = 0.0;
  std::vector<double> trace_;
  // At most one of these three optionals is filled, the one matching the kind.
  std::optional<cable_static::CableStaticError> equilibrium_;
  std::optional<AnalysisError> analysis_;
  std::optional<vlx_cable::CableError> cable_;
};

}  // namespace vlx_analysis::form_finding
