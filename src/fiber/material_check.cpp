#include "fiber/material_check.hpp"

#include <array>
#include <cmath>

#include "text/format.hpp"

namespace vlx_fiber::material {

namespace {

struct StressUnit {
  double per_mpa;  // units in one MPa
  const char* name;
};
constexpr std::array<StressUnit, 3> kStressUnits{{{1e6, "Pa"}, {1e3, "kPa"}, {1.0, "MPa"}}};

bool plausible_between(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A strength that reads as no material beside its modulus in the unit that
// modulus reads in, while its number is an ordinary strength in another unit.
struct Plausible {
  double e_lo, e_hi;          // the material's moduli, MPa
  double f_lo, f_hi;          // any strength it may have, MPa
  double typed_lo, typed_hi;  // an ordinary strength, MPa
};

std::optional<std::string> unit_slip(double e, double f, const Plausible& p, const char* who, const char* e_name,
                                     const char* f_name) {
  for (const StressUnit& u : kStressUnits) {
    if (!plausible_between(e / u.per_mpa, p.e_lo, p.e_hi)) continue;  // no modulus of the material in this unit
    const double mpa = f / u.per_mpa;
    if (plausible_between(mpa, p.f_lo, p.f_hi)) return std::nullopt;
    for (const StressUnit& typed : kStressUnits) {
      if (typed.per_mpa == u.per_mpa) continue;
      const double meant = f / typed.per_mpa;
      if (!plausible_between(meant, p.typed_lo, p.typed_hi)) continue;
      return vlx_text::format(
          "{}: {} = {} is {} MPa beside {} = {}, a modulus in {}: a strength typed in {}? {} MPa is {} in {}", who,
          f_name, f, mpa, e_name, e, u.name, typed.name, meant, meant * u.per_mpa, u.name);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> fire_material_fault(const FireMaterial& m, const char* who) {
  if (!(m.rho_20 > 0.0))
    return vlx_text::format("{}: rho_20 = {} kg/m3 must be > 0", who, m.rho_20);
  if (m.rho_20 < 100.0)
    return vlx_text::format(
        "{}: rho_20 = {} kg/m3 is no concrete: the density is in kg/m3 whatever the model's units ({} t/m3 is {} "
        "kg/m3)",
        who, m.rho_20, m.rho_20, 1000.0 * m.rho_20);
  if (!(m.e_20 > 0.0)) return vlx_text::format("{}: e_20 = {} must be > 0", who, m.e_20);
  if (m.fck_20 < 0.0) return vlx_text::format("{}: fck_20 = {} must be >= 0 (a compressive strength)", who, m.fck_20);
  if (m.fck_20 == 0.0) return std::nullopt;
  return unit_slip(m.e_20, m.fck_20, Plausible{2e3, 1e5, 0.5, 500.0, 2.0, 250.0}, who, "e_20", "fck_20");
}

std::optional<std::string> steel_fire_fault(double e, double f, const char* who, const char* e_name,
                                            const char* f_name) {
  return unit_slip(e, f, Plausible{1e5, 3e5, 50.0, 5000.0, 100.0, 2500.0}, who, e_name, f_name);
}

}  // namespace vlx_fiber::material
