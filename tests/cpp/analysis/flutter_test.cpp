// Flutter kernels: the characteristic polynomial against the eigenvalues of
// the first-order system, the Bezoutian verdict against the roots, the
// derivative table and the flat plate's quasi-steady limits.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "analysis/wind/flutter.hpp"

namespace {

using namespace vlx_analysis::wind;
using cplx = std::complex<double>;

// Roots matched greedily to the nearest reference value.
void expect_same_roots(std::vector<cplx> got, std::vector<cplx> want, double tol) {
  // A fatal check, since the search below would run on an empty list if fewer roots were found
  // than expected.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& w : want) {
    auto it = std::min_element(got.begin(), got.end(),
                               [&](const cplx& a, const cplx& b) { return std::abs(a - w) < std::abs(b - w); });
    EXPECT_LT(std::abs(*it - w), tol) << "root " << w;
    // A matched root is taken out, so two equal or close reference roots cannot both be satisfied
    // by the same computed one.
    got.erase(it);
  }
}

TEST(FlutterPolynomial, RootsAreEigenvaluesOfFirstOrderSystem) {
  // Coupled, non-symmetric K and C as the self-excited terms make them.
  const size_t n = 3;
  // Both matrices are stored row by row, entry (r, q) at r * n + q, as the loop below reads them.
  const std::vector<double> k{1.0, 0.2, -0.1, 0.3, 2.5, 0.4, -0.2, 0.1, 4.0};
  const std::vector<double> c{0.05, -0.02, 0.0, 0.01, 0.08, 0.03, 0.02, -0.04, 0.1};
  const auto coeffs = flutter_char_poly(k, c, n);
  ASSERT_EQ(coeffs.size(), 2 * n + 1);
  // The highest power comes first and has coefficient 1. Three DOFs give degree 6 and so seven
  // coefficients.
  EXPECT_EQ(coeffs[0], 1.0);
  // First-order form of x'' = -K x - C x' with the state (x, x'): the identity sits in the upper
  // right, -K and -C in the lower half. Its eigenvalues are the roots of det(s^2 I + s C + K).
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(2 * n, 2 * n);
  for (size_t r = 0; r < n; ++r) {
    a(r, n + r) = 1.0;
    for (size_t q = 0; q < n; ++q) {
      a(n + r, q) = -k[r * n + q];
      a(n + r, n + q) = -c[r * n + q];
    }
  }
  Eigen::EigenSolver<Eigen::MatrixXd> es(a);
  std::vector<cplx> want(es.eigenvalues().data(), es.eigenvalues().data() + 2 * n);
  expect_same_roots(polynomial_roots(coeffs), want, 1e-9);
}

TEST(FlutterPolynomial, BezoutianVerdictMatchesRoots) {
  // Monic polynomials from chosen roots (conjugate pairs and real roots).
  struct Case {
    std::vector<cplx> roots;
  };
  // Complex roots are listed with their conjugates, because the product must have real
  // coefficients. Several cases differ from a neighbour in one root or pair that crosses into the
  // right half-plane, some by as little as 0.001.
  const std::vector<Case> cases{
      {{{-1.0, 0.0}}},
      {{{0.5, 0.0}}},
      {{{-0.1, 1.0}, {-0.1, -1.0}}},
      {{{0.01, 1.0}, {0.01, -1.0}}},
      {{{-0.02, 1.0}, {-0.02, -1.0}, {-0.05, 2.0}, {-0.05, -2.0}}},
      {{{-0.02, 1.0}, {-0.02, -1.0}, {0.003, 2.0}, {0.003, -2.0}}},
      {{{-0.3, 0.7}, {-0.3, -0.7}, {-2.0, 0.0}, {-0.01, 3.0}, {-0.01, -3.0}}},
      {{{-0.3, 0.7}, {-0.3, -0.7}, {1e-3, 0.0}, {-0.01, 3.0}, {-0.01, -3.0}}},
      {{{-1.0, 0.5}, {-1.0, -0.5}, {-0.5, 4.0}, {-0.5, -4.0}, {-0.2, 9.0}, {-0.2, -9.0}}},
      {{{-1.0, 0.5}, {-1.0, -0.5}, {-0.5, 4.0}, {-0.5, -4.0}, {0.02, 9.0}, {0.02, -9.0}}},
  };
  for (size_t ci = 0; ci < cases.size(); ++ci) {
    std::vector<cplx> p{1.0};
    for (const auto& r : cases[ci].roots) {
      // Multiplies the polynomial by (s - r), highest power first: the old coefficients stay in
      // place, and minus r times them is added one place further on. The roots -0.1 + i and -0.1 -
      // i give 1, 0.2, 1.01.
      std::vector<cplx> q(p.size() + 1, 0.0);
      for (size_t i = 0; i < p.size(); ++i) {
        q[i] += p[i];
        q[i + 1] -= p[i] * r;
      }
      p = q;
    }
    std::vector<double> coeffs;
    // The imaginary parts cancel between conjugate roots, so dropping them loses nothing but
    // rounding.
    for (const auto& v : p) coeffs.push_back(v.real());
    double max_re = -1e300;
    for (const auto& r : cases[ci].roots) max_re = std::max(max_re, r.real());
    // Stable means that the rightmost root lies strictly left of the imaginary axis, so one root
    // at +0.001 among damped ones is enough to turn the verdict.
    EXPECT_EQ(hurwitz_stable(coeffs), max_re < 0.0) << "case " << ci;
  }
  // A constant has no roots, so nothing can be unstable.
  EXPECT_TRUE(hurwitz_stable({1.0}));
}

