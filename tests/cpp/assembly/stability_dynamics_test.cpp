// Buckling and vibration of whole frames from the assembled stiffness,
// geometric stiffness and consistent mass, solved by the dense generalized
// eigen solution: Euler loads and cantilever frequencies against their
// closed forms and convergence orders, and full spectra of small frames
// against matrices built independently with numpy (see
// fixtures/gen_stability_dynamics_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <Eigen/Dense>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/mass_assembly.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "fixtures.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/generalized_eigen.hpp"

namespace {

using vlx_model::AnalysisOption;
using vlx_model::Id;
using vlx_model::Model;
using vlx_test::add_bar;
using vlx_test::add_node;
using vlx_test::dense;
using vlx_test::fix;

constexpr double kPi = std::numbers::pi;

struct SectionData {
  double a, j, iy, iz;
  double e, nu, rho;
};

// Steel strip of the plane tests; its iz governs bending in the plane.
constexpr SectionData kPlaneSection{0.01, 2.0e-6, 1.0e-5, 8.0e-6, 2.0e11, 0.3, 7850.0};

Model make_model(AnalysisOption opt, const SectionData& s) {
  Model m = vlx_members::one_section(vlx_members::props(s.a, s.j, s.iy, s.iz), s.e, s.nu);
  m.option = opt;
  m.materials[0].rho = s.rho;
  return m;
}

constexpr std::array<bool, 6> kClamped{true, true, true, true, true, true};

// A straight member along `dir` (unit vector) of length L in `ne` bars,
// nodes 1 .. ne + 1 from the origin.
Model member(AnalysisOption opt, const SectionData& s, int ne, double L, Eigen::Vector3d dir) {
  Model m = make_model(opt, s);
  for (int i = 0; i <= ne; ++i) {
    const Eigen::Vector3d p = dir * (L * i / ne);
    add_node(m, i + 1, p.x(), p.y(), p.z());
  }
  for (int i = 0; i < ne; ++i) add_bar(m, i + 1, i + 1, i + 2);
  return m;
}

// K, G and M of a model on its free DOFs; `axial` gives N per bar
// (tension positive), all zero when empty.
struct Operators {
  vlx_assembly::DofMap map;
  Eigen::MatrixXd k, g, m;
};

Operators operators(const Model& model, std::vector<double> axial = {}) {
  auto index = vlx_model::build_index(model);
  EXPECT_TRUE(index.ok());
  auto map = vlx_assembly::DofMap::build(model, *index);
  EXPECT_TRUE(map.ok());
  const auto rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  EXPECT_TRUE(bars.ok());
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, {});
  EXPECT_TRUE(k.ok());
  if (axial.empty()) axial.assign(model.bars.size(), 0.0);
  auto g = vlx_assembly::assemble_geometric(*bars, *map, axial, rotations);
  EXPECT_TRUE(g.ok());
  return {*map, dense(*k), dense(*g), vlx_assembly::assemble_mass(*bars, *map, rotations)};
}

// Buckling multipliers of G x = mu K x as load factors lambda = 1 / mu,
// smallest first (the largest mu belongs to the critical mode).
std::vector<double> buckling_factors(const Operators& ops, size_t count) {
  const auto mu = vlx_solver::generalized_eigenvalues_sym(ops.g, ops.k);
  EXPECT_TRUE(mu.has_value());
  std::vector<double> out;
  for (size_t i = 0; i < count; ++i) out.push_back(1.0 / (*mu)[mu->size() - 1 - i]);
  return out;
}

std::vector<double> angular_frequencies(const Operators& ops) {
  const auto lam = vlx_solver::generalized_eigenvalues_sym(ops.k, ops.m);
  EXPECT_TRUE(lam.has_value());
  std::vector<double> w;
  for (double l : *lam) w.push_back(std::sqrt(l));
  return w;
}

// --- Euler buckling ---------------------------------------------------------

enum class Ends { PinnedPinned, Cantilever, ClampedReleased };

struct EulerCase {
  const char* name;
  Ends ends;
  double root;        // P = root^2 EI / L^2
  double err_bound;   // relative error allowed with 8 bars
};

// Clamped at the foot and held laterally at the head, whose last bar has its
// end moment released (the head rotation is blocked so that K stays regular).
constexpr double kTanRoot = 4.493409457909064;  // first positive root of tan x = x

