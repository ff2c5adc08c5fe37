// The E-weighted hot section: random fibre clouds against sums taken apart
// in extended precision, invariance of the rigidities under translation,
// one fibre, the error texts in their order, and a mesh at 20 degC.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fiber/mesh.hpp"
#include "fiber/section.hpp"

namespace {

using vlx_fiber::section::CompositeFiber;
using vlx_fiber::section::CompositeSection;

// Checks the reduction of fibres, each with a position, area, modulus and thermal strain, to a
// centroid, rigidities, thermal resultants and a principal angle. The references take two passes,
// because the second moments need the finished centroid. integrate works on a plain fibre list;
// from_mesh starts from a mesh, a material and one temperature per fibre, and reports bad fibres
// with the same texts. Both return a result that must be tested before its fields are read.
TEST(CompositeSection, RandomCloudsAgainstSumsTakenApart) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 1.0);
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<CompositeFiber> f(200);
    // The z range is nearly twice the y range, so ei_yy comes out near (1.1 / 0.6)^2 = 3.4 times
    // ei_zz. That keeps iyy - izz well above zero for the plain arctangent used to check beta.
    for (auto& x : f) x = {0.6 * u(rng), 1.1 * u(rng), 1e-3 * pos(rng), 30e9 * pos(rng), 1e-3 * u(rng)};
    const auto s = CompositeSection::integrate(f);
    ASSERT_TRUE(s);
    long double es = 0, nth = 0, sy = 0, sz = 0;
    for (const auto& x : f) {
      // The cast comes before the product; otherwise the product would be rounded to double before
      // the extended sum sees it.
      const long double m = (long double)x.e * x.area;
      es += m;
      nth += m * x.eps_thermal;
      sy += m * x.y;
      sz += m * x.z;
    }
    const long double yc = sy / es, zc = sz / es;
    long double izz = 0, iyz = 0, iyy = 0, mz = 0, my = 0;
    for (const auto& x : f) {
      const long double m = (long double)x.e * x.area, dy = x.y - yc, dz = x.z - zc;
      izz += m * dy * dy;
      iyz += m * dy * dz;
      iyy += m * dz * dz;
      mz += m * x.eps_thermal * dy;
      my += m * x.eps_thermal * dz;
    }
    // The scale is passed separately because some results, such as the coupling term or the
    // centroid, can be close to zero, where a tolerance relative to the value itself would be
    // meaningless.
    auto near = [](double got, long double want, long double scale) {
      EXPECT_NEAR(got, (double)want, 1e-12 * (double)scale);
    };
    near(s->es, es, es);
    near(s->n_th, nth, es * 1e-3);
    near(s->yc, yc, 1.0);
    near(s->zc, zc, 1.0);
    near(s->ei_zz, izz, izz);
    near(s->ei_yz, iyz, izz);
    near(s->ei_yy, iyy, iyy);
    near(s->m_th_z, mz, es * 1e-3);
    near(s->m_th_y, my, es * 1e-3);
    EXPECT_NEAR(s->beta, 0.5 * std::atan(2.0 * (double)iyz / (double)(iyy - izz)), 1e-12);

    // Moving every fibre changes the centroid only.
    auto moved = f;
    for (auto& x : moved) {
      x.y += 3.25;
      x.z -= 7.5;
    }
    const auto t = CompositeSection::integrate(moved);
    EXPECT_NEAR(t->yc, s->yc + 3.25, 1e-12);
    EXPECT_NEAR(t->zc, s->zc - 7.5, 1e-12);
    // The tolerance is looser than for the direct sums: coordinates shifted by up to 7.5 lose
    // digits when the new centroid is subtracted again.
    for (auto [a, b] : {std::pair{t->ei_zz, s->ei_zz}, {t->ei_yz, s->ei_yz}, {t->ei_yy, s->ei_yy}})
      EXPECT_NEAR(a, b, 1e-10 * s->ei_yy);
    EXPECT_NEAR(t->m_th_z, s->m_th_z, 1e-9 * std::fabs(s->n_th));
  }
}

