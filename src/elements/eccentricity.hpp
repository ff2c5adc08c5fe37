// Rigid-link transformation of bar-end eccentricities.
#pragma once
#include <optional>

#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_elements {

// 12x12 T mapping node DOFs (global axes) to bar-end DOFs: each present
// offset e (global components, node to bar end) moves its end by
// u_end = u_node + theta_node x e.  Absent offsets leave identity rows.
Mat12 exc_transform(const std::optional<vlx_model::Vec3>& ecc_or,
                    const std::optional<vlx_model::Vec3>& ecc_ex);

// The offset of one end (0 the origin, 1 the extremity) that T carries.
Vec3d exc_offset(const Mat12& t, int end);

// Adds the geometric stiffness of the rigid arms of T on the rotations of
// the end nodes, global axes.  An arm e hands the end force f of its bar
// (the force its node exerts on the bar there, global axes: the axial force
// and the shears) to its node; when the node turns by theta the bar end
// moves by theta x e + 1/2 theta x (theta x e), whose second-order part does
// the work 1/2 theta^T [(f e^T + e f^T)/2 - (f.e) I] theta.  An arm along its
// bar (a rigid joint zone, a lever beyond a column's head) under the bar's
// axial force N gets |e| N (I - x x^T), as a bar of its length would; an arm
// across the force it carries gets nothing in its plane.
void add_arm_geometric(Mat12& k, const Mat12& t, const Vec3d& f_origin, const Vec3d& f_extremity);

}  // namespace vlx_elements
