// Geometric stiffness against the textbook consistent matrix of a column,
// its release condensation and skew turn; consistent mass against the
// textbook blocks and the rigid-body mass of whole frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/mass_assembly.hpp"
#include "assembly/node_rotations.hpp"
#include "fixtures.hpp"

using namespace vlx_assembly;
using namespace vlx_test;

namespace {

// Textbook consistent geometric stiffness of a beam-column under tension P
// (Przemieniecki), bending terms only.
Mat12 textbook_geometric(double P, double L) {
  Mat12 k = Mat12::Zero();
  auto set = [&](int i, int j, double v) { k(i, j) = v; k(j, i) = v; };
  const double a = 6 * P / (5 * L), b = P / 10, c = 2 * P * L / 15, d = -P * L / 30;
  set(1, 1, a); set(7, 7, a); set(1, 7, -a);
  set(1, 5, b); set(1, 11, b); set(5, 7, -b); set(7, 11, -b);
  set(5, 5, c); set(11, 11, c); set(5, 11, d);
  set(2, 2, a); set(8, 8, a); set(2, 8, -a);
  set(2, 4, -b); set(2, 10, -b); set(4, 8, b); set(8, 10, b);
  set(4, 4, c); set(10, 10, c); set(4, 10, d);
  return k;
}

}  // namespace

TEST(GeometricStiffness, ZeroAxialForcesStoreNothing) {
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 2, 1, 0);
  add_node(m, 3, 3, 1, 2);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3);
  fix(m, 1);
  const Prepared b(m);
  const auto g = assemble_geometric(b.bars, b.map, std::vector<double>{0.0, 0.0}, b.rot).value();
  EXPECT_EQ(g.nnz(), 0u);
  EXPECT_EQ(g.rows(), b.map.n_free);
}

TEST(GeometricStiffness, UnitFieldPatternHoldsThePatternOfEveryField) {
  // Horizontal bars rolled about their axis, inclined ones, a released end,
  // an offset and a skew node: turns whose exact zeros come from cancelling
  // products.  The tangent templates of the nonlinear drivers are built on
  // the geometric pattern; any field, its arms' forces included, must fit
  // inside it.
  Model m = base_model();
  const double xyz[6][3] = {{0, 0, 0}, {3, 1.7, 0}, {5.2, -0.4, 0}, {6.1, 2.3, 1.9}, {2.2, 4.1, 3.3}, {0.3, 2.9, 0}};
  for (Id i = 0; i < 6; ++i) add_node(m, i + 1, xyz[i][0], xyz[i][1], xyz[i][2]);
  add_bar(m, 1, 1, 2, 0.7);
  add_bar(m, 2, 2, 3, -1.3);
  add_bar(m, 3, 3, 4, 0.4).releases.rz_ex = true;
  add_bar(m, 4, 4, 5, 2.1).ecc_or = vlx_model::Vec3{0.1, -0.2, 0.05};
  add_bar(m, 5, 5, 6);
  add_bar(m, 6, 6, 1, 0.9);
  fix(m, 1);
  fix(m, 3, {false, false, true, false, false, false}, 0.35);
  const Prepared b(m);
  auto positions = [&](const std::vector<double>& axial, const std::vector<ArmForces>& arms) {
    const auto g = assemble_geometric(b.bars, b.map, axial, b.rot, arms).value();
    std::set<std::pair<uint64_t, uint64_t>> out;
    for (uint64_t j = 0; j < g.cols(); ++j)
      for (uint64_t p = g.col_ptr()[j]; p < g.col_ptr()[j + 1]; ++p) out.insert({g.row_idx()[p], j});
    return out;
  };
  std::set<std::pair<uint64_t, uint64_t>> unit;
  {
    const auto g = geometric_pattern(b.bars, b.map, b.rot).value();
    for (uint64_t j = 0; j < g.cols(); ++j)
      for (uint64_t p = g.col_ptr()[j]; p < g.col_ptr()[j + 1]; ++p) unit.insert({g.row_idx()[p], j});
  }
  const double nan = std::nan("");
  const std::vector<std::vector<double>> fields = {
      {-2.5e5, 3.7, -0.046, 1.9e7, -123.456, 0.3},
      {25276.1, -0.0462896, 7.77e-3, -6.1e4, 1e-9, -8.5e2},
      {0.0, -3.3, 0.0, 1.0, 0.0, 4.4},
      {nan, 1.0, std::numeric_limits<double>::infinity(), -2.0, 3.0, -4.0},
  };
  const std::vector<Eigen::Vector3d> pulls = {
      {-2.5e5, 17.0, 4.0}, {0.0, 0.0, 3.1}, {1.0, -1.0, 0.0}, {nan, 0.0, 1.0}};
  for (size_t k = 0; k < fields.size(); ++k) {
    std::vector<ArmForces> arms(6);
    arms[3].origin = pulls[k];
    arms[3].extremity = -pulls[(k + 1) % pulls.size()];
    for (const auto& rc : positions(fields[k], arms))
      EXPECT_TRUE(unit.count(rc)) << "(" << rc.first << "," << rc.second << ") with N[0] = " << fields[k][0];
  }
  // Each bar's matrix is its unit matrix times -N, entry for entry (its
  // arms carrying nothing).
  const ArmForces none;
  for (const BarKinematics& bar : b.bars) {
    const Mat12 one = bar_geometric_matrix(bar, 1.0, b.rot, &none);
    const Mat12 g = bar_geometric_matrix(bar, 25276.1, b.rot, &none);
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) EXPECT_EQ(g(i, j), one(i, j) == 0.0 ? 0.0 : -25276.1 * -one(i, j));
  }
}

