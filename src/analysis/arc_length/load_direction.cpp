/*
 * Finds the first NaN or infinite nodal-force component in a model's load cases and words it for
 * an error message.
 */
#include "analysis/arc_length/load_direction.hpp"

#include <cmath>
#include <variant>

#include "text/format.hpp"

namespace vlx_analysis::arc_length {

std::optional<NonFiniteLoad> first_non_finite_load(const vlx_model::Model& model) {
  static const char* const kNames[6] = {"fx", "fy", "fz", "mx", "my", "mz"};
  for (const vlx_model::LoadCase& lc : model.load_cases)
    for (const vlx_model::Load& load : lc.loads) {
      // Other load kinds are skipped unchecked, so an empty result speaks only for nodal forces.
      const auto* f = std::get_if<vlx_model::NodalForce>(&load);
      if (!f) continue;
      // Must keep the order of kNames, as c indexes both.
      const double v[6] = {f->fx, f->fy, f->fz, f->mx, f->my, f->mz};
      for (int c = 0; c < 6; ++c)
        if (!std::isfinite(v[c])) return NonFiniteLoad{lc.id, f->node, kNames[c], v[c]};
    }
  return std::nullopt;
}

std::string non_finite_load_text(const NonFiniteLoad& load) {
  // Only a fragment: RuinError::message adds the prefix and the reason around it.
  return vlx_text::format("load case {} has a non-finite nodal force {} = {} at node {}", load.case_id,
                          load.component, load.value, load.node);
}

}  // namespace vlx_analysis::arc_length
