// Flutter kernels: the derivative table and the flat plate's quasi-steady
// limits, and the order of the flutter speed's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/wind/flutter.hpp"

namespace {

using namespace vlx_analysis::wind;

TEST(FlutterDerivatives, TableChecksAndInterpolation) {
  struct Bad {
    std::vector<DerivativeRow> rows;
    const char* text;
  };
  const double nan = std::nan("");
  const std::vector<Bad> bad{
      {{}, "flutter-derivative table is empty"},
      {{{1, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, nan, 0, 0, 0, 0, 0, 0}}, "row 1 has a non-finite value"},
      {{{0, 0, 0, 0, 0, 0, 0, 0, 0}}, "row 0 reduced frequency K = 0 must be > 0"},
      {{{1.5, 0, 0, 0, 0, 0, 0, 0, 0}, {1.5, 0, 0, 0, 0, 0, 0, 0, 0}},
       "reduced-frequency column must be strictly ascending (row 1 K = 1.5 <= previous 1.5)"},
  };
  for (const auto& b : bad) {
    const auto s = AeroDerivatives::tabulated(b.rows).validate();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), std::string("wind: Scanlan flutter-derivative table invalid - ") + b.text);
  }
  EXPECT_TRUE(AeroDerivatives::flat_plate().validate());

  const auto one = AeroDerivatives::tabulated({{2.0, 1, 2, 3, 4, 5, 6, 7, 8}});
  for (double k : {0.1, 2.0, 50.0}) EXPECT_EQ(one.eval(k)[7], 8.0);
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
  const auto d = plate.eval(2.0);  // k = 1
  EXPECT_NEAR(d[3], 1.5707963267948966 + 3.141592653589793 * t.g, 1e-15);
  // Quasi-steady lift per unit twist in the stations' frame: K^2 H3* -> -2 pi.
  for (double K : {1e-3, 1e-4}) EXPECT_NEAR(K * K * plate.eval(K)[2], -6.283185307179586, 2e-2);
}

TEST(FlutterDerivatives, BesselApproximationsAgainstLibrary) {
  for (double x : {0.05, 0.3, 1.0, 2.0, 2.999, 3.0, 4.5, 8.0, 20.0, 60.0}) {
    const Bessel01 b = bessel01(x);
    EXPECT_NEAR(b.j0, std::cyl_bessel_j(0.0, x), 1e-7) << x;
    EXPECT_NEAR(b.j1, std::cyl_bessel_j(1.0, x), 1e-7) << x;
    EXPECT_NEAR(b.y0, std::cyl_neumann(0.0, x), 1e-7) << x;
    EXPECT_NEAR(b.y1, std::cyl_neumann(1.0, x), x < 1.0 ? 2e-7 / x : 1e-7) << x;
  }
  EXPECT_NEAR(bessel01(-2.0).j1, -std::cyl_bessel_j(1.0, 2.0), 1e-7);
  EXPECT_NEAR(bessel01(-5.0).j1, -std::cyl_bessel_j(1.0, 5.0), 1e-7);
}

TEST(FlutterSpeed, ChecksRunInOrder) {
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
  EXPECT_EQ(text(flutter_speed(empty, none, bad_field, plate, sweep, -0.01)),
            "wind: flutter parameter invalid - modal damping zeta must be finite and >= 0 (got -0.01)");
  EXPECT_EQ(text(flutter_speed(empty, none, bad_field, plate, sweep, 0.0)),
            "wind: mean-wind direction vector is degenerate (norm 0); supply a non-zero direction");
  EXPECT_EQ(text(flutter_speed(empty, none, good, plate, sweep, 0.01)),
            "wind: modal basis does not match the model - the modal basis is empty (run modal_analysis first)");
}

// Two modes of one frequency that the wind sees alike: it moves their sum
// and leaves their difference alone, so each still-air shape is as near one
// root as the other, at any speed however low.  The two branches must still
// end on the two roots, the difference on its still-air root exactly.
TEST(FlutterBranches, ModesOfOneFrequencyMixedEvenlyTakeOneRootEach) {
  const double zeta = 0.01;
  FlutterStation st;
  st.heave = {1e-3, 1e-3};  // modes of a deck of some 100 t
  st.twist = {0.0, 0.0};
  st.b = 20.0;
  st.rho = 1.225;
  st.length = 20.0;
  const std::vector<double> w_hat{1.0, 1.0};
  const auto b = follow_branches({st}, AeroDerivatives::flat_plate(), w_hat, zeta, 2.0, still_air_branches(w_hat),
                                 0.0, 40.0);
  ASSERT_EQ(b.size(), 2u);
  ASSERT_TRUE(b[0].oscillating && b[1].oscillating);
  const double still_re = -zeta, still_im = std::sqrt(1.0 - zeta * zeta);
  const bool first_still = std::abs(b[0].re - still_re) < 1e-12 && std::abs(b[0].im - still_im) < 1e-12;
  const FlutterBranch& still = first_still ? b[0] : b[1];
  const FlutterBranch& moved = first_still ? b[1] : b[0];
  EXPECT_NEAR(still.re, still_re, 1e-12);
  EXPECT_NEAR(still.im, still_im, 1e-12);
  EXPECT_GT(moved.zeta, 2.0 * zeta);  // the sum heaves against the air
}

}  // namespace
