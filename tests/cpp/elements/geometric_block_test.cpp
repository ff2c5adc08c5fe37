// Geometric stiffness against the closed-form integral P * int N_i' N_j' dx.
#include <gtest/gtest.h>

#include "elements/geometric_block.hpp"
#include "poly.hpp"

using namespace vlx_elements;
using vlx_test::hermite_polys;

// Pins geometric_stiffness to hand-worked entries at P = 1 and L = 2, then rebuilds both bending
// planes from exact polynomial integrals at three lengths under a negative P.
TEST(GeometricBlock, ReferenceEntries) {
  const Mat12 k = geometric_stiffness(1.0, 2.0);
  // With P = 1 and L = 2, 6P / (5L) = 3/5, 2PL / 15 = 4/15 and -PL / 30 = -1/15.
  EXPECT_NEAR(k(1, 1), 3.0 / 5.0, 1e-15);
  EXPECT_NEAR(k(2, 2), 3.0 / 5.0, 1e-15);
  EXPECT_NEAR(k(1, 5), 1.0 / 10.0, 1e-15);
  EXPECT_NEAR(k(2, 4), -1.0 / 10.0, 1e-15);
  EXPECT_NEAR(k(4, 4), 4.0 / 15.0, 1e-15);
  EXPECT_NEAR(k(5, 5), 4.0 / 15.0, 1e-15);
  EXPECT_NEAR(k(4, 10), -1.0 / 15.0, 1e-15);
  EXPECT_NEAR(k(5, 11), -1.0 / 15.0, 1e-15);
  for (int r : {0, 3, 6, 9}) EXPECT_TRUE(k.row(r).isZero(0.0)) << "row " << r;
}

TEST(GeometricBlock, EqualsHermiteIntegral) {
  for (double L : {0.7, 3.0, 12.5}) {
    const double P = -2.3e4;
    const Mat12 k = geometric_stiffness(P, L);
    const auto n = hermite_polys(L);
    // The sign flips only products of a deflection with a rotation, since it cancels between two
    // rotations: k(1, 5) is +1/10 where k(2, 4) is -1/10.
    for (const auto& [idx, s] : {std::pair{kPlaneXY, 1.0}, std::pair{kPlaneXZ, -1.0}}) {
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          // d/dx = (1/L) d/dt; dx = L dt; rotation functions carry the sign.
          const double si = (i % 2 == 1) ? s : 1.0, sj = (j % 2 == 1) ? s : 1.0;
          const double want = P * si * sj * (n[i].deriv() * n[j].deriv()).integral(0.0, 1.0) / L;
          EXPECT_NEAR(k(idx[i], idx[j]), want, 1e-12 * std::abs(P) * (1 + L)) << i << "," << j;
        }
    }
  }
}
