// Consistent geometric stiffness of the frame element under axial force.
#pragma once
#include "elements/frame_types.hpp"

namespace vlx_elements {

// Adds the geometric block of one bending plane for axial force P
// (tension-positive P stiffens), length L and rotation sign s.
void add_geometric_block(Mat12& k, const BlockIndex& idx, double P, double L, double s);

// Both bending planes; no axial or torsional terms.
Mat12 geometric_stiffness(double P, double L);

}  // namespace vlx_elements
