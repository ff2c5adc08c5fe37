// Hot steel: the strength, proportional-limit and modulus reductions of
// structural carbon steel (EN 1993-1-2 Table 3.1), reinforcing steel
// (EN 1992-1-2 Tables 3.2a/b) and prestressing steel (Table 3.3), the
// temperature-dependent strain limits, the free thermal strains, and the
// elliptic stress-strain law of EN 1993-1-2 Figure 3.1.
#pragma once
#include <cstdint>

namespace vlx_fiber::steel_fire {

enum class SteelFireKind : uint8_t { Reinforcing = 0, Prestressing = 1, Structural = 2 };

struct SteelFireMaterial {
  double e_20 = 0.0;
  double f_ref = 0.0;  // f_y, f_yk or beta * f_pk
  double eps_t = 0.0;
  double eps_u = 0.0;
  SteelFireKind kind = SteelFireKind::Structural;  // any other value reads as Structural
  uint8_t class_row = 0;                           // row of the rebar or prestress table
  bool tabulated_limits = false;                   // eps_t, eps_u from the table at theta
  bool prestress_thermal = false;                  // the prestressing thermal strain curve

  struct HotSteelParams hot_params(double theta) const;
};

// (strength, proportional limit, modulus) factors.
struct ReductionFactors {
  double strength = 0.0;
  double proportional = 0.0;
  double modulus = 0.0;
};

struct HotSteelParams {
  double e = 0.0, f_y = 0.0, f_p = 0.0, eps_p = 0.0, eps_y = 0.0, eps_t = 0.0, eps_u = 0.0;
  double a = 0.0, b = 0.0, c = 0.0;
};

ReductionFactors rebar_reduction_factors(uint8_t class_row, double theta);
ReductionFactors carbon_reduction_factors(double theta);
ReductionFactors prestress_reduction_factors(uint8_t class_row, double theta);
// The material's own table (by kind and row).
ReductionFactors reduction_factors(const SteelFireMaterial& m, double theta);

// Limiting strain for yield strength and ultimate strain of the strain table.
double tabulated_eps_t(double theta);
double tabulated_eps_u(double theta);

// Free thermal strain: the prestressing curve when `prestressing`, else the
// carbon / reinforcing steel curve.
double thermal_strain(bool prestressing, double theta);

// The hot law at mechanical strain eps: odd stress, even secant and tangent.
double steel_stress_params(const HotSteelParams& p, double eps);
double steel_secant_params(const HotSteelParams& p, double eps);
double steel_tangent_params(const HotSteelParams& p, double eps);

}  // namespace vlx_fiber::steel_fire