TEST(GeometricStiffness, CompressedCantileverTipBlock) {
  const double L = 2.5, N = -100.0;
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, L, 0, 0);
  add_bar(m, 1, 1, 2);
  fix(m, 1);
  const Prepared b(m);
  const Eigen::MatrixXd g = dense(assemble_geometric(b.bars, b.map, std::vector<double>{N}, b.rot).value());
  // Free DOFs: ux, uy, uz, rx, ry, rz of the tip.  G = K_G of a tension of 100.
  const double s = 100.0 / L;
  EXPECT_NEAR(g(1, 1), s * 6 / 5, 1e-12);
  EXPECT_NEAR(g(1, 5), -s * L / 10, 1e-12);
  EXPECT_NEAR(g(5, 5), s * 2 * L * L / 15, 1e-12);
  EXPECT_NEAR(g(2, 2), s * 6 / 5, 1e-12);
  EXPECT_NEAR(g(2, 4), s * L / 10, 1e-12);
  EXPECT_NEAR(g(4, 4), s * 2 * L * L / 15, 1e-12);
  for (int i : {0, 3}) EXPECT_EQ(g.row(i).cwiseAbs().maxCoeff(), 0.0);
}

TEST(GeometricStiffness, InclinedEccentricSkewBarMatchesTextbook) {
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 3, 2, 1.5);
  auto& bar = add_bar(m, 1, 1, 2);
  bar.ecc_ex = vlx_model::Vec3{0.1, -0.2, 0.3};
  fix(m, 2, {false, false, false, false, false, false}, 0.6);
  const Prepared b(m);
  const double N = -2500.0;
  // The flexible part runs from node 1 to the offset end of node 2.
  const Eigen::Vector3d a(0, 0, 0), e(3.1, 1.8, 1.8);
  const Mat12 t = block_diag4(direction_cosines(a, e));
  const Mat12 te = rigid_links(Eigen::Vector3d::Zero(), Eigen::Vector3d(0.1, -0.2, 0.3));
  Mat12 q = Mat12::Identity();
  const Eigen::Matrix3d rz = Eigen::AngleAxisd(0.6, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  q.block<3, 3>(6, 6) = rz;
  q.block<3, 3>(9, 9) = rz;
  // G = -K_G(N): the textbook matrix of P = -N, and the arm's own: the
  // bar's end force f at the arm (its axial force and shears, global axes),
  // carried by the arm, does the work f . (R(theta) e - e - theta x e) when
  // the node turns by theta.  Its Hessian at theta = 0, by central
  // differences of the exact rotation, is the arm's geometric stiffness;
  // G holds its negative.
  const Eigen::Vector3d arm(0.1, -0.2, 0.3), f(-1900.0, 640.0, 1500.0);
  ArmForces arms;
  arms.origin = Eigen::Vector3d(7.0, 8.0, 9.0);  // no arm there: never read
  arms.extremity = f;
  auto work = [&](const Eigen::Vector3d& th) {
    const double angle = th.norm();
    const Eigen::Matrix3d r =
        angle == 0.0 ? Eigen::Matrix3d::Identity() : Eigen::AngleAxisd(angle, th / angle).toRotationMatrix();
    return f.dot(r * arm - arm - th.cross(arm));
  };
  const double h = 1e-3;
  Mat12 arm_block = Mat12::Zero();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const Eigen::Vector3d di = h * Eigen::Vector3d::Unit(i), dj = h * Eigen::Vector3d::Unit(j);
      arm_block(9 + i, 9 + j) = -(work(di + dj) - work(di - dj) - work(-di + dj) + work(-di - dj)) / (4.0 * h * h);
    }
  const Mat12 want = q.transpose() * (te.transpose() * t.transpose() * textbook_geometric(-N, e.norm()) * t * te) * q;
  const Mat12 want_arm = q.transpose() * arm_block * q;
  // The differences are good to about h^2 of the arm's terms.
  const Mat12 got = bar_geometric_matrix(b.bars[0], N, b.rot, &arms);
  expect_close(got - want_arm, want, 1e-6 * f.norm() * arm.norm() / want.cwiseAbs().maxCoeff());
  EXPECT_GT(want_arm.cwiseAbs().maxCoeff(), 0.1 * f.norm() * arm.norm());
  const std::vector<ArmForces> field{arms};
  expect_close(dense(assemble_geometric(b.bars, b.map, std::vector<double>{N}, b.rot, field).value()), got, 1e-13);
}