TEST(FlutterDerivatives, TableChecksAndInterpolation) {
  struct Bad {
    std::vector<DerivativeRow> rows;
    const char* text;
  };
  const double nan = std::nan("");
  // Rows hold the reduced frequency K first and then eight derivatives. Row numbers in the
  // messages count from zero.
  const std::vector<Bad> bad{
      {{}, "flutter-derivative table is empty"},
      {{{1, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, nan, 0, 0, 0, 0, 0, 0}}, "row 1 has a non-finite value"},
      {{{0, 0, 0, 0, 0, 0, 0, 0, 0}}, "row 0 reduced frequency K = 0 must be > 0"},
      {{{1.5, 0, 0, 0, 0, 0, 0, 0, 0}, {1.5, 0, 0, 0, 0, 0, 0, 0, 0}},
       "reduced-frequency column must be strictly ascending (row 1 K = 1.5 <= previous 1.5)"},
  };
  for (const auto& b : bad) {
    // Building a table from bad rows succeeds; the refusal comes from validate().
    const auto s = AeroDerivatives::tabulated(b.rows).validate();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), std::string("wind: Scanlan flutter-derivative table invalid - ") + b.text);
  }
  EXPECT_TRUE(AeroDerivatives::flat_plate().validate());

  // A single row leaves nothing to interpolate, so its values hold at any K.
  const auto one = AeroDerivatives::tabulated({{2.0, 1, 2, 3, 4, 5, 6, 7, 8}});
  for (double k : {0.1, 2.0, 50.0}) EXPECT_EQ(one.eval(k)[7], 8.0);
  // K = 1.5 lies a quarter of the way from 1 to 3, so the first derivative is 0.25 * 2 = 0.5 and
  // the last 10 + 0.25 * 10 = 12.5. Outside the table the end rows are held and not extrapolated.
  const auto two = AeroDerivatives::tabulated({{1.0, 0, 0, 0, 0, 0, 0, 0, 10}, {3.0, 2, 0, 0, 0, 0, 0, 0, 20}});
  EXPECT_DOUBLE_EQ(two.eval(1.5)[0], 0.5);
  EXPECT_DOUBLE_EQ(two.eval(1.5)[7], 12.5);
  EXPECT_EQ(two.eval(0.5)[7], 10.0);
  EXPECT_EQ(two.eval(9.0)[7], 20.0);
}

