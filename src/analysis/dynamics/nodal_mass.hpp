// The masses a user adds at nodes, lumped (six diagonal terms) or as full
// 6x6 blocks, both in global axes, and their block in the axes of a node's
// free DOFs.  Read by modal analysis and by the direct integrations.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assembly/node_rotations.hpp"
#include "base/result.hpp"
#include "model/index.hpp"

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

// A mass block is symmetric.  Mirrored terms that differ by no more than
// rounding (1e-12 of the block's largest term) are both replaced by their
// mean (a symmetric block keeps its bits); otherwise the text of the first
// pair that differs, row by row below the diagonal, after "the nodal mass
// block at node {node} is not symmetric: ".
vlx_base::Result<Block6x6, std::string> symmetric_block(int64_t node, const Block6x6& b);

// The blocks at their node positions (`nodes` maps ids to positions), each
// made symmetric as above, in the order given.  Refuses, with the text
// after "{fn}: ", a missing node, a term that is not finite or a block that
// is not symmetric, whichever comes first.
vlx_base::Result<std::vector<std::pair<size_t, Block6x6>>, std::string> placed_blocks(
    const char* fn, const vlx_model::IdMap& nodes, const std::vector<NodalBlock>& blocks);

}  // namespace vlx_analysis::dynamics
