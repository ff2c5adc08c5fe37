// Equivalent nodal loads of every load kind against closed-form fixed-end
// forces, exact integrals of the shape functions (composite Simpson) and the
// free deformation of cantilevers; releases, offsets, imposed displacements,
// skew nodes and the error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/force_flow.hpp"
#include "fixtures.hpp"

using namespace vlx_assembly;
using namespace vlx_test;
using vlx_model::LoadFrame;

namespace {

constexpr double kE = 2.1e11, kNu = 0.3, kA = 0.01, kJ = 2e-5, kIy = 3e-5, kIz = 4e-5;
constexpr double kG = kE / (2 * (1 + kNu));

struct BarRig : Prepared {
  using Prepared::Prepared;
  vlx_base::Result<LoadVectors, AssemblyError> run(std::vector<vlx_model::Load> loads) const {
    vlx_model::LoadCase lc;
    lc.id = 1;
    lc.loads = std::move(loads);
    return assemble_loads(lc, index, bars, map, rot);
  }
  Vec12 bar_loads(std::vector<vlx_model::Load> loads, size_t bar = 0) const {
    auto r = run(std::move(loads));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? Vec12(r->bar_end_loads[bar]) : Vec12(Vec12::Zero());
  }
  // Displacements of the free DOFs under the case's right-hand side.
  Eigen::VectorXd solve(std::vector<vlx_model::Load> loads) const {
    const auto k = assemble_stiffness(bars, map, {}).value();
    Eigen::MatrixXd kd = Eigen::MatrixXd::Zero(map.n_free, map.n_free);
    for (uint64_t j = 0; j < k.cols(); ++j)
      for (uint64_t p = k.col_ptr()[j]; p < k.col_ptr()[j + 1]; ++p) kd(k.row_idx()[p], j) += k.values()[p];
    const LoadVectors lv = run(std::move(loads)).value();
    return kd.ldlt().solve(Eigen::Map<const Eigen::VectorXd>(lv.rhs.data(), map.n_free));
  }
};

// One bar from the origin to `end`, clamped at the origin when `clamp`.
Model one_bar(Eigen::Vector3d end, bool clamp = true) {
  Model m = base_model(vlx_model::AnalysisOption::Spatiale, props(kA, kJ, kIy, kIz), kE, kNu);
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, end.x(), end.y(), end.z());
  add_bar(m, 7, 1, 2);
  if (clamp) fix(m, 1);
  return m;
}

// Work-equivalent loads of a local distributed intensity q(xi) on [lo, hi].
Vec12 integrated(const std::function<Eigen::Vector3d(double)>& q, double lo, double hi, double L) {
  auto comp = [&](std::function<double(double)> f) { return simpson([&](double xi) { return f(xi) * L; }, lo, hi); };
  Vec12 f = Vec12::Zero();
  f[0] = comp([&](double xi) { return (1 - xi) * q(xi)[0]; });
  f[6] = comp([&](double xi) { return xi * q(xi)[0]; });
  const int xy[4] = {1, 5, 7, 11}, xz[4] = {2, 4, 8, 10};
  const double sz[4] = {1, -1, 1, -1};
  for (int i = 0; i < 4; ++i) {
    f[xy[i]] = comp([&](double xi) { return hermite_fn(i, xi, L) * q(xi)[1]; });
    f[xz[i]] = comp([&](double xi) { return sz[i] * hermite_fn(i, xi, L) * q(xi)[2]; });
  }
  return f;
}

void expect_vec_close(const Vec12& got, const Vec12& want, double rel) {
  expect_close(Eigen::MatrixXd(got), Eigen::MatrixXd(want), rel);
}

}  // namespace

