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
  for (const StressUnit& u : kStressUnits) {
    if (!plausible_between(m.e_20 / u.per_mpa, 2e3, 1e5)) continue;  // e_20 is no concrete modulus in this unit
    const double mpa = m.fck_20 / u.per_mpa;
    if (plausible_between(mpa, 0.5, 500.0)) return std::nullopt;
    for (const StressUnit& typed : kStressUnits) {
      if (typed.per_mpa == u.per_mpa) continue;
      const double meant = m.fck_20 / typed.per_mpa;
      if (!plausible_between(meant, 2.0, 250.0)) continue;
      return vlx_text::format(
          "{}: fck_20 = {} is {} MPa beside e_20 = {}, a modulus in {}: a strength typed in {}? {} MPa is {} in {}",
          who, m.fck_20, mpa, m.e_20, u.name, typed.name, meant, meant * u.per_mpa, u.name);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vlx_fiber::material
