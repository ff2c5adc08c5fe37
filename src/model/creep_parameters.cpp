// The parameters a concrete law cannot be built with.  Every law of the
// family reads them, so one check serves the constructor, the Kelvin-chain
// fits and the runs, with one text.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "model/creep.hpp"
#include "text/format.hpp"

namespace vlx_model::creep {

std::optional<std::string> parameter_defect(const TimeDependentConcrete& law) {
  const std::string where = "concrete law";
  for (const auto& [name, v] : std::initializer_list<std::pair<const char*, double>>{
           {"fck", law.fck}, {"rh", law.rh}, {"h0", law.h0}, {"rm", law.rm}, {"ts", law.ts},
           {"km", law.km}, {"rho_s", law.rho_s}, {"n", law.n}, {"jb", law.jb}, {"jp", law.jp},
           {"theta_max", law.theta_max}, {"tpa", law.tpa}, {"w", law.w}, {"c", law.c}, {"ag", law.ag}})
    if (!std::isfinite(v)) return vlx_text::format("{}: {} = {} is not finite", where, name, v);
  auto positive = [&](const char* name, double v) -> std::optional<std::string> {
    if (v > 0.0) return std::nullopt;
    return vlx_text::format("{}: {} = {} must be > 0", where, name, v);
  };
  if (!(law.fck >= 0.0)) return vlx_text::format("{}: fck = {} must be >= 0", where, law.fck);
  if (auto d = positive("km", law.km)) return d;
  if (auto d = positive("h0", law.h0)) return d;
  if (!(law.rh >= 0.0 && law.rh <= 100.0))
    return vlx_text::format("{}: rh = {} must be a relative humidity in percent (0 to 100)", where, law.rh);
  // What the parameters give together: a modulus the creep strains divide by.
  const double e28 = law.modulus(28.0);
  if (!(std::isfinite(e28) && e28 > 0.0))
    return vlx_text::format("{}: the modulus at 28 days is {} (check fck = {} and km = {})", where, e28, law.fck, law.km);
  return std::nullopt;
}

}  // namespace vlx_model::creep