TEST(LoadVectors, EmptyCaseHasZeroVectorsOfTheRightSizes) {
  BarRig s(one_bar({3, 0, 0}));
  const LoadVectors lv = s.run({}).value();
  EXPECT_EQ(lv.full, std::vector<double>(12, 0.0));
  EXPECT_EQ(lv.rhs, std::vector<double>(6, 0.0));
  ASSERT_EQ(lv.bar_end_loads.size(), 1u);
  EXPECT_EQ(lv.bar_end_loads[0], Vec12::Zero());
  EXPECT_TRUE(lv.imposed.empty());
}

TEST(LoadVectors, UniformLocalLoadClosedForm) {
  BarRig s(one_bar({2, 0, 0}));
  const double qy = 3.0;
  Vec12 want;
  want << 0, qy, 0, 0, 0, qy / 3, 0, qy, 0, 0, 0, -qy / 3;
  expect_vec_close(s.bar_loads({vlx_model::BarUniform{7, 0, qy, 0, LoadFrame::Local}}), want, 1e-15);
}

TEST(LoadVectors, DistributedAndPointLoadsMatchShapeFunctionIntegrals) {
  // An inclined, rolled bar so that global loads have all three local parts.
  Model m = one_bar({3, 1.5, 2});
  m.bars[0].beta = 0.3;
  BarRig s(m);
  const double L = s.bars[0].length;
  const Eigen::Matrix3d r = s.bars[0].frame;
  const Eigen::Vector3d w1(1.0, -2.0, 4.0), w2(-3.0, 0.5, 2.0), wm(2.0, 2.0, -1.0);
  auto lin = [](Eigen::Vector3d a, Eigen::Vector3d b, double x1, double x2) {
    return [=](double xi) -> Eigen::Vector3d { return a + (b - a) * ((xi - x1) / (x2 - x1)); };
  };
  auto para = [](Eigen::Vector3d a, Eigen::Vector3d mid, Eigen::Vector3d b) {
    return [=](double xi) -> Eigen::Vector3d {
      return 2 * (xi - 0.5) * (xi - 1) * a - 4 * xi * (xi - 1) * mid + 2 * xi * (xi - 0.5) * b;
    };
  };
  struct Case {
    const char* name;
    vlx_model::Load load;
    Vec12 want;
  };
  const std::vector<Case> cases = {
      {"uniform global", vlx_model::BarUniform{7, w1.x(), w1.y(), w1.z(), LoadFrame::Global},
       integrated([&](double) { return Eigen::Vector3d(r * w1); }, 0, 1, L)},
      {"linear full span", vlx_model::BarLinear{7, w1.x(), w1.y(), w1.z(), w2.x(), w2.y(), w2.z(), 0.0, 1.0, LoadFrame::Local},
       integrated(lin(w1, w2, 0, 1), 0, 1, L)},
      {"linear partial", vlx_model::BarLinear{7, w1.x(), w1.y(), w1.z(), w2.x(), w2.y(), w2.z(), 0.2, 0.7, LoadFrame::Local},
       integrated(lin(w1, w2, 0.2, 0.7), 0.2, 0.7, L)},
      {"linear reversed range", vlx_model::BarLinear{7, w1.x(), w1.y(), w1.z(), w2.x(), w2.y(), w2.z(), 0.9, 0.3, LoadFrame::Local},
       integrated(lin(w1, w2, 0.9, 0.3), 0.3, 0.9, L)},
      {"linear clamped range", vlx_model::BarLinear{7, w1.x(), w1.y(), w1.z(), w2.x(), w2.y(), w2.z(), -0.5, 0.5, LoadFrame::Local},
       integrated(lin(w1, w2, -0.5, 0.5), 0.0, 0.5, L)},
      {"linear equal intensities over 0.5 L",
       vlx_model::BarLinear{7, w1.x(), w1.y(), w1.z(), w1.x(), w1.y(), w1.z(), 0.2, 0.7, LoadFrame::Local},
       integrated([&](double) { return w1; }, 0.2, 0.7, L)},
      {"linear empty range", vlx_model::BarLinear{7, w1.x(), w1.y(), w1.z(), w2.x(), w2.y(), w2.z(), 0.4, 0.4, LoadFrame::Local},
       Vec12::Zero()},
      {"parabolic", vlx_model::BarParabolic{7, w1.x(), w1.y(), w1.z(), wm.x(), wm.y(), wm.z(), w2.x(), w2.y(), w2.z(), LoadFrame::Local},
       integrated(para(w1, wm, w2), 0, 1, L)},
      {"parabolic global", vlx_model::BarParabolic{7, w1.x(), w1.y(), w1.z(), wm.x(), wm.y(), wm.z(), w2.x(), w2.y(), w2.z(), LoadFrame::Global},
       integrated([&](double xi) { return Eigen::Vector3d(r * para(w1, wm, w2)(xi)); }, 0, 1, L)},
  };
  for (const Case& c : cases) expect_vec_close(s.bar_loads({c.load}), c.want, 1e-11);
}