TEST(CompositeSection, OneFiberEqualRigiditiesAndErrors) {
  const auto one = CompositeSection::integrate({{0.3, -0.2, 0.01, 2e11, 1e-3}});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->yc, 0.3);
  EXPECT_EQ(one->zc, -0.2);
  // With all second moments zero, the angle formula would be the arctangent of 0 / 0. A NaN in any
  // term would spoil this sum, so beta must come out as a plain zero.
  EXPECT_EQ(one->ei_zz + one->ei_yz + one->ei_yy + one->m_th_z + one->m_th_y + one->beta, 0.0);
  // Two fibres on a diagonal: ei_yy = ei_zz, so beta = pi/4.
  const auto diag = CompositeSection::integrate({{1, 1, 1, 1, 0}, {-1, -1, 1, 1, 0}});
  // Each rigidity sums to 2, so the angle is half the arctangent of 4 / 0, that is half of pi/2.
  EXPECT_NEAR(diag->beta, 0.7853981633974483, 1e-15);

  const double inf = INFINITY;
  // The checks go fibre by fibre, with area before modulus: a bad modulus in fibre 0 wins over a
  // bad area in fibre 1. The last row passes them all, since -0.0 is not negative, and fails on
  // the zero total.
  struct Case {
    std::vector<CompositeFiber> f;
    const char* text;
  } cases[] = {
      {{}, "composite section needs at least one fiber"},
      {{{0, 0, 1, 1, 0}, {0, inf, 1, 1, 0}, {0, 0, -1, 1, 0}},
       "fiber 1 has a non-finite input or a temperature at or below absolute zero"},
      {{{0, 0, 1, 1, 0}, {0, 0, -1, 1, 0}, {0, 0, 1, -1, 0}}, "fiber 1 has a negative area"},
      {{{0, 0, 1, -1, 0}, {0, 0, -1, 1, 0}}, "fiber 0 has a negative modulus"},
      {{{0, 0, 1, 0, 0}, {1, 1, -0.0, 5, 0}}, "ES <= 0: every fiber is dead, the neutral fiber is undefined"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompositeSection::integrate(c.f).error().message(), c.text);
}

TEST(CompositeSection, FromMeshAtAmbientIsTheColdSection) {
  using vlx_fiber::mesh::FiberMesh;
  // Grid germs of a rectangle sit at their cells' centroids.
  const std::vector<vlx_fiber::mesh::Point> rect0 = {{0, 0}, {0.6, 0}, {0.6, 0.9}, {0, 0.9}};
  const auto m = FiberMesh::build_section(rect0, 0.05, 0.0);
  ASSERT_TRUE(m);
  const vlx_fiber::material::FireMaterial c{1.5, 2400, 3.3e10, 3.5e7, false, false};
  const auto s = CompositeSection::from_mesh(*m, c, std::vector<double>(m->germs.size(), 20.0));
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->es, 3.3e10 * m->total_area(), 1e-12 * 3.3e10);
  EXPECT_NEAR(m->total_area(), 0.54, 1e-12);
  EXPECT_NEAR(s->yc, 0.3, 1e-12);  // the polygon's centroid
  EXPECT_NEAR(s->zc, 0.45, 1e-12);
  // The thermal strain at 20 degC is not quite zero: -1.8e-4 and 9e-6 * 20 cancel, leaving 2.3e-11
  // * 20^3 = 1.84e-7. The tolerance is scaled to that small remainder.
  EXPECT_NEAR(s->n_th, s->es * (-1.8e-4 + 9e-6 * 20 + 2.3e-11 * 8000), 1e-9 * s->es * 1e-7);

  std::vector<double> field(m->germs.size(), 400.0);
  const std::vector<vlx_fiber::mesh::Point> rect = {{0, 0}, {3, 0}, {3, 2}, {0, 2}};
  const auto six = FiberMesh::build(rect, *vlx_fiber::mesh::grid_germs(rect, 1.0), 0.0);
  // The text expected below quotes six fibres, so the count is settled first.
  ASSERT_EQ(six->germs.size(), 6u);
  EXPECT_EQ(CompositeSection::from_mesh(*six, c, std::vector<double>(5, 20.0)).error().message(),
            "temperature field has 5 entries for a mesh of 6 fibers");
  field[3] = -273.0;
  EXPECT_EQ(CompositeSection::from_mesh(*m, c, field).error().message(),
            "fiber 3 has a non-finite input or a temperature at or below absolute zero");
  // A mesh without germs matches an empty temperature field, so the length check passes and the
  // complaint is about missing fibres.
  FiberMesh empty;
  EXPECT_EQ(CompositeSection::from_mesh(empty, c, {}).error().message(), "composite section needs at least one fiber");
}

}  // namespace
