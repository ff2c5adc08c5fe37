// The cable family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Cable statics and their tangent (solve_cable_static to linearized_increment_about).
std::span<const PyMethodDef> cables_static_methods();
// Form finding, initial state, UELM, réglage (solve_deck_camber to solve_reglage).
std::span<const PyMethodDef> cables_form_methods();

}  // namespace vantelorix
