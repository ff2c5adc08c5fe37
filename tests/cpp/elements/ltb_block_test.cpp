// Lateral-torsional buckling element against closed-form polynomial integrals.
#include <gtest/gtest.h>

#include "elements/ltb_block.hpp"
#include "poly.hpp"

using namespace vlx_elements;
using vlx_test::hermite_polys;
using vlx_test::Poly;

TEST(LtbBlock, ElasticReferenceEntries) {
  const Mat8 k = ltb_elastic_stiffness(1.0, 0.0, 0.0, 2.0);
  EXPECT_NEAR(k(0, 0), 1.5, 1e-15);
  EXPECT_NEAR(k(0, 1), 1.5, 1e-15);
  EXPECT_NEAR(k(1, 1), 2.0, 1e-15);
  EXPECT_NEAR(k(1, 5), 1.0, 1e-15);
  for (int i : kLtbTorsion)
    for (int j = 0; j < 8; ++j) EXPECT_EQ(k(i, j), 0.0);
}

TEST(LtbBlock, ElasticEqualsEnergyIntegrals) {
  // EI int v'' v'' + E Iw int phi'' phi'' + GJ int phi' phi'.
  const double ei = 3.0, gj = 5.0, eiw = 7.0, L = 2.5;
  const Mat8 k = ltb_elastic_stiffness(ei, gj, eiw, L);
  const auto n = hermite_polys(L);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double bb = (n[i].deriv().deriv() * n[j].deriv().deriv()).integral(0, 1) / (L * L * L);
      const double tt = (n[i].deriv() * n[j].deriv()).integral(0, 1) / L;
      EXPECT_NEAR(k(kLtbBending[i], kLtbBending[j]), ei * bb, 1e-13);
      EXPECT_NEAR(k(kLtbTorsion[i], kLtbTorsion[j]), eiw * bb + gj * tt, 1e-13);
      EXPECT_EQ(k(kLtbBending[i], kLtbTorsion[j]), 0.0);
    }
}

TEST(LtbBlock, GeometricReferenceEntries) {
  const Mat8 g = ltb_geometric_stiffness(1.0, 1.0, 0.0, 0.0, 0.0, 2.0);
  const double row0[4] = {3.0 / 5, 1.0 / 10, -3.0 / 5, 1.0 / 10};
  const double row1[4] = {11.0 / 10, 4.0 / 15, -1.0 / 10, -1.0 / 15};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(g(0, kLtbTorsion[j]), row0[j], 1e-14);
    EXPECT_NEAR(g(1, kLtbTorsion[j]), row1[j], 1e-14);
    EXPECT_NEAR(g(kLtbTorsion[j], 1), row1[j], 1e-14);
  }
  for (int i : kLtbBending)
    for (int j : kLtbBending) EXPECT_EQ(g(i, j), 0.0);
  for (int i : kLtbTorsion)
    for (int j : kLtbTorsion) EXPECT_EQ(g(i, j), 0.0);
}

// With a shear centre y0 off the centroid the axial force also couples v
// and phi: -n y0 int v' phi' beside the moment's -int M v'' phi.
TEST(LtbBlock, GeometricEqualsClosedFormUnderLinearMoment) {
  const double L = 3.2, m_or = -4.0, m_ex = 9.0, n = -2.0, r = 0.3, beta_x = 0.45, y0 = -0.7;
  const Mat8 g = ltb_geometric_stiffness(m_or, m_ex, n, r, beta_x, L, y0);
  const auto h = hermite_polys(L);
  const Poly mom({m_or, m_ex - m_or});
  const Poly u = mom * beta_x + Poly({n * r});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // d/dx = (1/L) d/dt and dx = L dt.
      const double c = -(mom * h[i].deriv().deriv() * h[j]).integral(0, 1) / L -
                       n * y0 * (h[i].deriv() * h[j].deriv()).integral(0, 1) / L;
      const double t = -(u * h[i].deriv() * h[j].deriv()).integral(0, 1) / L;
      const double b = -n * (h[i].deriv() * h[j].deriv()).integral(0, 1) / L;
      EXPECT_NEAR(g(kLtbBending[i], kLtbTorsion[j]), c, 1e-12) << i << "," << j;
      EXPECT_NEAR(g(kLtbTorsion[j], kLtbBending[i]), c, 1e-12);
      EXPECT_NEAR(g(kLtbTorsion[i], kLtbTorsion[j]), t, 1e-12);
      EXPECT_NEAR(g(kLtbBending[i], kLtbBending[j]), b, 1e-12);
    }
}

