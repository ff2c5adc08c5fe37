// Large rotations of the co-rotational frame: the coefficients of the
// rotation-vector chart, the rotation and its tangent operator, and the
// derivative blocks the element's tangent needs.
//
// R(theta) = I + c1 [theta x] + c2 [theta x]^2 and J(theta) = c1 I +
// c2 [theta x] + c3 theta theta^T: an increment dtheta of the rotation
// vector turns R by the spin dw = J dtheta, dR = [dw x] R.
#pragma once
#include <array>

#include <Eigen/Geometry>

#include "elements/frame_types.hpp"

namespace vlx_analysis::corot {

using vlx_elements::Mat3;
using vlx_elements::Vec3d;
using Mat3x12 = Eigen::Matrix<double, 3, 12>;

// [c1, c2, c3, c4, c5] of an angle t >= 0: sin t / t, (1 - cos t) / t^2,
// (t - sin t) / t^3, c2'(t) / t and c3'(t) / t.  Below t = 0.25 truncated
// Maclaurin series in t^2 (the closed forms of c4 and c5 cancel there);
// from 0.25 on the closed forms, on one sincos of t.
std::array<double, 5> rot_coeffs(double t);

// [v x]: the matrix with [v x] w = v x w.
Mat3 skew(const Vec3d& v);

// R(theta) and J(theta) from the coefficients of |theta|.
Mat3 rotation_of(const Vec3d& theta, const std::array<double, 5>& c);
Mat3 tangent_of(const Vec3d& theta, const std::array<double, 5>& c);

// D[a][b] = d (J(theta)^T g)_a / d theta_b at fixed g.
Mat3 d_jl_t_g(const Vec3d& theta, const Vec3d& g);

// Tangent block of a rotating rigid arm b carrying the end force f:
// d_jl_t_g(theta, b x f) + M^T [f x] [b x] M (called with M = J(theta)).
Mat3 arm_geometric(const Vec3d& theta, const Mat3& m, const Vec3d& b, const Vec3d& f);

}  // namespace vlx_analysis::corot
