#include "analysis/wind/bar_geometry.hpp"

#include "elements/local_frame.hpp"

namespace vlx_analysis::wind {

NodePositions node_positions(const vlx_model::Model& model) {
  NodePositions out;
  for (const auto& nd : model.nodes) out[nd.id] = nd.pos;
  return out;
}

vlx_base::Result<BarGeometry, WindError> bar_geometry(const NodePositions& nodes, const vlx_model::Bar& bar) {
  auto i1 = nodes.find(bar.n1);
  if (i1 == nodes.end()) return vlx_base::Err{WindError::missing_node(bar.id, bar.n1)};
  auto i2 = nodes.find(bar.n2);
  if (i2 == nodes.end()) return vlx_base::Err{WindError::missing_node(bar.id, bar.n2)};
  auto fr = vlx_elements::local_frame(i1->second, i2->second, bar.beta);
  if (!fr) return vlx_base::Err{WindError::bar(WindError::Kind::ZeroLengthBar, bar.id)};
  return BarGeometry{i1->second, i2->second, fr->length,
                     Vec3{fr->x[0], fr->x[1], fr->x[2]},
                     Vec3{fr->y[0], fr->y[1], fr->y[2]},
                     Vec3{fr->z[0], fr->z[1], fr->z[2]}};
}

}  // namespace vlx_analysis::wind
