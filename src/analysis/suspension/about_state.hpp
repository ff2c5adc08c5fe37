// Tools about a saved cable state: the first-order live increment and the
// displacement influence line, both solved against the coupled tangent that
// TangentState::of_cable_state saved (frame stiffness plus the cable
// tangents at the converged geometry).  Each factorises that tangent afresh;
// an influence line costs one adjoint solve for any number of load nodes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/statics/influence_line.hpp"
#include "analysis/suspension/suspension_error.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "analysis/tangent/working_model.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::suspension {

// What the consumers need of the structure the tangent was taken on.
struct ConsumerRim {
  tangent::WorkingModel working;  // borrows the caller's model for a cable-state tangent
  vlx_model::Index index;
  vlx_assembly::DofMap map;
  vlx_assembly::NodeRotations rotations;
  std::vector<vlx_assembly::BarKinematics> bars;
};

// Checks, in this order: a cable-state tangent, the model's fingerprint, a
// converged and unregularised state, a valid working model whose free-DOF
// count is the tangent's; then the node rotations and bar kinematics.
vlx_base::Result<ConsumerRim, SuspensionError> consumer_rim(const vlx_model::Model& model,
                                                            const tangent::TangentState& tangent);

// K_T du = F of one load case of the model (a live template, loads only:
// support displacements are refused); du in 6 global components per node.
vlx_base::Result<std::vector<double>, SuspensionError> linearized_increment_about(
    const vlx_model::Model& model, const tangent::TangentState& tangent, const vlx_model::LoadCase& live);

// The translation `comp` (0..2) of `node` under a unit global force along
// `load_comp` (0..2) at each load node, about the saved state: one solve of
// the tangent (by reciprocity), `stop` asked before and after it.
vlx_base::Result<statics::InfluenceLine, SuspensionError> cable_influence_about(
    const vlx_model::Model& model, const tangent::TangentState& tangent, int64_t node, size_t comp,
    const std::vector<int64_t>& load_nodes, size_t load_comp,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::suspension
