// Modal analysis against closed forms: a slender cantilever, one free DOF
// under a tip mass, point masses alone, a compressed pinned column about its
// saved state; the complete-basis properties; and the turned support axes,
// which must read exactly like the same physical freedom in global axes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/spectrum.hpp"
#include "analysis/stability_models.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/mass_assembly.hpp"
#include "model/validate.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::dynamics;
using namespace vlx_stab;
using vlx_model::Model;

namespace {

// Model and closed forms read the same density, so changing it moves both sides of a comparison
// together.
constexpr double kRho = 7850.0;

// Unwraps a Result by move so that a call can be used inline in an expression. The check is an
// EXPECT because gtest's ASSERT macros compile only in functions that return void, and this one
// returns T.
template <class T>
T ok(vlx_base::Result<T, AnalysisError> r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return std::move(r).value();
}

// Takes the model by value, so the caller's copy keeps its density. Bars that use a material other
// than the first get no mass from this.
Model with_rho(Model m) {
  m.materials[0].rho = kRho;
  return m;
}

// The portal of the stability suite with density and a few lumped masses.
Model massive_portal() {
  Model m = with_rho(portal(3));
  // With the list emptied, a test that pushes one case finds it at index 0, the position it then
  // hands to of_static_case.
  m.load_cases.clear();
  return m;
}

}  // namespace

TEST(Modal, SlenderCantileverMatchesTheBeamFrequencies) {
  const double L = 20.0;
  const Model m = with_rho(cantilever(20, L));
  const auto omegas = ok(modal_frequencies(m));
  // For a clamped-free beam omega_k = (beta_k L)^2 * sqrt(EI / (rho A L^4)), with 0.01 as the area
  // A. The first factor is 1.8751^2 = 3.516, the second 4.6941^2 = 22.03.
  const double scale = std::sqrt(kEI / (kRho * 0.01 * std::pow(L, 4)));
  const double beta_l[3] = {1.875104068711961, 4.694091132974175, 7.854757438237613};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(omegas[k] / (beta_l[k] * beta_l[k] * scale), 1.0, 1e-3) << k;
  // The full result: same frequencies, complete basis.
  const ModalResult r = ok(modal_analysis(m, {}));
  ASSERT_EQ(r.modes.size(), omegas.size());
  // The bound is absolute and set by the highest frequency, because the rounding error of an
  // eigenvalue solver scales with the size of the whole matrix and not with the small eigenvalues.
  for (size_t k = 0; k < omegas.size(); ++k) EXPECT_NEAR(r.modes[k].omega, omegas[k], 1e-10 * omegas.back());
  for (int d : {0, 1, 5}) EXPECT_NEAR(r.cumulative_ratio.back()[d], 1.0, 1e-10) << d;
  // The remaining directions have no mass on a free DOF. Their total must be exactly zero, and the
  // ratio must then be reported as 0 and not as the NaN of 0 / 0.
  for (int d : {2, 3, 4}) {
    EXPECT_EQ(r.total_mass[d], 0.0);
    EXPECT_EQ(r.cumulative_ratio.back()[d], 0.0);
  }
}

TEST(Modal, OneFreeDofUnderATipMassIsASpringAndAMass) {
  Model m = plane_column(1, 3.0);
  m.supports.push_back(support(1, {0, 1, 2, 3, 4, 5}));
  // Directions 1 and 5 are blocked at the tip, which leaves the axial motion of the bar as the
  // single mode. Its spring is EA / L = kE * 0.01 / 3.
  m.supports.push_back(support(2, {1, 5}));
  const double tip = 1234.0;
  // The five other entries of the tip mass sit on DOFs that do not move, so they must leave both
  // the frequency and total_mass[0] untouched. No density is set here, and the expected frequency
  // counts the tip mass alone.
  const ModalResult r = ok(modal_analysis(m, {{2, {tip, 7.0, 9.0, 1.0, 1.0, 1.0}}}));
  ASSERT_EQ(r.modes.size(), 1u);
  EXPECT_NEAR(r.modes[0].omega / std::sqrt(kE * 0.01 / (3.0 * tip)), 1.0, 1e-14);
  EXPECT_EQ(r.total_mass[0], tip);
  EXPECT_NEAR(r.modes[0].effective_mass[0], tip, 1e-9 * tip);
  EXPECT_NEAR(r.modes[0].period, kTwoPi / r.modes[0].omega, 1e-15);
  // The shape covers both nodes with six entries each, blocked DOFs included. That puts ux of the
  // second node at entry 6.
  EXPECT_EQ(r.modes[0].shape.size(), 12u);
  // Shapes are scaled to unit modal mass: phi^2 * 1234 = 1 gives |phi| = 0.0285. The square also
  // removes the arbitrary sign of an eigenvector.
  EXPECT_NEAR(r.modes[0].shape[6] * r.modes[0].shape[6] * tip, 1.0, 1e-12);
}