TEST(LoadVectors, ConcentratedForceTextbookFixedEndForces) {
  BarRig s(one_bar({5, 0, 0}));
  const double L = 5, at = 0.3, a = at * L, b = L - a, P = 7.0, Q = -2.0, H = 1.5;
  Vec12 want = Vec12::Zero();
  want[0] = H * b / L;
  want[6] = H * a / L;
  want[1] = P * b * b * (L + 2 * a) / (L * L * L);
  want[7] = P * a * a * (L + 2 * b) / (L * L * L);
  want[5] = P * a * b * b / (L * L);
  want[11] = -P * a * a * b / (L * L);
  want[2] = Q * b * b * (L + 2 * a) / (L * L * L);
  want[8] = Q * a * a * (L + 2 * b) / (L * L * L);
  want[4] = -Q * a * b * b / (L * L);
  want[10] = Q * a * a * b / (L * L);
  expect_vec_close(s.bar_loads({vlx_model::BarConcentrated{7, at, H, P, Q, 0.0, 0.0, 0.0, LoadFrame::Local}}), want, 1e-14);
}

TEST(LoadVectors, ProjectedLoadIsPerUnitLengthAcrossItsDirection) {
  const double deg30 = std::numbers::pi / 6;
  BarRig s(one_bar({4 * std::cos(deg30), 0, 4 * std::sin(deg30)}, false));
  const double q = 10.0;
  const LoadVectors lv = s.run({vlx_model::BarUniform{7, 0, 0, -q, LoadFrame::Projected}}).value();
  // Vertical total = q cos 30 per unit bar length times L.
  EXPECT_NEAR(lv.full[2] + lv.full[8], -q * std::cos(deg30) * 4.0, 1e-12);
  EXPECT_NEAR(lv.full[0] + lv.full[6], 0.0, 1e-12);
  // A load along the bar has no projection.
  const LoadVectors along =
      s.run({vlx_model::BarUniform{7, std::cos(deg30), 0, std::sin(deg30), LoadFrame::Projected}}).value();
  for (double v : along.full) EXPECT_NEAR(v, 0.0, 1e-15);
}

