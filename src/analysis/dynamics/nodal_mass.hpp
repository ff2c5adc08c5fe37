// The masses a user adds at nodes, lumped (six diagonal terms) or as full
// 6x6 blocks, both in global axes, and their block in the axes of a node's
// free DOFs.  Read by modal analysis and by the direct integrations.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "assembly/node_rotations.hpp"

namespace vlx_analysis::dynamics {

using Block6x6 = std::array<std::array<double, 6>, 6>;

// (node id, mx, my, mz, Ix, Iy, Iz) on the diagonal, global axes.
struct NodalMass {
  int64_t node = 0;
  std::array<double, 6> values{};
};
// (node id, 6x6 block row by row), global axes, used as given.
struct NodalBlock {
  int64_t node = 0;
  Block6x6 block{};
};

// Q^T B Q for the row-major rotation Q of a node with turned support axes.
Block6x6 turn_block(const vlx_assembly::NodeRotation& q, const Block6x6& b);

// The block of a lumped mass: its six terms on the diagonal.
Block6x6 diagonal_block(const std::array<double, 6>& values);

}  // namespace vlx_analysis::dynamics
