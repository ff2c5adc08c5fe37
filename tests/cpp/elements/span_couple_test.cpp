// A couple on a bar at one of its ends, inside any release there (a tendon
// anchored off the axis): every cut reads it on that end's side, and the bar
// clamped at both ends hands it whole to the clamp at that end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "elements/frame_stiffness.hpp"
#include "elements/span_deformation.hpp"

using namespace vlx_elements;

namespace {

// A 12 m prestressed concrete girder: 0.9 m2, 0.25 m4 both ways.
constexpr double kL = 12.0, kE = 3.5e10, kG = kE / 2.4, kA = 0.9, kI = 0.25, kJ = 0.3;

SpanAction couple_at(double end, double mx, double my, double mz) {
  SpanAction a;
  a.kind = SpanAction::Kind::Couple;
  a.lo = a.hi = end;
  a.c[0] = mx;
  a.c[1] = my;
  a.c[2] = mz;
  return a;
}

}  // namespace

TEST(SpanCouple, EveryCutReadsTheCoupleOnItsEndsSide) {
  // A bar released at both ends about z: end moments zero, a couple of
  // 600 kN m at the extremity and -400 kN m at the origin, balanced by the
  // end shears (200 / 12 kN each way).
  const double m0 = -4.0e5, m1 = 6.0e5, v = (m0 + m1) / kL;
  std::array<double, 12> f{};
  f[1] = v;
  f[7] = -v;
  for (SpanStatics::Side side : {SpanStatics::Side::Nearer, SpanStatics::Side::Origin, SpanStatics::Side::Extremity}) {
    SpanStatics st(kL, f);
    st.add_loads({couple_at(0.0, 0.0, 0.0, m0), couple_at(1.0, 0.0, 0.0, m1)});
    for (double xi : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      // The line from -m0 at the origin to m1 at the extremity: the sections
      // next to each end carry that end's couple.
      const double want = -m0 + (m1 + m0) * xi;
      EXPECT_NEAR(st.at(xi, side)[5], want, 1e-9 * std::abs(m1)) << xi;
    }
  }
}

TEST(SpanCouple, TheClampAtItsEndTakesItWhole) {
  vlx_model::Props p;
  p.sx = kA;
  p.ix = kJ;
  p.iy = kI;
  p.iz = kI;
  const Mat12 k = local_stiffness_constant(p, kE, kG, kL);
  SpanRigidity r;
  r.length = kL;
  r.ea = kE * kA;
  r.gj = kG * kJ;
  r.eiy = kE * kI;
  r.eiz = kE * kI;
  r.e = kE;
  r.g = kG;
  const double m[3] = {1.0e5, -3.0e5, 6.0e5};
  for (double end : {0.0, 1.0}) {
    const std::array<double, 12> f = clamped_end_forces(r, {couple_at(end, m[0], m[1], m[2])}, k);
    const int at = end == 0.0 ? 3 : 9;
    for (int i = 0; i < 12; ++i) {
      const double want = i >= at && i < at + 3 ? -m[i - at] : 0.0;
      EXPECT_NEAR(f[static_cast<size_t>(i)], want, 1e-9 * 6.0e5) << end << " " << i;
    }
  }
}
