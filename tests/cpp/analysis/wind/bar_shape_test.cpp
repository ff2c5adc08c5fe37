// The wind's station rule on a bar: the motion read along the bar with its
// own shape, and the nodal loads of a force at a station through the same
// shape.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/wind/bar_geometry.hpp"

namespace {

using namespace vlx_analysis::wind;

struct Case {
  vlx_model::Model model;
  vlx_model::Bar bar;
};

Case skew_bar(bool offsets, bool released) {
  Case c;
  c.model.nodes.push_back(vlx_model::Node{1, {1.0, -2.0, 3.0}});
  c.model.nodes.push_back(vlx_model::Node{2, {7.0, 1.0, 5.5}});
  c.bar.id = 10;
  c.bar.n1 = 1;
  c.bar.n2 = 2;
  c.bar.beta = 0.4;
  if (offsets) {
    c.bar.ecc_or = vlx_model::Vec3{0.3, 1.2, -0.5};
    c.bar.ecc_ex = vlx_model::Vec3{-0.4, 1.0, 0.2};
  }
  if (released) c.bar.releases.rz_ex = c.bar.releases.ry_or = true;
  return c;
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The work of the nodal loads on any motion of the nodes is the work of the
// force and torque on the motion read at their station: the loads are the
// shape's transpose.
TEST(WindBarShape, NodalLoadsDoTheWorkOfTheForceAtTheStation) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (bool offsets : {false, true})
    for (bool released : {false, true}) {
      const Case c = skew_bar(offsets, released);
      const auto flex = flexible_geometry(node_positions(c.model), c.bar);
      ASSERT_TRUE(flex);
      for (int trial = 0; trial < 5; ++trial) {
        std::vector<double> u(12);
        for (double& x : u) x = d(rng);
        const Vec3 f{d(rng), d(rng), d(rng)};
        const double t = d(rng);
        for (const BarStation& s : bar_stations()) {
          const BarMotion mo = motion_at(bar_ends(u, 0, 6, c.bar, *flex), c.bar, *flex, s.xi);
          const auto loads = consistent_loads(c.bar, *flex, s.xi, f, t);
          double nodal = 0.0;
          for (size_t k = 0; k < 12; ++k) nodal += loads[k] * u[k];
          EXPECT_NEAR(nodal, dot(f, mo.t) + t * mo.twist, 1e-12) << offsets << released;
        }
      }
    }
}

// At the ends the shape gives the ends of the flexible part (the nodes'
// motion carried over the offsets); a translation and a rotation of the whole
// bar as a rigid body are read exactly along it.
TEST(WindBarShape, EndsAndRigidMotion) {
  const Case c = skew_bar(true, false);
  const auto flex = flexible_geometry(node_positions(c.model), c.bar);
  ASSERT_TRUE(flex);
  std::vector<double> u{0.1, -0.2, 0.3, 0.01, 0.02, -0.03, 0.4, 0.5, -0.6, -0.02, 0.03, 0.01};
  const BarEnds e = bar_ends(u, 0, 6, c.bar, *flex);
  const Vec3 t1 = end_translation(u, 0, c.bar.ecc_or), t2 = end_translation(u, 6, c.bar.ecc_ex);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(motion_at(e, c.bar, *flex, 0.0).t[k], t1[k], 1e-15);
    EXPECT_NEAR(motion_at(e, c.bar, *flex, 1.0).t[k], t2[k], 1e-15);
  }
  // Rigid body: translation a, small rotation w about the origin.
  const Vec3 a{0.2, -0.1, 0.05}, w{0.003, -0.002, 0.004};
  auto at = [&](const vlx_model::Vec3& p) {
    return Vec3{a[0] + w[1] * p.z - w[2] * p.y, a[1] + w[2] * p.x - w[0] * p.z, a[2] + w[0] * p.y - w[1] * p.x};
  };
  std::vector<double> r(12);
  for (size_t n = 0; n < 2; ++n) {
    const Vec3 tn = at(c.model.nodes[n].pos);
    for (size_t k = 0; k < 3; ++k) r[6 * n + k] = tn[k], r[6 * n + 3 + k] = w[k];
  }
  const BarEnds re = bar_ends(r, 0, 6, c.bar, *flex);
  for (double xi : {0.1, 0.37, 0.8}) {
    const vlx_model::Vec3 p{flex->p1.x + xi * (flex->p2.x - flex->p1.x), flex->p1.y + xi * (flex->p2.y - flex->p1.y),
                            flex->p1.z + xi * (flex->p2.z - flex->p1.z)};
    const BarMotion mo = motion_at(re, c.bar, *flex, xi);
    const Vec3 want = at(p);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(mo.t[k], want[k], 1e-14);
    EXPECT_NEAR(mo.twist, dot(w, flex->ex), 1e-15);
  }
}

// A slope released at one end: the bar takes the shape free of moment
// there, a propped cantilever's 1.5 xi - 0.5 xi^3 for a unit deflection of
// the held end; both released, the chord.
TEST(WindBarShape, ReleasedSlopesAreCondensed) {
  const double L = 4.0;
  for (double xi : {0.2, 0.5, 0.9}) {
    const auto one = bending_weights(xi, L, true, false);
    EXPECT_NEAR(one[2], 1.5 * xi - 0.5 * xi * xi * xi, 1e-15);
    EXPECT_EQ(one[1], 0.0);
    const auto both = bending_weights(xi, L, true, true);
    EXPECT_NEAR(both[0], 1.0 - xi, 1e-15);
    EXPECT_NEAR(both[2], xi, 1e-15);
    EXPECT_EQ(both[1], 0.0);
    EXPECT_EQ(both[3], 0.0);
  }
}

// The stations: Gauss points whose shares and cells cover the bar.
TEST(WindBarShape, StationsCoverTheBar) {
  double sum = 0.0, at = 0.0;
  for (const BarStation& s : bar_stations()) {
    EXPECT_EQ(s.lo, at);
    EXPECT_LT(s.lo, s.xi);
    EXPECT_LT(s.xi, s.hi);
    EXPECT_NEAR(s.hi - s.lo, s.share, 1e-15);
    sum += s.share;
    at = s.hi;
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_EQ(at, 1.0);
}

}  // namespace
