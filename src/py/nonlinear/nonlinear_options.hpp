// The option table of Model.solve_nonlinear.
#pragma once
#include "analysis/corot/solve_nonlinear.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix {

namespace nonlinear_options {
using O = vlx_analysis::corot::NonlinearOptions;
inline constexpr auto solve = vlx_py::option_table<O>(
    "Model.solve_nonlinear", vlx_py::field<&O::max_iterations>("max_iterations"),
    vlx_py::field<&O::tol_rel>("tol_rel"), vlx_py::field<&O::tol_abs>("tol_abs"),
    vlx_py::field<&O::tol_energy_rel>("tol_energy_rel"), vlx_py::field<&O::tol_energy_abs>("tol_energy_abs"),
    vlx_py::field<&O::substeps>("substeps"), vlx_py::field<&O::max_backtracks>("max_backtracks"));
}  // namespace nonlinear_options

}  // namespace vantelorix
