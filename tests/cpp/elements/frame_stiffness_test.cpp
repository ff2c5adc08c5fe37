// Local and global stiffness of the frame element against the textbook
// Euler-Bernoulli / Timoshenko matrices, rigid-body modes, and the bending
// block fed by an integrated variable-section flexibility.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <cmath>
#include <optional>
#include <random>

#include "elements/frame_stiffness.hpp"
#include "elements/frame_transform.hpp"
#include "elements/gauss_legendre.hpp"
#include "elements/local_frame.hpp"
#include "model/section_along_bar.hpp"

using namespace vlx_elements;
using vlx_model::Props;

namespace {

// The 12x12 shear-flexible beam matrix as tabulated in Przemieniecki
// ("Theory of Matrix Structural Analysis"), phi = 12 E I / (G As L^2) per
// plane, phi = 0 without a shear area.
Mat12 textbook(const Props& p, double E, double G, double L) {
  Mat12 k = Mat12::Zero();
  auto set = [&](int i, int j, double v) { k(i, j) = v; k(j, i) = v; };
  const double py = p.sy ? 12.0 * E * p.iz / (G * *p.sy * L * L) : 0.0;
  const double pz = p.sz ? 12.0 * E * p.iy / (G * *p.sz * L * L) : 0.0;
  const double L2 = L * L, L3 = L2 * L;
  set(0, 0, E * p.sx / L); set(6, 6, E * p.sx / L); set(0, 6, -E * p.sx / L);
  set(3, 3, G * p.ix / L); set(9, 9, G * p.ix / L); set(3, 9, -G * p.ix / L);
  // Plane x-y, E Iz.
  const double az = E * p.iz / (1.0 + py);
  set(1, 1, 12 * az / L3); set(7, 7, 12 * az / L3); set(1, 7, -12 * az / L3);
  set(1, 5, 6 * az / L2); set(1, 11, 6 * az / L2); set(5, 7, -6 * az / L2); set(7, 11, -6 * az / L2);
  set(5, 5, (4 + py) * az / L); set(11, 11, (4 + py) * az / L); set(5, 11, (2 - py) * az / L);
  // Plane x-z, E Iy.
  const double ay = E * p.iy / (1.0 + pz);
  set(2, 2, 12 * ay / L3); set(8, 8, 12 * ay / L3); set(2, 8, -12 * ay / L3);
  set(2, 4, -6 * ay / L2); set(2, 10, -6 * ay / L2); set(4, 8, 6 * ay / L2); set(8, 10, 6 * ay / L2);
  set(4, 4, (4 + pz) * ay / L); set(10, 10, (4 + pz) * ay / L); set(4, 10, (2 - pz) * ay / L);
  return k;
}

double max_abs(const Mat12& m) { return m.cwiseAbs().maxCoeff(); }

void expect_close(const Mat12& got, const Mat12& want, double rel) {
  const double tol = rel * max_abs(want);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol) << "(" << i << "," << j << ")";
}

struct RandomBar {
  Props p;
  double E, G, L;
};

RandomBar random_bar(std::mt19937_64& rng, bool shear) {
  std::uniform_real_distribution<double> u(0.5, 2.0);
  RandomBar b;
  b.E = 2.1e11 * u(rng);
  b.G = b.E / (2.0 * (1.0 + 0.3 * u(rng)));
  b.L = 4.0 * u(rng);
  b.p.sx = 0.05 * u(rng);
  b.p.ix = 1e-4 * u(rng);
  b.p.iy = 3e-4 * u(rng);
  b.p.iz = 2e-4 * u(rng);
  if (shear) {
    b.p.sy = 0.02 * u(rng);
    b.p.sz = 0.03 * u(rng);
  }
  return b;
}

}  // namespace

TEST(FrameStiffness, MatchesTextbookEulerBernoulliAndTimoshenko) {
  std::mt19937_64 rng(11);
  for (int k = 0; k < 50; ++k) {
    const bool shear = k % 2 == 1;
    const RandomBar b = random_bar(rng, shear);
    SCOPED_TRACE(shear ? "Timoshenko" : "Euler-Bernoulli");
    expect_close(local_stiffness_constant(b.p, b.E, b.G, b.L), textbook(b.p, b.E, b.G, b.L), 1e-12);
  }
}

TEST(FrameStiffness, ShortDeepBeamCarryOverTurnsNegative) {
  // phi = 12 E I / (G As L^2) = 12 * 1 * 1 / (1 * 1 * 1) = 12 > 2.
  Props p;
  p.sx = 1.0; p.ix = 1.0; p.iy = 1.0; p.iz = 1.0; p.sy = 1.0;
  const Mat12 k = local_stiffness_constant(p, 1.0, 1.0, 1.0);
  EXPECT_NEAR(k(5, 11), (2.0 - 12.0) / 13.0, 1e-14);
  EXPECT_NEAR(k(5, 5), (4.0 + 12.0) / 13.0, 1e-14);
  EXPECT_NEAR(k(2, 4), -6.0, 1e-13);  // plane x-z has no shear area: Euler-Bernoulli
}

TEST(FrameStiffness, ZeroSecondMomentLeavesItsPlaneEmpty) {
  Props p;
  p.sx = 1.0; p.ix = 1.0; p.iy = 0.0; p.iz = 2.0; p.sz = 0.5;  // shear area without inertia
  const Mat12 k = local_stiffness_constant(p, 3.0, 1.0, 2.0);
  for (int i : kPlaneXZ)
    for (int j = 0; j < 12; ++j) {
      EXPECT_EQ(k(i, j), 0.0);
      EXPECT_EQ(k(j, i), 0.0);
    }
  EXPECT_GT(k(1, 1), 0.0);
  p.iy = 1.0;
  p.iz = 0.0;
  const Mat12 g = local_stiffness_constant(p, 3.0, 1.0, 2.0);
  for (int i : kPlaneXY)
    for (int j = 0; j < 12; ++j) EXPECT_EQ(g(i, j), 0.0);
}