// A member whose end force reaches its node through a rigid arm along it
// (a load on a lever beyond a column's head): the arm carries the
// compression P and turns with the node, so the node's rotations about the
// two transverse axes see -P a on top of the member's own block (the arm's
// share is what makes k a tan(k L) = 1 the critical condition).
TEST(GeometricStiffness, ArmAlongTheBarAddsPTimesItsLengthOnTheTurns) {
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 5.5, 0, 0);
  auto& bar = add_bar(m, 1, 1, 2);
  bar.ecc_ex = vlx_model::Vec3{-1.5, 0.0, 0.0};
  const Prepared b(m);
  const double N = -1e5;
  // The axial force alone at the arm: N along the bar, no shear.
  ArmForces arms;
  arms.origin = Eigen::Vector3d(-N, 0.0, 0.0);
  arms.extremity = Eigen::Vector3d(N, 0.0, 0.0);
  const Mat12 g = bar_geometric_matrix(b.bars[0], N, b.rot, &arms);
  // The bar's own block from node 1 to the arm's end (4 m), carried to node 2.
  const Mat12 te = rigid_links(Eigen::Vector3d::Zero(), Eigen::Vector3d(-1.5, 0.0, 0.0));
  const Mat12 t = block_diag4(direction_cosines(Eigen::Vector3d::Zero(), Eigen::Vector3d(4.0, 0, 0)));
  Mat12 want = te.transpose() * t.transpose() * textbook_geometric(-N, 4.0) * t * te;
  want(10, 10) += -N * 1.5;
  want(11, 11) += -N * 1.5;
  expect_close(g, want, 1e-12);
  EXPECT_EQ(g(9, 9), 0.0);  // nothing about the member's own axis
}

TEST(GeometricStiffness, ReleasedBarIsCondensedWithItsElasticOperator) {
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 4, 0, 0);
  auto& bar = add_bar(m, 1, 1, 2);
  bar.releases.rz_or = bar.releases.rz_ex = true;
  const Prepared b(m);
  const Mat12 g = bar_geometric_matrix(b.bars[0], -50.0, b.rot);  // along X: global = local
  for (int i = 0; i < 12; ++i)
    for (int r : {5, 11}) {
      EXPECT_EQ(g(r, i), 0.0);
      EXPECT_EQ(g(i, r), 0.0);
    }
  // With both rotations free the chord term is what remains: P/L.
  EXPECT_NEAR(g(1, 1), 50.0 / 4.0, 1e-12);
}

