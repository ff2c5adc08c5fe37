// Beam on an elastic foundation against closed forms: the axial and
// torsional lines (hyperbolic functions), the bending stiffness and clamped
// forces from Hetenyi's functions e^(+-lx) (cos lx, sin lx) written here
// apart, and the ordinary beam as the bed vanishes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include <Eigen/Dense>

#include "elements/bed_solution.hpp"

using namespace vlx_elements;

namespace {

// A 1 m x 1 m concrete strip, 12 m long.
constexpr double kE = 30e9, kL = 12.0, kI = 1.0 / 12.0, kA = 1.0;

BedBar strip(double kfx, double kfy, double kmx, std::vector<BedStretch> zones = {}) {
  BedBar b;
  b.length = kL;
  b.ea = kE * kA;
  b.gj = 12.5e9 * 0.14;
  b.eiy = kE * kI;
  b.eiz = kE * kI;
  b.e = kE;
  b.g = 12.5e9;
  vlx_model::SoilProps k;
  k.kfx = kfx;
  k.kfy = kfy;
  k.kmx = kmx;
  b.bed = zones.empty() ? std::vector<BedStretch>{{0.0, kL, k}} : zones;
  mark_exact_lines(b);
  return b;
}

// Rows (v, v', EI v'', EI v''') at x of the four Hetenyi functions, anchored
// at the bar ends so that none grows large.
Eigen::Matrix4d hetenyi_rows(double lam, double x) {
  Eigen::Matrix4d r;
  for (int j = 0; j < 4; ++j) {
    const double sign = j < 2 ? 1.0 : -1.0, anchor = j < 2 ? kL : 0.0;
    const std::complex<double> z(sign * lam, lam);
    for (int d = 0; d < 4; ++d) {
      const std::complex<double> v = std::pow(z, d) * std::exp(z * (x - anchor));
      r(d, j) = (j % 2 == 0 ? v.real() : v.imag()) * (d >= 2 ? kE * kI : 1.0);
    }
  }
  return r;
}

// The plane x-y stiffness from the homogeneous solutions: end displacements
// (v0, th0, v1, th1) give the coefficients, whose end shears and moments are
// the end forces (Ty = -EI v''' = -f1 at the origin, +f7 at the extremity;
// Mz = EI v'' likewise with f5, f11).
Eigen::Matrix4d hetenyi_stiffness(double k) {
  const double lam = std::pow(k / (4 * kE * kI), 0.25);
  const Eigen::Matrix4d r0 = hetenyi_rows(lam, 0.0), r1 = hetenyi_rows(lam, kL);
  Eigen::Matrix4d disp, force;
  disp << r0.row(0), r0.row(1), r1.row(0), r1.row(1);
  force << r0.row(3), -r0.row(2), -r1.row(3), r1.row(2);
  return force * disp.inverse();
}

}  // namespace

TEST(BedSolution, AxialAndTorsionalLinesAreTheHyperbolicClosedForms) {
  const double kx = 4e7, km = 3e6;
  const Mat12 k = bed_stiffness(strip(kx, 0.0, km));
  const double ax = std::sqrt(kx / (kE * kA));
  EXPECT_NEAR(k(0, 0), kE * kA * ax / std::tanh(ax * kL), 1e-10 * k(0, 0));
  EXPECT_NEAR(k(0, 6), -kE * kA * ax / std::sinh(ax * kL), 1e-10 * k(0, 0));
  const double gj = 12.5e9 * 0.14, at = std::sqrt(km / gj);
  EXPECT_NEAR(k(3, 3), gj * at / std::tanh(at * kL), 1e-10 * k(3, 3));
  EXPECT_NEAR(k(3, 9), -gj * at / std::sinh(at * kL), 1e-10 * k(3, 3));
  // No bed in bending: those lines are left to the ordinary element.
  EXPECT_EQ(k.col(1).norm(), 0.0);
}

TEST(BedSolution, BendingStiffnessIsHetenyisForShortAndLongBeams) {
  for (double k : {2e6, 2e7, 2e9}) {  // lambda L from 0.6 to 19
    const Mat12 s = bed_stiffness(strip(0.0, k, 0.0));
    const Eigen::Matrix4d ref = hetenyi_stiffness(k);
    const int dofs[4] = {1, 5, 7, 11};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(s(dofs[i], dofs[j]), ref(i, j), 1e-9 * ref.cwiseAbs().maxCoeff()) << k << " " << i << j;
  }
}

