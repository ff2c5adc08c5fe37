// 3-D cable element: forces from the planar solve turned into the cable
// plane, tangent blocks against central differences of the element solve.
#include <gtest/gtest.h>

#include <cmath>

#include "cable/cable_element.hpp"

namespace {

using vlx_cable::element3::CableElementForces;
using vlx_cable::element3::solve_cable_element;
using vlx_cable::element3::Vec3;
using vlx_cable::kernel::CableSolveOptions;
const CableSolveOptions kOpts{100, 1e-12, 200, 1e-13};

struct Element { Vec3 p1, p2; double l0, ea, w; };
// The first element has a plan offset of (60, 80), so its horizontal length is exactly 100. The
// third is shorter unstressed than its chord, 79.95 against about 80.1, and must stretch.
const Element kElements[] = {
    {{1.0, 2.0, 3.0}, {61.0, 82.0, 13.0}, 101.0, 1e6, 20.0},      // chord 100.5 in 3-D
    {{0.0, 0.0, 50.0}, {-120.0, 35.0, 0.0}, 140.0, 4e5, 9.0},     // descending, heavy sag
    {{10.0, -5.0, 0.0}, {10.0, 75.0, 4.0}, 79.95, 1e7, 0.5},      // along Y, taut
};

TEST(CableElement, ForcesAreThePlanarSolveInTheCablePlane) {
  for (const auto& e : kElements) {
    auto r = solve_cable_element(e.p1, e.p2, kOpts, e.l0, e.ea, e.w);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const double dX = e.p2[0] - e.p1[0], dY = e.p2[1] - e.p1[1], dZ = e.p2[2] - e.p1[2];
    const double lh = std::hypot(dX, dY);
    // Two numbers carry the 3-D geometry into the plane: the horizontal distance and the height
    // difference. Equal inputs and options on both routes are what allow the exact comparison of
    // the planar results below.
    auto planar = vlx_cable::kernel::solve_catenary(kOpts, lh, dZ, e.l0, e.ea, e.w);
    ASSERT_TRUE(planar.ok());
    EXPECT_EQ(r->planar, planar.value());
    EXPECT_DOUBLE_EQ(r->dxh, lh);
    const double h = planar->h;
    // The horizontal force is split along the plan direction: for the first element f1 gets 0.6 h
    // in x and 0.8 h in y.
    EXPECT_DOUBLE_EQ(r->f1[0], h * dX / lh);
    EXPECT_DOUBLE_EQ(r->f1[1], h * dY / lh);
    EXPECT_DOUBLE_EQ(r->f1[2], planar->v1);
    // The anchors together carry the cable's weight, nothing horizontal.
    EXPECT_NEAR(r->f1[0] + r->f2[0], 0.0, 1e-12 * h);
    EXPECT_NEAR(r->f1[1] + r->f2[1], 0.0, 1e-12 * h);
    // The sum is minus the weight, -20 * 101 = -2020 for the first element, so f1 and f2 are the
    // forces of the cable on its anchors.
    EXPECT_NEAR(r->f1[2] + r->f2[2], -e.w * e.l0, 1e-9 * h);
    // e_n is horizontal and normal to e_h.
    EXPECT_DOUBLE_EQ(r->e_n[0], -r->e_h[1]);
    EXPECT_DOUBLE_EQ(r->e_n[1], r->e_h[0]);
    EXPECT_EQ(r->e_h[2], 0.0);
    EXPECT_EQ(r->e_n[2], 0.0);
  }
}

// Only l0, ea and w are taken from e; the anchors come from the arguments, so that a caller can
// shift one of them.
Vec3 force(const Vec3& p1, const Vec3& p2, const Element& e, bool at_end2) {
  auto r = solve_cable_element(p1, p2, kOpts, e.l0, e.ea, e.w);
  EXPECT_TRUE(r.ok());
  return at_end2 ? r->f2 : r->f1;
}

TEST(CableElement, TangentMatchesCentralDifferences) {
  for (const auto& e : kElements) {
    auto r = solve_cable_element(e.p1, e.p2, kOpts, e.l0, e.ea, e.w);
    ASSERT_TRUE(r.ok());
    const auto k = r->k_node();
    // The largest entry sets the tolerance for the whole block, because a relative bound on an
    // entry near zero could not be met by differences.
    double kmax = 0.0;
    for (const auto& row : k) for (double v : row) kmax = std::fmax(kmax, std::fabs(v));
    const double step = 1e-6 * e.l0;
    for (int j = 0; j < 3; ++j) {
      Vec3 p2p = e.p2, p2m = e.p2, p1p = e.p1, p1m = e.p1;
      p2p[j] += step; p2m[j] -= step; p1p[j] += step; p1m[j] -= step;
      const Vec3 df1_dp2_p = force(e.p1, p2p, e, false), df1_dp2_m = force(e.p1, p2m, e, false);
      const Vec3 df1_dp1_p = force(p1p, e.p2, e, false), df1_dp1_m = force(p1m, e.p2, e, false);
      const Vec3 df2_dp2_p = force(e.p1, p2p, e, true), df2_dp2_m = force(e.p1, p2m, e, true);
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "K[" << i << "][" << j << "]");
        // K is the change of f1 with p2. Only the difference of the anchors matters, so moving p1
        // gives the opposite sign, and since the weight is constant, f2 changes by the opposite of
        // f1. The next two checks use these facts.
        EXPECT_NEAR(k[i][j], (df1_dp2_p[i] - df1_dp2_m[i]) / (2 * step), 1e-6 * kmax);
        EXPECT_NEAR(k[i][j], -(df1_dp1_p[i] - df1_dp1_m[i]) / (2 * step), 1e-6 * kmax);
        EXPECT_NEAR(k[i][j], -(df2_dp2_p[i] - df2_dp2_m[i]) / (2 * step), 1e-6 * kmax);
        EXPECT_EQ(k[i][j], k[j][i]);
      }
    }
  }
}

