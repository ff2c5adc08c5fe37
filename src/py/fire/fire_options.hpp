// The option tables of the fire bindings: the fire loop's settings
// (newton_options), and the small structs of the arguments the bindings read
// one by one (a mesh's shortest facet, the fields a heating history keeps,
// an edge's surface resistance, the abscissa of a force query).
#pragma once
#include <cstdint>

#include "fire/fire_solve.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::fire_options {

using vlx_py::field;
using Newton = vlx_fire::NewtonOptions;

inline constexpr auto newton = vlx_py::option_table<Newton>(
    "newton_options", field<&Newton::periode>("periode"), field<&Newton::max_iterations>("max_iterations"),
    field<&Newton::tol_modulus>("tol_modulus"), field<&Newton::tol_force>("tol_force"),
    field<&Newton::recovery_xi>("recovery_xi"), field<&Newton::eps_dead>("eps_dead"));

// Facets of a section mesh shorter than `min_facet` (m) are culled.
struct MeshFacet {
  double min_facet = 0.0;
};
inline constexpr auto section_mesh =
    vlx_py::option_table<MeshFacet>("fire_section_mesh", field<&MeshFacet::min_facet>("min_facet"));

// The most temperature fields a heating history keeps.
struct HistorySamples {
  uint64_t max_samples = 64;
};
inline constexpr auto thermal_history =
    vlx_py::option_table<HistorySamples>("fire_thermal_history", field<&HistorySamples::max_samples>("max_samples"));

// The thermal resistance of an edge's protection layer (m² K / W; 0: bare).
struct EdgeResistance {
  double resistance = 0.0;
};
inline constexpr auto edge_bc_wall =
    vlx_py::option_table<EdgeResistance>("edge_bc_wall", field<&EdgeResistance::resistance>("resistance"));
inline constexpr auto edge_bc_gas = vlx_py::renamed("edge_bc_gas", edge_bc_wall);

// The relative abscissa of a force query on a bar (0.5: mid-span).
struct ForceAbscissa {
  double xi = 0.5;
};
inline constexpr auto result_bar_force_at =
    vlx_py::option_table<ForceAbscissa>("FireResult.bar_force_at", field<&ForceAbscissa::xi>("xi"));

}  // namespace vantelorix::fire_options
