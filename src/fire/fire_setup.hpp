// The checks and the once-per-call records of the fire analysis: the
// per-fibre hot constants of every fire bar and the working copy of the
// model the loop edits in place.
#pragma once
#include <cstddef>
#include <vector>

#include "fire/fire_solve.hpp"
#include "fire/newton.hpp"

namespace vlx_fire::newton::detail {

struct BarSetup {
  int64_t bar = 0;
  size_t position = 0;  // in the model's bar list
  vlx_model::Props cold_props;
  vlx_model::Material cold_material;
  // Concrete fibres then steel fibres; moduli are set per iteration.
  std::vector<vlx_fiber::section::CompositeFiber> fibers;
  std::vector<HotConcrete> concrete;  // one per concrete fibre
  std::vector<vlx_fiber::steel_fire::HotSteelParams> steel;  // one per steel fibre
  double e_ref = 0.0;
  // The initial moduli: the secant at zero strain of the concrete, E_theta of the steel.
  std::vector<double> initial_moduli() const;
};

// The options, the model and every fire bar in order, then the thermal
// loads; the setups of the fire bars in their order.
vlx_base::Result<std::vector<BarSetup>, FireError> check_and_set_up(const vlx_model::Model& model,
                                                                     const std::vector<FireBar>& bars,
                                                                     const NewtonOptions& options);

// Where the loop writes each fire bar's hot section, material and load.
struct WorkSlots {
  std::vector<size_t> section, material, load;  // positions, one per fire bar
};

// The model copy with a fresh section (varying along the bar), material and
// zero imposed strain (linear along the bar) per fire bar, the bar pointed at
// them.
vlx_model::Model working_model(const vlx_model::Model& model, const std::vector<BarSetup>& setups, WorkSlots& slots);

}  // namespace vlx_fire::newton::detail
