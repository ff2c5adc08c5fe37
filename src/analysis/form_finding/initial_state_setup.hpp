// The set-up of initial-state form finding, shared by its iteration: the
// checks made before any model work, the working copy with the bars' lack-of-
// fit loads, the resolved unknowns and targets, and what is built once (DOF
// map, node rotations, frame stiffness, the load derivative of each bar
// unknown).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/form_finding/initial_state.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "model/index.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::form_finding {

struct ResolvedUnknown {
  FormFindingUnknown::Kind kind = FormFindingUnknown::Kind::Cable;
  int64_t id = 0;
  size_t pos = 0;         // in the model's cable-element or bar list
  double length = 0.0;    // bar chord length (bars only)
  size_t load_index = 0;  // of the bar's lack-of-fit load in the working case (bars only)
};

struct ResolvedTarget {
  size_t node_pos = 0;
  uint64_t comp = 0;
  double coord = 0.0;  // undeformed coordinate
  double value = 0.0;
};

struct InitialStateWork {
  vlx_model::Model working;
  std::vector<ResolvedUnknown> unknowns;
  std::vector<ResolvedTarget> targets;
  double span_scale = 1.0;
  double tol_abs = 0.0;
  vlx_model::Index index;
  vlx_assembly::DofMap map;
  vlx_assembly::NodeRotations rotations;
  vlx_solver::CscMatrix k;                    // frame stiffness, free DOFs, springs included
  std::vector<std::vector<double>> bar_rates;  // per unknown: d(rhs)/d(delta) on the free DOFs (bars only)
};

// Every check up to the missing target nodes, in order, then the build.
vlx_base::Result<InitialStateWork, FormFindingError> prepare_initial_state(
    const vlx_model::Model& model, const std::vector<FormFindingUnknown>& unknowns,
    const std::vector<FormFindingTarget>& targets, const std::vector<double>& init,
    const FormFindingOptions& options);

// Writes the unknowns x into the working model.
void write_unknowns(InitialStateWork& work, const std::vector<double>& x);

}  // namespace vlx_analysis::form_finding
