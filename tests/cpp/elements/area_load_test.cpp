// Integrals of a 1/P-parabolic section's area against the closed forms of
// the integral of 1 / q and xi / q, q the parabola the area is the
// reciprocal of: deep and gentle haunches, a section deepest at mid-span
// (complex poles), partial ranges.
#include <gtest/gtest.h>

#include <cmath>

#include "elements/area_load.hpp"

using namespace vlx_elements;

namespace {

vlx_model::SectionKind parabolic(double a0, double am, double a1) {
  vlx_model::Props o, m, e;
  o.sx = a0;
  m.sx = am;
  e.sx = a1;
  return vlx_model::SectionVarPara{o, m, e};
}

struct Closed {
  long double c0, c1, c2;
  // Antiderivatives of 1 / q and xi / q.
  long double f0(long double s) const {
    const long double disc = c1 * c1 - 4.0L * c2 * c0;
    if (disc > 0.0L) {
      const long double r = std::sqrt(disc);
      const long double z1 = (-c1 + r) / (2.0L * c2), z2 = (-c1 - r) / (2.0L * c2);
      return std::log(std::fabs((s - z1) / (s - z2))) / (c2 * (z1 - z2));
    }
    const long double r = std::sqrt(-disc);
    return 2.0L / r * std::atan((2.0L * c2 * s + c1) / r);
  }
  long double f1(long double s) const {
    return std::log(std::fabs(c0 + s * (c1 + s * c2))) / (2.0L * c2) - c1 / (2.0L * c2) * f0(s);
  }
};

Closed closed(double a0, double am, double a1) {
  const long double r0 = 1.0L / a0, rm = 1.0L / am, r1 = 1.0L / a1;
  return {r0, -3.0L * r0 + 4.0L * rm - r1, 2.0L * (r0 + r1 - 2.0L * rm)};
}

}  // namespace

TEST(AreaLoad, IntegralsOfTheAreaLawAreExactToRounding) {
  // (origin, mid-span, extremity areas): haunches of 1.05, 5, 10 and 100
  // times the mid-span area, an asymmetric one and a section deepest at
  // mid-span.
  const double cases[][3] = {{0.336, 0.32, 0.328}, {1.6, 0.32, 0.96},  {3.2, 0.32, 1.76},
                             {32.0, 0.32, 0.32},   {0.32, 0.32, 3.2},  {0.2, 0.6, 0.3}};
  const double ranges[][2] = {{0.0, 1.0}, {0.0, 0.25}, {0.3, 0.7}, {0.61, 1.0}};
  for (const auto& c : cases) {
    const vlx_model::SectionKind kind = parabolic(c[0], c[1], c[2]);
    const Closed q = closed(c[0], c[1], c[2]);
    const AreaMoments m(kind, 0.0, 1.0);
    for (const auto& r : ranges) {
      SCOPED_TRACE(testing::Message() << c[0] << " / " << c[1] << " / " << c[2] << " on [" << r[0] << ", " << r[1]
                                      << "]");
      const std::array<double, 2> got = m.over(r[0], r[1]);
      const long double i0 = q.f0(r[1]) - q.f0(r[0]), i1 = q.f1(r[1]) - q.f1(r[0]);
      EXPECT_NEAR(got[0], static_cast<double>(i0), 1e-13 * static_cast<double>(i0));
      EXPECT_NEAR(got[1], static_cast<double>(i1), 1e-13 * static_cast<double>(i1));
    }
  }
}
