// A cable state and its coupled tangent: every cable solved at a given
// displaced state, and the triplets of K_frame + sum of the cable tangents
// at that state (used by the cable-state tangent, form finding and the
// cable path of reglage).
#pragma once
#include <cstddef>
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

namespace vlx_analysis::form_finding {

struct CableAtState {
  size_t n1 = 0, n2 = 0;  // anchor node positions
  vlx_cable::element3::CableElementForces forces;
};

// Each cable element, model order, solved between its anchors displaced by
// the state (6 global values per node); the first failure stops with the
// cable's id and the kernel error.
vlx_base::Result<std::vector<CableAtState>, cable_static::CableFailure> eval_cables_at_state(
    const std::vector<vlx_model::CableElement>& cables, const vlx_model::Index& index,
    const cable_static::NodeCoords& coords, const std::vector<double>& u_full,
    const vlx_cable::kernel::CableSolveOptions& options);

// K's stored entries column by column, then per cable the entries of its
// skew-turned two-node block over the free anchor translations (local rows,
// then columns, in the order 0, 1, 2, 6, 7, 8).  Duplicates are not merged.
std::vector<vlx_solver::Triplet> cable_state_tangent_triplets(const vlx_solver::CscMatrix& k,
                                                              const std::vector<CableAtState>& cables,
                                                              const vlx_assembly::NodeRotations& rotations,
                                                              const vlx_assembly::DofMap& map);

}  // namespace vlx_analysis::form_finding
