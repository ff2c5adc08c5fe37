// Texts of the form-finding errors.
#include "analysis/form_finding/form_finding_error.hpp"

#include "text/format.hpp"

namespace vlx_analysis::form_finding {

using vlx_text::format;
using K = FormFindingError::Kind;

// Builds form-finding errors and turns them into text. Each factory fixes the kind in the private
// constructor and then puts its arguments into general-purpose slots whose meaning depends on that
// kind. message() later switches on the kind and reads the same slots back, so a factory and its
// case form a pair: a change to which slot holds what has to be made in both. Errors from lower
// layers are kept whole, and their text is produced only when message() runs.
FormFindingError FormFindingError::bad_options(std::string text) {
  FormFindingError e(K::BadOptions);
  e.text_ = std::move(text);
  return e;
}
FormFindingError FormFindingError::no_unknown() { return FormFindingError(K::NoUnknown); }
FormFindingError FormFindingError::no_target() { return FormFindingError(K::NoTarget); }
// With 2 initial values for 3 unknowns, n0_ is 2 and n1_ is 3, and the text reads "init has 2
// values for 3 unknowns (must match)".
FormFindingError FormFindingError::init_length(uint64_t init_count, uint64_t unknown_count) {
  FormFindingError e(K::InitLength);
  e.n0_ = init_count;
  e.n1_ = unknown_count;
  return e;
}
// Shares id_ with the bar and node errors; only the kind tells message() what sort of id it is.
FormFindingError FormFindingError::missing_cable(int64_t cable) {
  FormFindingError e(K::MissingCable);
  e.id_ = cable;
  return e;
}
FormFindingError FormFindingError::missing_bar(int64_t bar) {
  FormFindingError e(K::MissingBar);
  e.id_ = bar;
  return e;
}
FormFindingError FormFindingError::duplicate_unknown(uint64_t index) {
  FormFindingError e(K::DuplicateUnknown);
  e.n0_ = index;
  return e;
}
FormFindingError FormFindingError::missing_target_node(int64_t node) {
  FormFindingError e(K::MissingTargetNode);
  e.id_ = node;
  return e;
}
// Fills two slots of different types: the signed node id goes to id_, the component number to n0_.
FormFindingError FormFindingError::non_translation_target(int64_t node, uint64_t comp) {
  FormFindingError e(K::NonTranslationTarget);
  e.id_ = node;
  e.n0_ = comp;
  return e;
}
FormFindingError FormFindingError::duplicate_target(uint64_t index) {
  FormFindingError e(K::DuplicateTarget);
  e.n0_ = index;
  return e;
}
// The rejected value is kept as a double in x0_ and its position in n0_; the text names the value
// first, so message() passes them in the opposite order to the parameters.
FormFindingError FormFindingError::init_out_of_range(uint64_t index, double value) {
  FormFindingError e(K::InitOutOfRange);
  e.n0_ = index;
  e.x0_ = value;
  return e;
}
// Takes targets before unknowns, as over_determined does, so n0_ is the target count in both. Both
// parameters are uint64_t, so swapped arguments would compile and give a wrong text.
FormFindingError FormFindingError::under_determined(uint64_t targets, uint64_t unknowns) {
  FormFindingError e(K::UnderDetermined);
  e.n0_ = targets;
  e.n1_ = unknowns;
  return e;
}
FormFindingError FormFindingError::over_determined(uint64_t targets, uint64_t unknowns) {
  FormFindingError e(K::OverDetermined);
  e.n0_ = targets;
  e.n1_ = unknowns;
  return e;
}
// The measured ratio goes to x0_ and the tolerance it fell below to x1_; the text prints them on
// the two sides of a "<".
FormFindingError FormFindingError::rank_deficient(double ratio, double tol) {
  FormFindingError e(K::RankDeficient);
  e.x0_ = ratio;
  e.x1_ = tol;
  return e;
}
// The one kind that uses n2_, which holds the cap.
FormFindingError FormFindingError::gauss_newton_cap(uint64_t targets, uint64_t unknowns, uint64_t cap) {
  FormFindingError e(K::GaussNewtonCap);
  e.n0_ = targets;
  e.n1_ = unknowns;
  e.n2_ = cap;
  return e;
}
FormFindingError FormFindingError::svd_not_converged(uint64_t sweeps) {
  FormFindingError e(K::SvdNotConverged);
  e.n0_ = sweeps;
  return e;
}
// A stop inside the statics arrives here as a CableStaticError. Turning it into the plain
// Interrupted kind lets callers test one kind for a stop, whether it was noticed by the
// form-finding loop or by the equilibrium solve. The inner error is dropped in that case, so
// equilibrium_ stays empty.
FormFindingError FormFindingError::equilibrium(cable_static::CableStaticError error) {
  if (error.kind() == cable_static::CableStaticError::Kind::Interrupted) return interrupted();
  FormFindingError e(K::Equilibrium);
  e.equilibrium_ = std::move(error);
  return e;
}
// Wraps the error whatever its kind; unlike equilibrium(), it does not look inside for an
// interruption.
FormFindingError FormFindingError::tangent(AnalysisError error) {
  FormFindingError e(K::Tangent);
  e.analysis_ = std::move(error);
  return e;
}
// Keeps the segment number beside the cable error, because the text prefixes the cable's own
// message with it.
FormFindingError FormFindingError::uelm_stage1_segment(uint64_t segment, vlx_cable::CableError error) {
  FormFindingError e(K::UelmStage1Segment);
  e.n0_ = segment;
  e.cable_ = std::move(error);
  return e;
}
FormFindingError FormFindingError::bad_uelm_layout(std::string text) {
  FormFindingError e(K::BadUelmLayout);
  e.text_ = std::move(text);
  return e;
}
// Takes the trace by value and moves it in, so a caller that gives up its vector pays for no copy.
// The solver in initial_state.cpp raises this both at the iteration cap and when no halved step is
// accepted, so the iteration count may be below the cap.
FormFindingError FormFindingError::no_convergence(uint64_t iterations, double max_deviation, double tol,
                                                  std::vector<double> trace) {
  FormFindingError e(K::NoConvergence);
  e.n0_ = iterations;
  e.x0_ = max_deviation;
  e.x1_ = tol;
  e.trace_ = std::move(trace);
  return e;
}
FormFindingError FormFindingError::interrupted() { return FormFindingError(K::Interrupted); }

std::string FormFindingError::message() const {
  // There is no default label, so a compiler that checks enum switches can point out a kind added
  // without a text.
  switch (kind_) {
    case K::BadOptions: return format("bad form-finding options: {}", text_);
    case K::NoUnknown: return "form finding needs at least one unknown";
    case K::NoTarget: return "form finding needs at least one target";
    case K::InitLength: return format("init has {} values for {} unknowns (must match)", n0_, n1_);
    case K::MissingCable: return format("unknown references missing cable element {}", id_);
    case K::MissingBar: return format("unknown references missing bar {}", id_);
    case K::DuplicateUnknown: return format("duplicate unknown at index {}", n0_);
    case K::MissingTargetNode: return format("target references missing node {}", id_);
    case K::NonTranslationTarget:
      return format("target on node {} component {}: only translations 0..3 are targetable", id_, n0_);
    case K::DuplicateTarget: return format("duplicate target at index {}", n0_);
    case K::InitOutOfRange:
      return format(
          "initial value {} at unknown index {} out of range (cable L0 must be finite and > 0; bar delta finite)", x0_,
          n0_);
    // The sentence opens with the unknowns, hence n1_ before n0_: under_determined(2, 3) gives "3
    // unknowns but only 2 targets".
    case K::UnderDetermined:
      return format(
          "{} unknowns but only {} targets: the unstrained-length set is indeterminate (no minimum-norm default; add "
          "targets or drop unknowns)",
          n1_, n0_);
    case K::OverDetermined:
      return format(
          "{} targets for {} unknowns: over-determined \u2014 set least_squares = true to opt in",
          n0_, n1_);
    case K::RankDeficient:
      return format(
          "deviation Jacobian is rank-deficient (sigma_min/sigma_max = {:.3e} < {:.1e}): redundant targets or an "
          "indeterminate unknown set (e.g. a target on a blocked DOF)",
          x0_, x1_);
    case K::GaussNewtonCap:
      return format("{} targets x {} unknowns exceeds the dense Gauss-Newton cap ({})", n0_, n1_, n2_);
    case K::SvdNotConverged: return format("Jacobi SVD did not converge in {} sweeps", n0_);
    // The optional is dereferenced unchecked here and in the next two cases. That holds because
    // the factory of each of these kinds fills its own optional before returning.
    case K::Equilibrium: return format("equilibrium solve failed: {}", equilibrium_->message());
    case K::Tangent: return format("tangent assembly/solve failed: {}", analysis_->message());
    case K::UelmStage1Segment: return format("UELM stage-1 segment {}: {}", n0_, cable_->message());
    case K::BadUelmLayout: return format("bad UELM layout: {}", text_);
    // Prints the count and the two deviations only; the trace itself has to be read through
    // trace().
    case K::NoConvergence:
      return format(
          "form finding: no convergence after {} iterations (max deviation {:.3e} > tol {:.3e}; trace attached)", n0_,
          x0_, x1_);
    case K::Interrupted: return "form finding interrupted";
  }
  // Reached only if kind_ holds a value outside the enumerators, since every listed kind returns
  // above.
  return {};
}

}  // namespace vlx_analysis::form_finding