TEST(LoadVectors, TendonForceFlowIsItsAxialFlowAndTransverseLoadInTheTendonsPlane) {
  // A 20 m concrete girder (C40: A 0.62 m2, I 0.18 / 0.09 m4) lying across
  // the global axes; 3.6 MN of strands whose force fraction falls from 0.95
  // as f = 0.95 - 0.08 xi + 0.05 xi^2 along a parabolic drape e = -0.25 -
  // 1.2 xi (1 - xi), in the plane of local (0, 0.6, -0.8), taken off (scale
  // -0.5).  Cut into two pieces of the same polynomials.
  Model m = base_model(vlx_model::AnalysisOption::Spatiale, props(0.62, 0.05, 0.18, 0.09), 3.5e10, 0.2);
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 12.0, 0.0, 16.0);
  add_bar(m, 7, 1, 2, 0.4);
  BarRig s(m);
  const double L = s.bars[0].length, P = 3.6e6, scale = -0.5, dy = 0.6, dz = -0.8;
  const vlx_model::FlowPoly f{0.95, -0.08, 0.05, 0, 0, 0}, e{-0.25, -1.2, 1.2, 0, 0, 0};
  vlx_model::FlowPoly fe{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) fe[i + j] += f[i] * e[j];
  auto flow = std::make_shared<vlx_model::ForceFlow>();
  flow->force = P;
  flow->length = L;
  flow->f_origin = 0.95, flow->f_extremity = 0.92;
  flow->e_origin = flow->e_extremity = -0.25;
  flow->e_largest = 0.55;
  flow->pieces = {{0.0, 0.4, f, fe}, {0.4, 1.0, f, fe}};
  flow->settle();
  // q_x = P f' / L, q_t = P (f e)'' / L^2, drawn here from the polynomials.
  const auto q = [&](double xi) -> Eigen::Vector3d {
    const double df = f[1] + 2 * f[2] * xi;
    const double d2m = 2 * fe[2] + 6 * fe[3] * xi + 12 * fe[4] * xi * xi;
    const double t = scale * P * d2m / (L * L);
    return {scale * P * df / L, t * dy, t * dz};
  };
  vlx_model::BarForceFlow load{7, flow, scale, dy, dz};
  expect_vec_close(s.bar_loads({load}), integrated(q, 0, 1, L), 1e-12);

  // On a girder whose section deforms in shear the record's end loads are
  // closed by its flexibility as those of the same loads given as one
  // parabolic load (its flows are one parabola along the whole bar here).
  m.sections[0].kind = vlx_model::SectionConstant{[] {
    vlx_model::Props p = props(0.62, 0.05, 0.18, 0.09);
    p.sy = 0.52, p.sz = 0.31;  // the webs' and flanges' shear areas
    return p;
  }()};
  BarRig shear(m);
  const Eigen::Vector3d q0 = q(0.0), qm = q(0.5), q1 = q(1.0);
  const vlx_model::BarParabolic drawn{7, q0.x(), q0.y(), q0.z(), qm.x(), qm.y(), qm.z(), q1.x(), q1.y(), q1.z(),
                                      LoadFrame::Local};
  const Vec12 closed = shear.bar_loads({load}), want = shear.bar_loads({drawn});
  expect_vec_close(closed, want, 1e-11);
  // The closure moves the end moments away from the Hermite ones.
  EXPECT_GT(std::abs(closed[5] - integrated(q, 0, 1, L)[5]), 1e-6 * std::abs(closed[5]));
}

