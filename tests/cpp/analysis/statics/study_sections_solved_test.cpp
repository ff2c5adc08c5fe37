// Study sections on a solved 3-D frame under parabolic and linear span loads:
// the rows at the bar ends are the recovered end forces (minus the origin's,
// the extremity's as stored), and between the ends they are the statics of the
// part of the bar from the origin to the section under the loads as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/statics/static_pipeline.hpp"
#include "analysis/statics/study_sections.hpp"
#include "beam_models.hpp"
#include "members.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using vlx_model::SectionAbscissa;

namespace {

// An inclined bar 1 clamped at node 1 and a rolled column bar 2 (released about
// local y at its top) pinned at node 3; case 1 loads bar 1 with a local
// parabola, case 2 bar 2 with a local full-span linear load.
vlx_model::Model frame() {
  vlx_model::Props p = vlx_members::props(0.12, 2.0e-3, 1.6e-3, 0.9e-3);
  p.sy = 0.1;
  vlx_model::Model m = vlx_members::one_section(p, 3.0e10);
  m.option = vlx_model::AnalysisOption::Spatiale;
  m.nodes = {{1, {0.0, 0.0, 0.0}}, {2, {4.0, 3.0, 1.0}}, {3, {4.0, 3.0, 5.0}}};
  vlx_model::Bar b2 = vlx_members::bar(2, 3, 2, -0.7);  // drawn downward
  b2.releases.ry_ex = true;
  m.bars = {vlx_members::bar(1, 1, 2, 0.4), b2};
  m.supports = {vlx_members::clamp(1), vlx_members::support(3, {0, 1, 2})};
  vlx_model::BarParabolic para;
  para.bar = 1;
  para.wx0 = 2.0e3, para.wy0 = -4.0e3, para.wz0 = 1.5e3;
  para.wxm = -1.0e3, para.wym = 6.0e3, para.wzm = -2.5e3;
  para.wx1 = 3.0e3, para.wy1 = 1.0e3, para.wz1 = 5.0e3;
  para.frame = vlx_model::LoadFrame::Local;
  vlx_model::BarLinear lin;
  lin.bar = 2;
  lin.wx1 = -1.0e3, lin.wy1 = 2.0e3, lin.wz1 = -3.0e3;
  lin.wx2 = 4.0e3, lin.wy2 = -5.0e3, lin.wz2 = 1.0e3;
  lin.frame = vlx_model::LoadFrame::Local;
  m.load_cases = {{1, std::nullopt, {para}}, {2, std::nullopt, {lin}}};
  return m;
}

// Coefficients (c0, c1, c2) of q(xi) per local component for each case's loaded bar.
struct Poly {
  double c[3][3];  // [component][power]
};
Poly parabola_through(const double q0[3], const double qm[3], const double q1[3]) {
  Poly p{};
  for (int k = 0; k < 3; ++k) {
    p.c[k][0] = q0[k];
    p.c[k][1] = 4 * qm[k] - 3 * q0[k] - q1[k];
    p.c[k][2] = 2 * (q0[k] + q1[k]) - 4 * qm[k];
  }
  return p;
}

// Internal forces at xi from the origin's end forces f and the load q over [0, xi L].
std::array<double, 6> forces_by_statics(const std::array<double, 12>& f, const Poly& q, double L, double xi) {
  double load[3], lever[3];  // integral of q and of (s - t) q over [0, s]
  for (int k = 0; k < 3; ++k) {
    load[k] = L * (q.c[k][0] * xi + q.c[k][1] * xi * xi / 2 + q.c[k][2] * xi * xi * xi / 3);
    lever[k] = L * L * (q.c[k][0] * xi * xi / 2 + q.c[k][1] * xi * xi * xi / 6 + q.c[k][2] * xi * xi * xi * xi / 12);
  }
  const double s = xi * L;
  return {-f[0] - load[0], -f[1] - load[1], -f[2] - load[2], -f[3],
          -f[4] - s * f[2] - lever[2], -f[5] + s * f[1] + lever[1]};
}

}  // namespace

