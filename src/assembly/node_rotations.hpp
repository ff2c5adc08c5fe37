// Node axes of skew supports: the 6x6 rotation Q of each node that carries a
// support turned by rot_alpha about global Z, and the turn of a bar matrix
// into the node axes of its two ends.  u_global = Q u_node,
// f_node = Q^T f_global, K_node = Q^T K_global Q.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "assembly/dof_map.hpp"
#include "elements/frame_types.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

// Q stored row by row.
using NodeRotation = std::array<double, 36>;
// One entry per node position; absent where the node axes are the global axes.
using NodeRotations = std::vector<std::optional<NodeRotation>>;

// Q of a skew angle alpha (radians): the global axes turned by +alpha about Z.
NodeRotation skew_rotation(double alpha);

// Rotations of all nodes.  A support with rot_alpha present and not exactly 0
// (NaN included) sets its node's entry, a later support of the same node
// replacing an earlier one; a support of an unknown node is passed over.
NodeRotations node_rotations(const vlx_model::Model& model, const vlx_model::Index& index);

// The positions whose rotation is present, ascending: a solve of many cases
// finds them once, not by a walk of every node's entry per case.
std::vector<size_t> turned_nodes(const NodeRotations& rotations);

// Global direction `comp` (0..5) at node position p in the node's own
// equations: the (equation, weight) pairs of its free components, weight
// Q[comp][c] (1 on component comp at a node without rotation).  A unit force
// along the global direction loads each equation by its weight, and the
// displacement along it reads the weighted sum.  A weight the turn leaves
// only by rounding (cos(pi/2)) counts as none, and so does a blocked
// component: no pair at all means the support blocks the global direction
// wholly.
std::vector<std::pair<size_t, double>> global_component_shares(const NodeRotations& rotations, const DofMap& dofs,
                                                               size_t p, size_t comp);

// Component `comp` in the node's own axes of the node's six global
// components `v` (a displacement or a reaction): (Q^T v)[comp], v[comp]
// itself where the node's axes are the global ones.  A unilateral support
// at a turned node carries its reaction along its own axes, and its sign is
// judged there.
double in_node_axes(const std::optional<NodeRotation>& q, const double* v, size_t comp);

// T^T K T with T = diag(Q(p1), Q(p2)) (identity for a node without rotation);
// K is returned bit for bit when neither end is skew.
vlx_elements::Mat12 apply_nodal_rot(const vlx_elements::Mat12& k, const NodeRotations& rotations, size_t p1,
                                    size_t p2);

}  // namespace vlx_assembly
