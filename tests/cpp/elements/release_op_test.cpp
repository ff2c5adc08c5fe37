// Static condensation of end-moment releases against the Schur complement
// built independently, and the recorded operator repeating it.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <random>
#include <vector>

#include "elements/frame_stiffness.hpp"
#include "elements/geometric_block.hpp"
#include "elements/release_op.hpp"

using namespace vlx_elements;

namespace {

Mat12 beam(double iy = 3e-4, double iz = 2e-4) {
  vlx_model::Props p;
  p.sx = 0.02; p.ix = 1e-4; p.iy = iy; p.iz = iz; p.sy = 0.01;
  return local_stiffness_constant(p, 2.1e11, 8e10, 5.0);
}

// Q with v_kept' = v_kept - K_kc K_cc^-1 v_c and v_c' = 0: condensing by
// elimination of the set c is Q K Q^T, and the load half is Q f.
Mat12 elimination_operator(const Mat12& k, const std::vector<int>& c) {
  const int nc = static_cast<int>(c.size());
  Eigen::MatrixXd kcc(nc, nc), kac(12, nc);
  for (int i = 0; i < nc; ++i)
    for (int j = 0; j < nc; ++j) kcc(i, j) = k(c[i], c[j]);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < nc; ++j) kac(i, j) = k(i, c[j]);
  const Eigen::MatrixXd g = kac * kcc.inverse();  // 12 x nc
  Mat12 q = Mat12::Identity();
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < nc; ++j) q(i, c[j]) -= g(i, j);
  for (int j = 0; j < nc; ++j) q.row(c[j]).setZero();
  return q;
}

void expect_close(const Mat12& got, const Mat12& want, double rel) {
  const double tol = rel * want.cwiseAbs().maxCoeff();
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol) << "(" << i << "," << j << ")";
}

}  // namespace

TEST(ReleaseOp, CondensationEqualsSchurComplementAndOperatorReproducesIt) {
  const std::vector<std::vector<int>> sets = {{5}, {11}, {5, 11}, {4, 10}, {4, 5, 10}, {4, 5, 10, 11}};
  const Mat12 k = beam();
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const auto& set : sets) {
    SCOPED_TRACE(::testing::PrintToString(set));
    const Condensed c = condense_releases(k, set);
    ASSERT_EQ(c.op.steps().size(), set.size());
    const Mat12 q = elimination_operator(k, set);
    expect_close(c.k, q * k * q.transpose(), 1e-12);
    for (int b : set)
      for (int j = 0; j < 12; ++j) {
        EXPECT_EQ(c.k(b, j), 0.0);
        EXPECT_EQ(c.k(j, b), 0.0);
      }
    // The operator on the uncondensed stiffness gives the condensed one.
    expect_close(c.op.congruence12(k), c.k, 1e-12);
    // On another matrix it condenses with the elastic elimination.
    const Mat12 kg = geometric_stiffness(-1.5e5, 5.0);
    expect_close(c.op.congruence12(kg), q * kg * q.transpose(), 1e-12);
    // The load-vector half.
    Vec12 f;
    for (int i = 0; i < 12; ++i) f[i] = 1e4 * u(rng);
    const Vec12 fc = c.op.apply_vec(f);
    const Vec12 want = q * f;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(fc[i], want[i], 1e-9 * f.cwiseAbs().maxCoeff());
    for (int b : set) EXPECT_EQ(fc[b], 0.0);
  }
}

TEST(ReleaseOp, ProppedCantileverTextbookValues) {
  // Hinge at the extremity about z: the x-y plane becomes the propped
  // cantilever 3EI/L^3, 3EI/L^2, 3EI/L.
  vlx_model::Props p;
  p.sx = 1.0; p.ix = 1.0; p.iy = 1.0; p.iz = 2.0;
  const double E = 5.0, L = 2.0, ei = E * p.iz;
  const Condensed c = condense_releases(local_stiffness_constant(p, E, 1.0, L), {11});
  EXPECT_NEAR(c.k(1, 1), 3 * ei / (L * L * L), 1e-13);
  EXPECT_NEAR(c.k(1, 5), 3 * ei / (L * L), 1e-13);
  EXPECT_NEAR(c.k(5, 5), 3 * ei / L, 1e-13);
  EXPECT_NEAR(c.k(1, 7), -3 * ei / (L * L * L), 1e-13);
  EXPECT_NEAR(c.k(2, 4), -6 * E * p.iy / (L * L), 1e-13);  // other plane untouched
}

TEST(ReleaseOp, VanishingPivotIsSkipped) {
  // No bending stiffness about z: releasing DOF 5 has nothing to condense.
  const Mat12 k = beam(3e-4, 0.0);
  const Condensed c = condense_releases(k, {5, 4});
  ASSERT_EQ(c.op.steps().size(), 1u);
  EXPECT_EQ(c.op.steps()[0].dof, 4);
  EXPECT_EQ(c.op.steps()[0].pivot, k(4, 4));
  expect_close(c.op.congruence12(k), c.k, 1e-12);
}

TEST(ReleaseOp, EmptyOperatorIsIdentity) {
  const Mat12 k = beam();
  const Condensed c = condense_releases(k, {});
  EXPECT_TRUE(c.op.empty());
  EXPECT_EQ(c.k, k);
  const ReleaseOp none;
  EXPECT_EQ(none.congruence12(k), k);
  Vec12 v;
  for (int i = 0; i < 12; ++i) v[i] = i - 3.5;
  EXPECT_EQ(none.apply_vec(v), v);
}
