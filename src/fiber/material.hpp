// Hot concrete after EN 1992-1-2: the record of one concrete, the strength
// reduction k_c, peak and ultimate strains (Table 3.1), the modulus factor
// that follows the secant to the peak, and the free thermal strain (3.3.1).
// Every rule reads its temperature clamped to [20, 1200] degC.
#pragma once

namespace vlx_fiber::material {

struct FireMaterial {
  double moisture_pct = 0.0;  // 0 .. 3 %, read by the heating rules
  double rho_20 = 0.0;        // kg/m3 at 20 degC
  double e_20 = 0.0;          // cold secant modulus
  double fck_20 = 0.0;        // cold characteristic strength, positive
  bool calcareous = false;    // aggregate: false siliceous
  bool upper_conductivity = false;
};

// f_c,theta / f_ck of the siliceous or calcareous column.
double kc(bool calcareous, double theta);
// Strain at peak stress and ultimate strain (one table for both aggregates).
double eps_c1(double theta);
double eps_cu1(double theta);
// The modulus factor k_c * 0.0025 / eps_c1: the secant to the peak relative
// to its cold value.
double ke(bool calcareous, double theta);
// The modulus of a concrete fibre at theta: e_20 * k_c * 0.0025 / eps_c1.
double hot_modulus(const FireMaterial& m, double theta);
// Free thermal strain of the aggregate.
double thermal_strain(bool calcareous, double theta);

}  // namespace vlx_fiber::material
