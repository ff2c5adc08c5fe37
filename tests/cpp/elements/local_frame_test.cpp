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
