// The option table of the fire loop's settings (newton_options).
#pragma once
#include "fire/fire_solve.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::fire_options {

using vlx_py::field;
using Newton = vlx_fire::NewtonOptions;

inline constexpr auto newton = vlx_py::option_table<Newton>(
    "newton_options", field<&Newton::periode>("periode"), field<&Newton::max_iterations>("max_iterations"),
    field<&Newton::tol_modulus>("tol_modulus"), field<&Newton::tol_force>("tol_force"),
    field<&Newton::recovery_xi>("recovery_xi"), field<&Newton::eps_dead>("eps_dead"));

}  // namespace vantelorix::fire_options