// Rotated to global axes with a rotation built independently, the stiffness
// equals the textbook matrix rotated by Eigen, annihilates the six rigid-body
// motions of the two nodes and has exactly six zero eigenvalues.
TEST(FrameStiffness, GlobalMatrixHasExactlySixRigidBodyModes) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> az(-M_PI, M_PI), el(-1.4, 1.4), roll(-M_PI, M_PI),
      pos(-10.0, 10.0);
  for (int k = 0; k < 40; ++k) {
    const RandomBar b = random_bar(rng, k % 2 == 0);
    const double th = az(rng), ph = el(rng), be = roll(rng);
    const Mat3 q = (Eigen::AngleAxisd(th, Vec3d::UnitZ()) * Eigen::AngleAxisd(-ph, Vec3d::UnitY()) *
                    Eigen::AngleAxisd(be, Vec3d::UnitX()))
                       .toRotationMatrix();
    const Vec3d p1(pos(rng), pos(rng), pos(rng));
    const Vec3d p2 = p1 + b.L * q.col(0);
    auto f = local_frame({p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]}, be);
    ASSERT_TRUE(f.ok());

    const Mat12 kl = local_stiffness_constant(b.p, b.E, b.G, f->length);
    const Mat12 kg = transform_to_global(kl, f->rotation());

    Mat12 t = Mat12::Zero();
    for (int blk = 0; blk < 4; ++blk) t.block<3, 3>(3 * blk, 3 * blk) = q.transpose();
    const Mat12 want = t.transpose() * textbook(b.p, b.E, b.G, b.L) * t;
    expect_close(kg, want, 1e-10);

    // Rigid motions: translation c and rotation w about the origin.
    const double scale = max_abs(kg);
    for (int m = 0; m < 6; ++m) {
      Vec3d c = Vec3d::Zero(), w = Vec3d::Zero();
      (m < 3 ? c : w)[m % 3] = 1.0;
      Vec12 r;
      r.segment<3>(0) = c + w.cross(p1);
      r.segment<3>(3) = w;
      r.segment<3>(6) = c + w.cross(p2);
      r.segment<3>(9) = w;
      const Vec12 f_r = matvec12(kg, r);
      EXPECT_LT(f_r.cwiseAbs().maxCoeff(), 1e-9 * scale * (1.0 + p1.norm() + p2.norm())) << "mode " << m;
    }

    Eigen::SelfAdjointEigenSolver<Mat12> es(kg, Eigen::EigenvaluesOnly);
    ASSERT_EQ(es.info(), Eigen::Success);
    const auto ev = es.eigenvalues();
    const double top = ev.cwiseAbs().maxCoeff();
    int zeros = 0;
    for (int i = 0; i < 12; ++i) {
      if (std::abs(ev[i]) < 1e-10 * top) ++zeros;
      else EXPECT_GT(ev[i], 0.0);
    }
    EXPECT_EQ(zeros, 6);
  }
}

// The flexibility integration that varying sections use (end-rotation
// flexibilities of the simply supported bar, Gauss points along it), applied
// to a VarLin and a VarPara section whose stations are all equal, must give
// the constant-section kernel.
TEST(FrameStiffness, VariableSectionWithEqualStationsEqualsConstant) {
  Props p;
  p.sx = 0.3; p.ix = 2e-3; p.iy = 4e-3; p.iz = 9e-3; p.sy = 0.2; p.sz = 0.25;
  const double E = 3.5e10, G = E / 2.4, L = 7.0;
  const vlx_model::SectionKind kinds[] = {vlx_model::SectionVarLin{p, p, 'z'},
                                          vlx_model::SectionVarLin{p, p, 'y'},
                                          vlx_model::SectionVarPara{p, p, p}};
  for (const auto& kind : kinds) {
    double a = 0, t = 0;
    double fy[3] = {0, 0, 0}, fz[3] = {0, 0, 0};  // f11, f22, f12 per plane
    for (size_t i = 0; i < kGauss8Nodes.size(); ++i) {
      const double xi = kGauss8Nodes[i], dx = kGauss8Weights[i] * L;
      const Props q = vlx_model::props_at(kind, xi);
      a += dx / (E * q.sx);
      t += dx / (G * q.ix);
      auto acc = [&](double* f, double I, const std::optional<double>& as) {
        f[0] += (1 - xi) * (1 - xi) * dx / (E * I);
        f[1] += xi * xi * dx / (E * I);
        f[2] += -xi * (1 - xi) * dx / (E * I);
        if (as) for (int j = 0; j < 3; ++j) f[j] += dx / (G * *as * L * L);
      };
      acc(fy, q.iz, q.sy);
      acc(fz, q.iy, q.sz);
    }
    Mat12 k = Mat12::Zero();
    k(0, 0) = k(6, 6) = 1 / a;
    k(0, 6) = k(6, 0) = -1 / a;
    k(3, 3) = k(9, 9) = 1 / t;
    k(3, 9) = k(9, 3) = -1 / t;
    for (int plane = 0; plane < 2; ++plane) {
      const double* f = plane == 0 ? fy : fz;
      const double d = f[0] * f[1] - f[2] * f[2];
      add_bending_block_general(k, plane == 0 ? kPlaneXY : kPlaneXZ, f[1] / d, -f[2] / d, f[0] / d,
                                (plane == 0 ? 1.0 : -1.0) / L);
    }
    expect_close(k, local_stiffness_constant(p, E, G, L), 1e-12);
  }
}
