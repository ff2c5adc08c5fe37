// Geometric stiffness of the frame element.
#include "elements/geometric_block.hpp"

namespace vlx_elements {

void add_geometric_block(Mat12& k, const BlockIndex& idx, double P, double L, double s) {
  const int a = idx[0], b = idx[1], c = idx[2], d = idx[3];
  // The terms are linear in P, so compression subtracts what tension adds. With P = 30, L = 1 and
  // s = 1, g = 36, h = 4, r = -1 and q = 3.
  const double g = 6.0 * P / (5.0 * L);
  k(a, a) += g;
  k(c, c) += g;
  k(a, c) -= g;
  k(c, a) -= g;
  const double h = 2.0 * P * L / 15.0;
  k(b, b) += h;
  k(d, d) += h;
  const double r = -P * L / 30.0;
  k(b, d) += r;
  k(d, b) += r;
  // Only the translation-rotation terms change sign with the plane's rotation convention.
  const double q = s * P / 10.0;
  k(a, b) += q;
  k(b, a) += q;
  k(a, d) += q;
  k(d, a) += q;
  k(c, b) -= q;
  k(b, c) -= q;
  k(c, d) -= q;
  k(d, c) -= q;
}

Mat12 geometric_stiffness(double P, double L) {
  Mat12 k = Mat12::Zero();
  add_geometric_block(k, kPlaneXY, P, L, kSignXY);
  add_geometric_block(k, kPlaneXZ, P, L, kSignXZ);
  return k;
}

}  // namespace vlx_elements