TEST(FlutterDerivatives, FlatPlateTheodorsenAndQuasiSteadyLimit) {
  const auto t = theodorsen(1.0);
  EXPECT_NEAR(t.f, 0.53943, 2e-5);
  EXPECT_NEAR(t.g, -0.10027, 2e-5);
  const auto plate = AeroDerivatives::flat_plate();
  // The table argument K is twice the argument k of theodorsen(), so K = 2 uses the t computed
  // above.
  const auto d = plate.eval(2.0);  // k = 1
  // pi / 2 + pi * G is about 1.5708 - 0.3150 = 1.2558. The tight bound works because it uses the
  // computed t.g and not the five-digit reference.
  EXPECT_NEAR(d[3], 1.5707963267948966 + 3.141592653589793 * t.g, 1e-15);
  // Quasi-steady lift per unit twist in the stations' frame: K^2 H3* -> -2 pi.
  for (double K : {1e-3, 1e-4}) EXPECT_NEAR(K * K * plate.eval(K)[2], -6.283185307179586, 2e-2);
}

TEST(FlutterDerivatives, BesselApproximationsAgainstLibrary) {
  // The points 2.999 and 3.0 sit next to each other, so a jump between two approximations at 3
  // would show.
  for (double x : {0.05, 0.3, 1.0, 2.0, 2.999, 3.0, 4.5, 8.0, 20.0, 60.0}) {
    const Bessel01 b = bessel01(x);
    EXPECT_NEAR(b.j0, std::cyl_bessel_j(0.0, x), 1e-7) << x;
    EXPECT_NEAR(b.j1, std::cyl_bessel_j(1.0, x), 1e-7) << x;
    EXPECT_NEAR(b.y0, std::cyl_neumann(0.0, x), 1e-7) << x;
    // Y1 grows like -2 / (pi x) near zero, so the absolute bound grows with 1 / x: at x = 0.05 it
    // is 4e-6.
    EXPECT_NEAR(b.y1, std::cyl_neumann(1.0, x), x < 1.0 ? 2e-7 / x : 1e-7) << x;
  }
  // J1 is odd, so a negative argument must give the negated value, below 3 in magnitude as well as
  // above.
  EXPECT_NEAR(bessel01(-2.0).j1, -std::cyl_bessel_j(1.0, 2.0), 1e-7);
  EXPECT_NEAR(bessel01(-5.0).j1, -std::cyl_bessel_j(1.0, 5.0), 1e-7);
}

// The calls repair one input at a time and leave the later ones bad. The text that comes back
// therefore shows which check ran first: table, sweep, damping, wind direction, modal basis.
TEST(FlutterSpeed, ChecksRunInOrder) {
  // The empty model is passed to every call, yet its own error does not appear: even the last call
  // stops at the empty basis before the model is looked at.
  const vlx_model::Model empty;  // not a valid model
  WindField bad_field;
  bad_field.profile = PowerProfile{30.0, 10.0, 0.0};
  bad_field.direction = {0.0, 0.0, 0.0};
  WindField good = bad_field;
  good.direction = {0.0, 1.0, 0.0};
  const auto bad_table = AeroDerivatives::tabulated({});
  const FlutterSweep bad_sweep{0.0, -1.0, 0};
  const FlutterSweep sweep{5.0, 50.0, 3};
  const std::vector<vlx_analysis::dynamics::VibrationMode> none;
  auto text = [](const auto& r) { return r ? std::string("ok") : r.error().message(); };
  EXPECT_EQ(text(flutter_speed(empty, none, bad_field, bad_table, bad_sweep, 0.0)),
            "wind: Scanlan flutter-derivative table invalid - flutter-derivative table is empty");
  const auto plate = AeroDerivatives::flat_plate();
  EXPECT_EQ(text(flutter_speed(empty, none, bad_field, plate, bad_sweep, 0.0)),
            "wind: flutter wind-speed sweep invalid - u_min must be finite and > 0 (got 0)");
  EXPECT_EQ(text(flutter_speed(empty, none, bad_field, plate, sweep, 0.0)),
            "wind: spectral-buffeting parameter invalid - modal damping zeta must be finite and > 0 (got 0)");
  EXPECT_EQ(text(flutter_speed(empty, none, bad_field, plate, sweep, 0.01)),
            "wind: mean-wind direction vector is degenerate (norm 0); supply a non-zero direction");
  EXPECT_EQ(text(flutter_speed(empty, none, good, plate, sweep, 0.01)),
            "wind: modal basis does not match the model - the modal basis is empty (run modal_analysis first)");
}

}  // namespace