TEST(BedSolution, AVanishingBedGivesTheOrdinaryBeam) {
  const Mat12 s = bed_stiffness(strip(0.0, 1e-6, 0.0));
  const double ei = kE * kI;
  EXPECT_NEAR(s(1, 1), 12 * ei / (kL * kL * kL), 1e-9 * s(1, 1));
  EXPECT_NEAR(s(1, 5), 6 * ei / (kL * kL), 1e-9 * s(5, 5) / kL);
  EXPECT_NEAR(s(5, 11), 2 * ei / kL, 1e-9 * s(5, 5));
}

TEST(BedSolution, UniformLoadOnAUniformBedIsCarriedByTheBedAlone) {
  // Clamped at both ends, a uniform load q on a uniform bed settles by q / k
  // far from the ends; the clamps take what the bed does not.
  const double k = 2e7, q = -5e4;
  const BedBar bar = strip(0.0, k, 0.0);
  SpanAction load;
  load.kind = SpanAction::Kind::Load;
  load.lo = 0.0;
  load.hi = 1.0;
  load.c[3] = q;
  const Vec12 f = bed_clamped_forces(bar, {load});
  // Oracle: v = q/k + homogeneous part with v = v' = 0 at both ends.
  const double lam = std::pow(k / (4 * kE * kI), 0.25);
  const Eigen::Matrix4d r0 = hetenyi_rows(lam, 0.0), r1 = hetenyi_rows(lam, kL);
  Eigen::Matrix4d disp;
  disp << r0.row(0), r0.row(1), r1.row(0), r1.row(1);
  const Eigen::Vector4d c = disp.inverse() * Eigen::Vector4d(-q / k, 0.0, -q / k, 0.0);
  EXPECT_NEAR(f[1], r0.row(3).dot(c), 1e-9 * std::fabs(q * kL));    // Ty(0) = -f1 = -EI v'''
  EXPECT_NEAR(f[5], -r0.row(2).dot(c), 1e-9 * std::fabs(q * kL * kL));
  EXPECT_NEAR(f[7], -r1.row(3).dot(c), 1e-9 * std::fabs(q * kL));
  // The bed carries the rest: clamps plus bed balance the load.
  const std::vector<SpanAction> loads{load};
  EXPECT_NEAR(action_force_total(loads, kL)[1], q * kL, 1e-12 * std::fabs(q * kL));
}

TEST(BedSolution, ValuesAlongTheBarAgreeWithTheEndForces) {
  // Two zones and a point load: the shear just before the extremity is the
  // extremity's end force of the same solution.
  vlx_model::SoilProps soft, hard;
  soft.kfy = 5e6;
  hard.kfy = 5e7;
  const BedBar bar = strip(0.0, 0.0, 0.0, {{0.0, 4.0, soft}, {4.0, kL, hard}});
  ASSERT_TRUE(bar.exact[2]);
  SpanAction p;
  p.kind = SpanAction::Kind::Load;
  p.lo = p.hi = 0.5;
  p.c[3] = -1e6;
  const std::vector<SpanAction> loads{p};
  const Mat12 s = bed_stiffness(bar);
  Vec12 d = Vec12::Zero();
  d[1] = -2e-3;
  d[5] = 1e-4;
  d[7] = -1e-3;
  d[11] = -3e-4;
  const Vec12 f = s * d + bed_clamped_forces(bar, loads);
  const BedValues near_end = bed_values_at(bar, d, loads, 1.0 - 1e-9);
  EXPECT_NEAR(near_end.forces[1], f[7], 1e-6 * std::fabs(f[7]) + 1e-3);
  EXPECT_NEAR(near_end.forces[5], f[11], 1e-6 * std::fabs(f[11]) + 1e-3);
  EXPECT_NEAR(near_end.disp[1], d[7], 1e-9);
  const BedValues near_start = bed_values_at(bar, d, loads, 1e-9);
  EXPECT_NEAR(near_start.forces[1], -f[1], 1e-6 * std::fabs(f[1]) + 1e-3);
  EXPECT_NEAR(near_start.disp[5], d[5], 1e-9);
}

