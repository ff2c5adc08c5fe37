// Skew-support node rotations.
#include "assembly/node_rotations.hpp"

#include <cmath>

#include "elements/frame_transform.hpp"

namespace vlx_assembly {

// Forms the axes of skew supports and turns vectors, equation shares and bar matrices with them.
// node_rotations fills one optional Q per node position from the model's supports, each formed by
// skew_rotation; the functions that use a Q treat an absent one as the identity. The columns of Q
// are the node's axes in global components, so a sum down a column takes a global vector to node
// axes, and a row spreads a global direction over the node's components.
NodeRotation skew_rotation(double alpha) {
  double s = 0.0, c = 0.0;
  ::sincos(alpha, &s, &c);
  NodeRotation q{};
  // Translations (rows/cols 0..2) and rotations (3..5) turn alike.
  for (int b = 0; b < 6; b += 3) {
    q[(b + 0) * 6 + b + 0] = c;
    q[(b + 0) * 6 + b + 1] = -s;
    q[(b + 1) * 6 + b + 0] = s;
    q[(b + 1) * 6 + b + 1] = c;
    q[(b + 2) * 6 + b + 2] = 1.0;
  }
  return q;
}

double in_node_axes(const std::optional<NodeRotation>& q, const double* v, size_t comp) {
  if (!q) return v[comp];
  double sum = 0.0;
  for (size_t j = 0; j < 6; ++j) sum += (*q)[j * 6 + comp] * v[j];
  return sum;
}

std::vector<size_t> turned_nodes(const NodeRotations& rotations) {
  std::vector<size_t> out;
  for (size_t p = 0; p < rotations.size(); ++p)
    if (rotations[p]) out.push_back(p);
  return out;
}

NodeRotations node_rotations(const vlx_model::Model& model, const vlx_model::Index& index) {
  NodeRotations out(model.nodes.size());
  for (const vlx_model::Support& s : model.supports) {
    if (!s.rot_alpha || *s.rot_alpha == 0.0) continue;
    const auto pos = vlx_model::lookup(index.nodes, s.node);
    if (!pos) continue;
    out[*pos] = skew_rotation(*s.rot_alpha);
  }
  return out;
}

std::vector<std::pair<size_t, double>> global_component_shares(const NodeRotations& rotations, const DofMap& dofs,
                                                               size_t p, size_t comp) {
  // The entries of Q are a turn's sines and cosines: what rounding leaves of
  // a zero is below 1e-16.
  constexpr double kRoundedZero = 1e-12;
  std::vector<std::pair<size_t, double>> out;
  if (!rotations[p]) {
    if (auto e = dofs.equation(dofs.full_index(p, comp))) out.push_back({*e, 1.0});
    return out;
  }
  const auto& q = *rotations[p];
  for (size_t c = 0; c < 6; ++c) {
    const double w = q[comp * 6 + c];
    // The negated test also drops a NaN weight. With alpha = pi/2 and comp 0, cos leaves about
    // 6e-17 and is skipped while -sin gives -1, so the only possible pair is component 1's
    // equation with weight -1.
    if (!(std::fabs(w) > kRoundedZero)) continue;
    if (auto e = dofs.equation(dofs.full_index(p, c))) out.push_back({*e, w});
  }
  return out;
}

vlx_elements::Mat12 apply_nodal_rot(const vlx_elements::Mat12& k, const NodeRotations& rotations, size_t p1,
                                    size_t p2) {
  const auto& q1 = rotations[p1];
  const auto& q2 = rotations[p2];
  if (!q1 && !q2) return k;
  vlx_elements::Mat12 t = vlx_elements::Mat12::Zero();
  for (int blk = 0; blk < 2; ++blk) {
    const auto& q = blk == 0 ? q1 : q2;
    const int o = 6 * blk;
    // An end without rotation gets an identity block, so a single skew end turns only its own rows
    // and columns of K.
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) t(o + i, o + j) = q ? (*q)[i * 6 + j] : (i == j ? 1.0 : 0.0);
  }
  return vlx_elements::congruence12(k, t);
}

}  // namespace vlx_assembly
