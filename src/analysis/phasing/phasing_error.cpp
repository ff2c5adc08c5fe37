// Display texts and constructors of PhasingError.
#include "analysis/phasing/phasing_error.hpp"

#include <utility>

#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_text::format;

// Builds the refusals and failures of a phasing run as one value and turns that value into text. A
// factory sets the kind and the fields its text reads, the rest staying at their defaults;
// message() switches on the same kind, so factory and arm have to agree. Failures of the shared
// layers and of a cable element are kept whole in inner_ and print through their own message(),
// while refusal reasons are reduced to text when the error is built. A tendon force refusal is
// completed later by name_event, which supplies the leading words of its text.
PhasingError::PhasingError(AnalysisError e) : kind_(Kind::Analysis), inner_(std::move(e)) {}
// This and the next two constructors wrap their argument in an AnalysisError and delegate to the
// constructor above, so they too end with kind Analysis and a non-null analysis_error().
PhasingError::PhasingError(vlx_model::ModelError e) : PhasingError(AnalysisError(std::move(e))) {}
PhasingError::PhasingError(vlx_assembly::AssemblyError e) : PhasingError(AnalysisError(std::move(e))) {}
PhasingError::PhasingError(vlx_solver::SolveError e) : PhasingError(AnalysisError(std::move(e))) {}

// The kind starts as Analysis and the other arms overwrite it. Those three arms leave the same
// kind and fields as cable_event_rejected, coupled_cable_element and coupled_not_converged, so a
// failure prints alike whichever way it was built.
PhasingError::PhasingError(cable_static::IncrementError e) : kind_(Kind::Analysis) {
  using K = cable_static::IncrementError::Kind;
  // There is no default arm: a kind added to IncrementError needs one here, or the error would
  // keep kind Analysis with an empty inner_, which message() dereferences.
  switch (e.kind()) {
    // The kind tells which failure the error holds, so the pointer is read without a test.
    case K::Analysis: inner_ = *e.analysis_error(); break;
    case K::Rejected:
      kind_ = Kind::CableEventRejected;
      reason_ = e.reason();
      break;
    // Both the cable id and the element's own failure are kept, because the text prints the id
    // first and then the failure's message.
    case K::CableElement:
      kind_ = Kind::CoupledCableElement;
      cable_ = e.cable();
      inner_ = *e.cable_error();
      break;
    case K::NotConverged:
      kind_ = Kind::CoupledNotConverged;
      iterations_ = e.iterations();
      residual_ = e.residual();
      tol_ = e.tol();
      break;
  }
}

