// Prestress geometry against closed forms and free-body equilibrium:
// parabolic tendons, polyline traces, passage-point profiles, pretension
// bond and anchorage set-back; the closed-form losses by worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "model/prestress.hpp"
#include "model/prestress_draw_in_profile.hpp"
#include "model/prestress_losses.hpp"

using namespace vlx_model;
using namespace vlx_model::prestress;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Vec3 unit(const Vec3& a, const Vec3& b) {
  Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return {d.x / n, d.y / n, d.z / n};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// ---------------------------------------------------------------- Tendon

TEST(PrestressTendon, ClosedFormsOfTheSymmetricParabola) {
  Tendon t{7, 0.0, 0.3, 0.0, 1000.0, {}};
  EXPECT_DOUBLE_EQ(t.sag(), 0.3);
  EXPECT_DOUBLE_EQ(t.e_at(0.5), 0.3);
  EXPECT_DOUBLE_EQ(t.balancing_udl(10.0), -24.0);  // -8 P f / L^2
  auto [t0, t1] = t.anchor_tangents(10.0);
  EXPECT_DOUBLE_EQ(t0, 0.12);
  EXPECT_DOUBLE_EQ(t1, -0.12);
  EXPECT_EQ(t.end_moments(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(t.axial_force(), 1000.0);
}

TEST(PrestressTendon, GeneralParabolaMatchesLagrangeAndBalancesItsAnchors) {
  // Unequal end eccentricities: the sag is measured from the chord.
  const double es = 0.1, em = -0.4, ee = 0.25, P = 2500.0, L = 12.0;
  Tendon t{3, es, em, ee, P, {}};
  const double f = em - 0.5 * (es + ee);
  EXPECT_NEAR(t.sag(), f, 1e-15);
  EXPECT_NEAR(t.balancing_udl(L), 8.0 * P * (-f) / (L * L), 1e-12);

  // Lagrange parabola through (0, es), (0.5, em), (1, ee), extrapolated too.
  for (double xi : {-0.25, 0.0, 0.2, 0.5, 0.8, 1.0, 1.5}) {
    double lag = es * (xi - 0.5) * (xi - 1.0) / 0.5 + em * xi * (xi - 1.0) / -0.25 + ee * xi * (xi - 0.5) / 0.5;
    EXPECT_NEAR(t.e_at(xi), lag, 1e-14) << xi;
  }
  // Tangents against a central difference of the profile in real abscissa.
  auto [d0, dL] = t.anchor_tangents(L);
  const double h = 1e-6;
  EXPECT_NEAR(d0, (t.e_at(h) - t.e_at(-h)) / (2 * h) / L, 1e-8);
  EXPECT_NEAR(dL, (t.e_at(1 + h) - t.e_at(1 - h)) / (2 * h) / L, 1e-8);

  // Free body of the concrete: anchors push P(1, e'(0)) at (0, es) and
  // -P(1, e'(L)) at (L, ee); the balancing load w acts along the span.
  const double w = t.balancing_udl(L);
  auto [m_or, m_ex] = t.end_moments();
  EXPECT_DOUBLE_EQ(m_or, P * es);
  EXPECT_DOUBLE_EQ(m_ex, P * ee);
  const double sum_fy = P * d0 - P * dL + w * L;
  // Mz about the origin: the eccentric axial forces give -m_or and +m_ex.
  const double sum_mz = -m_or + (L * (-P * dL) + m_ex) + w * L * L / 2.0;
  EXPECT_NEAR(sum_fy, 0.0, 1e-9);
  EXPECT_NEAR(sum_mz, 0.0, 1e-8);
}

TEST(PrestressTendon, BalancingLoadRecordAndDegenerateLengths) {
  Tendon t{11, 0.0, -0.5, 0.0, 1000.0, {}};
  Load l = t.balancing_load(10.0);
  ASSERT_EQ(kind_of(l), LoadKind::BarUniform);
  const auto& u = std::get<BarUniform>(l);
  EXPECT_EQ(u.bar, 11);
  EXPECT_EQ(u.wx, 0.0);
  EXPECT_EQ(u.wy, 40.0);
  EXPECT_EQ(u.wz, 0.0);
  EXPECT_EQ(u.frame, LoadFrame::Local);

  for (double len : {0.0, -1.0}) {
    EXPECT_EQ(std::get<BarUniform>(t.balancing_load(len)).wy, 0.0) << len;
    EXPECT_EQ(t.anchor_tangents(len), std::make_pair(0.0, 0.0)) << len;
  }
  // A NaN length is not a zero load: the NaN must surface downstream.
  EXPECT_TRUE(std::isnan(t.balancing_udl(kNaN)));
}

// ---------------------------------------------------------------- CableTrace

TEST(PrestressCableTrace, SingleKinkAndItsConcentratedLoad) {
  CableTrace tr{5, {{0, 0, 0}, {5, 0, -0.5}, {10, 0, 0}}, 1000.0};
  auto dev = tr.deviation_forces();
  ASSERT_EQ(dev.size(), 1u);
  EXPECT_EQ(dev[0].position, (Vec3{5, 0, -0.5}));
  // 1000 * 2 * 0.5 / sqrt(25.25): the sag pushes the concrete upward.
  EXPECT_EQ(dev[0].force.x, 0.0);
  EXPECT_EQ(dev[0].force.y, 0.0);
  EXPECT_NEAR(dev[0].force.z, 199.00743804199783, 1e-10);

  auto loads = tr.equivalent_loads(10.0);
  ASSERT_EQ(loads.size(), 1u);
  ASSERT_EQ(kind_of(loads[0]), LoadKind::BarConcentrated);
  const auto& c = std::get<BarConcentrated>(loads[0]);
  EXPECT_EQ(c.bar, 5);
  EXPECT_EQ(c.at, 0.5);
  EXPECT_EQ(c.fx, dev[0].force.x);
  EXPECT_EQ(c.fy, dev[0].force.y);
  EXPECT_EQ(c.fz, dev[0].force.z);
  EXPECT_EQ(c.frame, LoadFrame::Local);
}

TEST(PrestressCableTrace, PolylineDeviationsEquilibrateTheAnchors) {
  const std::vector<Vec3> pts = {{0, 0.1, 0.0},  {2, -0.2, 0.1},   {4.5, -0.35, 0.05},
                                 {7, -0.3, -0.1}, {8.5, -0.1, -0.05}, {10, 0.05, 0.0}};
  const double P = 3200.0;
  CableTrace tr{2, pts, P};
  auto dev = tr.deviation_forces();
  ASSERT_EQ(dev.size(), pts.size() - 2);

  // Anchors: the tendon pulls each anchor plate toward its own run.
  const Vec3 t_first = unit(pts[0], pts[1]);
  const Vec3 t_last = unit(pts[pts.size() - 2], pts.back());
  Vec3 f_sum{P * t_first.x - P * t_last.x, P * t_first.y - P * t_last.y, P * t_first.z - P * t_last.z};
  Vec3 m_or = cross(pts[0], Vec3{P * t_first.x, P * t_first.y, P * t_first.z});
  Vec3 m_ex = cross(pts.back(), Vec3{-P * t_last.x, -P * t_last.y, -P * t_last.z});
  Vec3 m_sum{m_or.x + m_ex.x, m_or.y + m_ex.y, m_or.z + m_ex.z};
  Vec3 dev_sum{};
  for (size_t i = 0; i < dev.size(); ++i) {
    EXPECT_EQ(dev[i].position, pts[i + 1]);
    dev_sum = {dev_sum.x + dev[i].force.x, dev_sum.y + dev[i].force.y, dev_sum.z + dev[i].force.z};
    Vec3 m = cross(dev[i].position, dev[i].force);
    m_sum = {m_sum.x + m.x, m_sum.y + m.y, m_sum.z + m.z};
  }
  f_sum = {f_sum.x + dev_sum.x, f_sum.y + dev_sum.y, f_sum.z + dev_sum.z};
  EXPECT_NEAR(f_sum.x, 0.0, 1e-9);
  EXPECT_NEAR(f_sum.y, 0.0, 1e-9);
  EXPECT_NEAR(f_sum.z, 0.0, 1e-9);
  EXPECT_NEAR(m_sum.x, 0.0, 1e-8);
  EXPECT_NEAR(m_sum.y, 0.0, 1e-8);
  EXPECT_NEAR(m_sum.z, 0.0, 1e-8);

  Vec3 total = tr.total_deviation();
  EXPECT_NEAR(total.x, dev_sum.x, 1e-9);
  EXPECT_NEAR(total.y, dev_sum.y, 1e-9);
  EXPECT_NEAR(total.z, dev_sum.z, 1e-9);

  // One load per vertex, positions relative to the first point.
  auto loads = tr.equivalent_loads(10.0);
  ASSERT_EQ(loads.size(), dev.size());
  for (size_t i = 0; i < loads.size(); ++i)
    EXPECT_DOUBLE_EQ(std::get<BarConcentrated>(loads[i]).at, pts[i + 1].x / 10.0);
}

TEST(PrestressCableTrace, CoincidentPointsAddNoSpuriousKink) {
  const double P = 1000.0;
  CableTrace tr{1, {{0, 0, 0}, {5, 0, -0.5}, {5, 0, -0.5}, {10, 0, 0}}, P};
  auto dev = tr.deviation_forces();
  ASSERT_EQ(dev.size(), 2u);
  // The zero segment contributes nothing: each end sees only its real run.
  Vec3 u_in = unit({0, 0, 0}, {5, 0, -0.5});
  Vec3 u_out = unit({5, 0, -0.5}, {10, 0, 0});
  EXPECT_EQ(dev[0].force, (Vec3{-P * u_in.x, -P * u_in.y, -P * u_in.z}));
  EXPECT_EQ(dev[1].force, (Vec3{P * u_out.x, P * u_out.y, P * u_out.z}));
  EXPECT_NEAR(dev[0].force.z + dev[1].force.z, 199.00743804199783, 1e-10);
}

TEST(PrestressCableTrace, DegenerateTracesAndClampedPositions) {
  CableTrace three{1, {{0, 0, 0}, {5, 0, -0.5}, {10, 0, 0}}, 1000.0};
  EXPECT_TRUE(three.equivalent_loads(0.0).empty());
  EXPECT_TRUE(three.equivalent_loads(-4.0).empty());
  for (size_t n : {0u, 1u, 2u}) {
    CableTrace tr{1, {}, 1000.0};
    for (size_t i = 0; i < n; ++i) tr.points.push_back({double(i), 0.1 * double(i), 0.0});
    EXPECT_TRUE(tr.deviation_forces().empty()) << n;
    EXPECT_TRUE(tr.equivalent_loads(10.0).empty()) << n;
    EXPECT_EQ(tr.total_deviation(), (Vec3{0, 0, 0})) << n;
  }

  // The first point at x = 2 sets the origin of positions; a vertex behind it
  // or beyond the bar is clamped into [0, 1].
  CableTrace tr{4, {{2, 0, 0}, {1, 0, -0.1}, {14, 0, -0.2}, {16, 0, 0}}, 500.0};
  auto loads = tr.equivalent_loads(10.0);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(std::get<BarConcentrated>(loads[0]).at, 0.0);
  EXPECT_EQ(std::get<BarConcentrated>(loads[1]).at, 1.0);
}

// ---------------------------------------------------------------- PassageProfile

TEST(PrestressPassageProfile, ThreePointsGiveTheLagrangeParabola) {
  auto r = PassageProfile::piecewise({{0, 0}, {5, -0.5}, {10, 0}});
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  const ProfilePiece& p = (*r)[0];
  EXPECT_EQ(p.x_start, 0.0);
  EXPECT_EQ(p.x_end, 10.0);
  EXPECT_NEAR(p.a, 0.02, 1e-17);
  EXPECT_NEAR(p.b, -0.2, 1e-16);
  EXPECT_NEAR(p.c, 0.0, 1e-16);
  EXPECT_NEAR(p.slope(0), -0.2, 1e-16);
  EXPECT_NEAR(p.slope(10), 0.2, 1e-16);
}

TEST(PrestressPassageProfile, ChainedPiecesEvaluationAndSampling) {
  auto r = PassageProfile::from_points({{0, 0}, {5, -0.5}, {10, 0}, {15, 0.25}});
  ASSERT_TRUE(r.ok()) << r.error().message();
  const PassageProfile& prof = *r;
  ASSERT_EQ(prof.pieces.size(), 2u);
  const ProfilePiece& q = prof.pieces[1];
  EXPECT_EQ(q.x_start, 10.0);
  EXPECT_EQ(q.x_end, 15.0);
  EXPECT_NEAR(q.a, -0.03, 1e-15);
  EXPECT_NEAR(q.b, 0.8, 1e-14);
  EXPECT_NEAR(q.c, -5.0, 1e-13);

  // Through every point, slope-continuous at the joint, both sides of 10.
  EXPECT_NEAR(prof.pieces[0].e(10), 0.0, 1e-14);
  EXPECT_NEAR(q.e(10), 0.0, 1e-13);
  EXPECT_NEAR(q.e(15), 0.25, 1e-13);
  EXPECT_NEAR(prof.pieces[0].slope(10), 0.2, 1e-15);
  EXPECT_NEAR(q.slope(10), 0.2, 1e-14);
  EXPECT_NEAR(prof.slope(0), -0.2, 1e-15);
  EXPECT_NEAR(prof.slope(10), 0.2, 1e-15);

  // Cumulative deviation: 0.2 to the low point, 0.4 to the joint, 0.7 at the
  // end and no more beyond; before the first point the first parabola
  // extrapolates.
  struct Case { double x, alpha; };
  for (Case c : {Case{5, 0.2}, Case{10, 0.4}, Case{15, 0.7}, Case{20, 0.7}, Case{-1, 0.04}})
    EXPECT_NEAR(prof.alpha(c.x), c.alpha, 1e-14) << c.x;
  EXPECT_EQ(prof.x_range(), std::make_pair(0.0, 15.0));

  // Beyond the last point the last parabola extrapolates.
  EXPECT_NEAR(prof.e(16), -0.03 * 256 + 0.8 * 16 - 5, 1e-12);

  Tendon t = prof.to_tendon(3, 1000.0);
  EXPECT_EQ(t.bar, 3);
  EXPECT_NEAR(t.e_start, 0.0, 1e-15);
  EXPECT_NEAR(t.e_mid, -0.375, 1e-13);
  EXPECT_NEAR(t.e_end, 0.25, 1e-13);
  EXPECT_EQ(t.force, 1000.0);
}

TEST(PrestressPassageProfile, RandomChainInterpolatesWithContinuousSlope) {
  const PassagePoints pts = {{0, 0.3}, {3, 0.05}, {7, -0.4}, {11, -0.35}, {16, 0.0}, {20, 0.35}};
  auto r = PassageProfile::piecewise(pts);
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->size(), pts.size() - 2);
  const auto& pc = *r;
  EXPECT_NEAR(pc[0].e(pts[0].first), pts[0].second, 1e-13);
  EXPECT_NEAR(pc[0].e(pts[1].first), pts[1].second, 1e-13);
  for (size_t k = 0; k < pc.size(); ++k) {
    EXPECT_EQ(pc[k].x_end, pts[k + 2].first);
    EXPECT_NEAR(pc[k].e(pc[k].x_start), k == 0 ? pts[0].second : pts[k + 1].second, 1e-12);
    EXPECT_NEAR(pc[k].e(pc[k].x_end), pts[k + 2].second, 1e-12);
    if (k > 0) {
      EXPECT_EQ(pc[k].x_start, pc[k - 1].x_end);
      EXPECT_NEAR(pc[k].slope(pc[k].x_start), pc[k - 1].slope(pc[k].x_start), 1e-12);
    }
  }
}

TEST(PrestressPassageProfile, ErrorsAndTheirMessages) {
  using K = PassageProfileError::Kind;
  struct Case {
    PassagePoints pts;
    K kind;
    const char* message;
  };
  const Case cases[] = {
      {{}, K::TooFewPoints, "a passage-point profile needs at least 3 points (a parabola)"},
      {{{0, 0}, {5, 0}}, K::TooFewPoints, "a passage-point profile needs at least 3 points (a parabola)"},
      {{{0, 0}, {5, -0.5}, {5, 0}}, K::NotIncreasing,
       "passage-point abscissae must be strictly increasing along the bar"},
      {{{0, 0}, {5, -0.5}, {10, 0}, {9, 0}}, K::NotIncreasing,
       "passage-point abscissae must be strictly increasing along the bar"},
      {{{0, 0}, {1, -1}, {2, 0}}, K::TooSteep,
       "passage-point profile slope |e'| = 2 exceeds the small-slope limit (0.4); use a full curvilinear "
       "CableTrace for a steep duct"},
      // Steep only at the far end of the second piece; the slope is the
      // double that the documented sequence gives (checked with Python
      // floats: 0.15 * 24 - 2.8).
      {{{0, 0}, {5, -0.5}, {10, 0}, {12, 1}}, K::TooSteep,
       "passage-point profile slope |e'| = 0.7999999999999998 exceeds the small-slope limit (0.4); use a full "
       "curvilinear CableTrace for a steep duct"},
  };
  for (const Case& c : cases) {
    auto r = PassageProfile::piecewise(c.pts);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_FALSE(PassageProfile::from_points(c.pts).ok());
  }
  // Exactly at the limit is accepted (slopes -0.4 and 0.4).
  EXPECT_TRUE(PassageProfile::piecewise({{0, 0}, {1, -0.2}, {2, 0}}).ok());
}

// ---------------------------------------------------------------- PretensionBond

TEST(PrestressBond, LawShapes) {
  const double lbt = 2.0;
  BondLaw lin = BondLaw::lineaire(), par = BondLaw::parabol(), bil = BondLaw::bilineaire(0.5, 0.6);
  struct Case { double s, lin, par, bil; };
  // par: 2u - u^2; bil: 0.6 s / 0.5 up to 0.5, then 0.6 + 0.4 (s - 0.5) / 1.5.
  const Case cases[] = {
      {-1.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0},     {0.25, 0.125, 0.234375, 0.3},
      {0.5, 0.25, 0.4375, 0.6}, {1.25, 0.625, 0.859375, 0.8}, {2.0, 1.0, 1.0, 1.0},
      {5.0, 1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(lin.developed_fraction(c.s, lbt), c.lin, 1e-15) << c.s;
    EXPECT_NEAR(par.developed_fraction(c.s, lbt), c.par, 1e-15) << c.s;
    EXPECT_NEAR(bil.developed_fraction(c.s, lbt), c.bil, 1e-15) << c.s;
  }
  EXPECT_EQ(lin.developed_fraction(0.5, 0.0), 0.0);
  EXPECT_EQ(lin.shear_density(0.5, lbt), 0.5);
  EXPECT_EQ(par.shear_density(0.5, lbt), 0.75);
  EXPECT_NEAR(bil.shear_density(0.25, lbt), 1.2, 1e-15);
  EXPECT_NEAR(bil.shear_density(1.0, lbt), 0.4 / 1.5, 1e-15);
  for (double s : {0.0, 2.0, 3.0}) EXPECT_EQ(par.shear_density(s, lbt), 0.0) << s;
}

TEST(PrestressBond, BilinearFirstBranchRoundsAsWritten) {
  // The ramp is alpha s / lg1 formed left to right; the regrouped
  // alpha (s / lg1) lands one ulp away for these values (0.225 and
  // 0.21428571428571427), which would shift every bond-driven ledger value.
  const BondLaw bil = BondLaw::bilineaire(0.3, 0.45);
  EXPECT_EQ(bil.developed_fraction(0.15, 1.0), 0.22500000000000003);
  EXPECT_EQ(BondLaw::bilineaire(0.7, 0.6).developed_fraction(0.25, 1.0), 0.2142857142857143);
}

TEST(PrestressBond, SingleFreeEndRampsAndPlateau) {
  PretensionBond b;
  b.law = BondLaw::lineaire();
  b.l_bt = 1.0;
  b.origin_transfer = true;
  struct Case { double x, f, d; };
  for (Case c : {Case{0, 0, 0}, Case{0.25, 0.25, 1}, Case{0.5, 0.5, 1}, Case{1, 1, 0}, Case{4, 1, 0}}) {
    EXPECT_DOUBLE_EQ(b.fraction_at(c.x, 10.0), c.f) << c.x;
    EXPECT_EQ(b.shear_density_at(c.x, 10.0), c.d) << c.x;
  }

  // The extremity alone sheds the force: negative density, -0.0 on the
  // plateau.
  PretensionBond e = b;
  e.origin_transfer = false;
  e.extremity_transfer = true;
  EXPECT_DOUBLE_EQ(e.fraction_at(9.5, 10.0), 0.5);
  EXPECT_EQ(e.fraction_at(10.0, 10.0), 0.0);
  EXPECT_EQ(e.shear_density_at(9.5, 10.0), -1.0);
  const double plateau = e.shear_density_at(5.0, 10.0);
  EXPECT_EQ(plateau, 0.0);
  EXPECT_TRUE(std::signbit(plateau));

  // Neither end free: fully developed and no bond shear anywhere.
  PretensionBond none = b;
  none.origin_transfer = false;
  for (double x : {0.0, 0.3, 10.0}) {
    EXPECT_EQ(none.fraction_at(x, 10.0), 1.0);
    EXPECT_EQ(none.shear_density_at(x, 10.0), 0.0);
  }

  // An offset moves the bar's origin into the ramp.
  PretensionBond off = b;
  off.origin_offset = 0.4;
  EXPECT_DOUBLE_EQ(off.fraction_at(0.0, 10.0), 0.4);
  EXPECT_DOUBLE_EQ(off.fraction_at(0.6, 10.0), 1.0);
}

TEST(PrestressBond, DensityIsTheSlopeOfTheFractionOnEveryLaw) {
  // A short bar with both ends free (the ramps overlap) and a long one with
  // offsets; the density must be the derivative of the effective fraction.
  const BondLaw laws[] = {BondLaw::lineaire(), BondLaw::parabol(), BondLaw::bilineaire(0.3, 0.45)};
  struct Geo { double len, off_or, off_ex; };
  const Geo geos[] = {{1.5, 0.0, 0.0}, {6.0, 0.2, 0.35}};
  for (const BondLaw& law : laws) {
    for (const Geo& g : geos) {
      PretensionBond b{BenchState::Transferred, law, 1.0, true, g.off_or, true, g.off_ex};
      for (int i = 1; i < 60; ++i) {
        const double x = g.len * (i + 0.37) / 60.0;
        const double h = 1e-7;
        const double fd = (b.fraction_at(x + h, g.len) - b.fraction_at(x - h, g.len)) / (2 * h);
        EXPECT_NEAR(b.shear_density_at(x, g.len), fd, 1e-5) << int(law.kind) << " L=" << g.len << " x=" << x;
        EXPECT_GE(b.fraction_at(x, g.len), 0.0);
        EXPECT_LE(b.fraction_at(x, g.len), 1.0);
      }
    }
  }
  // The overlapping ramps of the short linear bar peak below 1 at mid-length.
  PretensionBond shortbar{BenchState::Transferred, BondLaw::lineaire(), 1.0, true, 0.0, true, 0.0};
  EXPECT_DOUBLE_EQ(shortbar.fraction_at(0.75, 1.5), 0.75);
}

// ---------------------------------------------------------------- Anchor set

TEST(PrestressAnchorSet, SingleEndRegimesSatisfyTheAreaRule) {
  // Hand computation: the loss diagram's area equals Ep * delta.  Wedge: a
  // triangle of height 2 p w over w with p w^2 = Ep delta; full length: a
  // trapezoid falling by 2 p l from the anchor.
  const double ep = 200000.0, delta = 0.006, p = 2.0;
  const double w = std::sqrt(600.0);

  auto wedge = double_end_anchor_set(AnchorEnds::Or, ep, delta, p, 30.0);
  ASSERT_TRUE(wedge.ok());
  EXPECT_NEAR(wedge->dsigma_origin, 97.97958971132712, 1e-10);
  EXPECT_NEAR(wedge->omega_origin, w, 1e-12);
  EXPECT_EQ(wedge->dsigma_extremity, 0.0);
  EXPECT_EQ(wedge->omega_extremity, 0.0);
  EXPECT_FALSE(wedge->overlap);
  EXPECT_NEAR(0.5 * wedge->dsigma_origin * wedge->omega_origin, ep * delta, 1e-9);

  auto full = double_end_anchor_set(AnchorEnds::Ex, ep, delta, p, 20.0);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->dsigma_origin, 0.0);
  EXPECT_DOUBLE_EQ(full->dsigma_extremity, 100.0);
  EXPECT_EQ(full->omega_extremity, 20.0);
  const double dead_end = full->dsigma_extremity - 2.0 * p * 20.0;
  EXPECT_NEAR(0.5 * (full->dsigma_extremity + dead_end) * 20.0, ep * delta, 1e-9);

  // Frictionless, or a negative / NaN friction slope: uniform loss E delta / l.
  for (double pf : {0.0, -3.0, kNaN}) {
    auto r = double_end_anchor_set(AnchorEnds::Or, ep, delta, pf, 30.0);
    ASSERT_TRUE(r.ok());
    EXPECT_DOUBLE_EQ(r->dsigma_origin, 40.0) << pf;
    EXPECT_EQ(r->omega_origin, 30.0) << pf;
  }
}

TEST(PrestressAnchorSet, DrawInProfileAlongTheTendon) {
  // The profile a tendon loses along its length, by the area rule: the loss
  // at s integrated over the slipped zone gives Ep * delta in both regimes.
  const double ep = 200000.0, delta = 0.006, p = 2.0;
  const double w = std::sqrt(600.0);
  for (double l : {30.0, 20.0}) {
    double area = 0.0;
    const int n = 200000;
    for (int k = 0; k < n; ++k) {
      const double s = (k + 0.5) * l / n;
      area += std::max(draw_in_loss_at(ep, delta, p, l, s), 0.0) * l / n;
    }
    EXPECT_NEAR(area, ep * delta, 1e-6 * ep * delta) << l;
  }
  EXPECT_DOUBLE_EQ(draw_in_loss_at(ep, delta, p, 30.0, 10.0), 2.0 * p * (w - 10.0));  // wedge
  EXPECT_LT(draw_in_loss_at(ep, delta, p, 30.0, 25.0), 0.0);                          // beyond omega
  EXPECT_DOUBLE_EQ(draw_in_loss_at(ep, delta, p, 20.0, 5.0), 100.0 - 2.0 * p * 5.0);  // full length
  EXPECT_DOUBLE_EQ(draw_in_loss_at(ep, delta, 0.0, 20.0, 5.0), 60.0);                 // frictionless
  EXPECT_EQ(draw_in_loss_at(ep, 0.0, p, 20.0, 5.0), -2.0 * p * 5.0);                  // no draw-in
  const DrawIn d = anchor_draw_in(ep, delta, p, 20.0);
  EXPECT_TRUE(d.full_length);
  EXPECT_EQ(d.omega, 20.0);
  EXPECT_DOUBLE_EQ(d.reach, w);
}

TEST(PrestressAnchorSet, DrawInOnTheWholeFrictionProfile) {
  // Straight duct, wobble only: the exponential profile has the closed form
  // 1 - exp(-k omega) = sqrt(ep delta k / sigma0) of its area rule.
  const double ep = 195000.0, delta = 0.006, sigma0 = 1395.0, k = 0.001;
  const double omega = -std::log(1.0 - std::sqrt(ep * delta * k / sigma0)) / k;  // 29.0 m
  const std::vector<double> s{5.0, 15.0, 25.0, 35.0}, none(4, 0.0);
  const FrictionProfile straight = friction_profile(s, none, 0.19, k, 40.0);
  ASSERT_EQ(straight.x.size(), 6u);
  EXPECT_EQ(straight.x.back(), 40.0);
  EXPECT_DOUBLE_EQ(straight.f.back(), k * 40.0);
  const ProfileDrawIn d = profile_draw_in(straight, sigma0, ep * delta);
  EXPECT_FALSE(d.full_length);
  EXPECT_NEAR(d.omega, omega, 1e-9);
  for (double x : s) {
    const double want = x < omega ? sigma0 * (std::exp(-k * x) - std::exp(-k * (2.0 * omega - x))) : 0.0;
    EXPECT_NEAR(profile_draw_in_loss(d, sigma0, k * x), want, 1e-9 * sigma0) << x;
  }
  // The same duct 20 m long: the whole tendon slips back, c exp(k x) set by
  // the slip.
  const ProfileDrawIn full = profile_draw_in(friction_profile({5.0, 15.0}, {0.0, 0.0}, 0.19, k, 20.0), sigma0,
                                             ep * delta);
  EXPECT_TRUE(full.full_length);
  EXPECT_EQ(full.omega, 20.0);
  const double kl = k * 20.0;
  EXPECT_NEAR(full.c, (sigma0 * -std::expm1(-kl) - k * ep * delta) / std::expm1(kl), 1e-9 * sigma0);
  // Without friction the slip spreads evenly: ep delta / l everywhere.
  const ProfileDrawIn flat = profile_draw_in(friction_profile({5.0, 15.0}, {0.0, 0.0}, 0.0, 0.0, 20.0), sigma0,
                                             ep * delta);
  EXPECT_TRUE(flat.full_length);
  EXPECT_NEAR(profile_draw_in_loss(flat, sigma0, 0.0), ep * delta / 20.0, 1e-12 * sigma0);
  // A deviation at the anchor itself lowers the whole profile by its factor:
  // the draw-in is the straight one's at the lower jacking stress.
  const double drop = std::exp(-0.19 * 0.1);
  const ProfileDrawIn kinked = profile_draw_in(friction_profile({0.0, 10.0, 20.0, 30.0}, {0.1, 0.1, 0.1, 0.1}, 0.19,
                                                                k, 40.0),
                                               sigma0, ep * delta);
  const ProfileDrawIn lower = profile_draw_in(straight, sigma0 * drop, ep * delta);
  EXPECT_NEAR(kinked.omega, lower.omega, 1e-9);
  EXPECT_NEAR(profile_draw_in_loss(kinked, sigma0, 0.19 * 0.1 + k * 10.0),
              profile_draw_in_loss(lower, sigma0 * drop, k * 10.0), 1e-9 * sigma0);
  // A longer slipped zone takes up more slip: omega grows with delta.
  double last = 0.0;
  for (double dl : {0.002, 0.004, 0.006, 0.008}) {
    const ProfileDrawIn r = profile_draw_in(straight, sigma0, ep * dl);
    EXPECT_GT(r.omega, last) << dl;
    last = r.omega;
  }
}

TEST(PrestressAnchorSet, BothEndsWithAndWithoutOverlap) {
  const double ep = 200000.0, delta = 0.006, p = 2.0;
  const double w = std::sqrt(600.0);

  // l = 60 > 2w: each end has its own wedge.
  auto apart = double_end_anchor_set(AnchorEnds::OrEx, ep, delta, p, 60.0);
  ASSERT_TRUE(apart.ok());
  EXPECT_EQ(*apart, (AnchorSetLoss{4 * w, w, 4 * w, w, false}));

  // l = 40 < 2w: the second end slips into the first one's relaxed zone.
  // Its loss (Ep delta + p (l^2 - w^2)) / l = (1200 + 2000) / 40 = 80.
  auto orex = double_end_anchor_set(AnchorEnds::OrEx, ep, delta, p, 40.0);
  ASSERT_TRUE(orex.ok());
  EXPECT_NEAR(orex->dsigma_origin, 4 * w, 1e-12);
  EXPECT_NEAR(orex->omega_origin, w, 1e-12);
  EXPECT_NEAR(orex->dsigma_extremity, 80.0, 1e-9);
  EXPECT_EQ(orex->omega_extremity, 40.0);
  EXPECT_TRUE(orex->overlap);

  auto exor = double_end_anchor_set(AnchorEnds::ExOr, ep, delta, p, 40.0);
  ASSERT_TRUE(exor.ok());
  EXPECT_EQ(*exor, (AnchorSetLoss{orex->dsigma_extremity, orex->omega_extremity, orex->dsigma_origin,
                                  orex->omega_origin, true}));

  // Frictionless both-ends: each anchor loses E delta / l over the length.
  auto flat = double_end_anchor_set(AnchorEnds::ExOr, ep, delta, 0.0, 30.0);
  ASSERT_TRUE(flat.ok());
  EXPECT_DOUBLE_EQ(flat->dsigma_origin, 40.0);
  EXPECT_DOUBLE_EQ(flat->dsigma_extremity, 40.0);
  EXPECT_EQ(flat->omega_origin, 30.0);
  EXPECT_EQ(flat->omega_extremity, 30.0);
  EXPECT_TRUE(flat->overlap);
}

TEST(PrestressAnchorSet, NoDrawInAndLengthErrors) {
  // Without draw-in nothing slips, on every pattern and any length (a
  // negative length included, where the overlap formulas mean nothing).
  for (AnchorEnds ends : {AnchorEnds::Or, AnchorEnds::Ex, AnchorEnds::OrEx, AnchorEnds::ExOr}) {
    for (double l : {30.0, 0.0, -5.0}) {
      auto r0 = double_end_anchor_set(ends, 200000.0, 0.0, 2.0, l);
      ASSERT_TRUE(r0.ok());
      EXPECT_EQ(*r0, AnchorSetLoss{});
      auto r1 = double_end_anchor_set(ends, 0.0, 0.006, 2.0, l);
      ASSERT_TRUE(r1.ok());
      EXPECT_EQ(*r1, AnchorSetLoss{});
    }
  }

  struct Case { AnchorEnds ends; double l; const char* message; };
  const Case cases[] = {
      {AnchorEnds::Or, 0.0,
       "anchorage_setback_bounded: draw-in delta = 0.006 requested on a tendon of non-positive length l = 0 (no "
       "geometry to absorb the slip)"},
      {AnchorEnds::OrEx, -3.5,
       "anchorage_setback_bounded: draw-in delta = 0.006 requested on a tendon of non-positive length l = -3.5 "
       "(no geometry to absorb the slip)"},
      {AnchorEnds::Ex, kNaN,
       "anchorage_setback_bounded: draw-in delta = 0.006 requested on a tendon of non-positive length l = NaN "
       "(no geometry to absorb the slip)"},
  };
  for (const Case& c : cases) {
    auto r = double_end_anchor_set(c.ends, 200000.0, 0.006, 2.0, c.l);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// ------------------------------------------------------ Closed-form losses

TEST(PrestressLosses, ClosedFormsGiveTheirWorkedValues) {
  // A 19T15 tendon: P0 = 3 MN, mu = 0.18 / rad over 0.35 rad (either sign),
  // k = 0.002 / m at s = 25 m; a negative s is the anchor.
  EXPECT_NEAR(friction_force(3e6, 0.18, -0.35, 0.002, 25.0), 2679451.9803480464, 1e-9);
  EXPECT_NEAR(friction_force(3e6, 0.18, 0.35, 0.002, -4.0), 2816830.4210673994, 1e-9);
  // Its stress slope near the jack from 1400 MPa: 1400 (0.063 + 0.05) / 25;
  // none at or behind the anchor.
  EXPECT_NEAR(anchor_stress_slope(1400.0, 0.18, -0.35, 0.002, 25.0), 6.328, 1e-12);
  EXPECT_EQ(anchor_stress_slope(1400.0, 0.18, 0.35, 0.002, 0.0), 0.0);
  EXPECT_EQ(anchor_stress_slope(1400.0, 0.18, 0.35, 0.002, -4.0), 0.0);
  // Ep = 195 GPa over Ec = 35 GPa, 12 MPa of concrete at the tendon level.
  EXPECT_NEAR(elastic_shortening_loss(195000.0, 35000.0, 12.0), 66.85714285714286, 1e-12);
  EXPECT_EQ(elastic_shortening_loss(195000.0, 0.0, 12.0), 0.0);
  // 60 MPa of relaxation x 5/6 + 3e-4 shrinkage + creep phi = 2.
  EXPECT_NEAR(deferred_loss(195000.0, 35000.0, 3e-4, 2.0, 12.0, 60.0, 5.0 / 6.0), 242.21428571428572, 1e-11);
  EXPECT_NEAR(deferred_loss(195000.0, 0.0, 3e-4, 2.0, 12.0, 60.0, 1.0), 118.5, 1e-12);
  EXPECT_NEAR(thermal_prestress_loss(195000.0, 1e-5, 20.0, 0.3), 27.3, 1e-12);
  // Low relaxation (class index 1) at 0.75 fpk: 1.65 e^(9.1 mu) (t/1000)^(0.75 (1 - mu)) 1e-5 sigma_pi.
  EXPECT_NEAR(relaxation_loss(1, 500000.0, 1395.0, 1860.0), 67.94771658233648, 1e-10);
  EXPECT_EQ(relaxation_loss(1, 0.0, 1395.0, 1860.0), 0.0);
  // Continued after the 1000-hour loss, 1000 hours more reach the 2000-hour loss.
  EXPECT_NEAR(relaxation_increment(1, 1395.0, 1860.0, 0.0, 1000.0, std::nullopt), 21.18936738024572, 1e-11);
  EXPECT_NEAR(relaxation_increment(1, 1395.0, 1860.0, 21.18936738024572, 1000.0, std::nullopt), 2.9408433700622787,
              1e-9);
  EXPECT_EQ(relaxation_increment(1, 1395.0, 1860.0, 500.0, 1000.0, 1e6), 0.0);  // past the horizon's loss

  // Set-back: the unbounded wedge, then bounded by the tendon (wedge at 30 m,
  // full length at 20 m: (p l^2 + Ep delta) / l = 100), refusals up front.
  const Wedge w = wedge_draw_in(200000.0, 0.006, 2.0);
  EXPECT_NEAR(w.omega, 24.49489742783178, 1e-12);
  EXPECT_NEAR(w.dsigma_anchor, 97.97958971132712, 1e-11);
  EXPECT_EQ(wedge_draw_in(200000.0, 0.006, 0.0).omega, 0.0);
  const auto wedge = bounded_draw_in(200000.0, 0.006, 2.0, 30.0);
  ASSERT_TRUE(wedge.ok());
  EXPECT_FALSE(wedge->full_length);
  EXPECT_EQ(wedge->omega, w.omega);
  const auto full = bounded_draw_in(200000.0, 0.006, 2.0, 20.0);
  ASSERT_TRUE(full.ok());
  EXPECT_TRUE(full->full_length);
  EXPECT_DOUBLE_EQ(full->dsigma_anchor, 100.0);
  const auto none = bounded_draw_in(200000.0, 0.0, 2.0, 0.0);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->omega, 0.0);
  const char* up_front =
      "anchorage set-back: draw-in delta = 0.006 requested on a tendon of non-positive length l = 0 (no geometry to "
      "absorb the slip)";
  const auto refused = bounded_draw_in(200000.0, 0.006, 2.0, 0.0);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), up_front);
  const auto both = checked_double_end_anchor_set(AnchorEnds::OrEx, 200000.0, 0.006, 2.0, 0.0);
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error().message(), up_front);
  // A NaN modulus passes the check and meets the both-ends computation's own refusal.
  const auto nan_ep = checked_double_end_anchor_set(AnchorEnds::Or, kNaN, 0.006, 2.0, 0.0);
  ASSERT_FALSE(nan_ep.ok());
  EXPECT_FALSE(nan_ep.error().up_front);
}
