// The traffic family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Carriageways (add_carriageway).
std::span<const PyMethodDef> traffic_carriageway_methods();
// Scattered influence surfaces (scattered_influence_surface).
std::span<const PyMethodDef> traffic_scattered_surface_methods();
// Influence about a cable state (cable_influence_about).
std::span<const PyMethodDef> traffic_cable_influence_methods();
// Influence lines on a state (influence_line_about).
std::span<const PyMethodDef> traffic_influence_on_state_methods();
// Influence lines and surfaces (influence_line, influence_surface).
std::span<const PyMethodDef> traffic_influence_methods();

}  // namespace vantelorix
