// Global geometric stiffness G of an axial-force field on the free DOFs:
// G = -K_G(N) for tension-positive N, so G grows with compression and the
// tangent stiffness of the loaded state is K - G.
#pragma once
#include <array>
#include <optional>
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

// The end forces of a bar that act on its geometric stiffness: its held end
// forces `held` less `own`, the share of them that the member's own
// prestressing tendons account for (both local, the forces the nodes exert
// on the bar, origin then extremity).  A tendon bonded to its member or
// guided in its duct bends with it, its tension at any cut balancing the
// compression it puts into the concrete there: it cannot buckle its member,
// and its share acts on no geometric stiffness (external loads, self weight
// and cables keep theirs).  A force left within the rounding of the solves
// of the tendons' own (1e-10 of the largest of that bar's) is none: the
// concrete of a member its tendons alone compress holds no force that could
// lean on its shape.  Couples are left as held (no geometric stiffness
// reads them); a bar without own forces keeps all of `held`.
std::array<double, 12> without_own_forces(const std::array<double, 12>& held, const std::array<double, 12>& own);

// What the rigid arms of a bar carry to its nodes: the forces its nodes
// exert on the bar at its origin and at its extremity, global axes (the
// axial force and the shears).  Read only for bars on rigid offsets.
struct ArmForces {
  vlx_elements::Vec3d origin = vlx_elements::Vec3d::Zero();
  vlx_elements::Vec3d extremity = vlx_elements::Vec3d::Zero();
};

// The arm forces of a bar from its local end forces f (the forces the nodes
// exert on the bar, local axes, origin then extremity).
ArmForces arm_forces(const BarKinematics& bar, const vlx_elements::Vec12& f);

// The forces a geometric stiffness is formed from, by bar position: each
// bar's tension-positive mean axial force, and what its arms carry (read for
// bars on rigid offsets only).
struct GeometricField {
  std::vector<double> axial;
  std::vector<ArmForces> arms;
  // Where the axial forces come from displacements, how far rounding can
  // move each (the terms of its end forces, a few ulps): a stiff member's
  // axial force is a small difference of large products.  Empty otherwise.
  std::vector<double> axial_rounding;
  bool all_zero() const;  // every axial force exactly 0 (a NaN is not)
};

// The field of the bars' local end forces, `end_forces[b]` those of the bar
// at position b (a missing entry reads as zeros).
GeometricField geometric_field(const std::vector<BarKinematics>& bars,
                               std::span<const std::array<double, 12>> end_forces);

// The bar's geometric matrix for axial force n, condensed with its release
// operator, in global axes, through its offsets and in its end-node axes: the
// matrix of a unit force times -n entry by entry, so its zero entries do not
// depend on n.  A bar on rigid offsets adds the geometric stiffness of its
// arms under `arms` (null: a bar without offsets; for one with offsets a
// broken precondition).
vlx_elements::Mat12 bar_geometric_matrix(const BarKinematics& bar, double n, const NodeRotations& rotations,
                                         const ArmForces* arms = nullptr);

// The arms' share alone (zero for a bar without offsets), end-node axes.
vlx_elements::Mat12 arm_geometric_matrix(const BarKinematics& bar, const ArmForces& arms,
                                         const NodeRotations& rotations);

// `axial` holds one tension-positive N per bar position (a shorter list is a
// broken precondition), `arms` one ArmForces per bar position when a bar has
// rigid offsets (else it may be empty).  Summed over the free DOFs in bar
// order.  The stored entries of any field lie within those of
// geometric_pattern.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_geometric(const std::vector<BarKinematics>& bars,
                                                                          const DofMap& map,
                                                                          std::span<const double> axial,
                                                                          const NodeRotations& rotations,
                                                                          std::span<const ArmForces> arms = {});

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_geometric(const std::vector<BarKinematics>& bars,
                                                                          const DofMap& map,
                                                                          const GeometricField& field,
                                                                          const NodeRotations& rotations);

// A compressed bar the pencil cannot buckle: both end rotations of a bending
// plane the model carries are released, so the bar has no bending DOF of its
// own in that plane and its own buckling as a pinned strut (pi^2 EI / L^2,
// less its shear deformation) lies outside any matrix formed on the nodes.
// Where that would come first, the critical answer would be the structure's
// next mode, or none at all ("all in tension" for a lone strut): the first
// such bar, whose own multiplier of `field` (on top of `locked`, a state held
// at 1, when given) is at or below `first` (the pencil's first multiplier,
// or the largest the caller reports), is refused by id.  None, no error.
std::optional<AssemblyError> released_strut(const vlx_model::Model& model, const std::vector<BarKinematics>& bars,
                                            const GeometricField& field, const GeometricField* locked,
                                            double first);

// Every entry a geometric stiffness of these bars can store: that of a unit
// axial force on every bar, with the whole rotation block of every node an
// arm reaches.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> geometric_pattern(const std::vector<BarKinematics>& bars,
                                                                         const DofMap& map,
                                                                         const NodeRotations& rotations);

}  // namespace vlx_assembly
