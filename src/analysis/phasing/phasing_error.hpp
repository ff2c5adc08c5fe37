// PhasingError: why a construction-phasing run refused an event or failed.
// A failure of the shared layers underneath (model, assembly, solve, a
// refused input, the caller's stop) is carried whole as an AnalysisError and
// prints as it does on its own; every other kind is a refusal of the phasing
// engine, with the fields its text names.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "analysis/analysis_error.hpp"
#include "analysis/cable_static/cable_increment_error.hpp"
#include "analysis/phasing/phasing_reasons.hpp"
#include "cable/cable_error.hpp"

namespace vlx_analysis::phasing {

class PhasingError {
 public:
  enum class Kind : uint8_t {
    Analysis,
    DateBackward,
    TendonOnDeactivatedBar,
    LoadOnInactiveBar,
    HingeRejected,
    LawFingerprintMismatch,
    HereditarySnapshot,
    SupportNotActive,
    JackOnNonRigidDof,
    JackScaleOfZero,
    NonFiniteWeight,
    LedgersInvalidated,
    EmptyVariantTree,
    Staging,
    PlacementRejected,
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
    TendonForceRejected,
  };

  // A failure of the shared layers, kept whole (kind Analysis); the model,
  // assembly and solve errors are wrapped on the way as AnalysisError wraps
  // them.
  PhasingError(AnalysisError e);
  PhasingError(vlx_model::ModelError e);
  PhasingError(vlx_assembly::AssemblyError e);
  PhasingError(vlx_solver::SolveError e);
  // A failure of the coupled cable increment, each kind as the phasing kind
  // of the same fields (Analysis, CableEventRejected, CoupledCableElement,
  // CoupledNotConverged).
  PhasingError(cable_static::IncrementError e);

  static PhasingError date_backward(double date, double clock);
  static PhasingError tendon_on_deactivated_bar(int64_t bar, double date);
  static PhasingError load_on_inactive_bar(int64_t bar);
  static PhasingError hinge_rejected(int64_t bar, BarEnd end, HingeRejectKind reason);
  static PhasingError law_fingerprint_mismatch(uint64_t saved, uint64_t presented);
  // A save point asked of a run whose creep kernel keeps stress histories.
  static PhasingError hereditary_snapshot(std::string_view kernel);
  static PhasingError support_not_active(int64_t node);
  static PhasingError jack_on_non_rigid_dof(int64_t node, uint64_t component);
  static PhasingError jack_scale_of_zero(int64_t node, uint64_t component);
  static PhasingError non_finite_weight(std::string_view weight, double value);
  static PhasingError ledgers_invalidated(std::string event);
  static PhasingError empty_variant_tree();
  static PhasingError staging(StagingRejectKind reason);
  static PhasingError placement_rejected(PlacementRejectKind reason);
  static PhasingError modify_section_rejected(int64_t bar, SectionRejectKind reason);
  static PhasingError cable_event_rejected(CablePhaseRejectKind reason);
  static PhasingError grout_rejected(GroutRejectKind reason);
  static PhasingError coupled_cable_element(int64_t cable, vlx_cable::CableError error);
  static PhasingError coupled_not_converged(uint64_t iterations, double residual, double tol);
  static PhasingError regime(RegimeRejectKind reason);
  static PhasingError second_order_increment(std::string_view stage, std::string detail);
  static PhasingError corotational_increment(std::string_view stage, std::string detail);
  static PhasingError bond_profile_invalid(int64_t bar, std::string reason);
  static PhasingError release_bench_rejected(ReleaseBenchRejectKind reason);
  static PhasingError detension_rejected(DetensionRejectKind reason);
  static PhasingError prestress_loss_ratio_rejected(PrestressLossRatioRejectKind reason);
  // Named by the run with the event that made the change (name_event).
  static PhasingError tendon_force_rejected(TendonForceRejectKind reason);

  // The event a TendonForceRejected refusal belongs to ("Date(365)",
  // "Charg at day 28"); the run names it, the arms below it cannot.
  void name_event(std::string event) { name_ = std::move(event); }

  Kind kind() const { return kind_; }

  // The shared failure of kind Analysis; null for every other kind.
  const AnalysisError* analysis_error() const { return std::get_if<AnalysisError>(&inner_); }
  // The cable kernel's failure of kind CoupledCableElement; null otherwise.
  const vlx_cable::CableError* cable_error() const { return std::get_if<vlx_cable::CableError>(&inner_); }
  // Whether the run stopped because its caller asked it to.
  bool is_interrupted() const {
    const AnalysisError* a = analysis_error();
    return a != nullptr && a->kind() == AnalysisError::Kind::Interrupted;
  }

  // The display text.
  std::string message() const;

 private:
  explicit PhasingError(Kind k) : kind_(k) {}

  Kind kind_;
  std::variant<std::monostate, AnalysisError, vlx_cable::CableError> inner_;
  int64_t bar_ = 0;         // the bar named by a bar, hinge, section or bond refusal
  int64_t node_ = 0;        // the support node of a support or jack refusal
  int64_t cable_ = 0;       // CoupledCableElement
  uint64_t component_ = 0;  // the jacked component
  uint64_t iterations_ = 0;
  uint64_t saved_ = 0, presented_ = 0;  // law fingerprints
  double date_ = 0.0, clock_ = 0.0;
  double weight_value_ = 0.0;
  double residual_ = 0.0, tol_ = 0.0;
  BarEnd end_ = BarEnd::Origin;
  std::string name_;    // the weight, the kernel, the stage or the invalidating event
  std::string reason_;  // the printed refusal reason or failure detail
};

}  // namespace vlx_analysis::phasing
