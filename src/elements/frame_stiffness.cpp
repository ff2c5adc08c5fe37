// Constant-section frame stiffness in flexibility form.
#include "elements/frame_stiffness.hpp"

namespace vlx_elements {

// The end moments act on the rotations measured from the chord, rotation + e * (v_a - v_c). Each
// translation row is e times the sum of the two moment rows, with opposite signs at the two ends,
// so a rigid shift gives no force.
void add_bending_block_general(Mat12& k, const BlockIndex& idx, double k11, double k12, double k22,
                               double e) {
  const int a = idx[0], b = idx[1], c = idx[2], d = idx[3];
  const double m = (k11 + 2.0 * k12 + k22) * e * e;
  k(a, a) += m;
  k(c, c) += m;
  k(a, c) -= m;
  k(c, a) -= m;
  const double p = (k11 + k12) * e;
  k(a, b) += p;
  k(b, a) += p;
  k(c, b) -= p;
  k(b, c) -= p;
  const double q = (k12 + k22) * e;
  k(a, d) += q;
  k(d, a) += q;
  k(c, d) -= q;
  k(d, c) -= q;
  k(b, b) += k11;
  k(d, d) += k22;
  k(b, d) += k12;
  k(d, b) += k12;
}

namespace {

void add_plane(Mat12& k, const BlockIndex& idx, double e_sign, double E, double I,
               const std::optional<double>& as, double G, double L) {
  const double f = L / (3.0 * E * I);
  // Shear adds the same s to the direct and the cross flexibility; without a shear area it is
  // nought and plain bending remains.
  const double s = as ? 1.0 / (G * *as * L) : 0.0;
  const double f11 = f + s;
  const double f12 = s - f / 2.0;
  const double det = f11 * f11 - f12 * f12;
  // Inverse of the symmetric 2x2 flexibility. With E I = 1, L = 3 and no shear, f11 = 1, f12 =
  // -0.5 and det = 0.75, so k11 = 4/3 and k12 = 2/3, the usual 4 E I / L and 2 E I / L.
  const double k11 = f11 / det;
  const double k12 = -f12 / det;
  add_bending_block_general(k, idx, k11, k12, k11, e_sign / L);
}

}  // namespace

Mat12 local_stiffness_constant(const vlx_model::Props& p, double E, double G, double L) {
  Mat12 k = Mat12::Zero();
  const double a = E * p.sx / L;
  k(0, 0) = a;
  k(6, 6) = a;
  k(0, 6) = -a;
  k(6, 0) = -a;
  const double t = G * p.ix / L;
  k(3, 3) = t;
  k(9, 9) = t;
  k(3, 9) = -t;
  k(9, 3) = -t;
  // The zero-inertia test is on the section value, so a zero modulus still
  // produces the non-finite entries that the factorisation reports.
  if (p.iz != 0.0) add_plane(k, kPlaneXY, kSignXY, E, p.iz, p.sy, G, L);
  if (p.iy != 0.0) add_plane(k, kPlaneXZ, kSignXZ, E, p.iy, p.sz, G, L);
  return k;
}

}  // namespace vlx_elements