TEST(Modal, PointMassesAloneGiveTheirSumsAboutTheOrigin) {
  // Massless bars: every total is a sum over the nodal masses.
  Model m = portal(2);
  m.load_cases.clear();
  std::vector<NodalMass> masses;
  double sum = 0.0, about_z = 0.0;
  for (const auto& n : m.nodes) {
    // Nodes 1 and 4 are the feet. They are given masses as well, to show that mass on a held node
    // stays out of the totals.
    const bool base = n.id == 1 || n.id == 4;
    // The mass depends on the node id, so a mass put on the wrong node changes the sums. Node 2,
    // for example, gets 120 with iz = 6.
    const double mass = 100.0 + 10.0 * static_cast<double>(n.id);
    const double iz = 3.0 * static_cast<double>(n.id);
    masses.push_back({n.id, {mass, mass, mass, 2.0, 2.0, iz}});
    if (base) continue;
    sum += mass;
    // Parallel-axis rule: a point mass adds m * (x^2 + y^2) about the global Z axis, on top of its
    // own rotary inertia iz.
    about_z += mass * (n.pos.x * n.pos.x + n.pos.y * n.pos.y) + iz;
  }
  const ModalResult r = ok(modal_analysis(m, masses));
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(r.total_mass[d], sum, 1e-12 * sum) << d;
  EXPECT_NEAR(r.total_mass[5], about_z, 1e-12 * about_z);
  for (int d = 0; d < 6; ++d) EXPECT_NEAR(r.cumulative_ratio.back()[d], 1.0, 1e-10) << d;
}

TEST(Modal, FullBlocksAndLumpedMassesAgree) {
  const Model m = massive_portal();
  const ModalResult plain = ok(modal_analysis(m, {}));
  const ModalResult empty = ok(modal_analysis_full(m, {}));
  ASSERT_EQ(plain.modes.size(), empty.modes.size());
  for (size_t k = 0; k < plain.modes.size(); ++k) {
    // An empty block list has to leave the mass matrix as it is, so frequencies and shapes are
    // compared for equal bits and not within a tolerance.
    EXPECT_EQ(plain.modes[k].omega, empty.modes[k].omega);
    EXPECT_EQ(plain.modes[k].shape, empty.modes[k].shape);
  }
  NodalBlock b{5, {}};
  const std::array<double, 6> v = {800.0, 900.0, 1000.0, 30.0, 40.0, 50.0};
  // The braces above zero the block, so filling the diagonal alone makes it the same mass as the
  // six lumped values, and the two entry points must agree exactly.
  for (int i = 0; i < 6; ++i) b.block[i][i] = v[i];
  const ModalResult lumped = ok(modal_analysis(m, {{5, v}}));
  const ModalResult block = ok(modal_analysis_full(m, {b}));
  for (size_t k = 0; k < lumped.modes.size(); ++k) EXPECT_EQ(lumped.modes[k].omega, block.modes[k].omega);
  EXPECT_EQ(lumped.total_mass, block.total_mass);
}