double plane_column_factor(const EulerCase& c, int ne, double L) {
  Model m = member(AnalysisOption::Plane, kPlaneSection, ne, L, Eigen::Vector3d::UnitX());
  switch (c.ends) {
    case Ends::PinnedPinned:
      fix(m, 1, {true, true, false, false, false, false});
      fix(m, ne + 1, {false, true, false, false, false, false});
      break;
    case Ends::Cantilever:
      fix(m, 1, kClamped);
      break;
    case Ends::ClampedReleased:
      fix(m, 1, kClamped);
      fix(m, ne + 1, {false, true, false, false, false, true});
      m.bars.back().releases.rz_ex = true;
      break;
  }
  // A unit compression in every bar: the critical factor is the Euler load.
  return buckling_factors(operators(m, std::vector<double>(ne, -1.0)), 1)[0];
}

TEST(EulerBuckling, ConvergesFromAboveAtFourthOrder) {
  const double L = 6.0, ei = kPlaneSection.e * kPlaneSection.iz;
  for (const EulerCase& c : {EulerCase{"pinned-pinned", Ends::PinnedPinned, kPi, 4e-5},
                             EulerCase{"cantilever", Ends::Cantilever, kPi / 2, 3e-6},
                             EulerCase{"clamped, released head", Ends::ClampedReleased, kTanRoot, 2e-4}}) {
    SCOPED_TRACE(c.name);
    const double exact = c.root * c.root * ei / (L * L);
    std::vector<double> err;
    for (int ne : {2, 4, 8}) err.push_back(plane_column_factor(c, ne, L) / exact - 1.0);
    // Rayleigh-Ritz with Hermite cubics: an upper bound whose error falls by
    // about 2^4 per halving of the bars (a released bar is condensed with
    // its elastic operator, which keeps the bound and the order).
    for (size_t i = 0; i < err.size(); ++i) EXPECT_GT(err[i], 0.0) << i;
    for (size_t i = 1; i < err.size(); ++i) {
      const double ratio = err[i - 1] / err[i];
      EXPECT_GT(ratio, 13.0) << i;
      EXPECT_LT(ratio, 20.0) << i;
    }
    EXPECT_LT(err.back(), c.err_bound);
  }
}

TEST(EulerBuckling, SingleBarAndSymmetryClosedForms) {
  const double L = 6.0, ei = kPlaneSection.e * kPlaneSection.iz;
  // One pinned-pinned bar: end rotations only, EI/L [4 2; 2 4] against
  // P L/30 [4 -1; -1 4], whose symmetric mode gives P = 12 EI / L^2.
  EXPECT_NEAR(plane_column_factor({"pp", Ends::PinnedPinned, kPi, 0}, 1, L) / (12.0 * ei / (L * L)), 1.0, 1e-12);
  // A cantilever of n bars is half of a pinned-pinned column of 2n bars and
  // twice its length; at equal length and bar count the load goes with
  // 1 / L^2, so pinned-pinned(L, 2n) = 4 cantilever(L, n) exactly.
  for (int ne : {1, 2, 4}) {
    const double cant = plane_column_factor({"cant", Ends::Cantilever, kPi / 2, 0}, ne, L);
    const double pp = plane_column_factor({"pp", Ends::PinnedPinned, kPi, 0}, 2 * ne, L);
    EXPECT_NEAR(pp / (4.0 * cant), 1.0, 1e-10) << ne;
  }
}

TEST(EulerBuckling, VerticalSpaceCantileverBucklesAboutEachAxis) {
  // Along global Z local y is global Y: bending with iz deflects along Y.
  const int ne = 8;
  const double L = 6.0;
  Model m = member(AnalysisOption::Spatiale, kPlaneSection, ne, L, Eigen::Vector3d::UnitZ());
  fix(m, 1, kClamped);
  const Operators ops = operators(m, std::vector<double>(ne, -1.0));
  const auto sol = vlx_solver::generalized_eigen_sym(ops.g, ops.k);
  ASSERT_TRUE(sol.has_value());
  const size_t n = sol->values.size();
  const double plane_err = plane_column_factor({"cant", Ends::Cantilever, kPi / 2, 0}, ne, L) /
                               (kPi * kPi * kPlaneSection.e * kPlaneSection.iz / (4 * L * L)) -
                           1.0;
  struct Axis {
    double i;
    int moves, still;  // node component that moves, and one that must not
  };
  // Weak axis (iz < iy) first.
  const Axis axes[2] = {{kPlaneSection.iz, 1, 0}, {kPlaneSection.iy, 0, 1}};
  for (int a = 0; a < 2; ++a) {
    const double exact = kPi * kPi * kPlaneSection.e * axes[a].i / (4 * L * L);
    const double lambda = 1.0 / sol->values[n - 1 - a];
    // The relative discretisation error does not depend on EI.
    EXPECT_NEAR(lambda / exact - 1.0, plane_err, 1e-9) << a;
    const std::vector<double>& x = sol->vectors[n - 1 - a];
    const size_t tip = ops.map.equation(ops.map.full_index(ne, 0)).value();
    EXPECT_GT(std::abs(x[tip + axes[a].moves]), 0.0) << a;
    for (int i = 1; i <= ne; ++i) {
      const size_t e = ops.map.equation(ops.map.full_index(i, 0)).value();
      EXPECT_LT(std::abs(x[e + axes[a].still]), 1e-9 * std::abs(x[tip + axes[a].moves])) << a << " node " << i;
    }
  }
}