TEST(BedSolution, ManyPlacesReadAtOnceReadAsOneByOne) {
  // A strand-like load along a bar on two zones of bed: short linear pieces
  // end to end with a point force at each of their ends (one at the zone
  // change, one at the extremity), and a partial load over them.  Every
  // place read in one sweep gives the very bits read alone, in whatever
  // order the places come.
  vlx_model::SoilProps soft, hard;
  soft.kfy = 5e6;
  hard.kfy = 5e7;
  const BedBar bar = strip(0.0, 0.0, 0.0, {{0.0, 4.0, soft}, {4.0, kL, hard}});
  std::vector<SpanAction> loads;
  for (int i = 0; i < 48; ++i) {
    SpanAction w;
    w.kind = SpanAction::Kind::Load;
    w.lo = i / 48.0;
    w.hi = (i + 1) / 48.0;
    w.c[3] = -2e4 * (1.0 + 0.1 * i);
    w.c[4] = 3e3 * std::sin(i);
    loads.push_back(w);
    SpanAction p;
    p.kind = SpanAction::Kind::Load;
    p.lo = p.hi = (i + 1) / 48.0;
    p.c[3] = 1e4 * std::cos(i);
    loads.push_back(p);
  }
  SpanAction at_change;
  at_change.kind = SpanAction::Kind::Load;
  at_change.lo = at_change.hi = 4.0 / kL;
  at_change.c[3] = -3e5;
  loads.push_back(at_change);
  SpanAction partial;
  partial.kind = SpanAction::Kind::Load;
  partial.lo = 0.2;
  partial.hi = 0.7;
  partial.c[3] = -1e4;
  loads.push_back(partial);
  Vec12 d = Vec12::Zero();
  d[1] = -2e-3;
  d[5] = 1e-4;
  d[7] = -1e-3;
  d[11] = -3e-4;
  std::vector<double> xis;
  for (int i = 1; i < 97; ++i) xis.push_back(i / 97.0);
  for (int i = 1; i < 48; ++i) xis.push_back(i / 48.0 + (i % 2 ? 1e-12 : -1e-12));
  xis.push_back(4.0 / kL);
  std::vector<double> backwards(xis.rbegin(), xis.rend());
  const std::vector<BedValues> along = bed_values_along(bar, d, loads, xis);
  const std::vector<BedValues> against = bed_values_along(bar, d, loads, backwards);
  for (size_t k = 0; k < xis.size(); ++k) {
    const BedValues alone = bed_values_at(bar, d, loads, xis[k]);
    for (size_t c : {size_t{1}, size_t{5}}) {
      EXPECT_EQ(along[k].forces[c], alone.forces[c]) << xis[k];
      EXPECT_EQ(along[k].disp[c], alone.disp[c]) << xis[k];
      EXPECT_EQ(against[xis.size() - 1 - k].forces[c], alone.forces[c]) << xis[k];
    }
  }
}

TEST(BedSolution, TheClampedForcesOfALoadAreTheBarsOwnWhateverBarCameBefore) {
  // The same load closed on a soft bed, on a hard one, then on the soft one
  // again: each time the clamped forces of that bar's own bed (Hetenyi).
  SpanAction load;
  load.kind = SpanAction::Kind::Load;
  load.lo = 0.0;
  load.hi = 1.0;
  load.c[3] = -5e4;
  for (double k : {2e7, 2e8, 2e7}) {
    const Vec12 f = bed_clamped_forces(strip(0.0, k, 0.0), {load});
    const double lam = std::pow(k / (4 * kE * kI), 0.25);
    const Eigen::Matrix4d r0 = hetenyi_rows(lam, 0.0), r1 = hetenyi_rows(lam, kL);
    Eigen::Matrix4d disp;
    disp << r0.row(0), r0.row(1), r1.row(0), r1.row(1);
    const double q = load.c[3];
    const Eigen::Vector4d c = disp.inverse() * Eigen::Vector4d(-q / k, 0.0, -q / k, 0.0);
    EXPECT_NEAR(f[1], r0.row(3).dot(c), 1e-9 * std::fabs(q * kL)) << k;
    EXPECT_NEAR(f[5], -r0.row(2).dot(c), 1e-9 * std::fabs(q * kL * kL)) << k;
  }
}