TEST(LoadVectors, ImposedStrainsReproduceTheFreeDeformationOfACantilever) {
  const double L = 4.0;
  BarRig s(one_bar({L, 0, 0}));
  // Free DOFs are the extremity's ux, uy, uz, rx, ry, rz.
  const vlx_model::Strain4 e0{1e-4, 2e-4, -3e-4, 5e-4}, em{-2e-4, 1e-4, 4e-4, 1e-4}, e1{3e-4, -1e-4, 1e-4, -2e-4};
  auto tip = [&](const std::function<vlx_model::Strain4(double)>& k, double lo, double hi) {
    // u = int eps, rx = int kx, ry = -int w'', rz = int v'', v = int v'' (L - x), w = int w'' (L - x).
    auto I = [&](int c, bool lever) {
      return simpson([&](double xi) { return k(xi)[c] * (lever ? L * (1 - xi) : 1.0) * L; }, lo, hi);
    };
    Eigen::VectorXd u(6);
    u << I(0, false), I(3, true), I(2, true), I(1, false), -I(2, false), I(3, false);
    return u;
  };
  auto lin = [&](double x1, double x2) {
    return [=](double xi) {
      vlx_model::Strain4 e;
      for (int c = 0; c < 4; ++c) e[c] = e0[c] + (e1[c] - e0[c]) * (xi - x1) / (x2 - x1);
      return e;
    };
  };
  auto para = [&](double xi) {
    vlx_model::Strain4 e;
    for (int c = 0; c < 4; ++c)
      e[c] = 2 * (xi - 0.5) * (xi - 1) * e0[c] - 4 * xi * (xi - 1) * em[c] + 2 * xi * (xi - 0.5) * e1[c];
    return e;
  };
  struct Case {
    const char* name;
    vlx_model::Load load;
    Eigen::VectorXd want;
  };
  const std::vector<Case> cases = {
      {"uniform", vlx_model::ImposedStrain{7, e0[0], e0[1], e0[2], e0[3]}, tip([&](double) { return e0; }, 0, 1)},
      {"linear range", vlx_model::ImposedStrainLinear{7, 0.25, 0.75, e0, e1}, tip(lin(0.25, 0.75), 0.25, 0.75)},
      {"linear full", vlx_model::ImposedStrainLinear{7, 0.0, 1.0, e0, e1}, tip(lin(0.0, 1.0), 0, 1)},
      {"parabolic", vlx_model::ImposedStrainParabolic{.bar = 7, .e0 = e0, .emid = em, .e1 = e1, .flow = {}, .flow_integrals = {}}, tip(para, 0, 1)},
  };
  for (const Case& c : cases) {
    const Eigen::VectorXd u = s.solve({c.load});
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(u[i], c.want[i], 1e-12 + 1e-9 * c.want.cwiseAbs().maxCoeff()) << c.name << " " << i;
  }
}

TEST(LoadVectors, ImposedStrainClosedFormOnAFixedFixedBar) {
  BarRig s(one_bar({3, 0, 0}));
  const double eps = 2e-4, kx = 1e-3, ky = -2e-3, kz = 3e-3;
  Vec12 want;
  want << -kE * kA * eps, 0, 0, -kG * kJ * kx, kE * kIy * ky, -kE * kIz * kz, kE * kA * eps, 0, 0, kG * kJ * kx,
      -kE * kIy * ky, kE * kIz * kz;
  expect_vec_close(s.bar_loads({vlx_model::ImposedStrain{7, eps, kx, ky, kz}}), want, 1e-15);
}

TEST(LoadVectors, ThermalBowsTheBarAwayFromItsHotFace) {
  const double L = 5.0, alpha = 1.2e-5, dt = 30.0, gy = 40.0, gz = -25.0;
  BarRig s(one_bar({L, 0, 0}));
  const Eigen::VectorXd u = s.solve({vlx_model::Thermal{7, dt, gy, gz}});
  // Free thermal deformation: fibre strain alpha (dt + gy y + gz z) = eps - y v'' - z w''.
  EXPECT_NEAR(u[0], alpha * dt * L, 1e-15);
  EXPECT_NEAR(u[1], -alpha * gy * L * L / 2, 1e-14);  // away from the hot +y face
  EXPECT_NEAR(u[2], -alpha * gz * L * L / 2, 1e-14);
  EXPECT_NEAR(u[5], -alpha * gy * L, 1e-14);          // rz = v'
  EXPECT_NEAR(u[4], alpha * gz * L, 1e-14);           // ry = -w'
  // A restrained bar heated on +y is compressed on that face: its internal
  // Mz = -(equivalent load at the extremity) makes sigma(+y) = -Mz y / Iz < 0.
  const Vec12 f = s.bar_loads({vlx_model::Thermal{7, 0.0, gy, 0.0}});
  EXPECT_NEAR(f[11], -kE * kIz * alpha * gy, 1e-9);
}

