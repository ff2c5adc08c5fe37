// Nodal mass blocks turned into node axes.
#include "analysis/dynamics/nodal_mass.hpp"

#include <algorithm>
#include <cmath>

#include "text/format.hpp"

namespace vlx_analysis::dynamics {

// Works in two passes, B Q into `bq` and then Q^T times that. `q` is flat and row-major, so entry
// (k, j) sits at k * 6 + j. The temporary is required because the second pass reads whole columns
// of the first product.
Block6x6 turn_block(const vlx_assembly::NodeRotation& q, const Block6x6& b) {
  Block6x6 bq{}, out{};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += b[i][k] * q[k * 6 + j];
      bq[i][j] = s;
    }
  // Q^T is never formed: reading q[k * 6 + i] swaps the indices of Q.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += q[k * 6 + i] * bq[k][j];
      out[i][j] = s;
    }
  return out;
}

Block6x6 diagonal_block(const std::array<double, 6>& values) {
  Block6x6 d{};
  for (size_t c = 0; c < 6; ++c) d[c][c] = values[c];
  return d;
}

// The tolerance scales with the block. With a largest term of 1000 it is 1e-9, so mirrored terms
// 4e-10 apart are averaged, while 5 and 5.001 are refused.
vlx_base::Result<Block6x6, std::string> symmetric_block(int64_t node, const Block6x6& b) {
  static constexpr const char* kDof[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  double largest = 0.0;
  for (const auto& row : b)
    for (double x : row) largest = std::max(largest, std::fabs(x));
  Block6x6 out = b;
  for (size_t r = 0; r < 6; ++r)
    for (size_t c = 0; c < r; ++c) {
      if (b[r][c] == b[c][r]) continue;
      // Written as a negated <= so that a NaN difference, which fails every comparison, is refused
      // too.
      if (!(std::fabs(b[r][c] - b[c][r]) <= 1e-12 * largest))
        return vlx_base::Err{vlx_text::format(
            "the nodal mass block at node {} is not symmetric: its ({}, {}) term is {} but its ({}, {}) term is {} "
            "(give both triangles; nodal_mass_from_lower builds a block from the lower one)",
            node, kDof[r], kDof[c], b[r][c], kDof[c], kDof[r], b[c][r])};
      out[r][c] = out[c][r] = 0.5 * (b[r][c] + b[c][r]);
    }
  return out;
}

vlx_base::Result<std::vector<std::pair<size_t, Block6x6>>, std::string> placed_blocks(
    const char* fn, const vlx_model::IdMap& nodes, const std::vector<NodalBlock>& blocks) {
  using vlx_base::Err;
  std::vector<std::pair<size_t, Block6x6>> out;
  out.reserve(blocks.size());
  for (const NodalBlock& nb : blocks) {
    const auto p = vlx_model::lookup(nodes, nb.node);
    if (!p) return Err{vlx_text::format("{}: nodal mass on missing node {}", fn, nb.node)};
    // Finiteness is tested before symmetry because symmetric_block compares only mirrored pairs,
    // and a NaN on the diagonal would get past it.
    for (const auto& row : nb.block)
      for (double x : row)
        if (!std::isfinite(x)) return Err{vlx_text::format("{}: nodal mass at node {} = {} must be finite", fn, nb.node, x)};
    auto block = symmetric_block(nb.node, nb.block);
    if (!block) return Err{std::string(fn) + ": " + block.error()};
    // A node listed twice yields two entries; nothing is summed here.
    out.emplace_back(*p, *block);
  }
  return out;
}

}  // namespace vlx_analysis::dynamics
