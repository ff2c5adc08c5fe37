// Rotation, congruence and product kernels of 12x12 element matrices.
#include "elements/frame_transform.hpp"

namespace vlx_elements {

Mat12 transform_to_global(const Mat12& k, const Mat3& r) {
  // Block by block: only the four diagonal 3x3 blocks of T are non-zero, so
  // the zeros of T never multiply a non-finite stiffness entry.
  Mat12 out;
  for (int bi = 0; bi < 4; ++bi) {
    for (int bj = 0; bj < 4; ++bj) {
      Mat3 kr;  // K_IJ R
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double s = 0.0;
          for (int m = 0; m < 3; ++m) s += k(3 * bi + i, 3 * bj + m) * r(m, j);
          kr(i, j) = s;
        }
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double s = 0.0;
          for (int m = 0; m < 3; ++m) s += r(m, i) * kr(m, j);
          out(3 * bi + i, 3 * bj + j) = s;
        }
    }
  }
  return out;
}

Mat12 congruence12(const Mat12& k, const Mat12& t) {
  Mat12 kt;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      double s = 0.0;
      for (int m = 0; m < 12; ++m) s += k(i, m) * t(m, j);
      kt(i, j) = s;
    }
  Mat12 out;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      double s = 0.0;
      for (int m = 0; m < 12; ++m) s += t(m, i) * kt(m, j);
      out(i, j) = s;
    }
  return out;
}

Vec12 matvec12(const Mat12& m, const Vec12& v) {
  Vec12 out;
  for (int i = 0; i < 12; ++i) {
    double s = 0.0;
    for (int j = 0; j < 12; ++j) s += m(i, j) * v[j];
    out[i] = s;
  }
  return out;
}

}  // namespace vlx_elements
