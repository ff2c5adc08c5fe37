// The wind family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Mean wind as a load case (wind_loadcase).
std::span<const PyMethodDef> wind_load_methods();
// Buffeting, temporal wind, flutter (spectral_buffeting to flutter_speed).
std::span<const PyMethodDef> wind_response_methods();

}  // namespace vantelorix
