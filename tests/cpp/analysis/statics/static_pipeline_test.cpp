// The static pipeline against closed forms of beam theory (cantilever,
// propped cantilever, continuous beam, portal sway by slope-deflection,
// restrained thermal gradient, simply supported span by end releases),
// global equilibrium, the residual gate and the non-finite check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "analysis/statics/static_pipeline.hpp"
#include "members.hpp"
#include "model/validate.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_model;

namespace {

constexpr double kE = 2.0e11;
constexpr double kIz = 2.0e-4;
constexpr double kIy = 1.0e-4;
constexpr double kA = 1.0e-2;

// A model with one material (E, nu 0.3) and one constant section.
Model base_model(AnalysisOption option, double area = kA) {
  Model m = vlx_members::one_section(vlx_members::props(area, 3.0e-4, kIy, kIz), kE, 0.3);
  m.option = option;
  m.materials[0].alpha_temp = 1.2e-5;
  return m;
}

using vlx_members::add_bar;
using vlx_members::add_node;

void support(Model& m, Id node, std::array<bool, 6> blocked) {
  Support s;
  s.node = node;
  s.blocked = blocked;
  s.kind = SupportRigid{};
  m.supports.push_back(s);
}

constexpr std::array<bool, 6> kFixed{true, true, true, true, true, true};
constexpr std::array<bool, 6> kPlaneFixed{true, true, false, false, false, true};
constexpr std::array<bool, 6> kPlanePin{true, true, false, false, false, false};
constexpr std::array<bool, 6> kPlaneRoller{false, true, false, false, false, false};

StaticResults solve(const Model& m) {
  auto r = solve_static(m);
  if (!r) ADD_FAILURE() << r.error().message();
  return std::move(r).value();
}

double disp(const StaticResults& r, Id node, size_t c, size_t k = 0) { return *r.node_disp(k, node, c); }
double reac(const StaticResults& r, Id node, size_t c, size_t k = 0) { return *r.reaction(k, node, c); }

TEST(StaticPipeline, CantileverTipDeflectionAndRotationInSpace) {
  const double L = 6.0, P = 2500.0;
  Model m = base_model(AnalysisOption::Spatiale);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  const Id bar = add_bar(m, a, b);
  support(m, a, kFixed);
  m.load_cases.push_back(LoadCase{1, "tip", {NodalForce{b, 0, -P, -P, 0, 0, 0}}});
  const StaticResults r = solve(m);
  ASSERT_EQ(r.cases.size(), 1u);
  EXPECT_NEAR(disp(r, b, 1), -P * L * L * L / (3 * kE * kIz), 1e-12);
  EXPECT_NEAR(disp(r, b, 5), -P * L * L / (2 * kE * kIz), 1e-12);
  EXPECT_NEAR(disp(r, b, 2), -P * L * L * L / (3 * kE * kIy), 1e-12);
  EXPECT_NEAR(disp(r, b, 4), P * L * L / (2 * kE * kIy), 1e-12);
  // The support carries the load and the moments P L.
  EXPECT_NEAR(reac(r, a, 1), P, 1e-7);
  EXPECT_NEAR(reac(r, a, 2), P, 1e-7);
  EXPECT_NEAR(reac(r, a, 5), P * L, 1e-6);
  EXPECT_NEAR(reac(r, a, 4), -P * L, 1e-6);
  // Internal forces at the ends are minus the origin and the extremity end forces.
  const BarForces& f = r.cases[0].bar_forces[0];
  EXPECT_EQ(f.bar, bar);
  for (size_t c = 0; c < 6; ++c) {
    EXPECT_DOUBLE_EQ(f.force_at(c, 0.0), c == 3 ? -f.f_local[3] : -f.f_local[c]);
    if (c != 3) { EXPECT_DOUBLE_EQ(f.force_at(c, 1.0), f.f_local[6 + c]); }
  }
  EXPECT_NEAR(f.force_at(5, 0.0), -P * L, 1e-6);  // hogging at the root
  EXPECT_NEAR(f.local_disp_at(1.0)[1], disp(r, b, 1), 1e-12);
}

TEST(StaticPipeline, AxialForceIsTensionPositive) {
  Model m = base_model(AnalysisOption::Plane);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 3, 0, 0);
  add_bar(m, a, b);
  support(m, a, kPlaneFixed);
  m.load_cases.push_back(LoadCase{1, "pull", {NodalForce{b, 1000.0, 0, 0, 0, 0, 0}}});
  m.load_cases.push_back(LoadCase{2, "push", {NodalForce{b, -1000.0, 0, 0, 0, 0, 0}}});
  const StaticResults r = solve(m);
  EXPECT_NEAR(r.cases[0].bar_forces[0].force_at(0, 0.3), 1000.0, 1e-8);
  EXPECT_NEAR(r.cases[1].bar_forces[0].force_at(0, 0.3), -1000.0, 1e-8);
  EXPECT_EQ(r.cases[1].case_id, 2);
}

