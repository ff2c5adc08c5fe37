// What a stiffness that does not factor leaves loose, for the refusals of
// the static pipeline (and of every analysis built on it) and of the
// path-following drivers at zero load: the nodes no bar joins, the
// components nothing holds, or else the nodes and components a mechanism
// moves without straining anything.  Runs only once the factor has failed:
// a sound model pays nothing for it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "assembly/dof_map.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis {

// A clause naming what moves freely ("node 9 is joined by no bar and held by
// nothing in dx, dy, rz", "node 4 ry is held by no bar, spring or support",
// "nodes 1, 2, 3 move together along dx without straining any bar or
// spring"), or nothing when no such motion is found.  `k` is the stiffness on
// the free DOFs of `map` (both triangles) of the model's bars and springs,
// best with each bar's and each node's springs brought to one scale, so
// that no stiffness contrast hides a motion or passes for one; `node_ids`
// the model's id -> position map of its nodes.
std::optional<std::string> loose_motion(const vlx_model::Model& model, const vlx_model::IdMap& node_ids,
                                        const vlx_assembly::DofMap& map, const vlx_solver::CscMatrix& k);

}  // namespace vlx_analysis
