// Local axes of bars: the orientation conventions and the zero-length check.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>

#include "elements/local_frame.hpp"

using vlx_elements::local_frame;
using vlx_elements::Mat3;
using vlx_elements::Vec3d;
using vlx_model::Vec3;

namespace {

void expect_vec(const Vec3d& got, const Vec3d& want, double tol = 1e-14) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

}  // namespace

TEST(LocalFrame, ConventionTable) {
  const double s5 = std::sin(0.5), c5 = std::cos(0.5);
  struct Case {
    const char* what;
    Vec3 a, b;
    double beta;
    double L;
    Vec3d y, z;
  };
  const Case cases[] = {
      {"along +X", {0, 0, 0}, {2, 0, 0}, 0.0, 2.0, {0, 1, 0}, {0, 0, 1}},
      {"along (3,4,0)", {1, 1, 1}, {4, 5, 1}, 0.0, 5.0, {-0.8, 0.6, 0}, {0, 0, 1}},
      {"vertical up", {0, 0, 0}, {0, 0, 3}, 0.0, 3.0, {0, 1, 0}, {-1, 0, 0}},
      {"vertical down", {0, 0, 3}, {0, 0, 0}, 0.0, 3.0, {0, 1, 0}, {1, 0, 0}},
      {"vertical up rolled", {0, 0, 0}, {0, 0, 1}, 0.5, 1.0, {-s5, c5, 0}, {-c5, -s5, 0}},
      {"along +X rolled", {0, 0, 0}, {1, 0, 0}, 0.5, 1.0, {0, c5, s5}, {0, -s5, c5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = local_frame(c.a, c.b, c.beta);
    ASSERT_TRUE(f.ok());
    EXPECT_DOUBLE_EQ(f->length, c.L);
    expect_vec(f->y, c.y);
    expect_vec(f->z, c.z);
  }
}

TEST(LocalFrame, NearVerticalBarUsesGlobalY) {
  // Tilted by 1e-12 rad: below the 1e-9 threshold, so y stays global Y.
  auto f = local_frame({0, 0, 0}, {1e-12, 0, 1}, 0.0);
  ASSERT_TRUE(f.ok());
  expect_vec(f->y, {0, 1, 0});
  EXPECT_NEAR(f->z[0], -1.0, 1e-12);
  // Tilted by 1e-6 rad: z is global Z projected, pointing up.
  auto g = local_frame({0, 0, 0}, {1e-6, 0, 1}, 0.0);
  ASSERT_TRUE(g.ok());
  EXPECT_GT(g->z[2], 0.0);
  EXPECT_NEAR(g->y[1], 1.0, 1e-12);
}

TEST(LocalFrame, ZeroLength) {
  auto f = local_frame({1, 2, 3}, {1, 2, 3}, 0.3);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().message(), "bar has zero length");
  EXPECT_EQ(f.error().printed(), "ZeroLength");
  auto g = local_frame({0, 0, 0}, {1e-10, 0, 0}, 0.0);
  ASSERT_TRUE(g.ok());
  EXPECT_DOUBLE_EQ(g->length, 1e-10);
  expect_vec(g->x, {1, 0, 0});
}

// Against the frame built independently as Rz(azimuth) Ry(-elevation) Rx(beta):
// its columns are the local axes of a non-vertical bar.
TEST(LocalFrame, RandomOrientationsMatchEulerConstruction) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> az(-M_PI, M_PI), el(-1.4, 1.4), roll(-M_PI, M_PI),
      len(0.1, 50.0), pos(-100.0, 100.0);
  for (int k = 0; k < 200; ++k) {
    const double th = az(rng), ph = el(rng), be = roll(rng), L = len(rng);
    const Mat3 q = (Eigen::AngleAxisd(th, Vec3d::UnitZ()) * Eigen::AngleAxisd(-ph, Vec3d::UnitY()) *
                    Eigen::AngleAxisd(be, Vec3d::UnitX()))
                       .toRotationMatrix();
    const Vec3 a{pos(rng), pos(rng), pos(rng)};
    const Vec3 b{a.x + L * q(0, 0), a.y + L * q(1, 0), a.z + L * q(2, 0)};
    auto f = local_frame(a, b, be);
    ASSERT_TRUE(f.ok());
    EXPECT_NEAR(f->length, L, 1e-12 * 100);
    expect_vec(f->x, q.col(0), 1e-11);
    expect_vec(f->y, q.col(1), 1e-11);
    expect_vec(f->z, q.col(2), 1e-11);
    const Mat3 r = f->rotation();
    EXPECT_TRUE((r * r.transpose()).isApprox(Mat3::Identity(), 1e-13));
    EXPECT_NEAR(r.determinant(), 1.0, 1e-13);
  }
}

// A plane model or a grillage takes a roll of rounding size as exact: pi
// turns y and z over exactly, 1e-12 leaves the unrolled axes, pi/2 swaps
// them; a spatial model keeps the roll's rounding.
TEST(LocalFrame, RoundingRollIsExactOffSpace) {
  using vlx_model::AnalysisOption;
  const Vec3 a{2.0, -1.0, 0.0}, b{-3.0, 4.0, 0.0};  // drawn right to left, in the XY plane
  auto flat = local_frame(a, b, 0.0);
  ASSERT_TRUE(flat.ok());
  for (AnalysisOption option : {AnalysisOption::Plane, AnalysisOption::Grill}) {
    const struct {
      double beta, y_on_y, y_on_z;  // y = y_on_y y0 + y_on_z z0, z = y_on_y z0 - y_on_z y0
    } cases[] = {{M_PI, -1.0, 0.0}, {-M_PI, -1.0, 0.0}, {1e-12, 1.0, 0.0}, {-1e-13, 1.0, 0.0},
                 {M_PI / 2, 0.0, 1.0}, {-M_PI / 2, 0.0, -1.0}, {2 * M_PI, 1.0, 0.0}};
    for (const auto& c : cases) {
      auto f = local_frame(option, a, b, c.beta);
      ASSERT_TRUE(f.ok());
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f->x[i], flat->x[i]);
        EXPECT_EQ(f->y[i], c.y_on_y * flat->y[i] + c.y_on_z * flat->z[i]) << c.beta;
        EXPECT_EQ(f->z[i], c.y_on_y * flat->z[i] - c.y_on_z * flat->y[i]) << c.beta;
      }
    }
    // A roll that is not rounding is kept.
    auto tilted = local_frame(option, a, b, 0.3);
    ASSERT_TRUE(tilted.ok());
    EXPECT_NEAR(tilted->y[2], std::sin(0.3), 1e-15);
  }
  auto spatial = local_frame(vlx_model::AnalysisOption::Spatiale, a, b, M_PI);
  ASSERT_TRUE(spatial.ok());
  EXPECT_EQ(spatial->y[2], std::sin(M_PI) * flat->z[2]);
  EXPECT_NE(spatial->y[2], 0.0);
}
