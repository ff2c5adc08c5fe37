// Finiteness of the values validation does not otherwise look at.
#include "model/validate_values.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "model/load_values.hpp"
#include "text/format.hpp"

namespace vlx_model {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_text::format;

// Refuses NaN and infinite values in a load, a support or a bar, returning the first one found as
// an error that names the object. The three checks share no state and test finiteness alone, so a
// zero or negative stiffness passes. They look up no ids: validate.cpp resolves the node or bar
// before it calls them.
Status<ModelError> check_load_values(const Load& load, std::string_view who, size_t position) {
  if (!has_non_finite_value(load)) return Unit{};
  // The dereference relies on load_defect finding a defect whenever has_non_finite_value is true,
  // so the two must agree. Position counts from 0: the third load of a case reads "... load 2".
  return Err{ModelError::load_invalid(*load_defect(load, format("{} load {}", who, position)))};
}

Status<ModelError> check_support_values(const Support& s) {
  auto bad = [&](std::string why) { return Err{ModelError::support_invalid(s.node, std::move(why))}; };
  if (s.rot_alpha && !std::isfinite(*s.rot_alpha))
    return bad(format("rot_alpha must be finite (got {})", *s.rot_alpha));
  if (const auto* d = std::get_if<SupportElasticDiag>(&s.kind)) {
    constexpr const char* kSpring[6] = {"kx", "ky", "kz", "krx", "kry", "krz"};
    // An unset spring is skipped; only a stored value is tested.
    for (size_t c = 0; c < 6; ++c)
      if (d->k[c] && !std::isfinite(*d->k[c]))
        return bad(format("spring constant {} must be finite (got {})", kSpring[c], *d->k[c]));
  } else if (const auto* u = std::get_if<SupportUnilateral>(&s.kind)) {
    for (size_t c = 0; c < 6; ++c)
      if (u->sign[c] && !std::isfinite(*u->sign[c]))
        return bad(format("the sign of the {} reaction must be finite (got {})", kDofNames[c], *u->sign[c]));
  } else if (const auto* f = std::get_if<SupportElasticFull>(&s.kind)) {
    // Walks the lower triangle column by column, row i >= column j: 6+5+4+3+2+1 = 21 terms.
    for (size_t j = 0; j < 6; ++j)
      for (size_t i = j; i < 6; ++i)
        if (const double v = f->k[packed_index(i, j)]; !std::isfinite(v))
          return bad(format("stiffness term k[{}] (row {}, column {}) must be finite (got {})", packed_index(i, j),
                            kDofNames[i], kDofNames[j], v));
  }
  return Unit{};
}

// Comparisons with NaN are false, so check_bar's length and offset tests let a NaN offset through;
// it is refused here, before the foundation's direction check uses the axes.
Status<ModelError> check_bar_values(const Bar& b) {
  auto bad = [&](std::string why) { return Err{ModelError::bar_invalid(b.id, std::move(why))}; };
  if (!std::isfinite(b.beta)) return bad(format("beta must be finite (got {})", b.beta));
  const std::pair<const char*, const std::optional<Vec3>*> offsets[] = {{"ecc_or", &b.ecc_or}, {"ecc_ex", &b.ecc_ex}};
  for (const auto& [name, e] : offsets)
    if (*e && !(std::isfinite((*e)->x) && std::isfinite((*e)->y) && std::isfinite((*e)->z)))
      return bad(format("{} must be finite (got [{}, {}, {}])", name, (*e)->x, (*e)->y, (*e)->z));
  auto check_soil = [&](const SoilProps& p, const std::string& where) -> Status<ModelError> {
    const std::pair<const char*, double> moduli[] = {{"kfx", p.kfx}, {"kfy", p.kfy}, {"kfz", p.kfz}, {"kmx", p.kmx}};
    for (const auto& [name, v] : moduli)
      if (!std::isfinite(v)) return bad(format("{}{} must be finite (got {})", where, name, v));
    return Unit{};
  };
  if (b.soil)
    if (auto r = check_soil(*b.soil, "soil "); !r) return r;
  // Zones are checked even when b.soil is set too; their x_end was already tested in check_bar.
  for (size_t k = 0; k < b.soil_zones.size(); ++k)
    if (auto r = check_soil(b.soil_zones[k].props, format("soil zone {} ", k)); !r) return r;
  return Unit{};
}

}  // namespace vlx_model