// Propped cantilever (fixed at 0, roller at L) under uniform q, meshed in
// four bars: R_B = 3qL/8, R_A = 5qL/8, M_A = qL^2/8.
TEST(StaticPipeline, ProppedCantileverReactions) {
  const double L = 8.0, q = 1200.0;
  Model m = base_model(AnalysisOption::Plane);
  Id prev = add_node(m, 0, 0, 0);
  const Id first = prev;
  LoadCase lc{1, std::nullopt, {}};
  for (int k = 1; k <= 4; ++k) {
    const Id n = add_node(m, L * k / 4.0, 0, 0);
    const Id b = add_bar(m, prev, n);
    lc.loads.push_back(BarUniform{b, 0, -q, 0, LoadFrame::Global});
    prev = n;
  }
  support(m, first, kPlaneFixed);
  support(m, prev, kPlaneRoller);
  m.load_cases.push_back(lc);
  const StaticResults r = solve(m);
  EXPECT_NEAR(reac(r, prev, 1), 3 * q * L / 8, 1e-6);
  EXPECT_NEAR(reac(r, first, 1), 5 * q * L / 8, 1e-6);
  EXPECT_NEAR(reac(r, first, 5), q * L * L / 8, 1e-6);
  // Root moment from the first bar's internal force: hogging -qL^2/8.
  EXPECT_NEAR(r.cases[0].bar_forces[0].force_at(5, 0.0), -q * L * L / 8, 1e-6);
}

// Two equal spans under uniform q: reactions 3qL/8, 10qL/8, 3qL/8 and the
// support moment -qL^2/8.
TEST(StaticPipeline, TwoSpanContinuousBeam) {
  const double L = 12.0, q = 900.0;
  Model m = base_model(AnalysisOption::Plane);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0), c = add_node(m, 2 * L, 0, 0);
  const Id b1 = add_bar(m, a, b), b2 = add_bar(m, b, c);
  support(m, a, kPlanePin);
  support(m, b, kPlaneRoller);
  support(m, c, kPlaneRoller);
  m.load_cases.push_back(
      LoadCase{1, std::nullopt, {BarUniform{b1, 0, -q, 0, LoadFrame::Local}, BarUniform{b2, 0, -q, 0, LoadFrame::Local}}});
  const StaticResults r = solve(m);
  EXPECT_NEAR(reac(r, a, 1), 3 * q * L / 8, 1e-6);
  EXPECT_NEAR(reac(r, b, 1), 10 * q * L / 8, 1e-6);
  EXPECT_NEAR(reac(r, c, 1), 3 * q * L / 8, 1e-6);
  EXPECT_NEAR(r.cases[0].bar_forces[0].force_at(5, 1.0), -q * L * L / 8, 1e-6);
  // Span moment maximum at 3L/8: 9qL^2/128.
  EXPECT_NEAR(r.cases[0].bar_forces[0].force_at(5, 3.0 / 8.0), 9 * q * L * L / 128, 1e-6);
}

