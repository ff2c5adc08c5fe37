// The equivalent end forces of a uniform imposed strain on a constant
// section, which the fire analysis relies on to impose a free thermal plane:
// -EA eps / +EA eps axially, -GJ kx / +GJ kx in torsion, +EIy ky / -EIy ky
// about local y and -EIz kz / +EIz kz about local z, nothing in shear.
#include <gtest/gtest.h>

#include "assembly/strain_loads.hpp"
#include "elements/frame_stiffness.hpp"

namespace {

TEST(StrainLoads, UniformImposedStrainEndForces) {
  vlx_assembly::BarKinematics bar;
  bar.length = 7.0;
  bar.section = std::make_shared<const vlx_model::SectionKind>(vlx_model::SectionConstant{});
  bar.e = 3.0e10;
  bar.g = 1.25e10;
  bar.area = 0.5;
  bar.ix = 0.02;
  bar.iy = 0.04;
  bar.iz = 0.01;
  const vlx_model::Strain4 eps{-3e-4, 2e-5, 7e-4, -5e-4};
  const auto f = vlx_assembly::imposed_strain_local_load(bar, eps);
  const double ea = bar.e * bar.area * eps[0], gj = bar.g * bar.ix * eps[1];
  const double my = bar.e * bar.iy * eps[2], mz = bar.e * bar.iz * eps[3];
  const double expected[12] = {-ea, 0.0, 0.0, -gj, my, -mz, ea, 0.0, 0.0, gj, -my, mz};
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(f[k], expected[k]) << k;

  // The same forces, applied to the bar, bend it as the strains do: the
  // stiffness times the extremity's free movement (origin held) u = eps L,
  // twist kx L, v = kz L^2 / 2 with v' = kz L, w = ky L^2 / 2 with w' = ky L
  // (the rotation about y being -w').
  vlx_model::Props p;
  p.sx = bar.area;
  p.ix = bar.ix;
  p.iy = bar.iy;
  p.iz = bar.iz;
  const double L = bar.length;
  vlx_elements::Vec12 free_end = vlx_elements::Vec12::Zero();
  free_end[6] = eps[0] * L;
  free_end[7] = eps[3] * L * L / 2.0;
  free_end[8] = eps[2] * L * L / 2.0;
  free_end[9] = eps[1] * L;
  free_end[10] = -eps[2] * L;
  free_end[11] = eps[3] * L;
  const vlx_elements::Vec12 k_d = vlx_elements::local_stiffness_constant(p, bar.e, bar.g, L) * free_end;
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(f[k], k_d[k], 1e-9 * k_d.cwiseAbs().maxCoeff()) << k;
}

}  // namespace
