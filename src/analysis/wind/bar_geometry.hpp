// End points and local axes of a bar, as every wind analysis reads them.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "analysis/wind/wind_error.hpp"
#include "analysis/wind/wind_field.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

using NodePositions = std::map<vlx_model::Id, vlx_model::Vec3>;

NodePositions node_positions(const vlx_model::Model& model);

struct BarGeometry {
  vlx_model::Vec3 p1, p2;
  double length = 0.0;
  Vec3 ex, ey, ez;
};

// A missing end node (first end first) or a zero-length bar is an error.
vlx_base::Result<BarGeometry, WindError> bar_geometry(const NodePositions& nodes, const vlx_model::Bar& bar);

// The same of the bar's flexible part, between its ends (the nodes moved by
// their rigid offsets), where the bar's loads act: its ends as p1 and p2, its
// length and axes those of the bar's element.  Without offsets, bar_geometry.
vlx_base::Result<BarGeometry, WindError> flexible_geometry(const NodePositions& nodes, const vlx_model::Bar& bar);

// A rigid offset as a vector (none: zero).
Vec3 offset_arm(const std::optional<vlx_model::Vec3>& ecc);

// The translation a displacement vector `u` (global components, the node's
// translation at u[at], its rotation at u[at + 3]) gives the bar end held by
// the rigid offset `ecc` from that node: the node's translation plus its
// rotation crossed with the offset.  Without an offset, the node's
// translation as it stands.
Vec3 end_translation(const std::vector<double>& u, size_t at, const std::optional<vlx_model::Vec3>& ecc);

// The moment about a node of the force f acting at the end of the rigid
// offset `ecc` from it: ecc x f (zero without an offset).
Vec3 offset_moment(const std::optional<vlx_model::Vec3>& ecc, const Vec3& f);

}  // namespace vlx_analysis::wind