// --- Cantilever frequencies ------------------------------------------------

TEST(CantileverFrequencies, ConvergeToEulerBernoulliRoots) {
  // A slender strip (radius of gyration / L about 5e-4), so the linear rotary
  // inertia of the element shifts the first three frequencies far less than
  // the discretisation error being measured.
  SectionData s = kPlaneSection;
  s.iz = 8.0e-8;
  const double L = 6.0;
  const double beta_l[3] = {1.8751040687119611, 4.694091132974175, 7.854757438237613};
  const double scale = std::sqrt(s.e * s.iz / (s.rho * s.a * std::pow(L, 4)));
  std::vector<std::array<double, 3>> err;
  for (int ne : {2, 4, 8}) {
    Model m = member(AnalysisOption::Plane, s, ne, L, Eigen::Vector3d::UnitX());
    fix(m, 1, kClamped);
    const std::vector<double> w = angular_frequencies(operators(m));
    std::array<double, 3> e{};
    for (int k = 0; k < 3; ++k) e[k] = w[k] / (beta_l[k] * beta_l[k] * scale) - 1.0;
    err.push_back(e);
  }
  const double bound_at_8[3] = {5e-6, 2e-4, 1e-3};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_GT(err[2][k], 0.0);
    EXPECT_LT(err[1][k], err[0][k]);
    EXPECT_LT(err[2][k], err[1][k]);
    EXPECT_LT(err[2][k], bound_at_8[k]);
  }
}

// --- Full spectra against independent matrices ---------------------------

void expect_spectrum(const std::vector<double>& got, const std::vector<double>& want, double rel) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], rel * std::abs(want[i])) << i;
}

// scipy.linalg.eigh(K, M) of the plane cantilever (6 m, 4 bars, kPlaneSection),
// from gen_stability_dynamics_reference.py.
const std::vector<double> kPlaneCantileverOmega2 = {
    194.41582845659875, 7648.804686105223, 60731.298819397794, 236382.82233818775,
    814161.6418534011,  1768768.693603551, 2085423.6094324403, 5117783.766154896,
    12652137.10781903,  17602350.276434008, 58084037.18821599, 121463573.45848641};

TEST(ModalSpectrum, PlaneCantileverMatchesIndependentMatrices) {
  Model m = member(AnalysisOption::Plane, kPlaneSection, 4, 6.0, Eigen::Vector3d::UnitX());
  fix(m, 1, kClamped);
  const Operators ops = operators(m);
  const auto lam = vlx_solver::generalized_eigenvalues_sym(ops.k, ops.m);
  ASSERT_TRUE(lam.has_value());
  expect_spectrum(*lam, kPlaneCantileverOmega2, 1e-9);
}

// Concrete L-frame in space: a vertical column (0,0,0)-(0,0,4) in two bars,
// then a beam to (3,4,4) in two bars rolled by 0.3 rad, clamped at its foot.
constexpr SectionData kFrameSection{0.12, 1.5e-3, 1.6e-3, 0.9e-3, 3.0e10, 0.2, 2500.0};
const std::vector<double> kFrameAxial = {-4.0e5, -3.0e5, -1.0e5, 5.0e4};

Model l_frame(std::optional<double> skew_alpha = std::nullopt) {
  Model m = make_model(AnalysisOption::Spatiale, kFrameSection);
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 0, 0, 2);
  add_node(m, 3, 0, 0, 4);
  add_node(m, 4, 1.5, 2.0, 4.0);
  add_node(m, 5, 3.0, 4.0, 4.0);
  add_bar(m, 1, 1, 2);
  add_bar(m, 2, 2, 3);
  add_bar(m, 3, 3, 4, 0.3);
  add_bar(m, 4, 4, 5, 0.3);
  fix(m, 1, kClamped);
  // A support that blocks nothing only turns the axes of node 4.
  if (skew_alpha) fix(m, 4, {}, skew_alpha);
  return m;
}

// scipy.linalg.eigh(K, M) and eigh(G, K) of the L-frame with kFrameAxial,
// from gen_stability_dynamics_reference.py.
const std::vector<double> kFrameOmega2 = {
    251.95121385032357, 370.2068177811698,  2865.126436992256,  3394.1472181717922, 53291.37163738385,
    67838.83241250123,  148727.96502727893, 204310.63996155,    324413.0312028382,  575521.0758389406,
    794230.591694077,   1536310.05235757,   1712069.4825196161, 1900008.2470319453, 2283744.728566687,
    3530528.9010292906, 4011617.4786805,    4874811.113163515,  5247813.53509335,   6431215.22382999,
    8404068.949315479,  9946257.674794683,  17399647.864623204, 20758751.41821266};