TEST(LoadVectors, DislocationsOfACantilever) {
  const double L = 4.0, at = 0.25;
  BarRig s(one_bar({L, 0, 0}));
  const vlx_model::Strain4 jump{1e-3, 2e-3, 3e-3, -4e-3};
  const Eigen::VectorXd u = s.solve({vlx_model::Dislocation{7, at, jump}});
  const double lever = L * (1 - at);
  // The third jump works like the imposed w'' (kappa_y): a kink of slope
  // dthy in w, so the extremity turns by -dthy about y.
  Eigen::VectorXd want(6);
  want << jump[0], jump[3] * lever, jump[2] * lever, jump[1], -jump[2], jump[3];
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(u[i], want[i], 1e-14) << i;

  // The transverse slip's loads do not depend on where it lies.
  const Vec12 f1 = s.bar_loads({vlx_model::ShearDislocation{7, 0.1, 1e-3, -2e-3}});
  const Vec12 f2 = s.bar_loads({vlx_model::ShearDislocation{7, 0.8, 1e-3, -2e-3}});
  EXPECT_EQ(f1, f2);
  const double vy = 1e-3, vz = -2e-3, L2 = L * L, L3 = L2 * L;
  Vec12 want_f;
  want_f << 0, 12 * kE * kIz * vy / L3, 12 * kE * kIy * vz / L3, 0, -6 * kE * kIy * vz / L2, 6 * kE * kIz * vy / L2, 0,
      -12 * kE * kIz * vy / L3, -12 * kE * kIy * vz / L3, 0, -6 * kE * kIy * vz / L2, 6 * kE * kIz * vy / L2;
  expect_vec_close(f1, want_f, 1e-14);
}

TEST(LoadVectors, VaryingSectionWithEqualStationsMatchesConstant) {
  const vlx_model::Props p = props(kA, kJ, kIy, kIz);
  Model mc = one_bar({3, 1, 0});
  Model mv = mc;
  mv.sections[0].kind = vlx_model::SectionVarLin{p, p, 'y'};
  BarRig sc(mc), sv(mv);
  const vlx_model::Strain4 e0{1e-4, 2e-4, -3e-4, 5e-4}, e1{3e-4, -1e-4, 1e-4, -2e-4};
  const std::vector<vlx_model::Load> loads = {
      vlx_model::ImposedStrain{7, 1e-4, 2e-4, 3e-4, 4e-4},
      vlx_model::ImposedStrainLinear{7, 0.1, 0.6, e0, e1},
      vlx_model::ImposedStrainParabolic{.bar = 7, .e0 = e0, .emid = e1, .e1 = e0, .flow = {}, .flow_integrals = {}},
      vlx_model::Thermal{7, 10, 5, -3},
      vlx_model::Dislocation{7, 0.4, e1},
      vlx_model::ShearDislocation{7, 0.4, 1e-3, 2e-3},
      vlx_model::SelfWeight{0, 0, -9.81},
  };
  for (const auto& l : loads) expect_vec_close(sv.bar_loads({l}), sc.bar_loads({l}), 1e-12);
}