// Fixed-base portal, lateral load H at beam level, axial strains made
// negligible.  Slope-deflection with c = EIc/h, b = EIb/L and antisymmetric
// joint rotations theta: joint balance 2c(2 theta - 3 psi) + 6 b theta = 0 and
// storey shear H = (12 c / h)(2 psi - theta), psi = sway / h.
TEST(StaticPipeline, PortalSwayMatchesSlopeDeflection) {
  const double h = 4.0, Lb = 6.0, H = 10000.0;
  Model m = base_model(AnalysisOption::Plane, 1.0e3);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 0, h, 0), c = add_node(m, Lb, h, 0), d = add_node(m, Lb, 0, 0);
  add_bar(m, a, b);
  add_bar(m, b, c);
  add_bar(m, d, c);
  support(m, a, kPlaneFixed);
  support(m, d, kPlaneFixed);
  m.load_cases.push_back(LoadCase{1, std::nullopt, {NodalForce{b, H, 0, 0, 0, 0, 0}}});
  const StaticResults r = solve(m);
  const double cc = kE * kIz / h, bb = kE * kIz / Lb;
  const double theta_per_psi = 3 * cc / (2 * cc + 3 * bb);
  const double psi = H * h / (12 * cc * (2 - theta_per_psi));
  // Axial strains, negligible but present, are all that separates the two.
  EXPECT_NEAR(disp(r, b, 0), psi * h, 1e-6 * psi * h);
  EXPECT_NEAR(disp(r, c, 0), psi * h, 1e-6 * psi * h);
  // The two base shears share H and the base moments balance the overturning.
  EXPECT_NEAR(reac(r, a, 0) + reac(r, d, 0), -H, 1e-8 * H);
}

// Both ends clamped, one free node between: a gradient gy and a uniform
// change dt give no displacement, a constant moment E Iz alpha gy and the
// restrained axial force -E A alpha dt.
TEST(StaticPipeline, RestrainedThermalLoad) {
  const double L = 5.0, alpha = 1.2e-5, dt = 30.0, gy = 40.0;
  Model m = base_model(AnalysisOption::Plane);
  const Id a = add_node(m, 0, 0, 0), mid = add_node(m, L / 2, 0, 0), b = add_node(m, L, 0, 0);
  const Id b1 = add_bar(m, a, mid), b2 = add_bar(m, mid, b);
  support(m, a, kPlaneFixed);
  support(m, b, kPlaneFixed);
  m.load_cases.push_back(LoadCase{1, std::nullopt, {Thermal{b1, dt, gy, 0}, Thermal{b2, dt, gy, 0}}});
  const StaticResults r = solve(m);
  for (size_t c : {0u, 1u, 5u}) EXPECT_NEAR(disp(r, mid, c), 0.0, 1e-15);
  for (const BarForces& f : r.cases[0].bar_forces) {
    for (double xi : {0.0, 0.4, 1.0}) {
      EXPECT_NEAR(f.force_at(0, xi), -kE * kA * alpha * dt, 1e-3);
      EXPECT_NEAR(std::abs(f.force_at(5, xi)), kE * kIz * alpha * gy, 1e-6);
    }
    EXPECT_NEAR(f.force_at(5, 0.0), f.force_at(5, 1.0), 1e-6);
  }
}

// A span with both ends released on supports that block the node rotations:
// the bar behaves as simply supported, and its along-span displacements use
// the bar-end rotations (qL^3/24EI), not the blocked node rotations.
TEST(StaticPipeline, ReleasedEndsRecoverBarEndRotations) {
  const double L = 10.0, q = 1000.0, P = 4000.0;
  Model m = base_model(AnalysisOption::Plane);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  const Id bar = add_bar(m, a, b, EndReleases{false, true, false, true});
  support(m, a, kPlaneFixed);
  support(m, b, std::array<bool, 6>{false, true, false, false, false, true});
  m.load_cases.push_back(LoadCase{1, std::nullopt, {BarUniform{bar, 0, -q, 0, LoadFrame::Global}}});
  m.load_cases.push_back(LoadCase{2, std::nullopt, {BarConcentrated{bar, 0.5, 0, -P, 0, 0.0, 0.0, 0.0, LoadFrame::Global}}});
  m.load_cases.push_back(LoadCase{3, std::nullopt, {NodalForce{b, 0, 0, 0, 0, 0, 0}}});
  const StaticResults r = solve(m);
  const double EI = kE * kIz;
  const BarForces& u = r.cases[0].bar_forces[0];
  EXPECT_NEAR(u.local_disp_at(0.5)[1], -5 * q * L * L * L * L / (384 * EI), 1e-12);
  EXPECT_NEAR(u.d_local[5], -q * L * L * L / (24 * EI), 1e-12);
  EXPECT_NEAR(u.d_local[11], q * L * L * L / (24 * EI), 1e-12);
  EXPECT_NEAR(u.local_disp_at(0.0)[5], u.d_local[5], 1e-15);
  // Forces are those of the simply supported span.
  EXPECT_NEAR(u.force_at(5, 0.5), q * L * L / 8, 1e-6);
  EXPECT_NEAR(u.f_local[5], 0.0, 1e-6);
  EXPECT_NEAR(reac(r, a, 1), q * L / 2, 1e-6);
  EXPECT_NEAR(reac(r, a, 5), 0.0, 1e-6);
  // A mid-span point load: end rotations PL^2/16EI.
  const BarForces& p = r.cases[1].bar_forces[0];
  EXPECT_NEAR(p.d_local[5], -P * L * L / (16 * EI), 1e-12);
  EXPECT_NEAR(p.d_local[11], P * L * L / (16 * EI), 1e-12);
  // No load: nothing turns.
  for (double v : r.cases[2].bar_forces[0].d_local) EXPECT_EQ(v, 0.0);
}