// An axial force alone: -n int v'v' on the lateral deflection and -n r
// int phi'phi' on the twist, both the shape of the St-Venant block, and no
// coupling.  Without the first a compressed member lost its weak-axis
// flexural buckling (an IPE 300 over 12 m read 1,078 kN, its torsional load,
// against 86.9 kN).
TEST(LtbBlock, AxialOnlyGivesNegatedStringShapes) {
  const double L = 2.0, n = 1.7, r = 0.6;
  const Mat8 g = ltb_geometric_stiffness(0.0, 0.0, n, r, 0.3, L);
  const Mat8 k = ltb_elastic_stiffness(0.0, 1.0, 0.0, L);  // gj/(30 L) [36, 3L ...] alone
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double shape = k(kLtbTorsion[i], kLtbTorsion[j]);
      EXPECT_NEAR(g(kLtbBending[i], kLtbBending[j]), -n * shape, 1e-14);
      EXPECT_NEAR(g(kLtbTorsion[i], kLtbTorsion[j]), -n * r * shape, 1e-14);
      EXPECT_EQ(g(kLtbBending[i], kLtbTorsion[j]), 0.0);
    }
}

// A moment diagram that kinks inside the element (a point load at t = a):
// the parts on either side, each with its own linear moment, against the
// polynomial integrals of each side written out.
TEST(LtbBlock, PartsIntegrateAKinkedMomentExactly) {
  const double L = 1.5, a = 0.35, m0 = -2.0, mk = 5.0, m1 = 1.0, n = 0.8, r = 0.6, beta_x = 0.25;
  const Mat8 g = ltb_geometric_stiffness_part(m0, 0.5 * (m0 + mk), mk, n, r, beta_x, L, 0.0, a) +
                 ltb_geometric_stiffness_part(mk, 0.5 * (mk + m1), m1, n, r, beta_x, L, a, 1.0);
  const auto h = hermite_polys(L);
  // M on [0, a]: m0 + (mk - m0) t / a; on [a, 1]: mk + (m1 - mk) (t - a) / (1 - a).
  const Poly left({m0, (mk - m0) / a});
  const Poly right({mk - (m1 - mk) * a / (1.0 - a), (m1 - mk) / (1.0 - a)});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const Poly bend = h[i].deriv().deriv() * h[j], tors = h[i].deriv() * h[j].deriv();
      const double c = -((left * bend).integral(0, a) + (right * bend).integral(a, 1)) / L;
      const double t =
          -(((left * beta_x + Poly({n * r})) * tors).integral(0, a) + ((right * beta_x + Poly({n * r})) * tors).integral(a, 1)) / L;
      EXPECT_NEAR(g(kLtbBending[i], kLtbTorsion[j]), c, 1e-12) << i << "," << j;
      EXPECT_NEAR(g(kLtbTorsion[j], kLtbBending[i]), c, 1e-12);
      EXPECT_NEAR(g(kLtbTorsion[i], kLtbTorsion[j]), t, 1e-12);
    }
  // The whole element is the part [0, 1].
  const Mat8 whole = ltb_geometric_stiffness(m0, m1, n, r, beta_x, L);
  const Mat8 part = ltb_geometric_stiffness_part(m0, 0.5 * (m0 + m1), m1, n, r, beta_x, L, 0.0, 1.0);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(part(i, j), whole(i, j), 1e-13);
}

// A distributed load bends the moment diagram: a part reads it as the
// parabola through its ends and midpoint, against the polynomial integrals
// of that parabola over [a, b].
TEST(LtbBlock, PartsIntegrateAParabolicMomentExactly) {
  const double L = 1.5, a = 0.2, b = 0.9, n = -0.4, r = 0.6, beta_x = 0.25;
  const Poly mom({-1.0, 7.0, -9.0});  // M(t) over the element's relative abscissa
  auto at = [&](double t) { return -1.0 + 7.0 * t - 9.0 * t * t; };
  const Mat8 g = ltb_geometric_stiffness_part(at(a), at(0.5 * (a + b)), at(b), n, r, beta_x, L, a, b);
  const auto h = hermite_polys(L);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double c = -(mom * h[i].deriv().deriv() * h[j]).integral(a, b) / L;
      const double t = -((mom * beta_x + Poly({n * r})) * h[i].deriv() * h[j].deriv()).integral(a, b) / L;
      EXPECT_NEAR(g(kLtbBending[i], kLtbBending[j]), -n * (h[i].deriv() * h[j].deriv()).integral(a, b) / L, 1e-12);
      EXPECT_NEAR(g(kLtbBending[i], kLtbTorsion[j]), c, 1e-12) << i << "," << j;
      EXPECT_NEAR(g(kLtbTorsion[j], kLtbBending[i]), c, 1e-12);
      EXPECT_NEAR(g(kLtbTorsion[i], kLtbTorsion[j]), t, 1e-12);
    }
}
