// The section forces at many points of a bar read in one sweep of its
// pieces: a girder carrying its load as many short pieces against the
// beam's closed form, and a bar with overlapping, whole-line and cut pieces
// against the forces read point by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "elements/span_deformation.hpp"

using namespace vlx_elements;

namespace {

constexpr double kL = 20.0;

SpanPiece piece(double lo, double hi, int comp, SpanCubic c, bool whole = false) {
  SpanPiece p;
  p.lo = lo;
  p.hi = hi;
  p.whole_line = whole;
  p.c[static_cast<size_t>(comp)] = c;
  return p;
}

}  // namespace

TEST(SpanAlong, ManyPiecesReadAsTheSimpleSpanClosedForm) {
  // A 20 m simply supported girder, 25 kN/m down cut into 160 unequal
  // pieces, and 300 kN down at 6 m.
  const double w = 2.5e4, P = 3.0e5, a = 0.3;
  std::array<double, 12> f{};
  f[1] = w * kL / 2.0 + P * (1.0 - a);
  f[7] = w * kL / 2.0 + P * a;
  SpanStatics st(kL, f);
  std::vector<double> cuts{0.0};
  for (int k = 1; k < 160; ++k) cuts.push_back((k + 0.3 * std::sin(k)) / 160.0);
  cuts.push_back(1.0);
  for (size_t k = 0; k + 1 < cuts.size(); ++k) st.add(piece(cuts[k], cuts[k + 1], 1, {-w, 0.0, 0.0, 0.0}));
  st.add(SpanPointForce{a, {0.0, -P, 0.0}});
  std::vector<double> xis = cuts;
  for (int k = 0; k <= 97; ++k) xis.push_back(k / 97.0);
  xis.push_back(a);
  xis.push_back(0.5);
  std::reverse(xis.begin(), xis.end());
  const auto got = st.along(xis);
  ASSERT_EQ(got.size(), xis.size());
  for (size_t k = 0; k < xis.size(); ++k) {
    const double x = xis[k] * kL;
    // At the point force the origin side's value is read.
    const double beyond = xis[k] > a ? P : 0.0;
    const double m = f[1] * x - w * x * x / 2.0 - beyond * (x - a * kL);
    const double t = -(f[1] - w * x - beyond);
    EXPECT_NEAR(got[k][5], m, 1e-9 * w * kL * kL) << xis[k];
    EXPECT_NEAR(got[k][1], t, 1e-9 * w * kL) << xis[k];
  }
}

TEST(SpanAlong, OverlappingAndWholeLinePiecesReadAsOneByOne) {
  // Axial, transverse and torque loads as cubics on stretches that overlap,
  // share ends, cross the middle or hold one point; one piece acts on the
  // whole line; end forces not in balance (each side reads its own end).
  std::array<double, 12> f{};
  for (size_t k = 0; k < 12; ++k) f[k] = 1.0e4 * std::cos(1.0 + static_cast<double>(k));
  SpanStatics st(kL, f);
  st.add(piece(0.0, 1.0, 1, {-1.2e4, 3.0e3, -2.0e3, 5.0e2}));
  st.add(piece(0.1, 0.45, 0, {4.0e3, -1.0e3, 0.0, 0.0}));
  st.add(piece(0.45, 0.8, 0, {-2.0e3, 0.0, 6.0e3, 0.0}));
  st.add(piece(0.3, 0.7, 2, {1.5e3, 2.0e3, 0.0, -3.0e3}));
  st.add(piece(0.55, 0.55, 1, {9.9e9, 0.0, 0.0, 0.0}));
  st.add(piece(0.6, 0.95, 3, {7.0e2, 0.0, 0.0, 0.0}));
  st.add(piece(0.0, 1.0, 1, {-3.0e3, 1.0e3, 0.0, 0.0}, true));
  for (int k = 0; k < 40; ++k) st.add(piece(k / 40.0, (k + 1) / 40.0, 2, {-1.0e3 * (k % 3), 0.0, 0.0, 0.0}));
  st.add(SpanPointForce{0.45, {1.0e4, -2.0e4, 3.0e4}});
  std::vector<double> xis{0.7, 0.0, 1.0, 0.45, 0.5, 0.1, 0.8, 0.55, 0.3, 0.45, 0.95, 0.999, 0.001, 0.5000001, 0.6};
  for (int k = 0; k <= 40; ++k) xis.push_back(k / 40.0);
  const auto got = st.along(xis);
  for (size_t k = 0; k < xis.size(); ++k) {
    const auto want = st.at(xis[k]);
    for (size_t j = 0; j < 6; ++j) EXPECT_NEAR(got[k][j], want[j], 1e-9 * 1.0e4 * kL * kL) << xis[k] << " " << j;
  }
}
