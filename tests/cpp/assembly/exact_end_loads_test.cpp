// Clamped end loads formed by the force method (bars with shear areas or a
// varying section): on a "varying" section whose stations are equal, every
// load kind must give the Hermite end loads of the constant section, which
// pins the signs and abscissae of each kind in both bending planes, axially
// and in torsion, through releases and rigid offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "fixtures.hpp"

using namespace vlx_assembly;
using namespace vlx_test;
using vlx_model::LoadFrame;

namespace {

struct Rig : Prepared {
  using Prepared::Prepared;
  LoadVectors run(const vlx_model::Load& load) const {
    vlx_model::LoadCase lc;
    lc.id = 1;
    lc.loads = {load};
    return assemble_loads(lc, index, bars, map, rot).value();
  }
};

// An inclined, rolled bar clamped at its origin, with a constant section or
// the same properties as equal VarLin stations (with shear areas, `shear`).
Model leaning_bar(bool as_varying, const char* variant, bool shear = false) {
  vlx_model::Props p = props(0.01, 2e-5, 3e-5, 4e-5);
  if (shear) {
    p.sy = 2e-4;
    p.sz = 1e-4;
  }
  Model m = base_model(vlx_model::AnalysisOption::Spatiale, p);
  if (as_varying) m.sections[0].kind = vlx_model::SectionVarLin{p, p, 'z'};
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 3.0, 1.5, 2.0);
  vlx_model::Bar& b = add_bar(m, 7, 1, 2, 0.3);
  if (std::string(variant) == "released") {
    b.releases.ry_or = true;
    b.releases.rz_ex = true;
  } else if (std::string(variant) == "offset") {
    b.ecc_or = vlx_model::Vec3{0.1, -0.2, 0.3};
    b.ecc_ex = vlx_model::Vec3{0.0, 0.25, -0.1};
  }
  fix(m, 1);
  return m;
}

}  // namespace

TEST(ExactEndLoads, EqualStationsGiveTheHermiteLoadsOfEveryKind) {
  const vlx_model::Strain4 e0{2e-4, -1e-3, 3e-3, -2e-3}, em{-1e-4, 2e-3, 1e-3, 4e-3}, e1{1e-4, 5e-4, -2e-3, 1e-3};
  const std::vector<vlx_model::Load> loads = {
      vlx_model::BarUniform{7, 1.0, -2.0, 4.0, LoadFrame::Global},
      vlx_model::BarLinear{7, 1.0, -2.0, 4.0, -3.0, 0.5, 2.0, 0.0, 1.0, LoadFrame::Local},
      vlx_model::BarLinear{7, 1.0, -2.0, 4.0, -3.0, 0.5, 2.0, 0.2, 0.7, LoadFrame::Global},
      vlx_model::BarParabolic{7, 1.0, -2.0, 4.0, 2.0, 2.0, -1.0, -3.0, 0.5, 2.0, LoadFrame::Local},
      vlx_model::BarConcentrated{7, 0.37, 1.5, 7.0, -2.0, 0.0, 0.0, 0.0, LoadFrame::Local},
      vlx_model::BarConcentrated{7, 0.0, 1.5, 7.0, -2.0, 0.0, 0.0, 0.0, LoadFrame::Global},
      vlx_model::BarConcentrated{7, 1.0, 1.5, 7.0, -2.0, 0.0, 0.0, 0.0, LoadFrame::Local},
      vlx_model::ImposedStrain{7, e0[0], e0[1], e0[2], e0[3]},
      vlx_model::ImposedStrainLinear{7, 0.1, 0.6, e0, e1},
      vlx_model::ImposedStrainParabolic{.bar = 7, .e0 = e0, .emid = em, .e1 = e1, .flow = {}, .flow_integrals = {}},
      vlx_model::Thermal{7, 10.0, 5.0, -3.0},
      vlx_model::Dislocation{7, 0.42, {1e-4, -2e-3, 1.5e-3, -1e-3}},
      vlx_model::ShearDislocation{7, 0.44, 2e-3, -1e-3},
      vlx_model::SelfWeight{0.0, -3.0, -9.81},
  };
  for (const char* variant : {"plain", "released", "offset"}) {
    const Rig hermite(leaning_bar(false, variant)), closed(leaning_bar(true, variant));
    ASSERT_EQ(closed.bars[0].section_kind().index(), 1u);
    for (size_t k = 0; k < loads.size(); ++k) {
      const LoadVectors a = hermite.run(loads[k]), b = closed.run(loads[k]);
      const Vec12 fa = a.bar_end_loads[0], fb = b.bar_end_loads[0];
      const double scale = fa.cwiseAbs().maxCoeff();
      ASSERT_GT(scale, 0.0) << variant << " load " << k;
      for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(fb[i], fa[i], 1e-11 * scale) << variant << " load " << k << " component " << i;
      for (size_t i = 0; i < a.full.size(); ++i)
        EXPECT_NEAR(b.full[i], a.full[i], 1e-11 * scale) << variant << " load " << k << " dof " << i;
    }
  }
}

