// AnalysisError: the one error of the analysis layer.  It wraps the model,
// assembly and solver errors behind fixed prefixes and carries the rejects
// of the nonlinear, cable, tangent-state and phasing drivers; its display
// text is what every caller shows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/phasing/phasing_reasons.hpp"
#include "assembly/assembly_error.hpp"
#include "cable/cable_error.hpp"
#include "model/model_error.hpp"
#include "solver/solve_error.hpp"

namespace vlx_analysis {

class AnalysisError {
 public:
  // Kind order is part of the interface: drivers match on it.
  enum class Kind : uint8_t {
    Model,
    Assembly,
    Solve,
    NotConverged,
    DateBackward,
    TendonOnDeactivatedBar,
    LoadOnInactiveBar,
    HingeRejected,
    CablesUnsupported,
    ModelFingerprintMismatch,
    LawFingerprintMismatch,
    SnapshotLayoutMismatch,
    TangentRefused,
    SupportNotActive,
    JackOnNonRigidDof,
    JackScaleOfZero,
    NonFiniteWeight,
    LedgersInvalidated,
    EmptyVariantTree,
    Staging,
    PlacementRejected,
    HereditarySnapshot,
    ModifySectionRejected,
    CableEventRejected,
    GroutRejected,
    CoupledCableElement,
    CoupledNotConverged,
    Regime,
    SecondOrderIncrement,
    CorotationalIncrement,
    BondProfileInvalid,
    ReleaseBenchRejected,
    DetensionRejected,
    PrestressLossRatioRejected,
    Interrupted,
    InvalidInput,
  };

  // The three wrapped errors convert without change.
  AnalysisError(vlx_model::ModelError e);
  AnalysisError(vlx_assembly::AssemblyError e);
  AnalysisError(vlx_solver::SolveError e);

  static AnalysisError not_converged(std::string_view what, uint64_t iterations);
  static AnalysisError date_backward(double date, double clock);
  static AnalysisError tendon_on_deactivated_bar(int64_t bar, double date);
  static AnalysisError load_on_inactive_bar(int64_t bar);
  static AnalysisError hinge_rejected(int64_t bar, phasing::BarEnd end, phasing::HingeRejectKind reason);
  static AnalysisError cables_unsupported(std::string_view what, std::string_view lifted_by);
  static AnalysisError model_fingerprint_mismatch(uint64_t saved, uint64_t presented);
  static AnalysisError law_fingerprint_mismatch(uint64_t saved, uint64_t presented);
  static AnalysisError snapshot_layout_mismatch(std::string field, uint64_t found, uint64_t required);
  static AnalysisError tangent_refused(std::string_view reason);
  static AnalysisError support_not_active(int64_t node);
  static AnalysisError jack_on_non_rigid_dof(int64_t node, uint64_t component);
  static AnalysisError jack_scale_of_zero(int64_t node, uint64_t component);
  static AnalysisError non_finite_weight(std::string_view weight, double value);
  static AnalysisError ledgers_invalidated(std::string event);
  static AnalysisError empty_variant_tree();
  static AnalysisError staging(phasing::StagingRejectKind reason);
  static AnalysisError placement_rejected(phasing::PlacementRejectKind reason);
  static AnalysisError hereditary_snapshot(std::string_view kernel);
  static AnalysisError modify_section_rejected(int64_t bar, phasing::SectionRejectKind reason);
  static AnalysisError cable_event_rejected(phasing::CablePhaseRejectKind reason);
  static AnalysisError grout_rejected(phasing::GroutRejectKind reason);
  static AnalysisError coupled_cable_element(int64_t cable, vlx_cable::CableError error);
  static AnalysisError coupled_not_converged(uint64_t iterations, double residual, double tol);
  static AnalysisError regime(phasing::RegimeRejectKind reason);
  static AnalysisError second_order_increment(std::string_view stage, std::string detail);
  static AnalysisError corotational_increment(std::string_view stage, std::string detail);
  static AnalysisError bond_profile_invalid(int64_t bar, std::string reason);
  static AnalysisError release_bench_rejected(phasing::ReleaseBenchRejectKind reason);
  static AnalysisError detension_rejected(phasing::DetensionRejectKind reason);
  static AnalysisError prestress_loss_ratio_rejected(phasing::PrestressLossRatioRejectKind reason);
  // The caller asked the work to stop (its StopCheck answered true between two steps).
  static AnalysisError interrupted();
  // An input value that cannot be right (not finite, out of its range),
  // refused before anything is solved; the text names it and its value.
  static AnalysisError invalid_input(std::string text);

  Kind kind() const { return kind_; }

  // The wrapped error of kinds Model, Assembly, Solve and CoupledCableElement;
  // null for every other kind.
  const vlx_model::ModelError* model_error() const { return std::get_if<vlx_model::ModelError>(&inner_); }
  const vlx_assembly::AssemblyError* assembly_error() const {
    return std::get_if<vlx_assembly::AssemblyError>(&inner_);
  }
  const vlx_solver::SolveError* solve_error() const { return std::get_if<vlx_solver::SolveError>(&inner_); }
  const vlx_cable::CableError* cable_error() const { return std::get_if<vlx_cable::CableError>(&inner_); }

  // The display text.
  std::string message() const;

 private:
  explicit AnalysisError(Kind k) : kind_(k) {}

  Kind kind_;
  std::variant<std::monostate, vlx_model::ModelError, vlx_assembly::AssemblyError, vlx_solver::SolveError,
               vlx_cable::CableError>
      inner_;
  // The fields each kind's text needs, in placeholder order: ids (signed),
  // counts and fingerprints (unsigned), dates and values (floats), and texts
  // (static or owned texts, reason texts and the bar end's name).
  int64_t id_ = 0;
  uint64_t u0_ = 0, u1_ = 0;
  double x0_ = 0.0, x1_ = 0.0;
  std::string t0_, t1_;
};

}  // namespace vlx_analysis
