// The option tables of the fibre bindings: the material-nonlinear solve, the
// Gauss-Lobatto fibre bar and the section solve.  The hinge's `xi` (0.5, mid-hinge) is not the
// station rule's own default and is read by its binding.
#pragma once
#include "fiber/engine.hpp"
#include "fiber/fiber_bar_spec.hpp"
#include "fiber/frame.hpp"
#include "fiber/matnl.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::sections_options {

using vlx_py::field;
using vlx_py::option_table;
using MatNl = vlx_fiber::matnl::MatNlOptions;
using FiberBar = vlx_fiber::matnl::FiberBarSpec;
using Rule = vlx_fiber::frame::StationRule;

inline constexpr auto material_nl = option_table<MatNl>(
    "Model.solve_material_nl", field<&MatNl::max_iterations>("max_iterations"), field<&MatNl::tol_rel>("tol_rel"),
    field<&MatNl::tol_abs>("tol_abs"), field<&MatNl::substeps>("substeps"),
    field<&MatNl::max_backtracks>("max_backtracks"));

inline constexpr auto fiber_bar = option_table<FiberBar>("Model.add_fiber_bar", field<&FiberBar::rule, &Rule::points>("points"));

// The section solve's other settings are fixed by its binding.
inline constexpr auto solve_resultants = option_table<vlx_fiber::engine::EngineOptions>(
    "fiber_solve_resultants", field<&vlx_fiber::engine::EngineOptions::max_iterations>("max_iterations"));

}  // namespace vantelorix::sections_options
