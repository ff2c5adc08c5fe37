// TangentState: a structure linearised at one state and kept for reuse (on-
// state buckling, on-state modal operators, influence lines about a state).
// It holds the linear stiffness of the structure the state lives on, the
// state itself, where it came from and the fingerprint of the model it was
// built from; every consumer re-checks that provenance (provenance_gate.hpp)
// because a tangent outlives the call that made it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "assembly/dof_map.hpp"
#include "base/result.hpp"
#include "cable/catenary_options.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::tangent {

// The working model is restricted to these (ascending, as the snapshot holds them).
struct ActiveSet {
  std::vector<int64_t> bars;
  std::vector<int64_t> supports;  // node ids of the active supports
  bool operator==(const ActiveSet&) const = default;
};

// Where the state came from.  Alternative order: StaticCase, Etat, CableState.
struct StaticCaseSource {
  int64_t case_id = 0;
  bool operator==(const StaticCaseSource&) const = default;
};
struct EtatSource {
  std::string label;
  bool operator==(const EtatSource&) const = default;
};
struct CableStateSource {
  int64_t case_id = 0;
  bool operator==(const CableStateSource&) const = default;
};
using TangentSource = std::variant<StaticCaseSource, EtatSource, CableStateSource>;

// "static_case:{}", "etat:{}" or "cable_state:{}".
std::string source_text(const TangentSource& source);

struct TangentProvenance {
  std::vector<std::pair<int64_t, int64_t>> section_overrides;  // (bar, section), applied in list order
  std::optional<ActiveSet> active;  // absent: the working model is the full model
  TangentSource source;
};

struct TangentState {
  vlx_solver::CscMatrix stiffness;  // free-DOF linear stiffness of the working model, springs included
  vlx_assembly::DofMap dofs;        // numbering of the working model
  statics::CaseResult state;                 // over the full model: one bar record per model bar
  // The end forces of `state` (local, one entry per model bar; empty: none)
  // that the members' own prestressing tendons hold there: they act on no
  // geometric stiffness (`vlx_assembly::without_own_forces`).
  std::vector<std::array<double, 12>> own_forces;
  TangentProvenance provenance;
  uint64_t fingerprint = 0;         // of the full model
  bool converged = true;
  bool regularized = false;

  size_t n_free() const { return dofs.n_free; }

  // The state of case position `case_index` of a linear solve of `model`.
  // Refused: an index out of range (naming it and the case count), and
  // results whose node or bar ids are not the model's.
  static vlx_base::Result<TangentState, AnalysisError> of_static_case(const vlx_model::Model& model,
                                                                      const statics::StaticResults& results,
                                                                      size_t case_index);

  // The coupled operator K_frame + sum of the cable tangents at the first
  // case of a converged cable-statics solve of `model`.  Refused, in this
  // order: a cable-free model, empty results, an invalid model, a state
  // vector of another length, results whose node or bar ids are not the
  // model's, a cable the kernel cannot solve at the state.
  static vlx_base::Result<TangentState, AnalysisError> of_cable_state(
      const vlx_model::Model& model, const statics::StaticResults& results,
      const vlx_cable::kernel::CableSolveOptions& catenary);
};

// Whether case c of `results` lies on `model`: 6 values per node, every node
// id at its model position, one bar record per model bar with its id, in order.
bool results_fit_model(const vlx_model::Model& model, const statics::StaticResults& results,
                       const statics::CaseResult& c);

// Validation of a model, then its DOF map, node rotations, bar kinematics,
// springs and free-DOF linear stiffness (not factorised).
struct LinearOperator {
  vlx_assembly::DofMap dofs;
  vlx_solver::CscMatrix stiffness;
};
vlx_base::Result<LinearOperator, AnalysisError> linear_operator(const vlx_model::Model& model);

}  // namespace vlx_analysis::tangent