// A propped cantilever with a hinge at the prop end: the released end turns
// while the node may not (it is blocked), and one end release leaves the
// other end's rotation equal to its node's.
TEST(StaticPipeline, OneReleasedEndTurnsLikeAProppedCantilever) {
  const double L = 6.0, q = 500.0;
  Model m = base_model(AnalysisOption::Plane);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  const Id bar = add_bar(m, a, b, EndReleases{false, false, false, true});
  support(m, a, kPlaneFixed);
  support(m, b, std::array<bool, 6>{false, true, false, false, false, true});
  m.load_cases.push_back(LoadCase{1, std::nullopt, {BarUniform{bar, 0, -q, 0, LoadFrame::Local}}});
  const StaticResults r = solve(m);
  const BarForces& f = r.cases[0].bar_forces[0];
  // Fixed-pinned beam: end slope at the pin qL^3/48EI, root rotation 0.
  EXPECT_NEAR(f.d_local[11], q * L * L * L / (48 * kE * kIz), 1e-13);
  EXPECT_EQ(f.d_local[5], 0.0);
  EXPECT_NEAR(reac(r, b, 1), 3 * q * L / 8, 1e-7);
  // Deflection of the fixed-pinned beam: q x^2 (3L^2 - 5Lx + 2x^2) / (48 EI).
  for (double xi : {0.3, 0.5785, 0.9}) {
    const double v = -q * L * L * L * L * xi * xi * (3 - 5 * xi + 2 * xi * xi) / (48 * kE * kIz);
    EXPECT_NEAR(f.local_disp_at(xi)[1], v, 1e-12);
  }
}

// Reactions balance every applied load: nodal forces, uniform, linear and
// concentrated bar loads and self weight, on a skewed space frame.
TEST(StaticPipeline, ReactionsBalanceAppliedLoads) {
  Model m = base_model(AnalysisOption::Spatiale);
  m.materials[0].rho = 7850.0;
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 3, 1, 4), c = add_node(m, 7, -2, 4), d = add_node(m, 8, 0, 0);
  const Id b1 = add_bar(m, a, b), b2 = add_bar(m, b, c), b3 = add_bar(m, d, c);
  support(m, a, kFixed);
  support(m, d, kFixed);
  m.load_cases.push_back(LoadCase{
      1, std::nullopt,
      {NodalForce{b, 100, -200, 300, 10, 20, 30}, BarUniform{b2, 5, -50, -70, LoadFrame::Global},
       BarLinear{b1, 0, 0, -10, 0, 0, -30, 0.0, 1.0, LoadFrame::Global},
       BarConcentrated{b3, 0.3, 40, 0, -80, 0.0, 0.0, 0.0, LoadFrame::Global}, SelfWeight{0, 0, -9.81}}});
  const StaticResults r = solve(m);
  const auto len = [&](Id n1, Id n2) {
    const Vec3 p = m.nodes[n1 - 1].pos, q = m.nodes[n2 - 1].pos;
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
  };
  const double l1 = len(a, b), l2 = len(b, c), l3 = len(d, c);
  const double weight = 7850.0 * kA * 9.81 * (l1 + l2 + l3);
  const double fx = 100 + 5 * l2 + 40, fy = -200 - 50 * l2, fz = 300 - 70 * l2 - 20 * l1 - 80 - weight;
  double sx = 0, sy = 0, sz = 0;
  for (Id n : {a, d}) {
    sx += reac(r, n, 0);
    sy += reac(r, n, 1);
    sz += reac(r, n, 2);
  }
  EXPECT_NEAR(sx, -fx, 1e-7 * weight);
  EXPECT_NEAR(sy, -fy, 1e-7 * weight);
  EXPECT_NEAR(sz, -fz, 1e-7 * weight);
  // Free nodes carry no reaction.
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(reac(r, b, k), 0.0, 1e-6);
}