// The refused date comes first and the date already reached second, for instance 28 and 90. Both
// are doubles, so swapped arguments would compile and print the step the wrong way round.
PhasingError PhasingError::date_backward(double date, double clock) {
  PhasingError e(Kind::DateBackward);
  e.date_ = date;
  e.clock_ = clock;
  return e;
}
PhasingError PhasingError::tendon_on_deactivated_bar(int64_t bar, double date) {
  PhasingError e(Kind::TendonOnDeactivatedBar);
  e.bar_ = bar;
  e.date_ = date;
  return e;
}
PhasingError PhasingError::load_on_inactive_bar(int64_t bar) {
  PhasingError e(Kind::LoadOnInactiveBar);
  e.bar_ = bar;
  return e;
}
// The reason is rendered here and only its text is kept; its label, moments and free end can no
// longer be read from the error as fields.
PhasingError PhasingError::hinge_rejected(int64_t bar, BarEnd end, HingeRejectKind reason) {
  PhasingError e(Kind::HingeRejected);
  e.bar_ = bar;
  e.end_ = end;
  e.reason_ = reason.message();
  return e;
}
// The saved fingerprint comes first, then that of the law given on resuming; the text names them
// in this order and the types would not catch a swap.
PhasingError PhasingError::law_fingerprint_mismatch(uint64_t saved, uint64_t presented) {
  PhasingError e(Kind::LawFingerprintMismatch);
  e.saved_ = saved;
  e.presented_ = presented;
  return e;
}
PhasingError PhasingError::hereditary_snapshot(std::string_view kernel) {
  PhasingError e(Kind::HereditarySnapshot);
  // The assignment copies the characters into the error's own string, so the caller's view may end
  // before the error is printed.
  e.name_ = kernel;
  return e;
}
PhasingError PhasingError::support_not_active(int64_t node) {
  PhasingError e(Kind::SupportNotActive);
  e.node_ = node;
  return e;
}
PhasingError PhasingError::jack_on_non_rigid_dof(int64_t node, uint64_t component) {
  PhasingError e(Kind::JackOnNonRigidDof);
  e.node_ = node;
  e.component_ = component;
  return e;
}
PhasingError PhasingError::jack_scale_of_zero(int64_t node, uint64_t component) {
  PhasingError e(Kind::JackScaleOfZero);
  e.node_ = node;
  e.component_ = component;
  return e;
}
// The value is kept although it is NaN or infinite, because the text shows it beside the weight's
// name.
PhasingError PhasingError::non_finite_weight(std::string_view weight, double value) {
  PhasingError e(Kind::NonFiniteWeight);
  e.name_ = weight;
  e.weight_value_ = value;
  return e;
}
PhasingError PhasingError::ledgers_invalidated(std::string event) {
  PhasingError e(Kind::LedgersInvalidated);
  e.name_ = std::move(event);
  return e;
}
PhasingError PhasingError::empty_variant_tree() { return PhasingError(Kind::EmptyVariantTree); }
PhasingError PhasingError::staging(StagingRejectKind reason) {
  PhasingError e(Kind::Staging);
  // Reasons that are plain text are moved out of the by-value parameter; those with fields of
  // their own go through message(), which composes a new string.
  e.reason_ = std::move(reason.text);
  return e;
}
PhasingError PhasingError::placement_rejected(PlacementRejectKind reason) {
  PhasingError e(Kind::PlacementRejected);
  e.reason_ = reason.message();
  return e;
}
PhasingError PhasingError::modify_section_rejected(int64_t bar, SectionRejectKind reason) {
  PhasingError e(Kind::ModifySectionRejected);
  e.bar_ = bar;
  e.reason_ = reason.message();
  return e;
}
PhasingError PhasingError::cable_event_rejected(CablePhaseRejectKind reason) {
  PhasingError e(Kind::CableEventRejected);
  e.reason_ = std::move(reason.text);
  return e;
}
PhasingError PhasingError::grout_rejected(GroutRejectKind reason) {
  PhasingError e(Kind::GroutRejected);
  e.reason_ = std::move(reason.text);
  return e;
}
PhasingError PhasingError::coupled_cable_element(int64_t cable, vlx_cable::CableError error) {
  PhasingError e(Kind::CoupledCableElement);
  e.cable_ = cable;
  e.inner_ = std::move(error);
  return e;
}
// The text states residual > tol as a fact, so the caller passes the values of the test that
// failed.
PhasingError PhasingError::coupled_not_converged(uint64_t iterations, double residual, double tol) {
  PhasingError e(Kind::CoupledNotConverged);
  e.iterations_ = iterations;
  e.residual_ = residual;
  e.tol_ = tol;
  return e;
}
PhasingError PhasingError::regime(RegimeRejectKind reason) {
  PhasingError e(Kind::Regime);
  e.reason_ = std::move(reason.text);
  return e;
}
// The cause arrives as finished text and the stage goes to name_, which the message prints in
// brackets before it. The corotational factory below differs only in its kind.
PhasingError PhasingError::second_order_increment(std::string_view stage, std::string detail) {
  PhasingError e(Kind::SecondOrderIncrement);
  e.name_ = stage;
  e.reason_ = std::move(detail);
  return e;
}
PhasingError PhasingError::corotational_increment(std::string_view stage, std::string detail) {
  PhasingError e(Kind::CorotationalIncrement);
  e.name_ = stage;
  e.reason_ = std::move(detail);
  return e;
}
PhasingError PhasingError::bond_profile_invalid(int64_t bar, std::string reason) {
  PhasingError e(Kind::BondProfileInvalid);
  e.bar_ = bar;
  e.reason_ = std::move(reason);
  return e;
}
PhasingError PhasingError::release_bench_rejected(ReleaseBenchRejectKind reason) {
  PhasingError e(Kind::ReleaseBenchRejected);
  e.reason_ = std::move(reason.text);
  return e;
}
PhasingError PhasingError::detension_rejected(DetensionRejectKind reason) {
  PhasingError e(Kind::DetensionRejected);
  e.reason_ = std::move(reason.text);
  return e;
}
PhasingError PhasingError::prestress_loss_ratio_rejected(PrestressLossRatioRejectKind reason) {
  PhasingError e(Kind::PrestressLossRatioRejected);
  e.reason_ = std::move(reason.text);
  return e;
}
// The bar is stored as a field, but the printed bar comes from reason.message(), which names it
// itself. name_ stays empty until the run calls name_event.
PhasingError PhasingError::tendon_force_rejected(TendonForceRejectKind reason) {
  PhasingError e(Kind::TendonForceRejected);
  e.bar_ = reason.bar;
  e.reason_ = reason.message();
  return e;
}

