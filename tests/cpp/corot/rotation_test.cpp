// Rotation-vector chart: the coefficients on both sides of the series
// switch against long-double closed forms, and the derivative blocks
// against central differences.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "analysis/corot/rotation.hpp"
#include "fixtures.hpp"

namespace {

using namespace vlx_analysis::corot;

std::array<long double, 5> closed_forms(long double t) {
  const long double s = std::sin(t), c = std::cos(t);
  return {s / t, (1 - c) / (t * t), (t - s) / (t * t * t), (t * s - 2 * (1 - c)) / (t * t * t * t),
          (1 - c) / (t * t * t * t) - 3 * (t - s) / (t * t * t * t * t)};
}

TEST(RotCoeffs, SeriesAndClosedFormsAgreeWithLongDouble) {
  // (angle, tolerance on c1..c3, tolerance on c4 and c5).  Below the switch
  // the long-double closed forms lose digits to cancellation themselves.
  struct Row {
    double t, tol13, tol45;
  };
  // From the switch on, the closed forms in double lose digits to
  // cancellation themselves (t - sin t, 1 - cos t).
  const Row rows[] = {{0.05, 1e-14, 1e-8},      {0.1, 1e-15, 1e-10},       {0.2, 1e-15, 1e-11},
                      {0.2499999, 1e-15, 1e-12}, {0.25, 1e-14, 1e-11},      {0.2500001, 1e-14, 1e-11},
                      {0.7, 1e-15, 1e-13},       {1.5, 1e-15, 1e-14},       {3.1, 1e-15, 1e-14}};
  for (const Row& r : rows) {
    const auto got = rot_coeffs(r.t);
    const auto want = closed_forms(r.t);
    for (int k = 0; k < 5; ++k) {
      const double w = static_cast<double>(want[k]);
      EXPECT_NEAR(got[k], w, (k < 3 ? r.tol13 : r.tol45) * std::fabs(w)) << "t=" << r.t << " c" << k + 1;
    }
  }
  const auto zero = rot_coeffs(0.0);
  const double limits[5] = {1.0, 0.5, 1.0 / 6.0, -1.0 / 12.0, -1.0 / 60.0};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(zero[k], limits[k]);
}

TEST(RotCoeffs, RotationAndTangentOperatorMatchTheExponentialMap) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double scale : {1e-3, 0.1, 1.0, 2.5}) {
    const Vec3d th = scale * Vec3d(u(rng), u(rng), u(rng));
    const auto c = rot_coeffs(th.norm());
    const Mat3 r = rotation_of(th, c);
    EXPECT_LT((r - vlx_test::rotation_matrix(th)).norm(), 1e-14);
    // dR = [J dtheta x] R.
    const Mat3 j = tangent_of(th, c);
    const double h = 1e-6;
    for (int b = 0; b < 3; ++b) {
      const Vec3d e = Vec3d::Unit(b) * h;
      const Mat3 dr = (vlx_test::rotation_matrix(th + e) - vlx_test::rotation_matrix(th - e)) / (2 * h);
      EXPECT_LT((dr - skew(j.col(b)) * r).norm(), 1e-8) << scale;
    }
  }
}

TEST(RotCoeffs, DerivativeOfJTransposeGAndArmBlockMatchCentralDifferences) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double scale : {0.05, 0.2, 0.9, 2.8}) {
    const Vec3d th = scale * Vec3d(u(rng), u(rng), u(rng)).normalized();
    const Vec3d g(u(rng), u(rng), u(rng));
    const Mat3 d = d_jl_t_g(th, g);
    const double h = 1e-6;
    for (int b = 0; b < 3; ++b) {
      const Vec3d e = Vec3d::Unit(b) * h;
      auto jtg = [&](const Vec3d& t) { return Vec3d(tangent_of(t, rot_coeffs(t.norm())).transpose() * g); };
      const Vec3d fd = (jtg(th + e) - jtg(th - e)) / (2 * h);
      EXPECT_LT((d.col(b) - fd).norm(), 1e-8) << scale;
    }
    // Arm block: the theta-derivative of J^T (b x f) with b = R(theta) a, f fixed.
    const Vec3d a(u(rng), u(rng), u(rng)), f(u(rng), u(rng), u(rng));
    auto moment = [&](const Vec3d& t) {
      const auto c = rot_coeffs(t.norm());
      return Vec3d(tangent_of(t, c).transpose() * (rotation_of(t, c) * a).cross(f));
    };
    const auto c = rot_coeffs(th.norm());
    const Mat3 arm = arm_geometric(th, tangent_of(th, c), rotation_of(th, c) * a, f);
    for (int b = 0; b < 3; ++b) {
      const Vec3d e = Vec3d::Unit(b) * h;
      EXPECT_LT((arm.col(b) - (moment(th + e) - moment(th - e)) / (2 * h)).norm(), 1e-8) << scale;
    }
  }
}

}  // namespace
