// The local mass of bars whose section varies along them against the
// integrand written out here (the section laws, the linear and Hermite
// shapes) summed by composite Simpson in long double on a fine grid; and
// the limit of equal stations against the textbook prismatic blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "elements/line_mass.hpp"

using namespace vlx_elements;

namespace {

// Compares local_mass_varying with two references built separately from it. Laws holds the area,
// the inertias and the polar moment as functions of the relative position x from 0 to 1, and
// oracle integrates them numerically for varying sections. The second test writes the
// constant-section matrix by hand instead. station fills the section inputs, recip, line and cube
// rebuild the expected variation between stations, and rel_gap measures both comparisons.
struct Laws {
  std::function<long double(long double)> a, iy, iz, polar;
};

vlx_model::Props station(double a, double iy, double iz, std::optional<double> ipol = std::nullopt) {
  vlx_model::Props p;
  p.sx = a;
  // Half of iy + iz differs from the polar moment the tests expect, so a mass that used ix for
  // twisting would not match.
  p.ix = 0.5 * (iy + iz);
  p.iy = iy;
  p.iz = iz;
  p.ipol = ipol;
  return p;
}

// 1 / q, q the parabola through (0, 1/o), (1/2, 1/m), (1, 1/e).
std::function<long double(long double)> recip(double o, double m, double e) {
  const long double r0 = 1.0L / o, rm = 1.0L / m, r1 = 1.0L / e;
  return [=](long double x) {
    // At x = 1/2 the terms reduce to rm, so stations 8, 4, 6.5 give back 4 at midspan.
    return 1.0L / (r0 + (4.0L * rm - 3.0L * r0 - r1) * x + 2.0L * (r0 + r1 - 2.0L * rm) * x * x);
  };
}

std::function<long double(long double)> line(double o, double e) {
  return [=](long double x) { return o + (static_cast<long double>(e) - o) * x; };
}

std::function<long double(long double)> cube(double o, double e) {
  const long double ho = std::cbrt(static_cast<long double>(o)), he = std::cbrt(static_cast<long double>(e));
  // The cube root varies linearly, as the height of a constant-width section does. From 40 to 33
  // the midspan value is about 36.39, where line would give 36.5.
  return [=](long double x) {
    const long double h = ho + (he - ho) * x;
    return h * h * h;
  };
}

// The consistent mass integrand at x, summed by Simpson over n intervals.
Mat12 oracle(const Laws& law, double rho, double L, int n = 200000) {
  long double acc[12][12] = {};
  auto add_at = [&](long double x, long double w) {
    const long double no = 1.0L - x, ne = x;
    const long double lin[2] = {no, ne};
    auto pair = [&](int i, long double dens) {
      const int d[2] = {i, i + 6};
      for (int p = 0; p < 2; ++p)
        for (int q = 0; q < 2; ++q) acc[d[p]][d[q]] += w * dens * lin[p] * lin[q];
    };
    const long double a = rho * law.a(x);
    // Axial and rotational inertia use the linear shapes. Entries 4 and 5 are also written by the
    // Hermite loop below, so both must accumulate.
    pair(0, a);
    pair(3, rho * law.polar(x));
    pair(4, rho * law.iy(x));
    pair(5, rho * law.iz(x));
    const long double x2 = x * x, x3 = x2 * x;
    for (int plane = 0; plane < 2; ++plane) {
      // The slope functions change sign in the second plane, which affects only the
      // deflection-rotation products.
      const long double s = plane == 0 ? L : -static_cast<long double>(L);
      const long double h[4] = {1 - 3 * x2 + 2 * x3, s * (x - 2 * x2 + x3), 3 * x2 - 2 * x3, s * (x3 - x2)};
      const int d[4] = {plane == 0 ? 1 : 2, plane == 0 ? 5 : 4, plane == 0 ? 7 : 8, plane == 0 ? 11 : 10};
      for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) acc[d[p]][d[q]] += w * a * h[p] * h[q];
    }
  };
  const long double hx = 1.0L / n;
  for (int k = 0; k <= n; ++k) {
    // Simpson weights run 1, 4, 2, ..., 4, 1, which needs an even n; the factor L below turns the
    // integral over x into one over length.
    const long double c = (k == 0 || k == n) ? 1.0L : (k % 2 ? 4.0L : 2.0L);
    add_at(k * hx, c * hx / 3.0L * L);
  }
  Mat12 out;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) out(i, j) = static_cast<double>(acc[i][j]);
  return out;
}

// The gap is relative to the largest entry of b, so b must not be all zero.
double rel_gap(const Mat12& a, const Mat12& b) { return (a - b).cwiseAbs().maxCoeff() / b.cwiseAbs().maxCoeff(); }

}  // namespace

