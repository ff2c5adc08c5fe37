// Texts of the cable-statics errors.
#include "analysis/cable_static/cable_static.hpp"

#include "text/format.hpp"

namespace vlx_analysis::cable_static {

using vlx_text::format;

// Each factory tags an error with its kind and stores just the values that kind needs, and
// message() formats them on request. The numeric fields are shared slots whose meaning depends on
// the kind, so a factory and its case in message() must change together.
CableStaticError CableStaticError::bad_options(std::string text) {
  CableStaticError e(Kind::BadOptions);
  e.text_ = std::move(text);
  return e;
}
CableStaticError CableStaticError::no_cables() { return CableStaticError(Kind::NoCables); }
CableStaticError CableStaticError::case_count(uint64_t count) {
  CableStaticError e(Kind::CaseCount);
  e.n0_ = count;
  return e;
}
CableStaticError CableStaticError::free_dof_without_stiffness(int64_t node, uint64_t component) {
  CableStaticError e(Kind::FreeDofWithoutStiffness);
  e.id_ = node;
  e.n0_ = component;
  return e;
}
// Filling cable_ here is what allows message() to dereference it unchecked for this kind and makes
// cable_error() return non-null.
CableStaticError CableStaticError::cable(int64_t cable, vlx_cable::CableError error) {
  CableStaticError e(Kind::Cable);
  e.id_ = cable;
  e.cable_ = std::move(error);
  return e;
}
// Sets analysis_ under the same rule: the Analysis case of message() dereferences it without a
// test.
CableStaticError CableStaticError::analysis(AnalysisError error) {
  CableStaticError e(Kind::Analysis);
  e.analysis_ = std::move(error);
  return e;
}
CableStaticError CableStaticError::warm_start_length(uint64_t model_dofs, uint64_t given) {
  CableStaticError e(Kind::WarmStartLength);
  e.n0_ = model_dofs;
  e.n1_ = given;
  return e;
}
// Slots in order: substep, substep count, iterations, then residual and bound. Values 2, 4 and 60
// read as "substep 2/4 after 60 iterations".
CableStaticError CableStaticError::not_converged(uint64_t substep, uint64_t substeps, uint64_t iterations,
                                                 double residual, double tol) {
  CableStaticError e(Kind::NotConverged);
  e.n0_ = substep;
  e.n1_ = substeps;
  e.n2_ = iterations;
  e.x0_ = residual;
  e.x1_ = tol;
  return e;
}

CableStaticError CableStaticError::interrupted() { return CableStaticError(Kind::Interrupted); }

std::string CableStaticError::message() const {
  switch (kind_) {
    case Kind::BadOptions: return format("bad cable-static options: {}", text_);
    case Kind::NoCables:
      return "model has no cable elements: solve it with Model.solve (the linear path) \u2014 the geometric-NL driver is "
             "not a silent linear fallback";
    case Kind::CaseCount:
      return format(
          "cable statics is nonlinear: exactly one combined load case is required (got {}; no superposition)", n0_);
    case Kind::FreeDofWithoutStiffness:
      return format(
          "node {} component {} is free but carries no stiffness source (no bar, no spring; cables carry no moment "
          "and no rotational stiffness) \u2014 block it with a support",
          id_, n0_);
    case Kind::Cable: return format("cable element {}: {}", id_, cable_->message());
    case Kind::Analysis: return format("analysis layer failed: {}", analysis_->message());
    case Kind::WarmStartLength:
      // The arguments run against the slot order, given length first: 6 values for a two-node
      // model read as "has length 6 but the model has 12".
      return format(
          "warm-start displacement vector has length {} but the model has {} full DOFs (6 per node) \u2014 the "
          "state does not belong to this model",
          n1_, n0_);
    case Kind::NotConverged:
      return format(
          "cable-static Newton: no convergence in substep {}/{} after {} iterations (residual {:.3e} > tol {:.3e}); "
          "try more substeps or check for a slack-degenerate (e.g. weightless compressed) cable",
          n0_, n1_, n2_, x0_, x1_);
    case Kind::Interrupted: return "cable-static Newton interrupted";
  }
  // Reached only if kind_ holds none of the enumerators, as each case above returns.
  return {};
}

}  // namespace vlx_analysis::cable_static