TEST(MassAssembly, TextbookBlocksAndTorsionalInertia) {
  const double L = 3.0, rho = 7850.0, A = 0.01, Iy = 3e-5, Iz = 4e-5;
  for (std::optional<double> ipol : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{9e-5}}) {
    vlx_model::Props p = props(A, 2e-5, Iy, Iz);
    p.ipol = ipol;
    Model m = base_model(vlx_model::AnalysisOption::Spatiale, p);
    add_node(m, 1, 0, 0, 0);
    add_node(m, 2, L, 0, 0);
    add_bar(m, 1, 1, 2);
    fix(m, 1);
    const Prepared b(m);
    const Eigen::MatrixXd mm = assemble_mass(b.bars, b.map, b.rot);
    const double ml = rho * A * L;
    EXPECT_NEAR(mm(0, 0), 2 * ml / 6, 1e-12);
    EXPECT_NEAR(mm(1, 1), 156 * ml / 420, 1e-12);
    EXPECT_NEAR(mm(1, 5), -22 * L * ml / 420, 1e-12);
    EXPECT_NEAR(mm(2, 4), 22 * L * ml / 420, 1e-12);
    EXPECT_NEAR(mm(5, 5), 4 * L * L * ml / 420 + 2 * rho * Iz * L / 6, 1e-12);
    EXPECT_NEAR(mm(4, 4), 4 * L * L * ml / 420 + 2 * rho * Iy * L / 6, 1e-12);
    const double polar = ipol && *ipol > 0 ? *ipol : Iy + Iz;
    EXPECT_NEAR(mm(3, 3), 2 * rho * polar * L / 6, 1e-15);
  }
}

TEST(MassAssembly, RigidBodyMassOfAFrameIsRhoAL) {
  Model m = base_model();
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 0, 0, 3);
  add_node(m, 3, 4, 0, 3);
  add_node(m, 4, 4, 3, 5);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3, 0.3);
  add_bar(m, 3, 3, 4);
  vlx_model::Material light = m.materials[0];
  light.id = 2;
  light.rho.reset();
  m.materials.push_back(light);
  add_bar(m, 4, 1, 4).material = 2;  // massless
  const Prepared b(m);
  const Eigen::MatrixXd mm = assemble_mass(b.bars, b.map, b.rot);
  const double total = 7850.0 * 0.01 * (3.0 + 4.0 + std::sqrt(13.0));
  for (int dir = 0; dir < 3; ++dir) {
    Eigen::VectorXd r = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(b.map.n_free));
    for (size_t p = 0; p < 4; ++p) r[static_cast<Eigen::Index>(b.map.entries[6 * p + dir])] = 1.0;
    EXPECT_NEAR(r.dot(mm * r), total, 1e-10 * total) << dir;
  }
  // Symmetric up to the rounding of the turn, and the same bits on a second assembly.
  EXPECT_LT((mm - mm.transpose()).cwiseAbs().maxCoeff(), 1e-14 * mm.cwiseAbs().maxCoeff());
  const Eigen::MatrixXd again = assemble_mass(b.bars, b.map, b.rot);
  EXPECT_EQ(std::memcmp(mm.data(), again.data(), sizeof(double) * mm.size()), 0);

  // Skew axes at node 3 turn its rows and columns: M_skew = Q^T M Q.
  Model skew = m;
  fix(skew, 3, {false, false, false, false, false, false}, 0.8);
  const Prepared bs(skew);
  const Eigen::MatrixXd ms = assemble_mass(bs.bars, bs.map, bs.rot);
  Eigen::MatrixXd q = Eigen::MatrixXd::Identity(mm.rows(), mm.cols());
  const Eigen::Matrix3d rz = Eigen::AngleAxisd(0.8, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  q.block<3, 3>(12, 12) = rz;
  q.block<3, 3>(15, 15) = rz;
  expect_close(ms, q.transpose() * mm * q, 1e-14);

  Model none = m;
  for (auto& mat : none.materials) mat.rho = 0.0;
  const Prepared bn(none);
  EXPECT_EQ(assemble_mass(bn.bars, bn.map, bn.rot).cwiseAbs().maxCoeff(), 0.0);
}
