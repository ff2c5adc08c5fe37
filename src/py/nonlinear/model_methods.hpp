// The nonlinear family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Buckling modes (buckling_modes, buckling_modes_two_state, buckling_modes_on_state).
std::span<const PyMethodDef> nonlinear_buckling_mode_methods();
// Uplift and plastic-soil solves (solve_uplift, solve_plastic_soil).
std::span<const PyMethodDef> nonlinear_support_methods();
// Distributed plastic soil and capped solves (solve_plastic_soil_bars to solve_plastic_soil_bars_capped).
std::span<const PyMethodDef> nonlinear_capped_support_methods();
// The geometric-nonlinear Newton solve (solve_nonlinear).
std::span<const PyMethodDef> nonlinear_newton_methods();
// Buckling loads (buckling_loads).
std::span<const PyMethodDef> nonlinear_buckling_load_methods();
// Lateral-torsional buckling, second order, path following (lateral_torsional_buckling to arc_length_trace).
std::span<const PyMethodDef> nonlinear_stability_methods();
// Buckling on a state (buckling_on_state).
std::span<const PyMethodDef> nonlinear_on_state_methods();

}  // namespace vantelorix
