#include "analysis/wind/bar_geometry.hpp"

#include "elements/local_frame.hpp"
#include "model/bar_chord.hpp"

namespace vlx_analysis::wind {

NodePositions node_positions(const vlx_model::Model& model) {
  NodePositions out;
  for (const auto& nd : model.nodes) out[nd.id] = nd.pos;
  return out;
}

namespace {

// The geometry of `bar` drawn from p1 to p2, rolled by its beta; a zero
// length is an error naming the bar.
vlx_base::Result<BarGeometry, WindError> between(const vlx_model::Vec3& p1, const vlx_model::Vec3& p2,
                                                 const vlx_model::Bar& bar) {
  auto fr = vlx_elements::local_frame(p1, p2, bar.beta);
  if (!fr) return vlx_base::Err{WindError::bar(WindError::Kind::ZeroLengthBar, bar.id)};
  return BarGeometry{p1, p2, fr->length, Vec3{fr->x[0], fr->x[1], fr->x[2]}, Vec3{fr->y[0], fr->y[1], fr->y[2]},
                     Vec3{fr->z[0], fr->z[1], fr->z[2]}};
}

}  // namespace

vlx_base::Result<BarGeometry, WindError> bar_geometry(const NodePositions& nodes, const vlx_model::Bar& bar) {
  auto i1 = nodes.find(bar.n1);
  if (i1 == nodes.end()) return vlx_base::Err{WindError::missing_node(bar.id, bar.n1)};
  auto i2 = nodes.find(bar.n2);
  if (i2 == nodes.end()) return vlx_base::Err{WindError::missing_node(bar.id, bar.n2)};
  return between(i1->second, i2->second, bar);
}

vlx_base::Result<BarGeometry, WindError> flexible_geometry(const NodePositions& nodes, const vlx_model::Bar& bar) {
  auto g = bar_geometry(nodes, bar);
  if (!g || !(bar.ecc_or || bar.ecc_ex)) return g;
  const vlx_model::Vec3 e1 = vlx_model::bar_end(g->p1, bar.ecc_or), e2 = vlx_model::bar_end(g->p2, bar.ecc_ex);
  // Equal offsets move the node-to-node line without turning it: its length
  // and axes stay, as the bar's element keeps them.
  if (!vlx_model::offsets_differ(bar)) {
    g->p1 = e1;
    g->p2 = e2;
    return g;
  }
  return between(e1, e2, bar);
}

Vec3 offset_arm(const std::optional<vlx_model::Vec3>& ecc) {
  if (!ecc) return Vec3{};
  return Vec3{ecc->x, ecc->y, ecc->z};
}

Vec3 end_translation(const std::vector<double>& u, size_t at, const std::optional<vlx_model::Vec3>& ecc) {
  const double* t = &u[at];
  if (!ecc) return Vec3{t[0], t[1], t[2]};
  const double* r = t + 3;
  const Vec3 e = offset_arm(ecc);
  return Vec3{t[0] + (r[1] * e[2] - r[2] * e[1]), t[1] + (r[2] * e[0] - r[0] * e[2]),
              t[2] + (r[0] * e[1] - r[1] * e[0])};
}

Vec3 offset_moment(const std::optional<vlx_model::Vec3>& ecc, const Vec3& f) {
  const vlx_elements::Vec3d m = vlx_elements::arm_moment(ecc, vlx_elements::Vec3d(f[0], f[1], f[2]));
  return Vec3{m[0], m[1], m[2]};
}

}  // namespace vlx_analysis::wind
