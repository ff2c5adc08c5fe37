// Where the flexible part of a bar lies: between its two ends, each the node
// position moved by the end's rigid offset.
#pragma once
#include <algorithm>
#include <cmath>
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

// The distance from a to b, summed as every bar frame sums it (the same bits
// wherever a bar's length is formed).
inline double chord_length(const Vec3& a, const Vec3& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dz * dz + (dx * dx + dy * dy));
}

// The length of a bar's flexible part, its end nodes at p1 and p2: the
// length its element record has, over which its values along it are read.
inline double flexible_length(const Vec3& p1, const Vec3& p2, const Bar& bar) {
  return offsets_differ(bar) ? chord_length(bar_end(p1, bar.ecc_or), bar_end(p2, bar.ecc_ex)) : chord_length(p1, p2);
}

// How far a length written for a bar may stand from its flexible length by
// the rounding of its coordinates alone: 1e-12 of the largest of that length
// and the magnitudes of its end coordinates (offset ends included), so that
// a bar far from the origin is read as the same bar near it.
inline double flexible_length_rounding(const Vec3& p1, const Vec3& p2, const Bar& bar) {
  double scale = flexible_length(p1, p2, bar);
  for (const Vec3& p : {p1, p2, bar_end(p1, bar.ecc_or), bar_end(p2, bar.ecc_ex)})
    scale = std::max({scale, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  return 1e-12 * scale;
}

}  // namespace vlx_model
