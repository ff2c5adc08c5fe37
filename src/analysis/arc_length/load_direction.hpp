// The load direction both path-following analyses scale: a nodal force
// with a NaN or infinite component has no direction, and a multiplier on it
// certifies nothing, so it is found before any work and named.
#pragma once
#include <optional>
#include <string>

#include "model/model.hpp"

namespace vlx_analysis::arc_length {

struct NonFiniteLoad {
  vlx_model::Id case_id = 0;
  vlx_model::Id node = 0;
  const char* component = "";  // "fx" .. "mz"
  double value = 0.0;
};

// The first nodal-force component of the model's load cases (in order)
// that is not finite.
std::optional<NonFiniteLoad> first_non_finite_load(const vlx_model::Model& model);

// "load case {} has a non-finite nodal force {} = {} at node {}".
std::string non_finite_load_text(const NonFiniteLoad& load);

}  // namespace vlx_analysis::arc_length