TEST(StaticPipeline, EmptyCasesAndUnloadedCase) {
  Model m = base_model(AnalysisOption::Plane);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 3, 0, 0);
  add_bar(m, a, b);
  support(m, a, kPlaneFixed);
  EXPECT_TRUE(solve(m).cases.empty());
  m.load_cases.push_back(LoadCase{4, std::nullopt, {}});
  const StaticResults r = solve(m);
  ASSERT_EQ(r.cases.size(), 1u);
  EXPECT_EQ(r.cases[0].case_id, 4);
  for (double v : r.cases[0].u_full) EXPECT_EQ(v, 0.0);
  for (double v : r.cases[0].reactions) EXPECT_EQ(v, 0.0);
  for (double v : r.cases[0].bar_forces[0].f_local) EXPECT_EQ(v, 0.0);
}

TEST(StaticPipeline, CableElementsAreRefusedBeforeNumbering) {
  Model m = base_model(AnalysisOption::Spatiale);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 3, 0, 0);
  add_bar(m, a, b);
  support(m, a, kFixed);
  m.cable_elements.push_back(CableElement{1, a, b, 3.1, 1e8, 10.0});
  auto r = solve_static(m);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), AnalysisError::Kind::CablesUnsupported);
  EXPECT_EQ(r.error().message(),
            "model carries cable elements, which the linear static pipeline (solve_static and everything composed on "
            "it) cannot represent (an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need the cable-aware driver, solve_cable_static");
}

struct Built {
  Model model;
  StaticPipeline pipeline;
};

Built cantilever_pipeline() {
  Model m = base_model(AnalysisOption::Plane);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 3, 0, 0);
  add_bar(m, a, b);
  support(m, a, kPlaneFixed);
  auto idx = validate(m);
  auto p = StaticPipeline::build_prevalidated(m, std::move(idx).value());
  return Built{m, std::move(p).value()};
}

// A right-hand side with a NaN has no residual: the loads given are finite,
// so it is one whose equivalent forces overflowed, and the gate names the
// first such case in case order as a load that overflows.
TEST(StaticPipeline, ResidualGateNamesFirstFailingCase) {
  Built b = cantilever_pipeline();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<LoadCase> cases{LoadCase{3, std::nullopt, {}}, LoadCase{7, std::nullopt, {}},
                                    LoadCase{9, std::nullopt, {}}};
  const std::vector<std::vector<double>> rhs{{1.0, 0.0, 0.0}, {nan, 0.0, 0.0}, {0.0, nan, 0.0}};
  auto r = b.pipeline.solve_gated(cases, rhs);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "load case 7: the load overflows: its norm |F| exceeds the range of double-precision numbers (largest "
            "entry inf); give the loads in larger units");
  // A zero right-hand side is not examined and stays zero.
  auto ok = b.pipeline.solve_gated({LoadCase{1, std::nullopt, {}}, LoadCase{2, std::nullopt, {}}},
                                   {{0.0, 0.0, 0.0}, {}});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->cols(), 2);
  EXPECT_TRUE(ok->isZero(0.0));
}

TEST(StaticPipeline, NonFiniteRecoveryNamesTheCase) {
  Built b = cantilever_pipeline();
  const std::vector<LoadCase> cases{LoadCase{5, std::nullopt, {}}, LoadCase{6, std::nullopt, {}}};
  Eigen::MatrixXd sol = Eigen::MatrixXd::Zero(3, 2);
  sol(1, 1) = std::numeric_limits<double>::infinity();
  CaseLoads loads;
  for (int k = 0; k < 2; ++k) {
    loads.full.push_back(std::vector<double>(12, 0.0));
    loads.rhs.push_back(std::vector<double>(3, 0.0));
    loads.bar_end_loads.push_back({vlx_elements::Vec12::Zero()});
    loads.imposed.push_back({});
  }
  auto r = b.pipeline.recover_cases(b.model, cases, sol, loads);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "solve error: non-finite solution (load case 6); the system is near-singular or an input is "
            "degenerate/infinite");
}

