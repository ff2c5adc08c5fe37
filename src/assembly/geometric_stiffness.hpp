// Global geometric stiffness G of an axial-force field on the free DOFs:
// G = -K_G(N) for tension-positive N, so G grows with compression and the
// tangent stiffness of the loaded state is K - G.
#pragma once
#include <span>
#include <vector>

#include "assembly/assembly_error.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "elements/frame_types.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_assembly {

// The axial force a bar's geometric stiffness takes: the mean of the
// tension-positive N at its two ends, from its local end forces f (the
// forces the nodes exert on the bar), -f[0] at the origin and f[6] at the
// extremity.  Where N varies along the bar (its own weight, an axial span
// load) neither end's value stands for the bar, and the mean does not
// depend on which way the bar was drawn.
inline double mean_axial(double f0, double f6) { return 0.5 * (f6 - f0); }

// The share of a bar's mean axial force that its equivalent nodal loads q
// (local, origin then extremity) take off the elastic end forces: the
// equivalent-load part of the mean axial force of the second-order drivers.
inline double equivalent_axial_share(const vlx_elements::Vec12& q) { return 0.5 * (q(0) - q(6)); }

// The bar's geometric matrix for axial force n, condensed with its release
// operator, in global axes, through its offsets (with the geometric
// stiffness of the rigid arms, which carry the bar's axial force to its
// nodes) and in its end-node axes: the matrix of a unit force times -n entry by entry, so its zero entries do
// not depend on n.
vlx_elements::Mat12 bar_geometric_matrix(const BarKinematics& bar, double n, const NodeRotations& rotations);

// `axial` holds one tension-positive N per bar position (a shorter list is a
// broken precondition).  Summed over the free DOFs in bar order.  The stored
// entries of any field lie within those of the field 1.0 on every bar.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_geometric(const std::vector<BarKinematics>& bars,
                                                                          const DofMap& map,
                                                                          std::span<const double> axial,
                                                                          const NodeRotations& rotations);

}  // namespace vlx_assembly
