/*
 * Gives hot concrete properties at a temperature: strength factor and strains come from 13-row
 * columns through read_hot, the modulus from their ratio, and the thermal strain from a cubic with
 * a plateau.
 */
#include "fiber/material.hpp"

#include "fiber/hot_table.hpp"

namespace vlx_fiber::material {

namespace {

constexpr HotColumn kSiliceous = {1.0, 1.0, 0.95, 0.85, 0.75, 0.6, 0.45, 0.3, 0.15, 0.08, 0.04, 0.01, 0.0};
constexpr HotColumn kCalcareous = {1.0, 1.0, 0.97, 0.91, 0.85, 0.74, 0.6, 0.43, 0.27, 0.15, 0.06, 0.02, 0.0};
constexpr HotColumn kEpsC1 = {0.0025, 0.004, 0.0055, 0.007, 0.01, 0.015, 0.025,
                              0.025,  0.025, 0.025,  0.025, 0.025, 0.025};
constexpr HotColumn kEpsCu1 = {0.02,  0.0225, 0.025, 0.0275, 0.03,   0.0325, 0.035,
                               0.0375, 0.04,  0.0425, 0.045, 0.0475, 0.0475};

}  // namespace

double kc(bool calcareous, double theta) { return read_hot(calcareous ? kCalcareous : kSiliceous, theta); }
double eps_c1(double theta) { return read_hot(kEpsC1, theta); }
double eps_cu1(double theta) { return read_hot(kEpsCu1, theta); }

// Siliceous at 500 degC: 0.6 * 0.0025 / 0.015 = 0.1.
double ke(bool calcareous, double theta) { return kc(calcareous, theta) * 0.0025 / eps_c1(theta); }

double hot_modulus(const FireMaterial& m, double theta) {
  return m.e_20 * kc(m.calcareous, theta) * 0.0025 / eps_c1(theta);
}

// The cubic reaches about 0.01401 at 700 degC (siliceous) and 0.01201 at 805 degC (calcareous), so
// the plateaus join it almost without a step.
double thermal_strain(bool calcareous, double theta) {
  const double t = clamp_hot(theta);
  if (calcareous) return t <= 805.0 ? -1.2e-4 + 6e-6 * t + 1.4e-11 * t * t * t : 0.012;
  return t <= 700.0 ? -1.8e-4 + 9e-6 * t + 2.3e-11 * t * t * t : 0.014;
}

}  // namespace vlx_fiber::material
