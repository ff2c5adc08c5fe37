// The second-order pieces of a construction-stage increment: the axial
// field of an increment about an accumulated state and the geometric
// counterpart of a prescribed-displacement fold.
#pragma once
#include <span>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::second_order {

// Largest magnitude of v, NaN entries skipped.
double max_abs(std::span<const double> v);

// The 12 entries of the full-length vector v (6 per node) at the bar's
// nodes, origin first.
vlx_elements::Vec12 bar_end_values(const vlx_assembly::BarKinematics& b, std::span<const double> v);

// Tension-positive mean axial force of every bar (bar position order) at the
// full displacement vector u (6 per node, global axes): the mean of the
// elastic end forces' N plus the bar's equivalent-load share q[b].
std::vector<double> axial_field(const std::vector<vlx_assembly::BarKinematics>& bars, std::span<const double> q,
                                std::span<const double> u_full);

// n_acc + N(du) entry by entry, over the shorter of n_acc and the bar list.
std::vector<double> increment_axial_field(const std::vector<vlx_assembly::BarKinematics>& bars,
                                          std::span<const double> q, std::span<const double> n_acc,
                                          std::span<const double> du_full);

// Adds G_b v_b to out at the equation of every free DOF of every bar whose
// axial force is not zero (NaN included), G_b the bar's geometric matrix in
// node axes and v_b its 12 entries of the full-length vector v.
void fold_geometric_kfp(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
                        const vlx_assembly::NodeRotations& rotations, std::span<const double> axial,
                        std::span<const double> v_full, std::span<double> out);

// Takes the geometric share off the end forces of every bar whose axial
// force is not zero (NaN included): f -= KG_b(N_b) d_b in the bar's local
// axes, d_b its local end displacements in `cr`, so that the bar end forces
// are those of the tangent K_e - KG(N) the displacements solve and every bar
// equilibrates its nodes and the reactions.  bars[i] holds the record at
// position i of cr's bar results; axial is indexed by bar position.
void subtract_geometric_end_forces(const std::vector<vlx_assembly::BarKinematics>& bars,
                                   std::span<const double> axial, statics::CaseResult& cr);

}  // namespace vlx_analysis::second_order