TEST(CableElement, PairTangentHasOppositeBlocks) {
  const auto& e = kElements[1];
  auto r = solve_cable_element(e.p1, e.p2, kOpts, e.l0, e.ea, e.w);
  ASSERT_TRUE(r.ok());
  const auto k = r->k_node();
  const auto m = r->k_pair();
  for (int i = 0; i < 6; ++i) {
    // Moving both anchors by the same amount must not change the forces, so the two blocks of a
    // row cancel exactly.
    for (int d = 0; d < 3; ++d) EXPECT_EQ(m[i][d] + m[i][d + 3], 0.0);
    for (int j = 0; j < 6; ++j) {
      // Equal ends take +k and opposite ends -k: m[1][4] is -k[1][1], while m[4][4] is +k[1][1].
      const double sign = (i < 3) == (j < 3) ? 1.0 : -1.0;
      EXPECT_EQ(m[i][j], sign * k[i % 3][j % 3]);
    }
  }
}

TEST(CableElement, VerticalChordAndNonFiniteAnchors) {
  auto vertical = solve_cable_element({5.0, 5.0, 0.0}, {5.0, 5.0, 30.0}, kOpts, 31.0, 1e6, 2.0);
  ASSERT_FALSE(vertical.ok());
  EXPECT_EQ(vertical.error().kind, vlx_cable::CableError::Kind::VerticalChord);
  // a is the horizontal projection and b the scale it is judged against, here L0 = 31 because it
  // exceeds the chord of 30.
  EXPECT_EQ(vertical.error().a, 0.0);
  EXPECT_EQ(vertical.error().b, 31.0);

  // x of both anchors is checked before any y, y before any z.
  const double nan = std::nan("");
  struct Case { Vec3 p1, p2; const char* text; };
  const Case cases[] = {
      {{0, nan, 0}, {nan, 0, 0}, "non-finite cable input: p.x"},
      {{0, 0, INFINITY}, {0, nan, 0}, "non-finite cable input: p.y"},
      {{0, 0, 0}, {1, 0, -INFINITY}, "non-finite cable input: p.z"},
  };
  for (const auto& c : cases) {
    auto r = solve_cable_element(c.p1, c.p2, kOpts, 10.0, 1e6, 1.0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.text);
  }
  // Errors of the planar solve pass through.
  auto slack = solve_cable_element({0, 0, 0}, {3, 4, 0}, kOpts, 6.0, 1e6, 0.0);
  // The plan offset (3, 4) gives a chord of 5, which a weightless cable of length 6 spans without
  // tension.
  ASSERT_FALSE(slack.ok());
  EXPECT_EQ(slack.error().message(),
            "weightless cable with chord 5 <= L0 6: zero tension, indeterminate geometry");
}

}  // namespace
