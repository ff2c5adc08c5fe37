// The phasing family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Staged construction, creep, phasage (solve_staged_construction to resume_phasage_cables).
std::span<const PyMethodDef> phasing_methods();
// The tangent of a phasage snapshot (tangent_of_snapshot_json).
std::span<const PyMethodDef> phasing_snapshot_methods();

}  // namespace vantelorix
