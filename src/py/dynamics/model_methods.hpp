// The dynamics family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Modal analyses (modal_frequencies, modal_analysis, modal_analysis_full).
std::span<const PyMethodDef> dynamics_modal_methods();
// Modal analyses on a state (modal_frequencies_on_state, modal_analysis_on_state).
std::span<const PyMethodDef> dynamics_on_state_methods();
// Time histories and their forcings (time_history to harmonic_force).
std::span<const PyMethodDef> dynamics_time_methods();

}  // namespace vantelorix
