// Texts of the optimiser's constraint labels and errors.
#include "analysis/reglage/optim/optim_types.hpp"

#include "text/format.hpp"

namespace vlx_analysis::reglage::optim {

// Prints the index as stored, which compile_problem counts from 0 in the target or unknown list,
// not in the list of rows.
std::string ConstraintRef::text() const {
  switch (kind) {
    case Kind::TargetEquality: return vlx_text::format("target {} (equality)", index);
    case Kind::TargetUpper: return vlx_text::format("target {} (upper range side)", index);
    case Kind::TargetLower: return vlx_text::format("target {} (lower range side)", index);
    case Kind::UnknownUpper: return vlx_text::format("unknown {} (upper bound)", index);
    case Kind::UnknownLower: return vlx_text::format("unknown {} (lower bound)", index);
  }
  return {};
}

// Like the other factories here, fills only the fields that message() reads for its kind, so a new
// kind needs both sides changed together.
OptimError OptimError::infeasible(std::vector<ConstraintRef> labels) {
  OptimError e(Kind::Infeasible);
  e.labels_ = std::move(labels);
  return e;
}

OptimError OptimError::pivot_cap(std::string phase, uint64_t iterations) {
  OptimError e(Kind::PivotCap);
  e.text_ = std::move(phase);
  e.count_ = iterations;
  return e;
}

OptimError OptimError::singular_kkt(std::string where) {
  OptimError e(Kind::SingularKkt);
  e.text_ = std::move(where);
  return e;
}

OptimError OptimError::kkt_violated(std::string condition, double residual, double tolerance) {
  OptimError e(Kind::KktViolated);
  e.text_ = std::move(condition);
  e.residual_ = residual;
  e.tolerance_ = tolerance;
  return e;
}

// Selects the text by kind and reads just the fields its factory set. A label list is joined with
// commas, as in "target 0 (equality), unknown 2 (upper bound)".
std::string OptimError::message() const {
  switch (kind_) {
    case Kind::Infeasible: {
      std::string s = "infeasible constraint set; offending: ";
      for (size_t i = 0; i < labels_.size(); ++i) {
        if (i) s += ", ";
        s += labels_[i].text();
      }
      return s;
    }
    case Kind::PivotCap: return vlx_text::format("{}: pivot cap hit after {} iterations", text_, count_);
    case Kind::SingularKkt: return vlx_text::format("singular KKT system in {}", text_);
    case Kind::KktViolated:
      // The residual may be NaN here, because check_kkt rejects whatever is not at or below the
      // tolerance; the printed ">" is then not a literal comparison.
      return vlx_text::format(
          "KKT invariant violated at the candidate solution: {} residual {:.3e} > {:.1e} (solver bug — hard error by "
          "construction)",
          text_, residual_, tolerance_);
  }
  // Reached only if kind_ holds a value outside the handled kinds.
  return {};
}

}  // namespace vlx_analysis::reglage::optim
