// Display texts and constructors of AnalysisError.
#include "analysis/analysis_error.hpp"

#include <utility>

#include "text/format.hpp"

namespace vlx_analysis {

using vlx_text::format;

AnalysisError::AnalysisError(vlx_model::ModelError e) : kind_(Kind::Model), inner_(std::move(e)) {}
AnalysisError::AnalysisError(vlx_assembly::AssemblyError e) : kind_(Kind::Assembly), inner_(std::move(e)) {}
AnalysisError::AnalysisError(vlx_solver::SolveError e) : kind_(Kind::Solve), inner_(std::move(e)) {}

AnalysisError AnalysisError::not_converged(std::string_view what, uint64_t iterations) {
  AnalysisError e(Kind::NotConverged);
  e.t0_ = what;
  e.u0_ = iterations;
  return e;
}
AnalysisError AnalysisError::date_backward(double date, double clock) {
  AnalysisError e(Kind::DateBackward);
  e.x0_ = date;
  e.x1_ = clock;
  return e;
}
AnalysisError AnalysisError::tendon_on_deactivated_bar(int64_t bar, double date) {
  AnalysisError e(Kind::TendonOnDeactivatedBar);
  e.id_ = bar;
  e.x0_ = date;
  return e;
}
AnalysisError AnalysisError::load_on_inactive_bar(int64_t bar) {
  AnalysisError e(Kind::LoadOnInactiveBar);
  e.id_ = bar;
  return e;
}
AnalysisError AnalysisError::hinge_rejected(int64_t bar, phasing::BarEnd end, phasing::HingeRejectKind reason) {
  AnalysisError e(Kind::HingeRejected);
  e.id_ = bar;
  e.t0_ = phasing::bar_end_name(end);
  e.t1_ = reason.message();
  return e;
}
AnalysisError AnalysisError::cables_unsupported(std::string_view what, std::string_view lifted_by) {
  AnalysisError e(Kind::CablesUnsupported);
  e.t0_ = what;
  e.t1_ = lifted_by;
  return e;
}
AnalysisError AnalysisError::model_fingerprint_mismatch(uint64_t saved, uint64_t presented) {
  AnalysisError e(Kind::ModelFingerprintMismatch);
  e.u0_ = saved;
  e.u1_ = presented;
  return e;
}
AnalysisError AnalysisError::law_fingerprint_mismatch(uint64_t saved, uint64_t presented) {
  AnalysisError e(Kind::LawFingerprintMismatch);
  e.u0_ = saved;
  e.u1_ = presented;
  return e;
}
AnalysisError AnalysisError::snapshot_layout_mismatch(std::string field, uint64_t found, uint64_t required) {
  AnalysisError e(Kind::SnapshotLayoutMismatch);
  e.t0_ = std::move(field);
  e.u0_ = found;
  e.u1_ = required;
  return e;
}
AnalysisError AnalysisError::tangent_refused(std::string_view reason) {
  AnalysisError e(Kind::TangentRefused);
  e.t0_ = reason;
  return e;
}
AnalysisError AnalysisError::support_not_active(int64_t node) {
  AnalysisError e(Kind::SupportNotActive);
  e.id_ = node;
  return e;
}
AnalysisError AnalysisError::jack_on_non_rigid_dof(int64_t node, uint64_t component) {
  AnalysisError e(Kind::JackOnNonRigidDof);
  e.id_ = node;
  e.u0_ = component;
  return e;
}
AnalysisError AnalysisError::jack_scale_of_zero(int64_t node, uint64_t component) {
  AnalysisError e(Kind::JackScaleOfZero);
  e.id_ = node;
  e.u0_ = component;
  return e;
}
AnalysisError AnalysisError::non_finite_weight(std::string_view weight, double value) {
  AnalysisError e(Kind::NonFiniteWeight);
  e.t0_ = weight;
  e.x0_ = value;
  return e;
}
AnalysisError AnalysisError::ledgers_invalidated(std::string event) {
  AnalysisError e(Kind::LedgersInvalidated);
  e.t0_ = std::move(event);
  return e;
}
AnalysisError AnalysisError::empty_variant_tree() { return AnalysisError(Kind::EmptyVariantTree); }
AnalysisError AnalysisError::staging(phasing::StagingRejectKind reason) {
  AnalysisError e(Kind::Staging);
  e.t0_ = std::move(reason.text);
  return e;
}
AnalysisError AnalysisError::placement_rejected(phasing::PlacementRejectKind reason) {
  AnalysisError e(Kind::PlacementRejected);
  e.t0_ = reason.message();
  return e;
}
AnalysisError AnalysisError::hereditary_snapshot(std::string_view kernel) {
  AnalysisError e(Kind::HereditarySnapshot);
  e.t0_ = kernel;
  return e;
}
AnalysisError AnalysisError::modify_section_rejected(int64_t bar, phasing::SectionRejectKind reason) {
  AnalysisError e(Kind::ModifySectionRejected);
  e.id_ = bar;
  e.t0_ = reason.message();
  return e;
}
AnalysisError AnalysisError::cable_event_rejected(phasing::CablePhaseRejectKind reason) {
  AnalysisError e(Kind::CableEventRejected);
  e.t0_ = std::move(reason.text);
  return e;
}
AnalysisError AnalysisError::grout_rejected(phasing::GroutRejectKind reason) {
  AnalysisError e(Kind::GroutRejected);
  e.t0_ = std::move(reason.text);
  return e;
}
AnalysisError AnalysisError::coupled_cable_element(int64_t cable, vlx_cable::CableError error) {
  AnalysisError e(Kind::CoupledCableElement);
  e.id_ = cable;
  e.inner_ = std::move(error);
  return e;
}
AnalysisError AnalysisError::coupled_not_converged(uint64_t iterations, double residual, double tol) {
  AnalysisError e(Kind::CoupledNotConverged);
  e.u0_ = iterations;
  e.x0_ = residual;
  e.x1_ = tol;
  return e;
}
AnalysisError AnalysisError::regime(phasing::RegimeRejectKind reason) {
  AnalysisError e(Kind::Regime);
  e.t0_ = std::move(reason.text);
  return e;
}
AnalysisError AnalysisError::second_order_increment(std::string_view stage, std::string detail) {
  AnalysisError e(Kind::SecondOrderIncrement);
  e.t0_ = stage;
  e.t1_ = std::move(detail);
  return e;
}
AnalysisError AnalysisError::corotational_increment(std::string_view stage, std::string detail) {
  AnalysisError e(Kind::CorotationalIncrement);
  e.t0_ = stage;
  e.t1_ = std::move(detail);
  return e;
}
AnalysisError AnalysisError::bond_profile_invalid(int64_t bar, std::string reason) {
  AnalysisError e(Kind::BondProfileInvalid);
  e.id_ = bar;
  e.t0_ = std::move(reason);
  return e;
}
AnalysisError AnalysisError::release_bench_rejected(phasing::ReleaseBenchRejectKind reason) {
  AnalysisError e(Kind::ReleaseBenchRejected);
  e.t0_ = std::move(reason.text);
  return e;
}
AnalysisError AnalysisError::detension_rejected(phasing::DetensionRejectKind reason) {
  AnalysisError e(Kind::DetensionRejected);
  e.t0_ = std::move(reason.text);
  return e;
}
AnalysisError AnalysisError::prestress_loss_ratio_rejected(phasing::PrestressLossRatioRejectKind reason) {
  AnalysisError e(Kind::PrestressLossRatioRejected);
  e.t0_ = std::move(reason.text);
  return e;
}

AnalysisError AnalysisError::interrupted() { return AnalysisError(Kind::Interrupted); }
AnalysisError AnalysisError::invalid_input(std::string text) {
  AnalysisError e(Kind::InvalidInput);
  e.t0_ = std::move(text);
  return e;
}

std::string AnalysisError::message() const {
  switch (kind_) {
    case Kind::Model: return format("model error: {}", model_error()->message());
    case Kind::Assembly: return format("assembly error: {}", assembly_error()->message());
    case Kind::Solve: return format("solve error: {}", solve_error()->message());
    case Kind::NotConverged: return format("{} did not converge within {} iterations", t0_, u0_);
    case Kind::DateBackward:
      return format(
          "phasage timeline date {} goes backward from the current clock {} (creep/shrinkage dates must be non-decreasing)",
          x0_, x1_);
    case Kind::TendonOnDeactivatedBar:
      return format(
          "phasage Date({}) with a live prestress tendon on DEACTIVATED bar {}: deferred losses cannot accrue on an inactive bar (deactivating a tensioned tendon's bar across Date events is rejected)",
          x0_, id_);
    case Kind::LoadOnInactiveBar:
      return format(
          "phasage increment load targets bar {}, which is not active at this point of the timeline (a load on an inactive bar would take no effect; activate the bar before loading it)",
          id_);
    case Kind::HingeRejected: return format("phasage hinge event on bar {} ({} end) rejected: {}", id_, t0_, t1_);
    case Kind::CablesUnsupported:
      return format(
          "model carries cable elements, which {} cannot represent (an exact catenary is a geometric nonlinearity; cables are consumed only by solve_cable_static, E2). Lifted by: {}",
          t0_, t1_);
    case Kind::ModelFingerprintMismatch:
      return format(
          "phasing snapshot / tangent belongs to a model with structural fingerprint {:#018x}, but the presented model fingerprints to {:#018x} — resuming or linearizing against a different structure is rejected",
          u0_, u1_);
    case Kind::LawFingerprintMismatch:
      return format(
          "phasing snapshot was saved under a concrete law with fingerprint {:#018x}, but the presented law fingerprints to {:#018x} — resuming under a different time-dependent law is rejected",
          u0_, u1_);
    case Kind::SnapshotLayoutMismatch:
      return format(
          "phasing snapshot field {} has length {} but the model layout requires {} — the snapshot does not fit this model",
          t0_, u0_, u1_);
    case Kind::TangentRefused: return format("saved tangent refused (docs/21 s.5.4 reject charter): {}", t0_);
    case Kind::SupportNotActive:
      return format(
          "phasage jack/support event targets support node {}, which is not an active support at this point of the timeline (never activated, deactivated, or absent from the support pool) — activate the support before jacking or replacing it",
          id_);
    case Kind::JackOnNonRigidDof:
      return format(
          "phasage jack on support node {} SPATIALE component {}: the support does not rigidly block that DOF (a jack imposes a displacement, which only a rigid Dirichlet DOF can carry)",
          id_, u0_);
    case Kind::JackScaleOfZero:
      return format(
          "phasage jack FOIS on support node {} component {}: the current accumulated displacement is exactly zero, so scaling it is meaningless — use ABSOLU or RELATIF to impose a value",
          id_, u0_);
    case Kind::NonFiniteWeight:
      return format(
          "weighted phasing state: weight {} = {} is not finite — a NaN/Inf weight would poison every component of the combined state",
          t0_, x0_);
    case Kind::LedgersInvalidated:
      return format(
          "the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: {} — a weighted (ETAT PONDERE-class) state after this event would mis-attribute the released mixed-origin forces, so the request is rejected (docs/21 section 8 rule 2)",
          t0_);
    case Kind::EmptyVariantTree:
      return "phasage variant tree has no branches: run_variants requires at least one suffix timeline (an empty branch list is a caller bug, not a degenerate request)";
    case Kind::Staging: return t0_;
    case Kind::PlacementRejected: return format("phasage ActivatePlaced rejected: {}", t0_);
    case Kind::HereditarySnapshot:
      return format(
          "SAUVER on a phasage run with the hereditary '{}' creep kernel: the stress histories are not part of the snapshot schema, so the snapshot would silently resume wrong — snapshot/resume is supported on one_shot runs only (E3)",
          t0_);
    case Kind::ModifySectionRejected: return format("phasage ModifySection on bar {} rejected: {}", id_, t0_);
    case Kind::CableEventRejected: return format("phasage cable event rejected: {}", t0_);
    case Kind::GroutRejected: return format("phasage Grout event rejected: {}", t0_);
    case Kind::CoupledCableElement: return format("phasage coupled increment: cable element {}: {}", id_, cable_error()->message());
    case Kind::CoupledNotConverged:
      return format(
          "phasage coupled cable+frame increment: no convergence after {} iterations (residual {:.3e} > tol {:.3e}); check for a slack-degenerate (e.g. weightless compressed) cable or split the event into smaller increments",
          u0_, x0_, x1_);
    case Kind::Regime: return format("phasage analysis-regime guard (E5): {}", t0_);
    case Kind::SecondOrderIncrement: return format("phasage SecondOrder stage increment [{}]: {}", t0_, t1_);
    case Kind::CorotationalIncrement: return format("phasage Corotational stage increment [{}]: {}", t0_, t1_);
    case Kind::BondProfileInvalid: return format("tendon on bar {} has an invalid pretension bond profile: {}", id_, t0_);
    case Kind::ReleaseBenchRejected: return format("phasage ReleaseBench event rejected: {}", t0_);
    case Kind::DetensionRejected: return format("phasage Detension event rejected: {}", t0_);
    case Kind::PrestressLossRatioRejected: return format("phasage PrestressLossRatio event rejected: {}", t0_);
    case Kind::Interrupted: return "interrupted";
    case Kind::InvalidInput: return t0_;
  }
  return {};
}

}  // namespace vlx_analysis
