// The creep integrator of a phasing run, fixed when the run is made.
#pragma once
#include <cstdint>
#include <optional>

#include "base/result.hpp"
#include "model/creep.hpp"
#include "model/hereditary.hpp"

namespace vlx_analysis::phasing {

struct CreepKernel {
  enum class Kind : uint8_t { OneShot, Volterra, KelvinChain };
  Kind kind = Kind::OneShot;
  std::optional<vlx_model::hereditary::KelvinChain> chain;  // the fitted chain of KelvinChain
  // The loading ages (days) at which the chain follows the law: a Date
  // refuses a force change of concrete of another age.
  double lowest_age = 0.0, highest_age = 0.0;

  static CreepKernel one_shot() { return {}; }
  static CreepKernel volterra() { return {Kind::Volterra, std::nullopt}; }
  // A chain fitted elsewhere serves the ages it was fitted on.
  static CreepKernel kelvin_chain(vlx_model::hereditary::KelvinChain c);
  // The chain of a run under `law`: the default fit, whose rows serve the
  // ages 1 to 3650 days, carried on to the ages of the wide grid below and
  // above as far as the chain still follows the law there (checked at each
  // added age and halfway between it and its neighbour), and down to age 0
  // when its lowest row follows the law at age 0 too.  Fails as the default
  // fit does.
  static vlx_base::Result<CreepKernel, vlx_model::hereditary::HereditaryError> kelvin_chain_for(
      const vlx_model::creep::TimeDependentConcrete& law);
};

// "one_shot", "volterra" or "kelvin_chain".
const char* kernel_word(CreepKernel::Kind k);

}  // namespace vlx_analysis::phasing
