// Results the strict path keeps between commands: the static results of the
// latest EXEC CHARG and of every PHASAGE, the modal result, the spectral
// response and the buckling multipliers.  Kept out of builder.hpp so the
// interpreter's header stays free of the analysis headers.
#pragma once
#include <optional>
#include <vector>

#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/spectrum.hpp"
#include "analysis/statics/static_results.hpp"
#include "rk5/builder.hpp"

namespace vlx_rk5 {

struct StrictState {
  std::optional<vlx_analysis::statics::StaticResults> charg_results;
  std::vector<vlx_analysis::statics::StaticResults> phase_results;
  std::optional<vlx_analysis::dynamics::ModalResult> modal_result;
  std::optional<vlx_analysis::dynamics::SpectralResponse> spectral_response;
  std::optional<std::vector<double>> buckling_multipliers;
};

// The static results `current_results` names, when they exist.
const vlx_analysis::statics::StaticResults* current_static(const Builder& b);

// The mass model of the modal analyses: a copy in which each material with
// a density has it divided by its g_dyn (a deck's RO is a weight per
// volume, G_DYN the gravity that turns it into a mass).  The deck's own
// model keeps RO as written.
vlx_model::Model modal_mass_model(const Builder& b);

// Runs `fn` on the deck's own model weighed as the deck weighs it, in place
// (no copy of a large model), giving every density back as written after:
// each density becomes the mass density that the POIDS gravity weighs back
// to RO, so a bar's self weight is RO x area x length whatever its G_DYN,
// which sets the masses of the modal analyses only.  The static solves
// (EXEC CHARG, PHASAGE, the buckling reference) run on it.
template <class F>
auto with_weight_model(Builder& b, F&& fn) {
  struct Restore {
    vlx_model::Model& m;
    std::vector<std::optional<double>> rho;
    ~Restore() {
      for (size_t k = 0; k < rho.size() && k < m.materials.size(); ++k) m.materials[k].rho = rho[k];
    }
  } restore{b.model, {}};
  restore.rho.reserve(b.model.materials.size());
  for (vlx_model::Material& mat : b.model.materials) {
    restore.rho.push_back(mat.rho);
    if (mat.rho) *mat.rho /= kPoidsGravity;
  }
  return fn(static_cast<const vlx_model::Model&>(b.model));
}

}  // namespace vlx_rk5
