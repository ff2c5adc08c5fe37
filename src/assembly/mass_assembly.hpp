// Consistent mass matrix M on the free DOFs, dense and column-major (the
// modal solvers work on dense matrices).  Its storage is 8 n_free^2 bytes.
#pragma once
#include <vector>

#include <Eigen/Core>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "elements/frame_types.hpp"

namespace vlx_assembly {

// Element mass of one bar in its end-node axes: consistent axial, torsional
// and Hermite translational blocks of m = rho A, and linear rotary inertia
// of the bending rotations.  A varying section is integrated along the bar
// (its whole mass is its self weight over g); the mass lies on the flexible
// part and rigid offsets carry it to the nodes (T_e^T M T_e, as the
// stiffness).  Condensed by the bar's releases with the operator that
// condensed its stiffness, so a released end moves with the bar's shape.
vlx_elements::Mat12 bar_mass_matrix(const BarKinematics& bar, const NodeRotations& rotations);
// The same mass in the bar's local axes at its ends (the flexible part's),
// condensed by its releases: M a of end accelerations a read as the bar's
// end displacements are (rigid offsets, local axes) gives the end forces of
// its own inertia.
vlx_elements::Mat12 bar_local_mass(const BarKinematics& bar);

// Scattered bar by bar in bar order; a model without mass gives zeros.  A
// matrix too large for memory is a panic naming its size.
Eigen::MatrixXd assemble_mass(const std::vector<BarKinematics>& bars, const DofMap& map,
                              const NodeRotations& rotations);

}  // namespace vlx_assembly
