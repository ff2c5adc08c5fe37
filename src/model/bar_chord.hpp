// Where the flexible part of a bar lies: between its two ends, each the node
// position moved by the end's rigid offset.
#pragma once
#include <optional>

#include "model/model.hpp"

namespace vlx_model {

// The bar end of a node: its position plus the offset when one is given.
inline Vec3 bar_end(const Vec3& node, const std::optional<Vec3>& ecc) {
  if (!ecc) return node;
  return {node.x + ecc->x, node.y + ecc->y, node.z + ecc->z};
}

// Whether the offsets move the flexible part off a rigid copy of the
// node-to-node line: they differ (an absent offset counts as zero).  Equal
// offsets translate that line, so the nodes give its length and axes exactly.
inline bool offsets_differ(const Bar& bar) {
  const Vec3 a = bar.ecc_or.value_or(Vec3{}), b = bar.ecc_ex.value_or(Vec3{});
  return !(a == b);
}

}  // namespace vlx_model
