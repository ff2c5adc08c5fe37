// Linear (eigenvalue) buckling of the frame on the free DOFs of the static
// pipeline: the dense pencil G x = mu B x, B the stiffness side (K, K less
// the geometric stiffness of a locked-in state, or a saved tangent less that
// of its state), G the geometric stiffness of the amplified axial field.
// Eigenvalues mu > 1e-9 give the critical multipliers lambda = 1/mu, in
// ascending order; a stiffness side that is not positive definite is an
// error, never a result.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "analysis/analysis_error.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "assembly/dof_map.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::stability {

struct BucklingMode {
  std::vector<double> shape;  // 6 per node, 0 on DOFs that are not free, unit crest
  double lambda = 0.0;
  bool warping_admitted = false;
};

// Multipliers of load case position `ref_case`; empty when the case puts no
// bar in compression.  `stop` is asked during the static solve and before the
// dense eigenproblem, which runs to its end once started; dense matrices that
// cannot be allocated throw vlx_base::OutOfMemory with the memory they need.
vlx_base::Result<std::vector<double>, AnalysisError> buckling_loads(
    const vlx_model::Model& model, size_t ref_case, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Multipliers of a given axial-force field: the stiffness of `model` (its
// load cases are not solved) against the geometric stiffness of
// `end_forces`, one record per bar of the model in its order (local end
// forces, the forces the nodes exert on the bar), such as the state of a
// nonlinear solve whose final stiffness differs from the model's.
// Ascending; empty when no bar is in compression.  `stop` and memory as
// buckling_loads.
vlx_base::Result<std::vector<double>, AnalysisError> buckling_loads_of_forces(
    const vlx_model::Model& model, std::span<const std::array<double, 12>> end_forces,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// One-state (no constant case) or two-state modes, ascending lambda; `stop`
// and memory as buckling_loads.
vlx_base::Result<std::vector<BucklingMode>, AnalysisError> buckling_modes_impl(
    const vlx_model::Model& model, std::optional<size_t> cte_case, size_t var_case,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Modes of the structure at the tangent's state under state + lambda * add;
// possibly empty.  The tangent's provenance is checked first; `stop` is
// asked during the solve of the additional loads and before the dense
// eigenproblem, memory as buckling_loads.
vlx_base::Result<std::vector<BucklingMode>, AnalysisError> buckling_on_state(
    const vlx_model::Model& model, const tangent::TangentState& tangent, const std::vector<vlx_model::Load>& add_loads,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The free-DOF vector divided by its signed entry of largest magnitude (the
// first on ties), scattered to 6 entries per node with 0 on fixed DOFs.
std::vector<double> scatter_unit_crest(const std::vector<double>& vector, const vlx_assembly::DofMap& dofs);

}  // namespace vlx_analysis::stability
