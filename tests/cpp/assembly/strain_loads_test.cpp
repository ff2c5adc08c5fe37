// The equivalent end forces of a uniform imposed strain on a constant
// section, which the fire analysis relies on to impose a free thermal plane:
// -EA eps / +EA eps axially, -GJ kx / +GJ kx in torsion, +EIy ky / -EIy ky
// about local y and -EIz kz / +EIz kz about local z, nothing in shear.
#include <gtest/gtest.h>

#include "assembly/strain_loads.hpp"

namespace {

TEST(StrainLoads, UniformImposedStrainEndForces) {
  vlx_assembly::BarKinematics bar;
  bar.length = 7.0;
  bar.section_kind = vlx_model::SectionConstant{};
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
}

}  // namespace
