// The second-order pieces of a construction-stage increment: the axial
// field of an increment about an accumulated state and the geometric
// counterpart of a prescribed-displacement fold.
#pragma once
#include <span>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/node_rotations.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::second_order {

// Largest magnitude of v, NaN entries skipped.
double max_abs(std::span<const double> v);

// The 12 entries of the full-length vector v (6 per node) at the bar's
// nodes, origin first.
vlx_elements::Vec12 bar_end_values(const vlx_assembly::BarKinematics& b, std::span<const double> v);

// The geometric field at the full displacement vector u (6 per node, global
// axes), by bar position: each bar's tension-positive mean axial force, that
// of its elastic end forces plus its equivalent-load share, and what its
// rigid arms carry, its elastic end forces less its equivalent nodal loads
// (`end_loads`, local, by bar position; a missing entry is none).
vlx_assembly::GeometricField bar_field(const std::vector<vlx_assembly::BarKinematics>& bars,
                                       std::span<const vlx_elements::Vec12> end_loads,
                                       std::span<const double> u_full);

// acc + the field of the increment du (its equivalent nodal loads
// `end_loads`), bar by bar, over the bars acc holds.
vlx_assembly::GeometricField increment_field(const std::vector<vlx_assembly::BarKinematics>& bars,
                                             std::span<const vlx_elements::Vec12> end_loads,
                                             const vlx_assembly::GeometricField& acc,
                                             std::span<const double> du_full);

// Adds G_b v_b to out at the equation of every free DOF of every bar whose
// axial force is not zero (NaN included) or whose arms carry a force, G_b
// the bar's geometric matrix in node axes and v_b its 12 entries of the
// full-length vector v.
void fold_geometric_kfp(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
                        const vlx_assembly::NodeRotations& rotations, const vlx_assembly::GeometricField& field,
                        std::span<const double> v_full, std::span<double> out);

// The share of a bar's geometric stiffness in its end forces, local axes:
// KG_b(n) d for its local end displacements d, KG_b the bar's own blocks
// through its release condensation (what the tangent holds for it).
vlx_elements::Vec12 geometric_end_share(const vlx_assembly::BarKinematics& b, double n,
                                        const vlx_elements::Vec12& d);

// Takes the geometric share off the end forces of every bar whose axial
// force is not zero (NaN included): f -= KG_b(N_b) d_b in the bar's local
// axes, d_b its local end displacements in `cr`, so that the bar end forces
// are those of the tangent K_e - KG(N) the displacements solve and every bar
// equilibrates its nodes and the reactions.  bars[i] holds the record at
// position i of cr's bar results; axial is indexed by bar position.
void subtract_geometric_end_forces(const std::vector<vlx_assembly::BarKinematics>& bars,
                                   std::span<const double> axial, statics::CaseResult& cr);

// The shape the bars already hold before an increment, by bar position:
// their local end displacements, and for a bar on rigid offsets the global
// displacements of its end nodes those come from.
struct HeldShape {
  std::vector<vlx_elements::Vec12> local;
  std::vector<vlx_elements::Vec12> nodes;  // zeros for a bar without offsets
};
HeldShape held_shape(const std::vector<vlx_assembly::BarKinematics>& bars, std::vector<vlx_elements::Vec12> local);

// field - acc, bar by bar over the bars of field (axial forces and arms).
vlx_assembly::GeometricField field_change(const vlx_assembly::GeometricField& field,
                                          const vlx_assembly::GeometricField& acc);

// The arms of a bar on rigid offsets carry the bar's end forces in the
// deformed state: takes the share KG_b(N - N_acc) h_b of the axial-force
// change on the held shape off the arm forces of `field`.
void take_held_share_off_arms(const std::vector<vlx_assembly::BarKinematics>& bars,
                              const vlx_assembly::GeometricField& acc, const HeldShape& held,
                              vlx_assembly::GeometricField& field);
// The same for a given change of field `delta`: takes KG_b(delta_b) h_b off.
void take_share_off_arms(const std::vector<vlx_assembly::BarKinematics>& bars,
                         const vlx_assembly::GeometricField& delta, const HeldShape& held,
                         vlx_assembly::GeometricField& field);

// The share of an increment's change of forces (`delta`, from field_change)
// in the equilibrium of the shape already there: for every bar whose axial
// change is not zero (NaN included), KG_b(delta_b) h_b on its held local end
// displacements, carried to its nodes, plus, for a bar on rigid offsets,
// the geometric stiffness of its arms' change on its held node
// displacements.  Without it an increment's new compression would not act
// on the accumulated deflection, and the state after a sequence of stages
// would depend on their order.
//
// fold_geometric_on_held adds it, in node axes, at the free equations of
// `out` (a right-hand side); subtract_geometric_on_held takes the bar share
// off each bar's end forces (local) and the whole off the reactions at its
// nodes (global axes).
void fold_geometric_on_held(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
                            const vlx_assembly::NodeRotations& rotations, const vlx_assembly::GeometricField& delta,
                            const HeldShape& held, std::span<double> out);
void subtract_geometric_on_held(const std::vector<vlx_assembly::BarKinematics>& bars,
                                const vlx_assembly::GeometricField& delta, const HeldShape& held,
                                statics::CaseResult& cr);

// Takes the bars' geometric matrices under `field` (their rigid arms
// included), in global axes, times their end displacements in `cr` off the
// reactions at the bar ends: the share of the load the geometric stiffness
// carries to the supports.  A bar beyond the field reads no axial force.
void correct_reactions(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::GeometricField& field,
                       size_t n_nodes, statics::CaseResult& cr);

}  // namespace vlx_analysis::second_order
