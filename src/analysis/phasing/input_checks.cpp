#include "analysis/phasing/input_checks.hpp"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "text/format.hpp"

namespace vlx_analysis::phasing {

namespace {

using Named = std::initializer_list<std::pair<const char*, double>>;

std::optional<std::string> first_non_finite(const std::string& where, Named values) {
  for (const auto& [name, v] : values)
    if (!std::isfinite(v)) return vlx_text::format("{}: {} = {} is not finite", where, name, v);
  return std::nullopt;
}

const char* load_name(const vlx_model::Load& l) {
  static constexpr const char* names[] = {"nodal_force",  "bar_uniform",      "bar_linear",
                                          "bar_parabolic", "imposed_strain",   "imposed_strain_linear",
                                          "imposed_strain_parabolic", "dislocation", "shear_dislocation",
                                          "support_disp",  "thermal",          "self_weight",
                                          "bar_concentrated"};
  return names[l.index()];
}

std::optional<std::string> strain_defect(const std::string& where, const char* name, const vlx_model::Strain4& s) {
  for (size_t k = 0; k < 4; ++k)
    if (!std::isfinite(s[k])) return vlx_text::format("{}: {}[{}] = {} is not finite", where, name, k, s[k]);
  return std::nullopt;
}

std::optional<std::string> tendon_defect(const std::string& where, const vlx_model::prestress::Tendon& t) {
  if (auto d = first_non_finite(where, {{"e_start", t.e_start}, {"e_mid", t.e_mid}, {"e_end", t.e_end}, {"force", t.force}}))
    return d;
  if (t.force < 0.0)
    return vlx_text::format("{}: force = {} is negative (the force is the compression the tendon delivers)", where,
                            t.force);
  return std::nullopt;
}

std::optional<std::string> losses_defect(const std::string& where, const vlx_model::prestress::TendonLosses& l) {
  if (auto d = first_non_finite(where, {{"p0", l.p0},
                                        {"mu", l.mu},
                                        {"alpha", l.alpha},
                                        {"k", l.k},
                                        {"s", l.s},
                                        {"delta", l.delta},
                                        {"ep", l.ep},
                                        {"ap", l.ap},
                                        {"sigma_pi", l.sigma_pi},
                                        {"fpk", l.fpk}}))
    return d;
  if (l.ap < 0.0) return vlx_text::format("{}: ap = {} is negative (a steel area)", where, l.ap);
  if (l.delta < 0.0) return vlx_text::format("{}: delta = {} is negative (an anchorage draw-in)", where, l.delta);
  if (l.fpk > 0.0 && l.sigma_pi > l.fpk)
    return vlx_text::format("{}: sigma_pi = {} is above the steel's strength fpk = {}", where, l.sigma_pi, l.fpk);
  if (l.tendon_length) {
    const double lt = *l.tendon_length;
    if (!(std::isfinite(lt) && lt > 0.0))
      return vlx_text::format("{}: tendon_length = {} must be a positive length", where, lt);
    if (l.s > lt)
      return vlx_text::format("{}: s = {} lies beyond the end of the tendon (tendon_length = {})", where, l.s, lt);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> law_defect(const vlx_model::creep::TimeDependentConcrete& law) {
  return vlx_model::creep::parameter_defect(law);
}

std::optional<std::string> load_defect(const vlx_model::Load& load, const std::string& where0) {
  const std::string where = vlx_text::format("{} ({})", where0, load_name(load));
  return std::visit(
      [&](const auto& l) -> std::optional<std::string> {
        using L = std::decay_t<decltype(l)>;
        using namespace vlx_model;
        if constexpr (std::is_same_v<L, NodalForce>)
          return first_non_finite(where, {{"fx", l.fx}, {"fy", l.fy}, {"fz", l.fz}, {"mx", l.mx}, {"my", l.my}, {"mz", l.mz}});
        else if constexpr (std::is_same_v<L, BarUniform>)
          return first_non_finite(where, {{"wx", l.wx}, {"wy", l.wy}, {"wz", l.wz}});
        else if constexpr (std::is_same_v<L, BarLinear>)
          return first_non_finite(where, {{"wx1", l.wx1}, {"wy1", l.wy1}, {"wz1", l.wz1}, {"wx2", l.wx2},
                                          {"wy2", l.wy2}, {"wz2", l.wz2}, {"x1", l.x1}, {"x2", l.x2}});
        else if constexpr (std::is_same_v<L, BarParabolic>)
          return first_non_finite(where, {{"wx0", l.wx0}, {"wy0", l.wy0}, {"wz0", l.wz0}, {"wxm", l.wxm}, {"wym", l.wym},
                                          {"wzm", l.wzm}, {"wx1", l.wx1}, {"wy1", l.wy1}, {"wz1", l.wz1}});
        else if constexpr (std::is_same_v<L, ImposedStrain>)
          return first_non_finite(where, {{"eps_x", l.eps_x}, {"kappa_x", l.kappa_x}, {"kappa_y", l.kappa_y}, {"kappa_z", l.kappa_z}});
        else if constexpr (std::is_same_v<L, ImposedStrainLinear>) {
          if (auto d = first_non_finite(where, {{"x1", l.x1}, {"x2", l.x2}})) return d;
          if (auto d = strain_defect(where, "e1", l.e1)) return d;
          return strain_defect(where, "e2", l.e2);
        } else if constexpr (std::is_same_v<L, ImposedStrainParabolic>) {
          if (auto d = strain_defect(where, "e0", l.e0)) return d;
          if (auto d = strain_defect(where, "emid", l.emid)) return d;
          return strain_defect(where, "e1", l.e1);
        } else if constexpr (std::is_same_v<L, Dislocation>) {
          if (auto d = first_non_finite(where, {{"at", l.at}})) return d;
          return strain_defect(where, "jump", l.jump);
        } else if constexpr (std::is_same_v<L, ShearDislocation>)
          return first_non_finite(where, {{"at", l.at}, {"vy", l.vy}, {"vz", l.vz}});
        else if constexpr (std::is_same_v<L, SupportDisp>) {
          for (size_t k = 0; k < 6; ++k)
            if (l.d[k] && !std::isfinite(*l.d[k]))
              return vlx_text::format("{}: {} = {} is not finite", where, kDofNames[k], *l.d[k]);
          return std::nullopt;
        } else if constexpr (std::is_same_v<L, Thermal>)
          return first_non_finite(where, {{"dt", l.dt}, {"gy", l.gy}, {"gz", l.gz}});
        else if constexpr (std::is_same_v<L, SelfWeight>)
          return first_non_finite(where, {{"gx", l.gx}, {"gy", l.gy}, {"gz", l.gz}});
        else
          return first_non_finite(where, {{"at", l.at}, {"fx", l.fx}, {"fy", l.fy}, {"fz", l.fz}});
      },
      load);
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
