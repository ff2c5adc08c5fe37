// The hot no-tension concrete law and the thermal properties of concrete:
// continuity at the peak and the ultimate strain, secant times strain equal
// to the stress, the tangent against a central difference (floored at 0),
// and the moisture peak of the specific heat.
#include <gtest/gtest.h>

#include <cmath>

#include "fire/concrete_thermal.hpp"
#include "fire/newton.hpp"

namespace {

using namespace vlx_fire::newton;
using vlx_fiber::material::FireMaterial;

const FireMaterial kSil{1.5, 2400.0, 3.3e10, 3.5e7, false, false};
const FireMaterial kCal{0.0, 2300.0, 3.0e10, 4.0e7, true, true};

TEST(HotConcrete, BranchesJoinAndModuliAgree) {
  for (const FireMaterial& m : {kSil, kCal})
    for (double theta : {20.0, 50.0, 250.0, 650.0, 1150.0}) {
      const double e1 = vlx_fiber::material::eps_c1(theta), eu = vlx_fiber::material::eps_cu1(theta);
      const double fc = vlx_fiber::material::kc(m.calcareous, theta) * m.fck_20;
      // At the peak: -f_c from both sides; at the ultimate strain: 0.
      EXPECT_NEAR(fiber_stress(m, theta, -e1), -fc, 1e-9 * m.fck_20);
      EXPECT_NEAR(fiber_stress(m, theta, -e1 * (1 + 1e-12)), -fc, 1e-6 * m.fck_20);
      EXPECT_NEAR(fiber_stress(m, theta, -eu * (1 - 1e-12)), 0.0, 1e-6 * m.fck_20);
      EXPECT_EQ(fiber_stress(m, theta, -eu * 1.01), 0.0);
      EXPECT_EQ(fiber_secant_modulus(m, theta, -eu * 1.01), 0.0);
      EXPECT_EQ(fiber_tangent_modulus(m, theta, -eu * 1.01), 0.0);
      EXPECT_EQ(fiber_stress(m, theta, 0.0), 0.0);
      EXPECT_EQ(fiber_stress(m, theta, 1e-4), 0.0);
      EXPECT_EQ(fiber_secant_modulus(m, theta, 1e-4), 0.0);
      EXPECT_NEAR(fiber_secant_modulus(m, theta, 0.0), 3.0 * fc / (2.0 * e1), 1e-6);
      EXPECT_NEAR(fiber_tangent_modulus(m, theta, 0.0), 3.0 * fc / (2.0 * e1), 1e-6);
      for (double f : {0.2, 0.7, 0.99, 1.3, 1.8}) {
        const double eps = -f * e1;
        if (-eps >= eu) continue;
        const double s = fiber_stress(m, theta, eps);
        EXPECT_NEAR(fiber_secant_modulus(m, theta, eps) * eps, s, 1e-9 * m.fck_20);
        const double h = 1e-7 * e1;
        const double fd = (fiber_stress(m, theta, eps + h) - fiber_stress(m, theta, eps - h)) / (2 * h);
        EXPECT_NEAR(fiber_tangent_modulus(m, theta, eps), std::fmax(fd, 0.0), 1e-5 * fc / e1) << theta << " " << f;
      }
    }
  // k_c is read at the unclamped temperature: below 20 degC reads as 20.
  EXPECT_EQ(fiber_stress(kSil, -40.0, -0.001), fiber_stress(kSil, 20.0, -0.001));
  EXPECT_EQ(fiber_stress(kSil, 1500.0, -0.001), 0.0);  // k_c(1200) = 0
}

TEST(ConcreteThermal, SpecificHeatDensityConductivity) {
  EXPECT_EQ(vlx_fire::concrete_specific_heat(1.5, 100.0), 900.0);
  EXPECT_EQ(vlx_fire::concrete_specific_heat(1.5, 115.0), 1470.0);
  EXPECT_EQ(vlx_fire::concrete_specific_heat(3.0, 110.0), 2020.0);
  EXPECT_NEAR(vlx_fire::concrete_specific_heat(1.5, 150.0), 1470.0 + 35.0 * (1000.0 - 1470.0) / 85.0, 1e-12);
  EXPECT_EQ(vlx_fire::concrete_specific_heat(0.0, 150.0), 950.0);
  EXPECT_EQ(vlx_fire::concrete_specific_heat(2.0, 300.0), 1050.0);
  EXPECT_EQ(vlx_fire::concrete_specific_heat(2.0, 2000.0), 1100.0);
  EXPECT_EQ(vlx_fire::concrete_specific_heat(0.5, 5.0), 900.0);
  EXPECT_EQ(vlx_fire::concrete_density(2400.0, 115.0), 2400.0);
  EXPECT_NEAR(vlx_fire::concrete_density(2400.0, 200.0), 2400.0 * 0.98, 1e-9);
  EXPECT_NEAR(vlx_fire::concrete_density(2400.0, 400.0), 2400.0 * 0.95, 1e-9);
  EXPECT_NEAR(vlx_fire::concrete_density(2400.0, 1200.0), 2400.0 * 0.88, 1e-9);
  EXPECT_NEAR(vlx_fire::concrete_conductivity(false, 20.0), 1.36 - 0.136 * 0.2 + 0.0057 * 0.04, 1e-15);
  EXPECT_NEAR(vlx_fire::concrete_conductivity(true, 1200.0), 2 - 0.2451 * 12 + 0.0107 * 144, 1e-14);
}

}  // namespace