TEST(LoadVectors, SelfWeightEqualsTheUniformLoadItStandsFor) {
  Model m = one_bar({3, 1, 2}, false);
  // Offsets at both ends: the weight acts on the bar between them.
  m.bars[0].ecc_or = vlx_model::Vec3{0.1, -0.2, 0.3};
  m.bars[0].ecc_ex = vlx_model::Vec3{0.0, 0.4, -0.1};
  BarRig s(m);
  const double w = 7850.0 * kA;
  const LoadVectors sw = s.run({vlx_model::SelfWeight{0.5, 0, -9.81}}).value();
  const LoadVectors bu = s.run({vlx_model::BarUniform{7, 0.5 * w, 0, -9.81 * w, LoadFrame::Global}}).value();
  for (size_t j = 0; j < 12; ++j) EXPECT_NEAR(sw.full[j], bu.full[j], 1e-12 * 9.81 * w * 4) << j;
  expect_vec_close(sw.bar_end_loads[0], bu.bar_end_loads[0], 1e-14);
  // The offsets move moments onto the nodes: without them the moments differ.
  Model plain = m;
  plain.bars[0].ecc_or.reset();
  plain.bars[0].ecc_ex.reset();
  const LoadVectors pw = BarRig(plain).run({vlx_model::SelfWeight{0.5, 0, -9.81}}).value();
  EXPECT_GT(std::abs(pw.full[3] - sw.full[3]), 1e-3);

  // A tapered bar weighs like the linear load of its end areas; a bar
  // without density weighs nothing.
  Model tap = one_bar({4, 0, 0}, false);
  vlx_model::Props p2 = props(3 * kA, kJ, kIy, kIz);
  tap.sections[0].kind = vlx_model::SectionVarLin{props(kA, kJ, kIy, kIz), p2, 'y'};
  BarRig st(tap);
  const double g = -9.81;
  expect_vec_close(st.bar_loads({vlx_model::SelfWeight{0, 0, g}}),
                   st.bar_loads({vlx_model::BarLinear{7, 0, 0, 7850 * kA * g, 0, 0, 7850 * 3 * kA * g, 0, 1, LoadFrame::Global}}),
                   1e-14);
  tap.materials[0].rho.reset();
  EXPECT_EQ(BarRig(tap).bar_loads({vlx_model::SelfWeight{}}), Vec12::Zero());
}

TEST(LoadVectors, ReleaseRedistributesTheFixedEndMoment) {
  Model m = one_bar({6, 0, 0});
  m.bars[0].releases.rz_ex = true;
  BarRig s(m);
  const double q = 5.0, L = 6.0;
  const Vec12 f = s.bar_loads({vlx_model::BarUniform{7, 0, q, 0, LoadFrame::Local}});
  // Propped cantilever: 5qL/8 and qL^2/8 at the clamped end, 3qL/8 at the pin.
  EXPECT_EQ(f[11], 0.0);
  EXPECT_NEAR(f[1], 5 * q * L / 8, 1e-12);
  EXPECT_NEAR(f[5], q * L * L / 8, 1e-12);
  EXPECT_NEAR(f[7], 3 * q * L / 8, 1e-12);
}

