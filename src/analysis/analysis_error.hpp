// AnalysisError: the error every analysis family shares.  It wraps the
// model, assembly and solver errors behind fixed prefixes and carries the
// failures common to the families: a driver that did not converge, cable
// elements an analysis cannot represent, a saved state or tangent that does
// not fit the model, a refused tangent, a refused input and the caller's
// stop.  A family with refusals of its own has its own error type, which
// carries an AnalysisError whole where the shared layers fail.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "assembly/assembly_error.hpp"
#include "model/model_error.hpp"
#include "solver/solve_error.hpp"

namespace vlx_analysis {

class AnalysisError {
 public:
  enum class Kind : uint8_t {
    Model,
    Assembly,
    Solve,
    NotConverged,
    CablesUnsupported,
    ModelFingerprintMismatch,
    SnapshotLayoutMismatch,
    TangentRefused,
    Interrupted,
    InvalidInput,
  };

  // The three wrapped errors convert without change.
  AnalysisError(vlx_model::ModelError e);
  AnalysisError(vlx_assembly::AssemblyError e);
  AnalysisError(vlx_solver::SolveError e);

  static AnalysisError not_converged(std::string_view what, uint64_t iterations);
  static AnalysisError cables_unsupported(std::string_view what, std::string_view lifted_by);
  // A saved state or tangent presented to a model of another structure.
  static AnalysisError model_fingerprint_mismatch(uint64_t saved, uint64_t presented);
  // A saved field whose length does not fit the model's layout.
  static AnalysisError snapshot_layout_mismatch(std::string field, uint64_t found, uint64_t required);
  static AnalysisError tangent_refused(std::string_view reason);
  // The caller asked the work to stop (its StopCheck answered true between two steps).
  static AnalysisError interrupted();
  // An input value that cannot be right (not finite, out of its range),
  // refused before anything is solved; the text names it and its value.
  static AnalysisError invalid_input(std::string text);
  // A case the analysis does not handle, as the assembly's unsupported kind
  // ("assembly error: unsupported: {text}").
  static AnalysisError unsupported(std::string text);

  Kind kind() const { return kind_; }

  // The wrapped error of kinds Model, Assembly and Solve; null for every other kind.
  const vlx_model::ModelError* model_error() const { return std::get_if<vlx_model::ModelError>(&inner_); }
  const vlx_assembly::AssemblyError* assembly_error() const {
    return std::get_if<vlx_assembly::AssemblyError>(&inner_);
  }
  const vlx_solver::SolveError* solve_error() const { return std::get_if<vlx_solver::SolveError>(&inner_); }

  // The display text.
  std::string message() const;

 private:
  explicit AnalysisError(Kind k) : kind_(k) {}

  Kind kind_;
  std::variant<std::monostate, vlx_model::ModelError, vlx_assembly::AssemblyError, vlx_solver::SolveError> inner_;
  std::string what_;       // NotConverged: the driver; CablesUnsupported: the analysis
  std::string lifted_by_;  // CablesUnsupported
  std::string field_;      // SnapshotLayoutMismatch
  std::string text_;       // TangentRefused: the reason; InvalidInput: the whole text
  uint64_t iterations_ = 0;             // NotConverged
  uint64_t saved_ = 0, presented_ = 0;  // ModelFingerprintMismatch
  uint64_t found_ = 0, required_ = 0;   // SnapshotLayoutMismatch
};

}  // namespace vlx_analysis
