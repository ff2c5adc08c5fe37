// The option tables of the nonlinear bindings: co-rotational Newton,
// arc-length trace, ruin load, second order and the buckling bisection; the
// small structs of the load case a stability or second-order call reads and
// of the element count of the member LTB analysis.
#pragma once
#include <cstdint>

#include "analysis/arc_length/arc_length_trace.hpp"
#include "analysis/arc_length/ruin_load.hpp"
#include "analysis/corot/solve_nonlinear.hpp"
#include "analysis/second_order/second_order_error.hpp"
#include "py/binding/args.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::nonlinear_options {

using vlx_py::field;
using vlx_py::option_table;
using Newton = vlx_analysis::corot::NonlinearOptions;
using Arc = vlx_analysis::arc_length::ArcOptions;
using Ruin = vlx_analysis::arc_length::RuinOptions;
using SecondOrder = vlx_analysis::second_order::SecondOrderOptions;

// Each entry ties a struct member to its Python keyword. A member that has no entry cannot be set
// through this table.
inline constexpr auto solve = option_table<Newton>(
    "Model.solve_nonlinear", field<&Newton::max_iterations>("max_iterations"), field<&Newton::tol_rel>("tol_rel"),
    field<&Newton::tol_abs>("tol_abs"), field<&Newton::tol_energy_rel>("tol_energy_rel"),
    field<&Newton::tol_energy_abs>("tol_energy_abs"), field<&Newton::substeps>("substeps"),
    field<&Newton::max_backtracks>("max_backtracks"));

// The arc length itself has no entry: `model_arc_length_trace` takes it as its first argument and
// then lays these options over the same struct.
inline constexpr auto arc_length_trace = option_table<Arc>(
    "Model.arc_length_trace", field<&Arc::max_steps>("max_steps"), field<&Arc::max_iterations>("max_iterations"),
    field<&Arc::tol_rel>("tol_rel"), field<&Arc::tol_abs>("tol_abs"), field<&Arc::max_cuts>("max_cuts"),
    field<&Arc::desired_iterations>("desired_iterations"), field<&Arc::stop_lambda>("stop_lambda"),
    field<&Arc::stop_disp_inf>("stop_disp_inf"));

// The entries with two member pointers reach into the nested `newton` struct, so Python sees flat
// keywords such as `substeps`. The absolute and energy tolerances of that struct have no entry
// because `model_ruin_load` sets them itself.
inline constexpr auto ruin_load = option_table<Ruin>(
    "Model.ruin_load", field<&Ruin::lambda_init>("lambda_init"), field<&Ruin::growth>("growth"),
    field<&Ruin::lambda_max>("lambda_max"), field<&Ruin::lambda_tol_rel>("lambda_tol_rel"),
    field<&Ruin::newton, &Newton::substeps>("substeps"), field<&Ruin::newton, &Newton::max_iterations>("max_iterations"),
    field<&Ruin::newton, &Newton::tol_rel>("tol_rel"), field<&Ruin::newton, &Newton::max_backtracks>("max_backtracks"));

// Shares its struct with `buckling_bisection`, but the two tables list different members, so
// neither call accepts the other's settings.
inline constexpr auto second_order = option_table<SecondOrder>(
    "Model.solve_second_order", field<&SecondOrder::max_iterations>("max_iterations"),
    field<&SecondOrder::tol_rel_du>("tol_rel_du"), field<&SecondOrder::tol_rel_res>("tol_rel_res"));

inline constexpr auto buckling_bisection = option_table<SecondOrder>(
    "Model.buckling_lambda_bisection", field<&SecondOrder::lambda_tol_rel>("lambda_tol_rel"),
    field<&SecondOrder::lambda_max>("lambda_max"));


// The load case a call reads, by index (>= 0), under the call's own name.
struct CaseChoice {
  // The tables that fill this struct differ in the call name and in the keyword: `case`,
  // `ref_case` or `var_case`.
  vlx_py::CaseIndex index;
};
// A table is bound to one struct, so `solve_second_order` needs this one for its load case beside
// `second_order` for its solver settings, both under the same call name.
inline constexpr auto second_order_case =
    option_table<CaseChoice>("Model.solve_second_order", field<&CaseChoice::index>("case"));
// Also the source of the two renamed tables below, so a change to the `ref_case` keyword here
// reaches all three calls.
inline constexpr auto buckling_modes =
    option_table<CaseChoice>("Model.buckling_modes", field<&CaseChoice::index>("ref_case"));
inline constexpr auto buckling_loads = vlx_py::renamed("Model.buckling_loads", buckling_modes);
inline constexpr auto lateral_torsional_buckling = vlx_py::renamed("Model.lateral_torsional_buckling", buckling_modes);
// Written out rather than renamed from `buckling_modes`, because its keyword is `var_case`.
inline constexpr auto buckling_bisection_case =
    option_table<CaseChoice>("Model.buckling_lambda_bisection", field<&CaseChoice::index>("var_case"));

// The reduced lateral-torsional elements of a member.
struct LtbElements {
  // The value that stands unless the caller's `n_elem` replaces it.
  uint64_t n_elem = 20;
};
// The call name has no `Model.` prefix, unlike those of the other tables.
inline constexpr auto ltb_uniform_moment =
    option_table<LtbElements>("ltb_critical_uniform_moment", field<&LtbElements::n_elem>("n_elem"));

}  // namespace vantelorix::nonlinear_options