TEST(LoadVectors, ImposedSupportDisplacements) {
  const double L = 3.0, d = 0.01;
  BarRig s(one_bar({L, 0, 0}));
  // Two loads of the same DOF: the later value counts, both are listed.
  const LoadVectors lv = s.run({vlx_model::SupportDisp{1, {std::nullopt, 0.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
                                vlx_model::SupportDisp{1, {std::nullopt, d, std::nullopt, std::nullopt, std::nullopt, 0.0}}})
                            .value();
  ASSERT_EQ(lv.imposed.size(), 3u);
  EXPECT_EQ(lv.imposed[0], (std::pair<size_t, double>{1, 0.5}));
  EXPECT_EQ(lv.imposed[1], (std::pair<size_t, double>{1, d}));
  EXPECT_EQ(lv.imposed[2], (std::pair<size_t, double>{5, 0.0}));
  const double ei = kE * kIz;
  EXPECT_NEAR(lv.rhs[1], 12 * ei / (L * L * L) * d, 1e-6);
  EXPECT_NEAR(lv.rhs[5], -6 * ei / (L * L) * d, 1e-6);
  EXPECT_EQ(lv.full, std::vector<double>(12, 0.0));

  auto free_dof = s.run({vlx_model::SupportDisp{2, {std::nullopt, std::nullopt, 0.1, std::nullopt, std::nullopt, std::nullopt}}});
  ASSERT_FALSE(free_dof.ok());
  EXPECT_EQ(free_dof.error().message(),
            "unsupported: imposed displacement on a free DOF (node 2 comp 2); block it with a support, or, where a "
            "spring holds it (a foundation on springs settling), keep the spring: draw it as a short bar "
            "from a blocked node and impose the settlement at that foot, or apply the nodal force k·d");
}

TEST(LoadVectors, SkewNodeAxes) {
  const double L = 3.0, d = 0.01, alpha = std::numbers::pi / 2;
  // The skew node's x' is global Y: imposing its dx moves it across the bar.
  Model skew = one_bar({L, 0, 0}, false);
  fix(skew, 1, {true, true, true, true, true, true}, alpha);
  Model plain = one_bar({L, 0, 0});
  const auto disp = [&](int c) {
    vlx_model::Opt6 o;
    o[c] = d;
    return vlx_model::SupportDisp{1, o};
  };
  const LoadVectors a = BarRig(skew).run({disp(0)}).value();
  const LoadVectors b = BarRig(plain).run({disp(1)}).value();
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(a.rhs[i], b.rhs[i], 1e-6) << i;

  // Nodal forces at a skew node: unchanged in the full vector, turned by Q^T
  // in the right-hand side.
  Model m = one_bar({L, 0, 0});
  fix(m, 2, {false, false, true, false, false, false}, 0.4);
  BarRig s(m);
  const LoadVectors lv = s.run({vlx_model::NodalForce{2, 3.0, 4.0, 5.0, 1.0, 2.0, 6.0}}).value();
  EXPECT_EQ(std::vector<double>(lv.full.begin() + 6, lv.full.end()), (std::vector<double>{3, 4, 5, 1, 2, 6}));
  const double c = std::cos(0.4), sn = std::sin(0.4);
  ASSERT_EQ(lv.rhs.size(), 5u);
  EXPECT_NEAR(lv.rhs[0], c * 3 + sn * 4, 1e-15);
  EXPECT_NEAR(lv.rhs[1], -sn * 3 + c * 4, 1e-15);
  EXPECT_NEAR(lv.rhs[2], c * 1 + sn * 2, 1e-15);
  EXPECT_NEAR(lv.rhs[3], -sn * 1 + c * 2, 1e-15);
  EXPECT_EQ(lv.rhs[4], 6.0);
}

TEST(LoadVectors, ErrorTexts) {
  BarRig s(one_bar({3, 0, 0}));
  const vlx_model::Strain4 z{};
  struct Case {
    vlx_model::Load load;
    const char* want;
  };
  const std::vector<Case> cases = {
      {vlx_model::NodalForce{9, 1, 0, 0, 0, 0, 0}, "bad reference: load node 9"},
      {vlx_model::SupportDisp{9, {}}, "bad reference: load node 9"},
      {vlx_model::BarUniform{8, 0, 1, 0, LoadFrame::Global}, "bad reference: load bar 8"},
      {vlx_model::BarLinear{8}, "bad reference: load bar 8"},
      {vlx_model::BarParabolic{8}, "bad reference: load bar 8"},
      {vlx_model::BarConcentrated{8, 0.5}, "bad reference: load bar 8"},
      {vlx_model::ImposedStrain{8}, "bad reference: defor bar 8"},
      {vlx_model::ImposedStrainLinear{8, 0, 1, z, z}, "bad reference: defor-lin bar 8"},
      {vlx_model::ImposedStrainParabolic{.bar = 8, .e0 = z, .emid = z, .e1 = z, .flow = {}, .flow_integrals = {}}, "bad reference: defor-para bar 8"},
      {vlx_model::Dislocation{8, 0.5, z}, "bad reference: dislocation bar 8"},
      {vlx_model::ShearDislocation{8, 0.5}, "bad reference: shear-dislocation bar 8"},
      {vlx_model::Thermal{8, 1}, "bad reference: thermal bar 8"},
  };
  for (const Case& c : cases) {
    // The first failing load stops the case, whatever follows.
    auto r = s.run({vlx_model::NodalForce{2, 1, 0, 0, 0, 0, 0}, c.load, vlx_model::BarUniform{99}});
    ASSERT_FALSE(r.ok()) << c.want;
    EXPECT_EQ(r.error().message(), c.want);
  }
}
