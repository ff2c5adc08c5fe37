#include "analysis/phasing/input_checks.hpp"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "model/load_values.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

namespace {

using Named = std::initializer_list<std::pair<const char*, double>>;

std::optional<std::string> first_non_finite(const std::string& where, Named values) {
  for (const auto& [name, v] : values)
    if (!std::isfinite(v)) return vlx_text::format("{}: {} = {} is not finite", where, name, v);
  return std::nullopt;
}

std::optional<std::string> tendon_defect(const std::string& where, const vlx_model::prestress::Tendon& t) {
  return first_non_finite(where, {{"e_start", t.e_start}, {"e_mid", t.e_mid}, {"e_end", t.e_end}, {"force", t.force}});
}

std::optional<std::string> losses_defect(const std::string& where, const vlx_model::prestress::TendonLosses& l) {
  return first_non_finite(where, {{"p0", l.p0},
                                   {"mu", l.mu},
                                   {"alpha", l.alpha},
                                   {"k", l.k},
                                   {"s", l.s},
                                   {"delta", l.delta},
                                   {"ep", l.ep},
                                   {"ap", l.ap},
                                   {"sigma_pi", l.sigma_pi},
                                   {"fpk", l.fpk}});
}

}  // namespace

std::optional<std::string> law_defect(const vlx_model::creep::TimeDependentConcrete& law) {
  const std::string where = "concrete law";
  if (auto d = first_non_finite(where, {{"fck", law.fck},
                                        {"rh", law.rh},
                                        {"h0", law.h0},
                                        {"rm", law.rm},
                                        {"ts", law.ts},
                                        {"km", law.km},
                                        {"rho_s", law.rho_s},
                                        {"n", law.n},
                                        {"jb", law.jb},
                                        {"jp", law.jp},
                                        {"theta_max", law.theta_max},
                                        {"tpa", law.tpa},
                                        {"w", law.w},
                                        {"c", law.c},
                                        {"ag", law.ag}}))
    return d;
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

std::optional<std::string> event_defect(const PhaseEvent& event) {
  if (const auto* e = std::get_if<events::Date>(&event)) {
    if (std::isfinite(e->t)) return std::nullopt;
    return vlx_text::format("phasage timeline date {} is not a finite day", e->t);
  }
  if (const auto* e = std::get_if<events::Charg>(&event)) {
    for (size_t k = 0; k < e->loads.size(); ++k)
      if (auto d = load_defect(e->loads[k], vlx_text::format("phasage Charg load {}", k))) return d;
    return std::nullopt;
  }
  if (const auto* e = std::get_if<events::Prestress>(&event)) {
    for (const auto& t : e->tendons)
      if (auto d = tendon_defect(vlx_text::format("phasage Prestress tendon on bar {}", t.bar), t)) return d;
    return std::nullopt;
  }
  if (const auto* e = std::get_if<events::PrestressLosses>(&event)) {
    for (const auto& [t, l] : e->tendons) {
      const std::string where = vlx_text::format("phasage PrestressLosses tendon on bar {}", t.bar);
      if (auto d = tendon_defect(where, t)) return d;
      if (auto d = losses_defect(where, l)) return d;
    }
    return std::nullopt;
  }
  if (const auto* e = std::get_if<events::Jack>(&event))
    return first_non_finite(vlx_text::format("phasage Jack on node {}", e->node), {{"value", e->value}});
  return std::nullopt;
}

}  // namespace vlx_analysis::phasing
