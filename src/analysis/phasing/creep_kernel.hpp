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
  // The chain of a run under `law`: the rows of the default fit at its ages
  // and of the wide grid's beyond them, kept from 28 days outwards while the
  // chain stays within 5 % of the law's creep at each age and halfway to its
  // neighbour (rows are fitted in between where it would not), and served
  // down to age 0 when its youngest row follows the law at age 0 too.
  // Fails as the default fit does, or when the chain misses the law at 28
  // days already.
  static vlx_base::Result<CreepKernel, vlx_model::hereditary::HereditaryError> kelvin_chain_for(
      const vlx_model::creep::TimeDependentConcrete& law);
};

// "one_shot", "volterra" or "kelvin_chain".
const char* kernel_word(CreepKernel::Kind k);

// phi(t, tau) of a hereditary kernel: the law's creep coefficient
// (volterra) or the fitted chain's series (kelvin_chain).
double kernel_phi(const CreepKernel& kernel, const vlx_model::creep::TimeDependentConcrete& law, double t,
                  double tau);

}  // namespace vlx_analysis::phasing
