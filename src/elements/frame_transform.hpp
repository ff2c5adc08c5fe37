// Rotation of element matrices to global axes, congruence and matrix-vector
// products with a fixed summation order (ascending index), so that results
// do not depend on how a linear-algebra library vectorises its products.
#pragma once
#include "elements/frame_types.hpp"

namespace vlx_elements {

// T^T K T with T block-diagonal of four copies of R (rows = local axes).
Mat12 transform_to_global(const Mat12& k_local, const Mat3& r);

// T^T K T, forming K T first.
Mat12 congruence12(const Mat12& k, const Mat12& t);

// M v.
Vec12 matvec12(const Mat12& m, const Vec12& v);

}  // namespace vlx_elements