TEST(StudySolved, EndRowsAreTheEndForcesAndInnerRowsTheStaticsOfTheLoads) {
  const vlx_model::Model m = frame();
  auto r = solve_static(m);
  ASSERT_TRUE(r.ok()) << r.error().message();
  const std::vector<vlx_model::StudySection> reqs{
      {1, "girder", SectionAbscissa::rel({1.0, 0.0, 0.3, 0.5, 0.85})},
      {2, std::nullopt, SectionAbscissa::rel({0.0, 0.2, 0.65, 1.0})},
  };
  auto rows = study(*r, reqs);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);

  const double p0[3] = {2.0e3, -4.0e3, 1.5e3}, pm[3] = {-1.0e3, 6.0e3, -2.5e3}, p1[3] = {3.0e3, 1.0e3, 5.0e3};
  const Poly para = parabola_through(p0, pm, p1);
  Poly lin{};
  const double l1[3] = {-1.0e3, 2.0e3, -3.0e3}, l2[3] = {4.0e3, -5.0e3, 1.0e3};
  for (int k = 0; k < 3; ++k) lin.c[k][0] = l1[k], lin.c[k][1] = l2[k] - l1[k];
  const Poly none{};

  for (size_t c = 0; c < 2; ++c) {
    const auto& list = (*rows)[c];
    ASSERT_EQ(list.size(), 9u);
    for (const StudySectionForces& row : list) {
      const size_t pos = row.bar_id == 1 ? 0 : 1;
      const BarForces& bf = r->cases[c].bar_forces[pos];
      const Poly& q = (c == 0 && pos == 0) ? para : (c == 1 && pos == 1) ? lin : none;
      const auto expect = forces_by_statics(bf.f_local, q, bf.length, row.xi);
      double scale = 0.0;
      for (double v : bf.f_local) scale = std::max(scale, std::fabs(v));
      for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(row.forces[k], expect[k], 1e-11 * scale * std::max(1.0, bf.length))
            << "case " << c << " bar " << row.bar_id << " xi " << row.xi << " comp " << k;
      if (row.xi == 0.0) {
        for (size_t k = 0; k < 6; ++k) EXPECT_EQ(row.forces[k], -bf.f_local[k]);
      }
      if (row.xi == 1.0) {
        for (size_t k = 0; k < 6; ++k)
          if (k != 3) { EXPECT_EQ(row.forces[k], bf.f_local[6 + k]); }
        // No distributed torque: the twist moment read at the extremity is that end's.
        EXPECT_NEAR(row.forces[3], bf.f_local[9], 1e-11 * scale);
      }
    }
    // The released end carries no moment about local y.
    const BarForces& column = r->cases[c].bar_forces[1];
    EXPECT_EQ(column.f_local[10], 0.0);
  }
}

TEST(StudySolved, RowsOnABarUnderAPointLoadAreTheSimpleSpanClosedForms) {
  // One 2 m simply supported bar, P at a = 0.5 m (xi 0.25): rows at the load, between it and the supports.
  vlx_model::Model m = vlx_test::plane_beam(1, {1, 2});
  const double P = -1.2e4, L = 2.0, a = 0.5, b = L - a, EI = vlx_test::kE * vlx_test::kIz;
  m.load_cases = {{1, std::nullopt, {vlx_model::BarConcentrated{1, a / L, 0.0, P, 0.0, 0.0, 0.0, 0.0, vlx_model::LoadFrame::Global}}}};
  auto r = solve_static(m);
  ASSERT_TRUE(r.ok()) << r.error().message();
  auto rows = study(*r, {{1, std::nullopt, SectionAbscissa::rel({0.1, 0.25, 0.6, 0.9})}});
  ASSERT_TRUE(rows.ok());
  for (const StudySectionForces& row : (*rows)[0]) {
    const double x = row.xi * L;
    // Sagging moment -P b x / L left of the load, -P a (L - x) / L right of it; the deflection of the
    // textbook formulas, by symmetry on the far side.
    const double mz = x <= a ? -P * b * x / L : -P * a * (L - x) / L;
    const double v = x <= a ? P * b * x * (L * L - b * b - x * x) / (6 * L * EI)
                            : P * a * (L - x) * (L * L - a * a - (L - x) * (L - x)) / (6 * L * EI);
    EXPECT_NEAR(row.forces[5], mz, 1e-10 * std::fabs(P) * L) << row.xi;
    EXPECT_NEAR(row.disp_local[1], v, 1e-10 * std::fabs(P) * L * L * L / EI) << row.xi;
  }
}
