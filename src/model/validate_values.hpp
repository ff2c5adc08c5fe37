// The finiteness checks of validation: a NaN or an infinity typed into a load,
// a spring, a bar's angle, offsets or bed is named where it entered, before
// assembly turns it into a singular-looking stiffness or load vector.
#pragma once
#include <cstddef>
#include <string_view>

#include "base/result.hpp"
#include "model/model.hpp"
#include "model/model_error.hpp"

namespace vlx_model {

// A load's non-finite number as "{who} load {position} ({method}): {name} =
// {value} is not finite"; `who` names the case ("load case 2 'live' (index
// 1)") or the loads' owner, `position` counts from 0.
vlx_base::Status<ModelError> check_load_values(const Load& load, std::string_view who, size_t position);

// The skew angle, the spring constants and the reaction signs of a support.
vlx_base::Status<ModelError> check_support_values(const Support& support);

// The bar's angle, its rigid offsets and its Winkler bed.
vlx_base::Status<ModelError> check_bar_values(const Bar& bar);

}  // namespace vlx_model