// An arm may read only what the factory or constructor of its kind has set. A field left at its
// default, such as bar 0, would print like a real value.
std::string PhasingError::message() const {
  switch (kind_) {
    // The pointer is not null here: no factory passes kind Analysis, and the constructors that end
    // with it store an AnalysisError in inner_.
    case Kind::Analysis: return analysis_error()->message();
    case Kind::DateBackward:
      return format(
          "phasage timeline date {} goes backward from the current clock {} (creep/shrinkage dates must be non-decreasing)",
          date_, clock_);
    case Kind::TendonOnDeactivatedBar:
      return format(
          "phasage Date({}) with a live prestress tendon on DEACTIVATED bar {}: deferred losses cannot accrue on an inactive bar (deactivating a tensioned tendon's bar across Date events is rejected)",
          date_, bar_);
    case Kind::LoadOnInactiveBar:
      return format(
          "phasage increment load targets bar {}, which is not active at this point of the timeline (a load on an inactive bar would take no effect; activate the bar before loading it)",
          bar_);
    case Kind::HingeRejected:
      return format("phasage hinge event on bar {} ({} end) rejected: {}", bar_, bar_end_name(end_), reason_);
    // The width of 18 counts the 0x prefix, so both fingerprints print with 16 hexadecimal digits
    // and line up for comparison: 255 becomes 0x00000000000000ff.
    case Kind::LawFingerprintMismatch:
      return format(
          "phasing snapshot was saved under a concrete law with fingerprint {:#018x}, but the presented law fingerprints to {:#018x} — resuming under a different time-dependent law is rejected",
          saved_, presented_);
    case Kind::HereditarySnapshot:
      return format(
          "SAUVER on a phasage run with the hereditary '{}' creep kernel: the stress histories that kernel creeps from are not kept in a save point, so a run resumed from it would silently go wrong — save points are supported on one_shot runs only",
          name_);
    case Kind::SupportNotActive:
      return format(
          "phasage jack/support event targets support node {}, which is not an active support at this point of the timeline (never activated, deactivated, or absent from the support pool) — activate the support before jacking or replacing it",
          node_);
    case Kind::JackOnNonRigidDof:
      return format(
          "phasage jack on support node {} SPATIALE component {}: the support does not rigidly block that DOF (a jack imposes a displacement, which only a rigid Dirichlet DOF can carry)",
          node_, component_);
    case Kind::JackScaleOfZero:
      return format(
          "phasage jack FOIS on support node {} component {}: the current accumulated displacement is exactly zero, so scaling it is meaningless — use ABSOLU or RELATIF to impose a value",
          node_, component_);
    case Kind::NonFiniteWeight:
      return format(
          "weighted phasing state: weight {} = {} is not finite — a NaN/Inf weight would poison every component of the combined state",
          name_, weight_value_);
    case Kind::LedgersInvalidated:
      return format(
          "the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: {} — a weighted (ETAT PONDERE) state after this event would mis-attribute the released mixed-origin forces, so the request is rejected",
          name_);
    case Kind::EmptyVariantTree:
      return "phasage variant tree has no branches: run_variants requires at least one suffix timeline (an empty branch list is a caller bug, not a degenerate request)";
    // This arm adds no prefix, unlike the other plain-text reasons, so a staging reason has to
    // read as a complete message by itself.
    case Kind::Staging: return reason_;
    case Kind::PlacementRejected: return format("phasage ActivatePlaced rejected: {}", reason_);
    case Kind::ModifySectionRejected: return format("phasage ModifySection on bar {} rejected: {}", bar_, reason_);
    case Kind::CableEventRejected: return format("phasage cable event rejected: {}", reason_);
    case Kind::GroutRejected: return format("phasage Grout event rejected: {}", reason_);
    // Both ways of reaching this kind store a CableError in inner_, which makes the dereference
    // valid.
    case Kind::CoupledCableElement:
      return format("phasage coupled increment: cable element {}: {}", cable_, cable_error()->message());
    // Residual and tolerance print with three decimals in scientific form, so a residual of
    // 0.00123456 reads 1.235e-03 and small values stay comparable.
    case Kind::CoupledNotConverged:
      return format(
          "phasage coupled cable+frame increment: no convergence after {} iterations (residual {:.3e} > tol {:.3e}); check for a slack-degenerate (e.g. weightless compressed) cable or split the event into smaller increments",
          iterations_, residual_, tol_);
    case Kind::Regime: return format("phasage analysis-regime guard: {}", reason_);
    case Kind::SecondOrderIncrement: return format("phasage SecondOrder stage increment [{}]: {}", name_, reason_);
    case Kind::CorotationalIncrement: return format("phasage Corotational stage increment [{}]: {}", name_, reason_);
    case Kind::BondProfileInvalid:
      return format("tendon on bar {} has an invalid pretension bond profile: {}", bar_, reason_);
    case Kind::ReleaseBenchRejected: return format("phasage ReleaseBench event rejected: {}", reason_);
    case Kind::DetensionRejected: return format("phasage Detension event rejected: {}", reason_);
    case Kind::PrestressLossRatioRejected: return format("phasage PrestressLossRatio event rejected: {}", reason_);
    // Until name_event is called the text opens with "phasage event:"; after
    // name_event("Date(365)") it opens with "phasage Date(365):".
    case Kind::TendonForceRejected: return format("phasage {}: {}", name_.empty() ? "event" : name_, reason_);
  }
  // Each enumerator has an arm that returns, so this is reached only by a kind_ outside the
  // enumeration and gives an empty text.
  return {};
}

}  // namespace vlx_analysis::phasing
