// The stored-results family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Stored results (results_to_json).
std::span<const PyMethodDef> io_stored_results_methods();

}  // namespace vantelorix