const std::vector<double> kFrameMu = {
    -0.013536932875474222, -0.007023316490478527, -0.00044965892622687777, -0.00025225435800916413,
    -2.469876651957664e-18, -1.6835033230950816e-18, -2.8511652098527555e-19, -1.1216503238983908e-19,
    -5.2550223393794904e-20, 1.0819212219613857e-19, 3.2382475158311666e-18, 0.00011500093262591862,
    0.0001628745780677605, 0.0005569509121685389, 0.0008450200706797261, 0.0010432090369507214,
    0.0013872106712366594, 0.002033195203002048, 0.003827597560543116, 0.005872634016735649,
    0.0110973017744991, 0.03278193238904311, 0.045633577092535925, 0.08758679267136346};

// Modes of (A, B): B-orthonormal, A-diagonal, and each one a solution.
void expect_modes(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, const vlx_solver::EigenSolution& sol,
                  double tol) {
  const Eigen::Index n = a.rows();
  Eigen::MatrixXd x(n, n);
  for (Eigen::Index k = 0; k < n; ++k) x.col(k) = Eigen::Map<const Eigen::VectorXd>(sol.vectors[k].data(), n);
  const Eigen::MatrixXd xbx = x.transpose() * b * x;
  EXPECT_LT((xbx - Eigen::MatrixXd::Identity(n, n)).cwiseAbs().maxCoeff(), tol);
  const Eigen::VectorXd lam = Eigen::Map<const Eigen::VectorXd>(sol.values.data(), n);
  const double scale = lam.cwiseAbs().maxCoeff();
  const Eigen::MatrixXd xax = x.transpose() * a * x;
  EXPECT_LT((xax - Eigen::MatrixXd(lam.asDiagonal())).cwiseAbs().maxCoeff(), tol * scale);
  for (Eigen::Index k = 0; k < n; ++k) {
    const Eigen::VectorXd r = a * x.col(k) - lam(k) * (b * x.col(k));
    EXPECT_LT(r.norm(), tol * scale * (b * x.col(k)).norm() + tol * (a * x.col(k)).norm()) << k;
  }
}

TEST(ModalSpectrum, SpaceFrameMatchesIndependentMatricesWithOrthonormalModes) {
  const Operators ops = operators(l_frame());
  ASSERT_EQ(ops.map.n_free, 24u);
  const auto sol = vlx_solver::generalized_eigen_sym(ops.k, ops.m);
  ASSERT_TRUE(sol.has_value());
  expect_spectrum(sol->values, kFrameOmega2, 1e-9);
  expect_modes(ops.k, ops.m, *sol, 1e-9);
}

TEST(BucklingSpectrum, SpaceFrameMatchesIndependentMatricesWithOrthonormalModes) {
  const Operators ops = operators(l_frame(), kFrameAxial);
  const auto sol = vlx_solver::generalized_eigen_sym(ops.g, ops.k);
  ASSERT_TRUE(sol.has_value());
  // The six rigid-free modes (axial and torsional) have mu = 0: compare on
  // the scale of the largest multiplier.
  ASSERT_EQ(sol->values.size(), kFrameMu.size());
  for (size_t i = 0; i < kFrameMu.size(); ++i) EXPECT_NEAR(sol->values[i], kFrameMu[i], 1e-9 * kFrameMu.back()) << i;
  expect_modes(ops.g, ops.k, *sol, 1e-9);
}

TEST(SkewNodeAxes, LeaveFrequenciesAndBucklingMultipliersUnchanged) {
  // Turning the axes of a free node is an orthogonal change of unknowns of
  // K, G and M together, so neither spectrum may move.
  for (double alpha : {0.7, -2.2}) {
    SCOPED_TRACE(alpha);
    const Operators ops = operators(l_frame(alpha), kFrameAxial);
    const auto lam = vlx_solver::generalized_eigenvalues_sym(ops.k, ops.m);
    ASSERT_TRUE(lam.has_value());
    expect_spectrum(*lam, kFrameOmega2, 1e-9);
    const auto mu = vlx_solver::generalized_eigenvalues_sym(ops.g, ops.k);
    ASSERT_TRUE(mu.has_value());
    for (size_t i = 0; i < kFrameMu.size(); ++i) EXPECT_NEAR((*mu)[i], kFrameMu[i], 1e-9 * kFrameMu.back()) << i;
  }
}

}  // namespace
