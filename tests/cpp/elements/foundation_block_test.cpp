// Winkler foundation: uniform bed and zones against closed-form Hermite and
// linear integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "elements/foundation_block.hpp"
#include "poly.hpp"

using namespace vlx_elements;
using vlx_test::hermite_polys;
using vlx_test::Poly;

namespace {

// Exact stiffness of the bed (kfx, kfy, kfz, kmx) acting on [a, b].
Mat12 exact_bed(double kfx, double kfy, double kfz, double kmx, double L, double a, double b) {
  Mat12 m = Mat12::Zero();
  // The shape polynomials run over xi = x / L, so the bounds are scaled to it and each integral
  // below takes a factor L (dx = L dxi).
  const double ta = a / L, tb = b / L;
  const Poly lin[2] = {Poly({1.0, -1.0}), Poly({0.0, 1.0})};
  // Index pairs of the two linearly interpolated motions: 0 and 6 go with kfx, 3 and 9 with kmx,
  // in the order of `kl`.
  const int axial[2][2] = {{0, 6}, {3, 9}};
  const double kl[2] = {kfx, kmx};
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        m(axial[t][i], axial[t][j]) += kl[t] * L * (lin[i] * lin[j]).integral(ta, tb);
  const auto n = hermite_polys(L);
  // The second factor is the sign of the rotation terms: in x-z a positive rotation lowers the
  // slope, so its Hermite polynomials change sign.
  const std::pair<BlockIndex, double> planes[2] = {{kPlaneXY, 1.0}, {kPlaneXZ, -1.0}};
  const double kb[2] = {kfy, kfz};
  for (int p = 0; p < 2; ++p) {
    const auto& [idx, s] = planes[p];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // Odd positions in a plane's index are rotations. The sign cancels between two rotations
        // and only flips the force-rotation couplings, as in (2, 4) against (1, 5).
        const double si = (i % 2 == 1) ? s : 1.0, sj = (j % 2 == 1) ? s : 1.0;
        m(idx[i], idx[j]) += kb[p] * L * si * sj * (n[i] * n[j]).integral(ta, tb);
      }
  }
  return m;
}

void expect_close(const Mat12& got, const Mat12& want, double rel) {
  // Relative to the largest entry, but never below `rel` itself, so an expected matrix of zeros
  // still gets a usable tolerance.
  const double tol = rel * std::max(1.0, want.cwiseAbs().maxCoeff());
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol) << "(" << i << "," << j << ")";
}

// A zone holds only its end: it starts where the previous one stopped, or at 0 for the first.
vlx_model::SoilZone zone(double kfx, double kfy, double kfz, double kmx, double x_end) {
  return vlx_model::SoilZone{{kfx, kfy, kfz, kmx}, x_end};
}

}  // namespace

TEST(FoundationBlock, ReferenceEntries) {
  // With L = 2: 13 kfy L / 35 = 52/35 at (1, 1), 11 kfy L^2 / 210 = 44/105 at (1, 5), and the same
  // term with kfz = 3 and the sign turned, -22/35, at (2, 4).
  const Mat12 m = foundation_stiffness(1, 2, 3, 4, 2);
  EXPECT_NEAR(m(0, 0), 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(m(0, 6), 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(m(1, 1), 52.0 / 35.0, 1e-15);
  EXPECT_NEAR(m(1, 5), 44.0 / 105.0, 1e-15);
  EXPECT_NEAR(m(2, 4), -22.0 / 35.0, 1e-15);
  EXPECT_NEAR(m(3, 3), 8.0 / 3.0, 1e-15);
}

TEST(FoundationBlock, UniformEqualsHermiteIntegral) {
  for (double L : {0.5, 2.0, 9.0}) expect_close(foundation_stiffness(1.5, 2.5, 3.5, 0.5, L),
                                                exact_bed(1.5, 2.5, 3.5, 0.5, L, 0.0, L), 1e-13);
}

TEST(FoundationBlock, ZeroModuliAreSkippedButNaNIsNot) {
  EXPECT_TRUE(foundation_stiffness(0, 0, 0, 0, 3).isZero(0.0));
  EXPECT_TRUE(foundation_stiffness_zone(0, 0, 0, 0, 3, 0, 3).isZero(0.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN modulus must reach the result: skipping on "not greater than zero" instead of "equal to
  // zero" would hide it. The other plane stays exactly zero.
  EXPECT_TRUE(std::isnan(foundation_stiffness(0, nan, 0, 0, 3)(1, 1)));
  EXPECT_TRUE(std::isnan(foundation_stiffness_zone(0, nan, 0, 0, 3, 0, 3)(1, 1)));
  EXPECT_EQ(foundation_stiffness(0, nan, 0, 0, 3)(2, 2), 0.0);
}

TEST(FoundationBlock, PartialZoneEqualsIntegralOverItsSpan) {
  const double L = 6.0;
  // `a` and `b` are the bounds passed in, `ca` and `cb` the same clipped to [0, L]: -3 to 1 counts
  // as 0 to 1, and 5 to 9 as 5 to 6.
  const struct { double a, b, ca, cb; } spans[] = {
      {1.0, 4.5, 1.0, 4.5}, {0.0, 2.0, 0.0, 2.0}, {-3.0, 1.0, 0.0, 1.0}, {5.0, 9.0, 5.0, 6.0}};
  for (const auto& s : spans) {
    SCOPED_TRACE(s.a);
    expect_close(foundation_stiffness_zone(2, 3, 5, 7, L, s.a, s.b), exact_bed(2, 3, 5, 7, L, s.ca, s.cb),
                 1e-13);
  }
}

TEST(FoundationBlock, ZonesCoverTheBarPiecewise) {
  const double L = 5.0;
  const Mat12 uniform = foundation_stiffness(1, 2, 3, 4, L);
  // One zone reaching or passing the end, or several equal zones: the uniform bed.
  expect_close(foundation_stiffness_zones({zone(1, 2, 3, 4, L)}, L), uniform, 1e-13);
  expect_close(foundation_stiffness_zones({zone(1, 2, 3, 4, 8.0)}, L), uniform, 1e-13);
  expect_close(
      foundation_stiffness_zones({zone(1, 2, 3, 4, 1.0), zone(1, 2, 3, 4, 3.5), zone(1, 2, 3, 4, L)}, L),
      uniform, 1e-13);
  // Different moduli per zone: the sum of the exact integrals of each span.
  const Mat12 mixed = foundation_stiffness_zones({zone(1, 0, 2, 0, 2.0), zone(0, 6, 0, 3, L)}, L);
  // The second zone acts from 2 to 5 only, and each modulus left at zero in one zone must not pick
  // up the other's value.
  expect_close(mixed, exact_bed(1, 0, 2, 0, L, 0, 2.0) + exact_bed(0, 6, 0, 3, L, 2.0, L), 1e-13);
  // A negative end, and an end below the previous one, add nothing; the bar
  // beyond the last zone carries no bed.
  EXPECT_TRUE(foundation_stiffness_zones({zone(1, 2, 3, 4, -1.0)}, L).isZero(0.0));
  expect_close(foundation_stiffness_zones({zone(1, 2, 3, 4, 3.0), zone(9, 9, 9, 9, 2.0)}, L),
               exact_bed(1, 2, 3, 4, L, 0, 3.0), 1e-13);
}
