// Local elastic stiffness of the 12-DOF frame element.
#pragma once
#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_elements {

// Local stiffness of a constant section: axial E*sx/L, torsion G*ix/L and,
// per bending plane, the inverted end-rotation flexibility (bending plus the
// shear term of sy/sz when present, which gives Timoshenko's matrix).  A
// plane whose second moment is exactly 0 contributes nothing.
Mat12 local_stiffness_constant(const vlx_model::Props& p, double E, double G, double L);

// Adds the bending block of one plane built from the end-rotation stiffness
// [[k11, k12], [k12, k22]] and the chord rotation e * (v_a - v_c), where
// e = sign / L.
void add_bending_block_general(Mat12& k, const BlockIndex& idx, double k11, double k12, double k22,
                               double e);

}  // namespace vlx_elements
