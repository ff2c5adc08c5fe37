// Fixed-size matrix types and bending-block index sets of the frame element.
//
// Local DOF order of a bar: translations along local x, y, z then rotations
// about x, y, z at the origin (0..5), the same at the extremity (6..11).
#pragma once
#include <array>

#include <Eigen/Core>

namespace vlx_elements {

using Mat12 = Eigen::Matrix<double, 12, 12>;
using Vec12 = Eigen::Matrix<double, 12, 1>;
using Mat8 = Eigen::Matrix<double, 8, 8>;
using Mat4 = Eigen::Matrix<double, 4, 4>;
using Mat3 = Eigen::Matrix<double, 3, 3>;
using Vec3d = Eigen::Matrix<double, 3, 1>;

// Four DOFs of one bending plane: translation at the origin, rotation at the
// origin, translation at the extremity, rotation at the extremity.
using BlockIndex = std::array<int, 4>;

// Plane x-y: deflection v along y, rotation about z; a positive slope is a
// positive rotation.
inline constexpr BlockIndex kPlaneXY{1, 5, 7, 11};
inline constexpr double kSignXY = 1.0;
// Plane x-z: deflection w along z, rotation about y; a positive slope is a
// negative rotation.
inline constexpr BlockIndex kPlaneXZ{2, 4, 8, 10};
inline constexpr double kSignXZ = -1.0;

}  // namespace vlx_elements
