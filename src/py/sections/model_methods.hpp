// The section family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Fibre bars and hinges, material-nonlinear solve (add_fiber_bar, add_fiber_hinge, solve_material_nl).
std::span<const PyMethodDef> sections_fiber_methods();

}  // namespace vantelorix
