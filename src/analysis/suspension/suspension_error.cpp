// Texts of the suspension-tool errors.
#include "analysis/suspension/suspension_error.hpp"

#include "text/format.hpp"

namespace vlx_analysis::suspension {

using vlx_text::format;
using K = SuspensionError::Kind;

// Builds the suspension errors and words them. A factory sets the kind and parks its arguments in
// slots that kinds share (n0_, n1_, x0_, x1_, id_), and message() reads them back according to
// kind_. A slot's meaning therefore exists only in the pairing of a factory with its case below,
// and the two must change together. The wrapped cable_ and analysis_ errors are optionals that
// message() dereferences, so the factories of those kinds have to fill them.
SuspensionError SuspensionError::bad_options(std::string text) {
  SuspensionError e(K::BadOptions);
  e.text_ = std::move(text);
  return e;
}
SuspensionError SuspensionError::not_cable_aware() { return SuspensionError(K::NotCableAware); }
SuspensionError SuspensionError::free_dof_mismatch(uint64_t model_dofs, uint64_t tangent_dofs) {
  SuspensionError e(K::FreeDofMismatch);
  e.n0_ = model_dofs;
  e.n1_ = tangent_dofs;
  return e;
}
SuspensionError SuspensionError::live_case_support_displacement() {
  return SuspensionError(K::LiveCaseSupportDisplacement);
}
SuspensionError SuspensionError::no_camber_target() { return SuspensionError(K::NoCamberTarget); }
// The index is the zero-based position of the repeat, not of the first occurrence: target nodes 7,
// 9, 7 report 2.
SuspensionError SuspensionError::duplicate_camber_node(uint64_t index) {
  SuspensionError e(K::DuplicateCamberNode);
  e.n0_ = index;
  return e;
}
SuspensionError SuspensionError::missing_node(int64_t node) {
  SuspensionError e(K::MissingNode);
  e.id_ = node;
  return e;
}
SuspensionError SuspensionError::blocked_target(int64_t node) {
  SuspensionError e(K::BlockedTarget);
  e.id_ = node;
  return e;
}
// Covers a model with no load case (count 0) as well as one with several.
SuspensionError SuspensionError::case_count(uint64_t count) {
  SuspensionError e(K::CaseCount);
  e.n0_ = count;
  return e;
}
SuspensionError SuspensionError::dead_load_failed(uint64_t pass, cable_static::CableStaticError error) {
  // A stop inside the cable solve becomes a plain Interrupted and loses its pass number.
  // solve_deck_camber relies on this: it returns at once on that kind, where another failed solve
  // is retried with a shorter step.
  if (error.kind() == cable_static::CableStaticError::Kind::Interrupted) return interrupted();
  SuspensionError e(K::DeadLoadFailed);
  e.n0_ = pass;
  e.cable_ = std::move(error);
  return e;
}
SuspensionError SuspensionError::frame_solve_failed(uint64_t pass, AnalysisError error) {
  SuspensionError e(K::FrameSolveFailed);
  e.n0_ = pass;
  e.analysis_ = std::move(error);
  return e;
}
// Also carries model validation and DOF numbering errors, not just those of the sensitivity.
SuspensionError SuspensionError::consumer(AnalysisError error) {
  SuspensionError e(K::Consumer);
  e.analysis_ = std::move(error);
  return e;
}
// The deviations stay out of the text and are read through trace(). solve_deck_camber passes one
// entry more than the pass count, since pass 0 is recorded too: 30 passes give 31 entries.
SuspensionError SuspensionError::not_converged(uint64_t passes, double max_deviation, double tol,
                                               std::vector<double> trace) {
  SuspensionError e(K::NotConverged);
  e.n0_ = passes;
  e.x0_ = max_deviation;
  e.x1_ = tol;
  e.trace_ = std::move(trace);
  return e;
}
SuspensionError SuspensionError::interrupted() { return SuspensionError(K::Interrupted); }
// Here x0_ holds a sensitivity, not a deviation, and the pass count comes last, unlike in
// not_converged. Both are numbers that convert silently, so swapped arguments would still compile.
// The deviation trace is not kept.
SuspensionError SuspensionError::held_by_stays(std::vector<int64_t> nodes, double sensitivity, uint64_t passes) {
  SuspensionError e(K::HeldByStays);
  e.nodes_ = std::move(nodes);
  e.x0_ = sensitivity;
  e.n0_ = passes;
  return e;
}

std::string SuspensionError::message() const {
  switch (kind_) {
    case K::BadOptions: return format("bad suspension options: {}", text_);
    case K::NotCableAware:
      return "the tangent is not a cable-aware CableState snapshot \u2014 build it with TangentState::of_cable_state "
             "(a frame tangent would silently drop the cable coupling)";
    // free_dof_mismatch(120, 114) reads as a tangent with 114 free DOFs against a model with 120.
    case K::FreeDofMismatch:
      return format(
          "the saved tangent has {} free DOFs but the model has {} \u2014 the tangent does not belong to this model",
          n1_, n0_);
    case K::LiveCaseSupportDisplacement:
      return "the live increment case prescribes support displacements \u2014 not representable in the linearized "
             "one-solve surface; drive settlements through the staged (solve_cable_static_about / timeline) path";
    case K::NoCamberTarget: return "camber needs at least one (node, target) pair";
    case K::DuplicateCamberNode: return format("duplicate camber node at target index {}", n0_);
    case K::MissingNode: return format("camber target references missing node {}", id_);
    case K::BlockedTarget:
      return format(
          "camber target on node {}: its vertical translation is blocked by a support, so the profile there cannot "
          "respond to fabrication camber (zero sensitivity row \u2014 the target is out of reach)",
          id_);
    case K::CaseCount: return format("camber is defined for exactly one combined dead-load case (got {})", n0_);
    // Pass 0 is the solve without camber, so a failure there concerns the initial state and gets
    // the extra remark; from pass 1 on the remark is empty.
    case K::DeadLoadFailed:
      return format("dead-load equilibrium failed at camber pass {}{}: {}", n0_,
                    n0_ == 0 ? " (camber on an unconverged initial state is rejected)" : "", cable_->message());
    case K::FrameSolveFailed:
      return format("dead-load frame solve failed at camber pass {}: {}", n0_, analysis_->message());
    case K::Consumer: return format("tangent consumer failed: {}", analysis_->message());
    case K::NotConverged:
      return format(
          "camber fixed point: no convergence after {} passes (max deviation {:.3e} > tol {:.3e}; trace attached) "
          "\u2014 the sensitivity-driven passes did not bring every target within tolerance: check that the targets "
          "can be reached together by a camber, raise max_iterations, or, where the cables hold target nodes, find the "
          "cables' unstrained lengths with solve_initial_state (initial state) and leave those nodes out of the targets",
          n0_, x0_, x1_);
    case K::Interrupted: return "camber interrupted";
    // x0_ is the largest sensitivity row norm among the listed nodes: at 0.04, a camber vector of
    // Euclidean length 1 moves each of them by at most 0.04.
    case K::HeldByStays:
      return format(
          "camber: no convergence after {} passes: the cables hold the deck at target nodes {:?} \u2014 a camber "
          "anywhere moves their deformed elevation by at most {:.3e} of itself (the sensitivity is singular or "
          "nearly so), so the cables' unstrained lengths set those nodes, not the camber: find the lengths with "
          "solve_initial_state (initial state) or leave these nodes out of the camber targets",
          n0_, nodes_, x0_);
  }
  // Every kind returns above, so this is reached only by a value outside the enum; a new kind
  // without a case would get an empty text.
  return {};
}

}  // namespace vlx_analysis::suspension
