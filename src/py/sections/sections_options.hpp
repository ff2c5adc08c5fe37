// The option tables of the fibre bindings: the material-nonlinear solve, the
// Gauss-Lobatto fibre bar and the section solve.  The hinge's `xi` (0.5,
// mid-hinge) is not the station rule's own default: it has its own small
// struct, as have the mesh's shortest facet and the BPEL shear limits'
// reduction, transverse stress and report unit.
#pragma once
#include <string>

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

// Where a fibre hinge sits along its length (0.5: mid-hinge).
struct HingeAt {
  double xi = 0.5;
};
inline constexpr auto fiber_hinge = option_table<HingeAt>("Model.add_fiber_hinge", field<&HingeAt::xi>("xi"));

// Facets of a fibre mesh shorter than `min_facet` (m) are culled.
struct MeshFacet {
  double min_facet = 0.0;
};
inline constexpr auto fiber_mesh = option_table<MeshFacet>("fiber_mesh", field<&MeshFacet::min_facet>("min_facet"));

// The reduction coefficient k of the BPEL serviceability shear limits.
struct BpelReduction {
  double k = 1.0;
};
inline constexpr auto bpel_els_limits = option_table<BpelReduction>("BpelElsLimits", field<&BpelReduction::k>("k"));

// The transverse normal stress beside the longitudinal one (0: none).
struct TransverseStress {
  double sigma_t = 0.0;
};
inline constexpr auto tau_admissible =
    option_table<TransverseStress>("BpelElsLimits.tau_admissible", field<&TransverseStress::sigma_t>("sigma_t"));
inline constexpr auto shear_check = vlx_py::renamed("BpelElsLimits.shear_check", tau_admissible);

// The stress unit a shear check's report row shows.
struct ShearRowUnit {
  std::string unit = "MPa";
};
inline constexpr auto shear_report_row =
    option_table<ShearRowUnit>("ShearLimitCheck.report_row", field<&ShearRowUnit::unit>("unit"));

}  // namespace vantelorix::sections_options
