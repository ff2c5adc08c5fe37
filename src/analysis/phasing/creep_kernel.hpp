// The creep integrator of a phasing run, fixed when the run is made.
#pragma once
#include <cstdint>
#include <optional>

#include "model/hereditary.hpp"

namespace vlx_analysis::phasing {

struct CreepKernel {
  enum class Kind : uint8_t { OneShot, Volterra, KelvinChain };
  Kind kind = Kind::OneShot;
  std::optional<vlx_model::hereditary::KelvinChain> chain;  // the fitted chain of KelvinChain

  static CreepKernel one_shot() { return {}; }
  static CreepKernel volterra() { return {Kind::Volterra, std::nullopt}; }
  static CreepKernel kelvin_chain(vlx_model::hereditary::KelvinChain c) { return {Kind::KelvinChain, std::move(c)}; }
};

// "one_shot", "volterra" or "kelvin_chain".
const char* kernel_word(CreepKernel::Kind k);

}  // namespace vlx_analysis::phasing