TEST(ExactEndLoads, ShearFlexibleBarUnderAPointLoadHasTheTimoshenkoFixedEndForces) {
  // Clamped-clamped, P at a: with phi = 12 EI / (G As L^2) the end moments are
  // P a b (b + phi L / 2) / (L^2 (1 + phi)) and P a b (a + phi L / 2) / (L^2 (1 + phi)).
  vlx_model::Props p = props(0.01, 2e-5, 3e-5, 4e-5);
  p.sy = 2e-4;
  p.sz = 1e-4;
  Model m = base_model(vlx_model::AnalysisOption::Spatiale, p);
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 6.0, 0, 0);
  add_bar(m, 7, 1, 2);
  fix(m, 1);
  const Rig rig(m);
  const double L = 6.0, at = 0.3, a = at * L, b = L - a, P = 7e3, Q = -4e3;
  const double E = 2.1e11, G = E / 2.6;
  const double phiy = 12 * E * 4e-5 / (G * 2e-4 * L * L), phiz = 12 * E * 3e-5 / (G * 1e-4 * L * L);
  const Vec12 f = rig.run(vlx_model::BarConcentrated{7, at, 0.0, P, Q, 0.0, 0.0, 0.0, LoadFrame::Local}).bar_end_loads[0];
  const double m1y = P * a * b * (b + phiy * L / 2) / (L * L * (1 + phiy));
  const double m2y = P * a * b * (a + phiy * L / 2) / (L * L * (1 + phiy));
  const double m1z = Q * a * b * (b + phiz * L / 2) / (L * L * (1 + phiz));
  const double m2z = Q * a * b * (a + phiz * L / 2) / (L * L * (1 + phiz));
  EXPECT_NEAR(f[5], m1y, 1e-10 * P * L);
  EXPECT_NEAR(f[11], -m2y, 1e-10 * P * L);
  EXPECT_NEAR(f[1], (P * b + m1y - m2y) / L, 1e-10 * P);
  EXPECT_NEAR(f[7], (P * a - m1y + m2y) / L, 1e-10 * P);
  EXPECT_NEAR(f[4], -m1z, 1e-10 * std::abs(Q) * L);
  EXPECT_NEAR(f[10], m2z, 1e-10 * std::abs(Q) * L);
  EXPECT_NEAR(f[2], (Q * b + m1z - m2z) / L, 1e-10 * std::abs(Q));
}

TEST(ExactEndLoads, CreepTwistAndShearStrainsGiveTheClampedLoadsOnAConstantSection) {
  // The twist and shear strains creep imposes (torque and shear forces over
  // the bar's own GJ and G As): on a constant section their closed form, on
  // equal stations the force method.
  vlx_model::ImposedStrainParabolic para{7, {0.0, 2e3, -1e3, 3e3}, {0.0, 1e3, 2e3, -1e3}, {0.0, -5e2, 1e3, 2e3}, false, false, {}, {}, {}, {}};
  para.shear_twist = true;
  vlx_model::ImposedStrainLinear point{7, 0.3, 1.0, {0.0, 5e2, 1e3, -2e3}, {0.0, -3e2, 1e3, -2e3}};
  point.shear_twist = true;
  const std::vector<vlx_model::Load> loads = {para, point};
  for (bool shear : {false, true})
    for (const char* variant : {"plain", "released", "offset"}) {
      const Rig closed_form(leaning_bar(false, variant, shear)), clamped(leaning_bar(true, variant, shear));
      for (size_t k = 0; k < loads.size(); ++k) {
        const LoadVectors a = closed_form.run(loads[k]), b = clamped.run(loads[k]);
        const Vec12 fa = a.bar_end_loads[0], fb = b.bar_end_loads[0];
        const double scale = fb.cwiseAbs().maxCoeff();
        // Without shear areas the shear strains are nothing, the twist alone stays.
        ASSERT_GT(scale, 0.0) << variant << " load " << k << " shear " << shear;
        for (int i = 0; i < 12; ++i)
          EXPECT_NEAR(fa[i], fb[i], 1e-9 * scale) << variant << " load " << k << " component " << i;
      }
    }
}
