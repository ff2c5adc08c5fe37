// Winkler-foundation blocks, uniform and zoned.
#include "elements/foundation_block.hpp"

#include "elements/gauss_legendre.hpp"
#include "elements/hermite.hpp"

namespace vlx_elements {

// Closed form of the integral, so no quadrature is needed. The four translation entries add up to
// 156 + 156 + 54 + 54 = 420 times f, that is k L: a unit rigid shift of the bar meets the whole
// bed.
void add_foundation_block(Mat12& m, const BlockIndex& idx, double k, double L, double s) {
  const int a = idx[0], b = idx[1], c = idx[2], d = idx[3];
  const double f = k * L / 420.0;
  m(a, a) += 156.0 * f;
  m(c, c) += 156.0 * f;
  m(a, c) += 54.0 * f;
  m(c, a) += 54.0 * f;
  const double l2 = L * L;
  // Products of two rotation functions carry s twice, and s * s = 1 for either plane, so s appears
  // only in the translation-rotation terms below.
  m(b, b) += 4.0 * f * l2;
  m(d, d) += 4.0 * f * l2;
  m(b, d) += -3.0 * f * l2;
  m(d, b) += -3.0 * f * l2;
  m(a, b) += 22.0 * f * L * s;
  m(b, a) += 22.0 * f * L * s;
  m(a, d) += -13.0 * f * L * s;
  m(d, a) += -13.0 * f * L * s;
  m(c, b) += 13.0 * f * L * s;
  m(b, c) += 13.0 * f * L * s;
  m(c, d) += -22.0 * f * L * s;
  m(d, c) += -22.0 * f * L * s;
}

namespace {

// Linear bed on the pair (i, j): consistent 2x2 block k L / 6 [2, 1; 1, 2].
void add_linear_uniform(Mat12& m, int i, int j, double k, double L) {
  // The four entries sum to 6 c = k L, the whole bed under a unit rigid movement.
  const double c = k * L / 6.0;
  m(i, i) += 2.0 * c;
  m(j, j) += 2.0 * c;
  m(i, j) += c;
  m(j, i) += c;
}

// Linear bed on [a, b] by 8-point Gauss with the functions 1 - xi and xi.
void add_linear_zone(Mat12& m, int i, int j, double k, double L, double a, double b) {
  const double xa = a / L, xb = b / L;
  double s00 = 0.0, s01 = 0.0, s10 = 0.0, s11 = 0.0;
  for (size_t p = 0; p < kGauss8Nodes.size(); ++p) {
    const double xi = xa + (xb - xa) * kGauss8Nodes[p];
    // The Gauss weights sum to 1, so the factor b - a restores the zone's length. With L = 4, a =
    // 1 and b = 3, xi runs within 0.25 to 0.75 and the weights total 2 k.
    const double w = kGauss8Weights[p] * k * (b - a);
    s00 += w * (1.0 - xi) * (1.0 - xi);
    s01 += w * (1.0 - xi) * xi;
    s10 += w * xi * (1.0 - xi);
    s11 += w * xi * xi;
  }
  m(i, i) += s00;
  m(i, j) += s01;
  m(j, i) += s10;
  m(j, j) += s11;
}

}  // namespace

Mat12 foundation_stiffness(double kfx, double kfy, double kfz, double kmx, double L) {
  Mat12 m = Mat12::Zero();
  if (kfx != 0.0) add_linear_uniform(m, 0, 6, kfx, L);
  if (kmx != 0.0) add_linear_uniform(m, 3, 9, kmx, L);
  if (kfy != 0.0) add_foundation_block(m, kPlaneXY, kfy, L, kSignXY);
  if (kfz != 0.0) add_foundation_block(m, kPlaneXZ, kfz, L, kSignXZ);
  return m;
}

void add_foundation_block_zone(Mat12& m, const BlockIndex& idx, double k, double L, double s, double a,
                               double b) {
  // Both tests are false for a NaN, which therefore goes on into the sums.
  if (k == 0.0 || a >= b) return;
  const double xa = a / L, xb = b / L;
  for (size_t p = 0; p < kGauss8Nodes.size(); ++p) {
    const double xi = xa + (xb - xa) * kGauss8Nodes[p];
    const double w = kGauss8Weights[p] * k * (b - a);
    auto n = hermite(xi, L);
    // The products have degree 6 at most, within the degree 15 that 8 points integrate exactly, so
    // a zone over the whole bar matches add_foundation_block up to rounding.
    n[1] *= s;
    n[3] *= s;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m(idx[i], idx[j]) += w * n[i] * n[j];
  }
}

Mat12 foundation_stiffness_zone(double kfx, double kfy, double kfz, double kmx, double L, double a,
                                double b) {
  Mat12 m = Mat12::Zero();
  // Clamp to the bar.  A NaN end is kept, so that it reaches the matrix and
  // the factorisation reports it instead of the bed vanishing silently.
  a = a < 0.0 ? 0.0 : (a > L ? L : a);
  b = b < 0.0 ? 0.0 : (b > L ? L : b);
  // Tested after clamping: with L = 5, a zone [4, 7] becomes [4, 5], while [6, 8] collapses to [5,
  // 5] and gives a zero matrix.
  if (a >= b) return m;
  if (kfx != 0.0) add_linear_zone(m, 0, 6, kfx, L, a, b);
  if (kmx != 0.0) add_linear_zone(m, 3, 9, kmx, L, a, b);
  add_foundation_block_zone(m, kPlaneXY, kfy, L, kSignXY, a, b);
  add_foundation_block_zone(m, kPlaneXZ, kfz, L, kSignXZ, a, b);
  return m;
}

Mat12 foundation_stiffness_zones(const std::vector<vlx_model::SoilZone>& zones, double L) {
  Mat12 m = Mat12::Zero();
  double a = 0.0;
  for (const auto& z : zones) {
    const auto& p = z.props;
    m += foundation_stiffness_zone(p.kfx, p.kfy, p.kfz, p.kmx, L, a, z.x_end);
    // The end is carried over unclamped, as the next call clamps it again. Each zone starts where
    // the one before ended, so the order of the list matters.
    a = z.x_end;
  }
  return m;
}

}  // namespace vlx_elements
