// The cables of a coupled cable-frame solve: their anchors and data, the
// tangent entries each one owns, their evaluation at a displaced state, and
// their forces on the nodes as resisting forces (node axes) or as reaction
// shares (global axes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "cable/cable_element.hpp"
#include "cable/cable_error.hpp"
#include "cable/catenary_options.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::cable_static {

using vlx_cable::element3::CableElementForces;

// One entry of the tangent that a cable fills: the triplet it writes and the
// entry of the cable's 12x12 two-node block it copies.
struct CableSlot {
  size_t triplet = 0;
  uint8_t row = 0;
  uint8_t col = 0;
};

struct CableSetup {
  std::vector<CableSlot> slots;
  int64_t id = 0;
  size_t n1 = 0, n2 = 0;  // anchor node positions
  double l0 = 0.0, ea = 0.0, w = 0.0;
};

// A cable the kernel could not solve.
struct CableFailure {
  int64_t id = 0;
  vlx_cable::CableError error;
};

// Undeformed coordinates of every node, node order.
using NodeCoords = std::vector<vlx_cable::element3::Vec3>;
NodeCoords node_coords(const vlx_model::Model& model);

// Every stored entry of K as a triplet, column by column.
std::vector<vlx_solver::Triplet> base_triplets(const vlx_solver::CscMatrix& k);

// Appends, cable by cable, one zero triplet and one slot per pair of free
// anchor translations (local rows, then columns, in the order 0, 1, 2, 6, 7, 8).
void reserve_cable_slots(std::vector<CableSetup>& cables, const vlx_assembly::DofMap& map,
                         std::vector<vlx_solver::Triplet>& triplets);

// Each cable solved between its anchors displaced by the first three values
// of their blocks of `u_full`; the first failure in cable order stops.
vlx_base::Result<std::vector<CableElementForces>, CableFailure> eval_cables(
    const NodeCoords& coords, const std::vector<CableSetup>& cables, const std::vector<double>& u_full,
    const vlx_cable::kernel::CableSolveOptions& options);

// The free entries of a full displacement vector (global axes, six per
// node), turned into each skew node's axes, into `free` (map.n_free long).
void free_displacements(const vlx_assembly::DofMap& map, const vlx_assembly::NodeRotations& rotations,
                        std::span<const double> u_full, std::span<double> free);

// Subtracts f (global axes) from the translations of node p's block of
// `full`, turned into the node's axes when the node is skew.
void sub_force_at_node(std::vector<double>& full, const vlx_assembly::NodeRotations& rotations, size_t p,
                       const vlx_cable::element3::Vec3& f);

// Zeroes `full`, then subtracts each cable's end forces at its anchors: the
// cables' resisting forces, node axes.
void cable_resisting_full(const std::vector<CableSetup>& cables, const std::vector<CableElementForces>& forces,
                          const vlx_assembly::NodeRotations& rotations, std::vector<double>& full);

// Subtracts each cable's end forces at its anchors from `reactions`, in
// global axes (the axes of every reaction), so that a support anchoring a
// cable reports the cable's pull.
void sub_cable_pull_global(const std::vector<CableSetup>& cables, const std::vector<CableElementForces>& forces,
                           std::vector<double>& reactions);

// The first free DOF (node position, then component) that no bar end, no
// non-zero spring and no cable anchor translation reaches: (node id,
// component), absent when there is none.
std::optional<std::pair<int64_t, size_t>> free_dof_without_stiffness(
    const vlx_model::Model& model, const vlx_assembly::DofMap& map,
    const std::vector<vlx_assembly::BarKinematics>& bars, const std::vector<vlx_solver::Triplet>& springs,
    const std::vector<CableSetup>& cables);

// The cable's two-node tangent [[K3, -K3], [-K3, K3]] on the anchor
// translations of a 12x12 block, turned into the anchors' skew axes.
vlx_elements::Mat12 cable_block(const CableElementForces& forces, const vlx_assembly::NodeRotations& rotations,
                                size_t n1, size_t n2);

// Writes each slot's block entry into its triplet.
void write_cable_slots(const std::vector<CableSetup>& cables, const std::vector<CableElementForces>& forces,
                       const vlx_assembly::NodeRotations& rotations, std::vector<vlx_solver::Triplet>& triplets);

// Local rows and columns of the anchor translations in a cable block.
inline constexpr uint8_t kAnchorDofs[6] = {0, 1, 2, 6, 7, 8};

// Full DOF of local index r of a cable block between node positions n1, n2.
inline size_t block_full_dof(size_t n1, size_t n2, uint8_t r) { return r < 6 ? 6 * n1 + r : 6 * n2 + (r - 6); }

}  // namespace vlx_analysis::cable_static
