// A cable state and its coupled tangent: every cable solved at a given
// displaced state, the triplets of K_frame + sum of the cable tangents at
// that state, and the nodal forces of a cable's unit L0 change (used by the
// cable-state tangent, form finding, suspension camber and the cable path of
// reglage).
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "analysis/cable_static/cable_setup.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "cable/cable_element.hpp"
#include "cable/catenary_options.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::cable_static {

struct CableAtState {
  size_t n1 = 0, n2 = 0;  // anchor node positions
  vlx_cable::element3::CableElementForces forces;
};

// Each cable element, model order, solved between its anchors displaced by
// the state (6 global values per node); the first failure stops with the
// cable's id and the kernel error.
vlx_base::Result<std::vector<CableAtState>, CableFailure> eval_cables_at_state(
    const std::vector<vlx_model::CableElement>& cables, const vlx_model::Index& index,
    const NodeCoords& coords, const std::vector<double>& u_full,
    const vlx_cable::kernel::CableSolveOptions& options);

// K's stored entries column by column, then per cable the entries of its
// skew-turned two-node block over the free anchor translations (local rows,
// then columns, in the order 0, 1, 2, 6, 7, 8).  Duplicates are not merged.
std::vector<vlx_solver::Triplet> cable_state_tangent_triplets(const vlx_solver::CscMatrix& k,
                                                              const std::vector<CableAtState>& cables,
                                                              const vlx_assembly::NodeRotations& rotations,
                                                              const vlx_assembly::DofMap& map);

// Adds the global force f to the translations of node position p in `full`,
// turned into the node's axes when the node is skew.
void add_force_at_node(std::vector<double>& full, const vlx_assembly::NodeRotations& rotations, size_t p,
                       const vlx_cable::element3::Vec3& f);

// Overwrites `full` (6 entries per node) with the nodal forces, node axes,
// that a unit increase of the cable's L0 adds with both anchors (positions
// n1, n2) held: the change of the end forces that keeps both projections,
// plus the weight w of the added length at the second anchor.
void cable_l0_rhs_full(std::vector<double>& full, size_t n1, size_t n2,
                       const vlx_cable::element3::CableElementForces& cable,
                       const vlx_assembly::NodeRotations& rotations, double w);

// The loads of two probes of a state's rounding (free equations): its
// residual floor, and the same with alternate signs.  Solved on the state's
// tangent, they show how far the rounding the state was resolved to moves
// what is read from it; a quantity rarely cancels both.
std::array<std::vector<double>, 2> floor_probes(std::span<const double> floor);

}  // namespace vlx_analysis::cable_static