TEST(Modal, TurnedSupportAxesReadLikeTheSameFreedomInGlobalAxes) {
  // Node 1 is held vertically only (a turned frame frees the same physical
  // DOFs); node 2 carries an anisotropic lumped mass and a coupled block.
  auto build = [](std::optional<double> alpha) {
    Model m = massive_portal();
    m.supports.clear();
    // Blocking direction 2 alone is what makes the two models comparable: the turn leaves the
    // vertical in place and mixes horizontal directions that are both free. Blocking just one
    // horizontal direction would give two different structures.
    vlx_model::Support s = support(1, {2});
    s.rot_alpha = alpha;
    m.supports.push_back(s);
    m.supports.push_back(support(4, {0, 1, 2, 3, 4, 5}));
    // This support blocks nothing. It is there to give node 2 turned axes, so that the mass on
    // that node has to be carried into them.
    vlx_model::Support t = support(2, {});
    t.rot_alpha = alpha;
    m.supports.push_back(t);
    return m;
  };
  const Model flat = build(std::nullopt), skew = build(0.37);
  // The horizontal masses must differ for the turn to matter. At node 1, 500 and 2500 turned by
  // 0.37 give a coupling of 2000 * sin(0.37) * cos(0.37), about 674; equal masses would give zero
  // and hide a missing rotation.
  const std::vector<NodalMass> masses = {{1, {500.0, 2500.0, 800.0, 20.0, 60.0, 90.0}},
                                         {2, {700.0, 300.0, 900.0, 10.0, 20.0, 30.0}}};
  NodalBlock blk{2, {}};
  for (int i = 0; i < 6; ++i) blk.block[i][i] = 100.0 + 10.0 * i;
  // Both mirrored entries are set, since a mass matrix has to stay symmetric.
  blk.block[0][4] = blk.block[4][0] = 35.0;
  blk.block[1][3] = blk.block[3][1] = -20.0;
  for (bool full : {false, true}) {
    const ModalResult a = full ? ok(modal_analysis_full(flat, {blk})) : ok(modal_analysis(flat, masses));
    const ModalResult b = full ? ok(modal_analysis_full(skew, {blk})) : ok(modal_analysis(skew, masses));
    ASSERT_EQ(a.modes.size(), b.modes.size());
    for (int d = 0; d < 6; ++d) EXPECT_NEAR(a.total_mass[d], b.total_mass[d], 1e-9 * std::abs(a.total_mass[d]));
    for (size_t k = 0; k < 8; ++k) {
      const auto& x = a.modes[k];
      const auto& y = b.modes[k];
      EXPECT_NEAR(x.omega / y.omega, 1.0, 1e-9) << k;
      double dot = 0.0, nx = 0.0;
      for (size_t i = 0; i < x.shape.size(); ++i) dot += x.shape[i] * y.shape[i], nx += x.shape[i] * x.shape[i];
      // An eigenvector is fixed only up to its sign, so the dot product tells whether the second
      // shape came out reversed. The shapes are then compared entry by entry, which works because
      // both are reported in global axes.
      const double sign = dot < 0.0 ? -1.0 : 1.0;
      for (size_t i = 0; i < x.shape.size(); ++i)
        EXPECT_NEAR(sign * y.shape[i], x.shape[i], 1e-7 * std::sqrt(nx)) << k << " " << i;
      for (int d = 0; d < 6; ++d)
        EXPECT_NEAR(y.effective_mass[d], x.effective_mass[d], 1e-8 * (a.total_mass[d] + 1.0)) << k << " " << d;
    }
  }
}

TEST(ModalOnState, UnloadedTangentGivesThePlainFrequenciesBitForBit) {
  Model m = massive_portal();
  // A case without loads solves to zero forces, so the tangent gets no stress contribution and
  // must equal the elastic stiffness to the last bit.
  m.load_cases.push_back({1, std::nullopt, {}});
  const auto results = ok(solve_static(m));
  const auto t = ok(tangent::TangentState::of_static_case(m, results, 0));
  EXPECT_EQ(ok(modal_frequencies_on_state(m, t)), ok(modal_frequencies(m)));
  const std::vector<NodalMass> masses = {{3, {1e3, 1e3, 1e3, 0.0, 0.0, 0.0}}};
  const ModalResult a = ok(modal_analysis_on_state(m, t, masses));
  const ModalResult b = ok(modal_analysis(m, masses));
  ASSERT_EQ(a.modes.size(), b.modes.size());
  for (size_t k = 0; k < a.modes.size(); ++k) EXPECT_EQ(a.modes[k].shape, b.modes[k].shape);
  EXPECT_EQ(a.total_mass, b.total_mass);
}

TEST(ModalOnState, CompressionLowersTheFirstFrequencyByTheEulerRatio) {
  const double L = 8.0;
  Model m = with_rho(pinned_column(20, L));
  // A pinned column buckles and vibrates in the same half sine, so an axial force N, tension
  // positive, changes the first frequency as omega^2 = omega0^2 * (1 + N / Pcr). With N = -0.3 Pcr
  // the square falls to 0.7, with +0.3 Pcr it rises to 1.3.
  const double pcr = kPi * kPi * kEI / (L * L);
  // Twenty bars have 21 nodes, so node 21 is the loaded end. The states below are picked by the
  // position of the case, 0 and 1, not by its id.
  m.load_cases.push_back(tip_case(1, 21, -0.3 * pcr, 0.0));
  m.load_cases.push_back(tip_case(2, 21, 0.3 * pcr, 0.0));
  const auto results = ok(solve_static(m));
  const double w0 = ok(modal_frequencies(m))[0];
  const auto pressed = ok(tangent::TangentState::of_static_case(m, results, 0));
  const auto pulled = ok(tangent::TangentState::of_static_case(m, results, 1));
  const double wc = ok(modal_frequencies_on_state(m, pressed))[0];
  const double wt = ok(modal_frequencies_on_state(m, pulled))[0];
  EXPECT_NEAR(wc * wc / (w0 * w0), 0.7, 1e-3);
  EXPECT_NEAR(wt * wt / (w0 * w0), 1.3, 1e-3);
  // The on-state result carries the same softened spectrum.
  EXPECT_NEAR(ok(modal_analysis_on_state(m, pressed, {})).modes[0].omega / wc, 1.0, 1e-9);
}

