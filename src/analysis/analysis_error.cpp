// Display texts and constructors of AnalysisError.
#include "analysis/analysis_error.hpp"

#include <utility>

#include "text/format.hpp"

namespace vlx_analysis {

using vlx_text::format;

// Fills and words the error that the analyses share. The three wrapping constructors set the kind
// and the variant's alternative together; the factories for the other kinds set just the fields
// their message reads. message() switches on the kind and formats those fields, so a new kind
// needs a way to build it and a case there, or its text comes out empty.
AnalysisError::AnalysisError(vlx_model::ModelError e) : kind_(Kind::Model), inner_(std::move(e)) {}
AnalysisError::AnalysisError(vlx_assembly::AssemblyError e) : kind_(Kind::Assembly), inner_(std::move(e)) {}
AnalysisError::AnalysisError(vlx_solver::SolveError e) : kind_(Kind::Solve), inner_(std::move(e)) {}

// The view is copied into a string, so the caller's text need not outlive the call.
AnalysisError AnalysisError::not_converged(std::string_view what, uint64_t iterations) {
  AnalysisError e(Kind::NotConverged);
  e.what_ = what;
  e.iterations_ = iterations;
  return e;
}
AnalysisError AnalysisError::cables_unsupported(std::string_view what, std::string_view lifted_by) {
  AnalysisError e(Kind::CablesUnsupported);
  e.what_ = what;
  e.lifted_by_ = lifted_by;
  return e;
}
AnalysisError AnalysisError::model_fingerprint_mismatch(uint64_t saved, uint64_t presented) {
  AnalysisError e(Kind::ModelFingerprintMismatch);
  e.saved_ = saved;
  e.presented_ = presented;
  return e;
}
AnalysisError AnalysisError::snapshot_layout_mismatch(std::string field, uint64_t found, uint64_t required) {
  AnalysisError e(Kind::SnapshotLayoutMismatch);
  e.field_ = std::move(field);
  e.found_ = found;
  e.required_ = required;
  return e;
}
AnalysisError AnalysisError::tangent_refused(std::string_view reason) {
  AnalysisError e(Kind::TangentRefused);
  e.text_ = reason;
  return e;
}
AnalysisError AnalysisError::interrupted() { return AnalysisError(Kind::Interrupted); }
// Yields kind Assembly, not a kind of its own: a caller that tests kind() cannot tell it from
// other assembly errors without looking into assembly_error().
AnalysisError AnalysisError::unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

// The text must be a whole message by itself, because message() returns it without a prefix.
AnalysisError AnalysisError::invalid_input(std::string text) {
  AnalysisError e(Kind::InvalidInput);
  e.text_ = std::move(text);
  return e;
}

std::string AnalysisError::message() const {
  switch (kind_) {
    // The dereference relies on kind_ and inner_ agreeing, which holds because the private
    // constructor that takes a bare Kind is not used for the wrapped kinds.
    case Kind::Model: return format("model error: {}", model_error()->message());
    case Kind::Assembly: return format("assembly error: {}", assembly_error()->message());
    case Kind::Solve: return format("solve error: {}", solve_error()->message());
    case Kind::NotConverged: return format("{} did not converge within {} iterations", what_, iterations_);
    case Kind::CablesUnsupported:
      return format(
          "model carries cable elements, which {} cannot represent (an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need {}",
          what_, lifted_by_);
    case Kind::ModelFingerprintMismatch:
      return format(
          "phasing snapshot / tangent belongs to a model with structural fingerprint {:#018x}, but the presented model fingerprints to {:#018x} — resuming or linearizing against a different structure is rejected",
          saved_, presented_);
    case Kind::SnapshotLayoutMismatch:
      return format(
          "phasing snapshot field {} has length {} but the model layout requires {} — the snapshot does not fit this model",
          field_, found_, required_);
    case Kind::TangentRefused: return format("saved tangent refused: {}", text_);
    case Kind::Interrupted: return "interrupted";
    case Kind::InvalidInput: return text_;
  }
  // Every enumerator returns above; this serves only a value outside the enumeration.
  return {};
}

}  // namespace vlx_analysis
