// Elastic and geometric matrices of the lateral-torsional buckling element.
#include "elements/ltb_block.hpp"

#include "elements/gauss_legendre.hpp"
#include "elements/hermite.hpp"

namespace vlx_elements {

// Builds the 8x8 elastic and geometric matrices from 4x4 blocks on cubic Hermite shapes, scattered
// through the bending and torsion index sets. The elastic matrix keeps the two blocks uncoupled,
// while the geometric one also links them. The shorter geometric forms forward to the last
// overload, where the integration is done.
void ltb_add_block(Mat8& m, const BlockIndex& idx, const Mat4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m(idx[i], idx[j]) += b(i, j);
}

namespace {

Mat4 hermite_beam(double L) {
  const double l2 = L * L, l3 = l2 * L;
  Mat4 b;
  b << 12.0 / l3, 6.0 / l2, -12.0 / l3, 6.0 / l2,  //
      6.0 / l2, 4.0 / L, -6.0 / l2, 2.0 / L,       //
      -12.0 / l3, -6.0 / l2, 12.0 / l3, -6.0 / l2, //
      6.0 / l2, 2.0 / L, -6.0 / l2, 4.0 / L;
  return b;
}

}  // namespace

Mat8 ltb_elastic_stiffness(double ei_weak, double gj, double ei_w, double L) {
  Mat8 m = Mat8::Zero();
  const Mat4 beam = hermite_beam(L);
  ltb_add_block(m, kLtbBending, ei_weak * beam);
  Mat4 sv;
  const double l2 = L * L;
  sv << 36.0, 3.0 * L, -36.0, 3.0 * L,     //
      3.0 * L, 4.0 * l2, -3.0 * L, -l2,    //
      -36.0, -3.0 * L, 36.0, -3.0 * L,     //
      3.0 * L, -l2, -3.0 * L, 4.0 * l2;
  // Scales sv to gj times the integral of phi' products: 36 c = 6 gj / (5 L) and 4 L^2 c = 2 gj L
  // / 15.
  const double c = gj / (30.0 * L);
  Mat4 tors;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) tors(i, j) = ei_w * beam(i, j) + c * sv(i, j);
  ltb_add_block(m, kLtbTorsion, tors);
  return m;
}

Mat8 ltb_geometric_stiffness(double m_or, double m_ex, double n, double r, double beta_x, double L, double y0) {
  // A moment linear along the element: the parabola through its ends and their mean.
  return ltb_geometric_stiffness_part(m_or, 0.5 * (m_or + m_ex), m_ex, n, r, beta_x, L, 0.0, 1.0, y0);
}

Mat8 ltb_geometric_stiffness_part(double m_a, double m_c, double m_b, double n, double r, double beta_x, double L,
                                  double a, double b, double y0) {
  return ltb_geometric_stiffness_part(m_a, m_c, m_b, n, n, n, r, beta_x, L, a, b, y0);
}

Mat8 ltb_geometric_stiffness_part(double m_a, double m_c, double m_b, double n_a, double n_c, double n_b, double r,
                                  double beta_x, double L, double a, double b, double y0) {
  // Equal forces bypass the parabola, whose weights may sum to 1 only within rounding, so a
  // constant force enters exactly as given.
  const bool constant_n = n_a == n_c && n_c == n_b;
  Mat4 coupling = Mat4::Zero();
  Mat4 bb = Mat4::Zero();
  Mat4 tt = Mat4::Zero();
  for (size_t p = 0; p < kGauss4Nodes.size(); ++p) {
    const double t = kGauss4Nodes[p];
    // t runs over the part, xi over the element: a = 0.25, b = 0.75, t = 0.5 gives xi = 0.5. The
    // shapes keep the full L, so the matrices of adjoining parts can be summed.
    const double xi = a + (b - a) * t;
    const double dx = kGauss4Weights[p] * (b - a) * L;
    const double mom = m_a * (1.0 - t) * (1.0 - 2.0 * t) + 4.0 * m_c * t * (1.0 - t) + m_b * t * (2.0 * t - 1.0);
    const double n =
        constant_n ? n_c : n_a * (1.0 - t) * (1.0 - 2.0 * t) + 4.0 * n_c * t * (1.0 - t) + n_b * t * (2.0 * t - 1.0);
    const double u = beta_x * mom + n * r;
    const auto nn = hermite(xi, L);
    const auto d1 = hermite_d1(xi, L);
    const auto d2 = hermite_d2(xi, L);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // Row i is bending, column j torsion. With a parabolic moment the first term has degree 2
        // + 1 + 3 = 6, within the degree 7 that four Gauss points take exactly.
        coupling(i, j) -= (mom * d2[i] * nn[j] + n * y0 * d1[i] * d1[j]) * dx;
        bb(i, j) -= n * d1[i] * d1[j] * dx;
        tt(i, j) -= u * d1[i] * d1[j] * dx;
      }
  }
  Mat8 g = Mat8::Zero();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      g(kLtbBending[i], kLtbTorsion[j]) = coupling(i, j);
      // The v'' phi term makes the coupling block itself unsymmetric; writing its transpose here
      // keeps g symmetric.
      g(kLtbTorsion[j], kLtbBending[i]) = coupling(i, j);
    }
  ltb_add_block(g, kLtbBending, bb);
  ltb_add_block(g, kLtbTorsion, tt);
  return g;
}

}  // namespace vlx_elements
