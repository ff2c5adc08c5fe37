/*
 * Turns the reasons a co-rotational run is refused or stops into one error value, and that value
 * into display text. A named constructor picks the kind and fills only the general-purpose slots
 * that kind needs; message() switches on the kind and reads the same slots back. What a slot means
 * therefore depends on the kind, and a constructor and its case in the switch have to change
 * together. Text is formatted only when message() is called, from the raw values stored earlier.
 */
#include "analysis/corot/nonlinear_error.hpp"

#include "text/format.hpp"

namespace vlx_analysis::corot {

NonlinearError NonlinearError::bad_options(std::string text) {
  NonlinearError e(Kind::BadOptions);
  e.text_ = std::move(text);
  return e;
}
NonlinearError NonlinearError::case_count(uint64_t count) {
  NonlinearError e(Kind::CaseCount);
  e.u0_ = count;
  return e;
}
NonlinearError NonlinearError::var_section(vlx_model::Id bar) {
  NonlinearError e(Kind::VarSection);
  e.id_ = bar;
  return e;
}
NonlinearError NonlinearError::cables() { return NonlinearError(Kind::Cables); }
NonlinearError NonlinearError::non_rigid_support(vlx_model::Id node, std::string kind_text) {
  NonlinearError e(Kind::NonRigidSupport);
  e.id_ = node;
  e.text_ = std::move(kind_text);
  return e;
}
NonlinearError NonlinearError::load_class(std::string class_text) {
  NonlinearError e(Kind::LoadClass);
  e.text_ = std::move(class_text);
  return e;
}
NonlinearError NonlinearError::free_node(vlx_model::Id node, uint64_t component) {
  NonlinearError e(Kind::FreeNode);
  e.id_ = node;
  // u0_ is the component here, the case count for CaseCount and the substep for NotConverged, so
  // it has a meaning only together with the kind.
  e.u0_ = component;
  return e;
}
NonlinearError NonlinearError::element(vlx_model::Id bar, CorotInvalid failure) {
  NonlinearError e(Kind::Element);
  e.id_ = bar;
  e.invalid_ = failure;
  return e;
}
NonlinearError NonlinearError::analysis(AnalysisError error) {
  NonlinearError e(Kind::Analysis);
  // message() calls front() for this kind without testing for an empty list; this entry is what
  // makes that valid.
  e.analysis_.push_back(std::move(error));
  return e;
}
NonlinearError NonlinearError::not_converged(std::vector<double> trace, uint64_t substep, uint64_t substeps,
                                             uint64_t iterations, double residual, double tol) {
  NonlinearError e(Kind::NotConverged);
  e.trace_ = std::move(trace);
  // The three counters follow the order of the printed text: 1, 4 and 30 read "substep 1/4 after
  // 30 iterations".
  e.u0_ = substep;
  e.u1_ = substeps;
  e.u2_ = iterations;
  e.x0_ = residual;
  e.x1_ = tol;
  return e;
}
NonlinearError NonlinearError::energy_not_converged(std::vector<double> trace, uint64_t substep, uint64_t substeps,
                                                    uint64_t iterations, double residual, double tol, double energy,
                                                    double energy_tol) {
  // The kind stays NotConverged, so a caller testing kind() sees both failures alike; the flag
  // alone selects the other message, and the residual and its bound remain in x0_ and x1_.
  NonlinearError e = not_converged(std::move(trace), substep, substeps, iterations, residual, tol);
  e.energy_ = true;
  e.x2_ = energy;
  e.x3_ = energy_tol;
  return e;
}
NonlinearError NonlinearError::interrupted() { return NonlinearError(Kind::Interrupted); }

std::string NonlinearError::message() const {
  using vlx_text::format;
  // There is no default label: each kind returns from its own case, and the empty string after the
  // switch is left for a value outside the enumeration.
  switch (kind_) {
    case Kind::BadOptions:
      return format("bad nonlinear options: {}", text_);
    case Kind::CaseCount:
      return format(
          "co-rotational analysis is nonlinear: exactly one load case is required (got {}; no superposition)", u0_);
    case Kind::VarSection:
      return format("bar {} has a variable (VAR) section: the co-rotational analysis takes prismatic bars only",
                    id_);
    case Kind::Cables:
      return "model carries cable elements, which the co-rotational analysis does not take: cables are analysed "
             "by solve_cable_static";
    case Kind::NonRigidSupport:
      return format("support at node {}: {} \xe2\x80\x94 the co-rotational analysis takes rigid supports only", id_, text_);
    case Kind::LoadClass:
      return format(
          "load class {} is not supported by the co-rotational analysis (nodal forces only: the fixed-end forces of "
          "a load along a bar would have to turn with the element)",
          text_);
    case Kind::FreeNode:
      return format(
          "node {} component {} is free but no bar attaches to it \xe2\x80\x94 the tangent would be structurally "
          "singular; block it with a support",
          id_, u0_);
    case Kind::Element:
      return format("bar {} at an accepted Newton state: {}", id_, invalid_.message());
    case Kind::Analysis:
      return format("analysis layer failed: {}", analysis_.front().message());
    case Kind::NotConverged:
      // The energy pair is printed first, so x2_ and x3_ come before x0_ and x1_ in the arguments.
      if (energy_)
        return format(
            "corot Newton: no convergence in substep {}/{} after {} iterations (Newton energy |du . r| {:.3e} > tol "
            "{:.3e}; the residual {:.3e} met its tol {:.3e}); try more substeps",
            u0_, u1_, u2_, x2_, x3_, x0_, x1_);
      return format(
          "corot Newton: no convergence in substep {}/{} after {} iterations (residual {:.3e} > tol {:.3e}); try "
          "more substeps",
          u0_, u1_, u2_, x0_, x1_);
    case Kind::Interrupted:
      return "interrupted";
  }
  return {};
}

}  // namespace vlx_analysis::corot
