// Rotation to global axes, congruence, products and the eccentric rigid link.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <random>

#include "elements/eccentricity.hpp"
#include "elements/frame_transform.hpp"

using namespace vlx_elements;

namespace {

// Compares the element transforms with the same results written out in plain Eigen. Fixed seeds
// make the random matrices repeatable, and their lack of symmetry lets a swapped index or a
// missing transpose show up in transform_to_global, congruence12 and matvec12. exc_transform is
// checked first entry by entry, then as a rigid-body motion applied to a random displacement
// vector.
Mat12 random_matrix(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat12 m;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) m(i, j) = u(rng);
  return m;
}

}  // namespace

TEST(FrameTransform, ProductsMatchDenseAlgebra) {
  std::mt19937_64 rng(5);
  const Mat12 k = random_matrix(rng), t = random_matrix(rng);
  const Mat3 r = Eigen::AngleAxisd(0.7, Vec3d(1, -2, 0.5).normalized()).toRotationMatrix();
  Mat12 tb = Mat12::Zero();
  for (int b = 0; b < 4; ++b) tb.block<3, 3>(3 * b, 3 * b) = r;
  EXPECT_TRUE(transform_to_global(k, r).isApprox(tb.transpose() * k * tb, 1e-14));
  EXPECT_TRUE(congruence12(k, t).isApprox(t.transpose() * k * t, 1e-13));
  const Vec12 v = random_matrix(rng).col(3);
  EXPECT_TRUE(matvec12(k, v).isApprox(k * v, 1e-14));
}

TEST(FrameTransform, RotationKeepsNonFiniteEntriesInTheirBlock) {
  Mat12 k = Mat12::Identity();
  k(0, 0) = std::numeric_limits<double>::infinity();
  const Mat3 r = Mat3::Identity();
  const Mat12 g = transform_to_global(k, r);
  EXPECT_TRUE(std::isinf(g(0, 0)));
  // Multiplying out the full 12x12 matrices would add inf * 0 = NaN to these diagonals, so the
  // entries stay 1 only if each 3x3 block is rotated separately.
  for (int i = 3; i < 12; ++i) EXPECT_EQ(g(i, i), 1.0);
}

TEST(Eccentricity, ExtremityOffsetRows) {
  const Mat12 t = exc_transform(std::nullopt, vlx_model::Vec3{4, 5, 6});
  EXPECT_EQ(t.topRows<6>(), (Mat12::Identity().topRows<6>()));
  // The x part of theta x e is theta_y * ez - theta_z * ey, so e = (4, 5, 6) gives +6 in column 10
  // and -5 in column 11.
  EXPECT_EQ(t(6, 10), 6.0);
  EXPECT_EQ(t(6, 11), -5.0);
  EXPECT_EQ(t(6, 9), 0.0);
  EXPECT_EQ(t(6, 6), 1.0);
}

TEST(Eccentricity, BarEndMovesRigidlyWithItsNode) {
  // u_end = u_node + theta_node x e, checked with Eigen's cross product.
  const vlx_model::Vec3 eo{0.3, -1.2, 2.0}, ee{-0.5, 0.1, 0.7};
  const Mat12 t = exc_transform(eo, ee);
  std::mt19937_64 rng(9);
  const Vec12 u = random_matrix(rng).col(0);
  const Vec12 end = t * u;
  const Vec3d e1(eo.x, eo.y, eo.z), e2(ee.x, ee.y, ee.z);
  const Vec3d want1 = u.segment<3>(0) + Vec3d(u.segment<3>(3)).cross(e1);
  const Vec3d want2 = u.segment<3>(6) + Vec3d(u.segment<3>(9)).cross(e2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(end[i], want1[i], 1e-15);
    EXPECT_NEAR(end[6 + i], want2[i], 1e-15);
    // A rigid link passes rotations on unchanged, hence the exact comparison.
    EXPECT_EQ(end[3 + i], u[3 + i]);
    EXPECT_EQ(end[9 + i], u[9 + i]);
  }
  EXPECT_EQ(exc_transform(std::nullopt, std::nullopt), Mat12::Identity());
}
