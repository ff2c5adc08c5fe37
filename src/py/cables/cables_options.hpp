// The option tables of the cable bindings: cable statics, form finding, the
// suspension span, the deck camber and the cable adjustment.  Arguments whose
// registered default is not the engine struct's (the form-finding and UELM
// inner tolerances) and the adjustment's objective word have small structs of
// their own.
#pragma once
#include <string>

#include "analysis/cable_static/cable_static.hpp"
#include "analysis/form_finding/initial_state.hpp"
#include "analysis/reglage/reglage_types.hpp"
#include "analysis/suspension/deck_camber.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::cables_options {

using vlx_py::field;
using vlx_py::option_table;
namespace cs = vlx_analysis::cable_static;
namespace ff = vlx_analysis::form_finding;
namespace rg = vlx_analysis::reglage;
using Camber = vlx_analysis::suspension::CamberOptions;

inline constexpr auto cable_static = option_table<cs::CableStaticOptions>(
    "Model.solve_cable_static", field<&cs::CableStaticOptions::max_iterations>("max_iterations"),
    field<&cs::CableStaticOptions::tol_rel>("tol_rel"), field<&cs::CableStaticOptions::substeps>("substeps"));
inline constexpr auto cable_static_about = vlx_py::renamed("Model.solve_cable_static_about", cable_static);

inline constexpr auto initial_state = option_table<ff::FormFindingOptions>(
    "Model.solve_initial_state", field<&ff::FormFindingOptions::max_iterations>("max_iterations"),
    field<&ff::FormFindingOptions::tol_dev_rel>("tol_dev_rel"),
    field<&ff::FormFindingOptions::least_squares>("least_squares"));

inline constexpr auto uelm = option_table<ff::FormFindingOptions>(
    "Model.solve_uelm", field<&ff::FormFindingOptions::max_iterations>("max_passes"),
    field<&ff::FormFindingOptions::tol_dev_rel>("tol_dev_rel"));

inline constexpr auto deck_camber = option_table<Camber>(
    "Model.solve_deck_camber", field<&Camber::max_iterations>("max_iterations"),
    field<&Camber::tol_dev_rel>("tol_dev_rel"),
    field<&Camber::inner, &cs::CableStaticOptions::max_iterations>("inner_max_iterations"),
    field<&Camber::inner, &cs::CableStaticOptions::tol_rel>("inner_tol_rel"),
    field<&Camber::inner, &cs::CableStaticOptions::substeps>("inner_substeps"));

inline constexpr auto reglage = option_table<rg::ReglageOptions>(
    "Model.solve_reglage", field<&rg::ReglageOptions::max_outer>("max_outer"),
    field<&rg::ReglageOptions::tol_drift_rel>("tol_drift_rel"),
    field<&rg::ReglageOptions::tol_feas_rel>("tol_feas_rel"),
    field<&rg::ReglageOptions::cable_statics, &cs::CableStaticOptions::tol_rel>("inner_tol_rel"),
    field<&rg::ReglageOptions::cable_statics, &cs::CableStaticOptions::catenary,
          &vlx_cable::kernel::CableSolveOptions::tol>("inner_newton_tol_rel"));

// The inner cable-statics tolerances of form finding and UELM, tighter than
// the cable statics' own.
struct InnerTolerances {
  double inner_tol_rel = 1e-12;
  double inner_newton_tol_rel = 1e-13;
};
inline constexpr auto initial_state_inner = option_table<InnerTolerances>(
    "Model.solve_initial_state", field<&InnerTolerances::inner_tol_rel>("inner_tol_rel"),
    field<&InnerTolerances::inner_newton_tol_rel>("inner_newton_tol_rel"));
inline constexpr auto uelm_inner = vlx_py::renamed("Model.solve_uelm", initial_state_inner);

// The objective of a cable adjustment, as a word.
struct ReglageObjective {
  std::string objective = "l2";
};
inline constexpr auto reglage_objective =
    option_table<ReglageObjective>("Model.solve_reglage", field<&ReglageObjective::objective>("objective"));

}  // namespace vantelorix::cables_options
