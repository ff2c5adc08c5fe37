// What a stiffness that does not factor leaves loose, for the refusals of
// the static pipeline (and of every analysis built on it): the nodes no bar
// joins, the components nothing holds, or else the nodes and components a
// mechanism moves without straining anything.  Runs only once the factor
// has failed: a sound model pays nothing for it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::statics {

// A clause naming what moves freely ("node 9 is joined by no bar and held by
// nothing in dx, dy, rz", "node 4 ry is held by no bar, spring or support",
// "nodes 1, 2, 3 move together along dx without straining any bar or
// spring"), or nothing when no such motion is found.  `k` is the stiffness on
// the free DOFs of `map` (both triangles) with each bar's and each node's
// springs brought to one scale, so that no stiffness contrast hides a motion
// or passes for one; `bars` the records it was made from (for the nodes they
// join).
std::optional<std::string> loose_motion(const std::vector<vlx_model::Node>& nodes,
                                        const std::vector<vlx_assembly::BarKinematics>& bars,
                                        const vlx_assembly::DofMap& map, const vlx_solver::CscMatrix& k);

}  // namespace vlx_analysis::statics
