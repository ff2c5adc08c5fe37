// The statics family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// The linear-static solve (solve).
std::span<const PyMethodDef> statics_solve_methods();
// The model fingerprint (model_fingerprint).
std::span<const PyMethodDef> statics_fingerprint_methods();
// The tangent of a solved case (tangent_of_case).
std::span<const PyMethodDef> statics_tangent_methods();

}  // namespace vantelorix