TEST(LineMass, VaryingSectionsMatchTheIntegratedLaws) {
  const double rho = 2500.0, L = 17.5;
  struct Case {
    const char* name;
    vlx_model::SectionKind kind;
    Laws law;
  };
  const vlx_model::Props o = station(8.0, 2.5, 40.0), mi = station(4.0, 0.9, 21.0), e = station(6.5, 1.7, 33.0);
  // The inertia iy falls from 60 to 0.4 at midspan, a steep reciprocal law that is far from a
  // polynomial, and the given polar moments differ from iy + iz (90 against 360 at the origin).
  const vlx_model::Props deep_o = station(20.0, 60.0, 300.0, 90.0), deep_m = station(1.0, 0.4, 3.0, 1.5),
                         deep_e = station(14.0, 35.0, 150.0, 60.0);
  auto sum = [](auto f, auto g) { return [=](long double x) { return f(x) + g(x); }; };
  // The letter picks the inertia that follows the cube law: iz for 'y', iy for 'z'. Without ipol,
  // the polar law is the sum of the two inertia laws at each x.
  const Case cases[] = {
      {"linear, height along z", vlx_model::SectionVarLin{o, e, 'y'},
       {line(8.0, 6.5), line(2.5, 1.7), cube(40.0, 33.0), sum(line(2.5, 1.7), cube(40.0, 33.0))}},
      {"linear, height along y", vlx_model::SectionVarLin{o, e, 'z'},
       {line(8.0, 6.5), cube(2.5, 1.7), line(40.0, 33.0), sum(cube(2.5, 1.7), line(40.0, 33.0))}},
      {"1/P haunch", vlx_model::SectionVarPara{o, mi, e},
       {recip(8.0, 4.0, 6.5), recip(2.5, 0.9, 1.7), recip(40.0, 21.0, 33.0),
        sum(recip(2.5, 0.9, 1.7), recip(40.0, 21.0, 33.0))}},
      {"deep 1/P haunch with its polar moment", vlx_model::SectionVarPara{deep_o, deep_m, deep_e},
       {recip(20.0, 1.0, 14.0), recip(60.0, 0.4, 35.0), recip(300.0, 3.0, 150.0), recip(90.0, 1.5, 60.0)}},
  };
  for (const Case& c : cases) {
    const Mat12 got = local_mass_varying(c.kind, rho, L);
    EXPECT_LT(rel_gap(got, oracle(c.law, rho, L)), 1e-12) << c.name;
    EXPECT_EQ(got, got.transpose()) << c.name;
  }
}

TEST(LineMass, EqualStationsGiveThePrismaticBlocks) {
  const double rho = 7850.0, L = 3.2, a = 0.012, iy = 2.1e-4, iz = 6.3e-5;
  const vlx_model::Props p = station(a, iy, iz);
  Mat12 want = Mat12::Zero();
  const double m = rho * a;
  // The linear shapes integrate to L/3 on the diagonal and L/6 off it.
  auto pair = [&](int i, double d) {
    want(i, i) += 2 * d * L / 6;
    want(i + 6, i + 6) += 2 * d * L / 6;
    want(i, i + 6) += d * L / 6;
    want(i + 6, i) += d * L / 6;
  };
  pair(0, m);
  pair(3, rho * (iy + iz));
  pair(4, rho * iy);
  pair(5, rho * iz);
  const double c = m * L / 420;
  for (int plane = 0; plane < 2; ++plane) {
    const double s = plane == 0 ? 1.0 : -1.0;
    const int t1 = plane == 0 ? 1 : 2, r1 = plane == 0 ? 5 : 4, t2 = t1 + 6, r2 = r1 + 6;
    const double k[4][4] = {{156, 22 * L * s, 54, -13 * L * s},
                            {22 * L * s, 4 * L * L, 13 * L * s, -3 * L * L},
                            {54, 13 * L * s, 156, -22 * L * s},
                            {-13 * L * s, -3 * L * L, -22 * L * s, 4 * L * L}};
    // Deflection and rotation alternate here to match the rows of k: 1, 5, 7, 11 in the first
    // plane and 2, 4, 8, 10 in the second.
    const int d[4] = {t1, r1, t2, r2};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) want(d[i], d[j]) += c * k[i][j];
  }
  // Equal stations make each law constant, so both section kinds must reduce to the same matrix.
  for (const vlx_model::SectionKind& kind :
       {vlx_model::SectionKind{vlx_model::SectionVarLin{p, p, 'y'}}, vlx_model::SectionKind{vlx_model::SectionVarPara{p, p, p}}})
    EXPECT_LT(rel_gap(local_mass_varying(kind, rho, L), want), 1e-14);
  // Zero density is compared exactly, as rel_gap would divide by zero.
  EXPECT_EQ(local_mass_varying(vlx_model::SectionVarPara{p, p, p}, 0.0, L), Mat12::Zero());
}