// The single-case road gives the same case result as the batch.
TEST(StaticPipeline, SolveCaseMatchesBatch) {
  Built b = cantilever_pipeline();
  const LoadCase lc{2, std::nullopt, {NodalForce{2, 10, -30, 0, 0, 0, 5}, BarUniform{1, 0, -4, 0, LoadFrame::Local}}};
  auto batch = b.pipeline.solve_cases(b.model, {lc});
  ASSERT_TRUE(batch.ok());
  auto solved = b.pipeline.solve_case(lc);
  ASSERT_TRUE(solved.ok());
  EXPECT_EQ(solved->u_full, batch->cases[0].u_full);
  auto one = b.pipeline.recover_case_result(b.model, lc, std::move(solved).value());
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, batch->cases[0]);
}

// Spring coupling of an imposed displacement: a free DOF loses k * value for
// a spring to a displaced DOF; the last imposed value of a DOF counts.
TEST(StaticPipeline, SpringCouplingMovesToRightHandSide) {
  vlx_assembly::DofMap map;
  map.n_nodes = 1;
  map.n_free = 2;
  map.entries = {vlx_assembly::DofMap::kFixed, 0, 1, vlx_assembly::DofMap::kFixed, vlx_assembly::DofMap::kFixed,
                 vlx_assembly::DofMap::kFixed};
  const std::vector<vlx_solver::Triplet> springs{{1, 0, 100.0}, {2, 0, 0.0}, {0, 1, 7.0}, {2, 3, 10.0}};
  std::vector<double> rhs{1.0, 2.0};
  fold_spring_kfp_into(springs, map, {{0, 0.5}, {3, 1.0}, {0, 0.25}}, rhs);
  EXPECT_EQ(rhs[0], 1.0 - 100.0 * 0.25);
  EXPECT_EQ(rhs[1], 2.0 - 10.0 * 1.0);
}

}  // namespace

// A stop asked at the k-th check: every check of the pipeline ends the solve
// with the interrupted error, and the checks that said "go on" do not change
// the answer of a solve that is never stopped.
namespace {
struct StopAt final : vlx_base::StopCheck {
  explicit StopAt(size_t k) : at(k) {}
  bool requested() override { return ++calls > at; }
  size_t at;
  size_t calls = 0;
};
}  // namespace

TEST(StaticPipeline, StopAskedBetweenStagesEndsTheSolve) {
  Model m = base_model(AnalysisOption::Spatiale);
  std::vector<Id> nodes;
  for (int i = 0; i <= 4; ++i) nodes.push_back(add_node(m, 1.0 * i, 0, 0));
  for (int i = 0; i < 4; ++i) add_bar(m, nodes[i], nodes[i + 1]);
  support(m, nodes.front(), kFixed);
  // More cases than one recovery chunk, so the chunk boundaries are asked too.
  for (Id c = 1; c <= 40; ++c)
    m.load_cases.push_back(LoadCase{c, std::nullopt, {NodalForce{nodes.back(), 0, -1000.0 * c, 0, 0, 0, 0}}});
  const StaticResults reference = solve(m);

  StopAt count(std::numeric_limits<size_t>::max());
  auto full = solve_static(m, count);
  ASSERT_TRUE(full.ok());
  ASSERT_GE(count.calls, 7u);
  for (size_t c = 0; c < full->cases.size(); ++c) EXPECT_EQ(full->cases[c].u_full, reference.cases[c].u_full);

  for (size_t k = 0; k < count.calls; ++k) {
    StopAt stop(k);
    auto r = solve_static(m, stop);
    ASSERT_FALSE(r.ok()) << "check " << k;
    EXPECT_EQ(r.error().kind(), AnalysisError::Kind::Interrupted);
    EXPECT_EQ(stop.calls, k + 1) << "the solve went on after the stop";
  }
}