TEST(Modal, RigidBodyVectorsAndMatvec) {
  const Model m = massive_portal();
  const auto index = vlx_model::validate(m).value();
  const auto dofs = vlx_assembly::DofMap::build(m, index).value();
  const vlx_assembly::NodeRotations none(m.nodes.size());
  // Rotation about Z at node 2 (0, 0, 4): ux gets -y = 0, uy gets +x = 0, rz gets 1.
  const auto r5 = rigid_body_influence(m.nodes, index, dofs, none, 5);
  const size_t p2 = index.nodes.at(2);
  // The equation number is optional and exists for free DOFs, so it may be dereferenced here
  // because node 2 is not supported in this direction.
  EXPECT_EQ(r5[*dofs.equation(dofs.full_index(p2, 5))], 1.0);
  const auto r4 = rigid_body_influence(m.nodes, index, dofs, none, 4);
  // A unit rotation about Y moves a point by (z, 0, -x). Node 2 at z = 4 gets ux = 4, and node 3
  // at x = 6 gets uz = -6.
  EXPECT_EQ(r4[*dofs.equation(dofs.full_index(p2, 0))], 4.0);
  const size_t p3 = index.nodes.at(3);
  EXPECT_EQ(r4[*dofs.equation(dofs.full_index(p3, 2))], -6.0);
  Eigen::MatrixXd a(2, 3);
  a << 1, 2, 3, 4, 5, 6;
  // The vector has two entries for three columns, and the product stops with the vector: 1 + 2 = 3
  // and 4 + 5 = 9. The third column is not read.
  EXPECT_EQ(matvec(a, {1.0, 1.0}), (std::vector<double>{3.0, 9.0}));
}

TEST(ResponseSpectrum, PerModeCorrelationIsOneValuePerPairWithEachModesOwnRatio) {
  // Der Kiureghian's correlation written in the frequencies: mode i's ratio
  // goes with its own frequency.  The matrix holds one value per pair.
  const std::vector<double> omegas{6.0, 6.09, 7.2, 18.0};
  const std::vector<double> xis{0.02, 0.10, 0.30, 0.05};
  const CqcRho rho = CqcRho::make_unequal(omegas, xis);
  for (size_t i = 0; i < omegas.size(); ++i)
    for (size_t j = 0; j < omegas.size(); ++j) {
      const double wi = omegas[i], wj = omegas[j], zi = xis[i], zj = xis[j];
      // For i = j this reduces to 16 z^2 w^4 / (8 z^2 w^4 + 8 z^2 w^4) = 1, so the diagonal is
      // checked by the same expression.
      const double want = 8.0 * std::sqrt(zi * zj * wi * wj) * (zi * wi + zj * wj) * wi * wj /
                          ((wi * wi - wj * wj) * (wi * wi - wj * wj) + 4.0 * zi * zj * wi * wj * (wi * wi + wj * wj) +
                           4.0 * (zi * zi + zj * zj) * wi * wi * wj * wj);
      EXPECT_NEAR(rho.at(i, j), want, 1e-13) << i << " " << j;
      EXPECT_EQ(rho.at(i, j), rho.at(j, i)) << i << " " << j;
    }
}

TEST(ResponseSpectrum, EveryDofCombinesLikeItsOwnColumn) {
  // The blocked CQC of the displacements gives each DOF the bits of the
  // plain double sum over its column, one damping or one per mode.
  Model m = massive_portal();
  const ModalResult r = ok(modal_analysis(m, {{5, {800.0, 900.0, 1000.0, 30.0, 40.0, 50.0}}}));
  const Spectrum spec{Ec8Design{2.0, 1.2, 0.15, 0.5, 2.0, 1.5, 0.2}};
  std::vector<double> omegas, xis;
  for (const auto& md : r.modes) omegas.push_back(md.omega);
  // The ratios run from 0.020 to 0.026 and start again at the eighth mode, so neighbouring modes
  // differ in damping.
  for (size_t i = 0; i < omegas.size(); ++i) xis.push_back(0.02 + 0.001 * static_cast<double>(i % 7));
  for (bool per_mode : {false, true}) {
    const SpectralResponse s = per_mode ? response_spectrum_modal_damping(r, 1, spec, xis, true)
                                        : response_spectrum(r, 1, spec, true, 0.05);
    const CqcRho rho = per_mode ? CqcRho::make_unequal(omegas, xis) : CqcRho::make(omegas, 0.05);
    ASSERT_EQ(s.displacements.size(), r.modes[0].shape.size());
    for (size_t k = 0; k < s.displacements.size(); ++k) {
      std::vector<double> col;
      // Collects one DOF over the modes, in mode order. Exact equality with the blocked sum needs
      // the same order of additions.
      for (const auto& u : s.modal_displacements) col.push_back(u[k]);
      EXPECT_EQ(s.displacements[k], rho.combine(col)) << k;
    }
    EXPECT_EQ(s.base_shear, rho.combine(s.modal_base_shears));
  }
}
