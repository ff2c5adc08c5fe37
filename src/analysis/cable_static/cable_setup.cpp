// Cable anchors, slots, evaluation and forces of the coupled solves.
#include "analysis/cable_static/cable_setup.hpp"

#include <cmath>

namespace vlx_analysis::cable_static {

using vlx_base::Err;
using vlx_cable::element3::Vec3;

// Provides the cable side of a coupled solve: where the anchors are, which tangent entries a cable
// fills, and what it exerts on its nodes. reserve_cable_slots appends zero triplets behind those
// of K once, and write_cable_slots later overwrites only their values from the current forces, so
// the sparsity pattern stays fixed between iterations. eval_cables produces the forces in cable
// order, and the functions that take cables and forces together rely on that shared order.
// Equations and resisting forces use node axes, while displacements passed to eval_cables and
// reactions use global axes.
NodeCoords node_coords(const vlx_model::Model& model) {
  NodeCoords out;
  out.reserve(model.nodes.size());
  for (const auto& n : model.nodes) out.push_back({n.pos.x, n.pos.y, n.pos.z});
  return out;
}

std::vector<vlx_solver::Triplet> base_triplets(const vlx_solver::CscMatrix& k) {
  std::vector<vlx_solver::Triplet> out;
  out.reserve(k.nnz());
  const auto& ptr = k.col_ptr();
  for (uint64_t j = 0; j < k.cols(); ++j)
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) out.push_back({k.row_idx()[p], j, k.values()[p]});
  return out;
}

void reserve_cable_slots(std::vector<CableSetup>& cables, const vlx_assembly::DofMap& map,
                         std::vector<vlx_solver::Triplet>& triplets) {
  for (auto& c : cables) {
    // Dropping old slots lets the same setups be reserved again for a new triplet list.
    c.slots.clear();
    for (uint8_t r : kAnchorDofs) {
      const auto er = map.equation(block_full_dof(c.n1, c.n2, r));
      if (!er) continue;
      for (uint8_t q : kAnchorDofs) {
        const auto ec = map.equation(block_full_dof(c.n1, c.n2, q));
        if (!ec) continue;
        // The slot takes the size before the push, which is the index of the triplet added next.
        // Two free anchors give 36 slots, one free and one fully blocked give 9, two blocked give
        // none. Entries may repeat a position K already has; they stay separate so that rewriting
        // them leaves K's share alone.
        c.slots.push_back({triplets.size(), r, q});
        triplets.push_back({*er, *ec, 0.0});
      }
    }
  }
}

vlx_base::Result<std::vector<CableElementForces>, CableFailure> eval_cables(
    const NodeCoords& coords, const std::vector<CableSetup>& cables, const std::vector<double>& u_full,
    const vlx_cable::kernel::CableSolveOptions& options) {
  std::vector<CableElementForces> out;
  out.reserve(cables.size());
  for (const auto& c : cables) {
    Vec3 p1 = coords[c.n1], p2 = coords[c.n2];
    // Only the translations move an anchor; the three rotations in the node's block are skipped.
    // The displacements are added in global axes, like the coordinates.
    for (int k = 0; k < 3; ++k) {
      p1[k] += u_full[6 * c.n1 + k];
      p2[k] += u_full[6 * c.n2 + k];
    }
    auto f = vlx_cable::element3::solve_cable_element(p1, p2, options, c.l0, c.ea, c.w);
    if (!f) return Err{CableFailure{c.id, std::move(f).error()}};
    out.push_back(std::move(f).value());
  }
  return out;
}

void free_displacements(const vlx_assembly::DofMap& map, const vlx_assembly::NodeRotations& rotations,
                        std::span<const double> u_full, std::span<double> free) {
  for (size_t node = 0; node < rotations.size(); ++node)
    for (size_t i = 0; i < 6; ++i) {
      const auto e = map.equation(6 * node + i);
      if (!e) continue;
      double v = u_full[6 * node + i];
      if (const auto& q = rotations[node]) {
        // u_node = Q^T u_global
        v = 0.0;
        // Runs down column i of the row-major 6x6 Q, which is the transpose product. If the node's
        // first axis points along global y, Q has a 1 at row 1, column 0, and a global
        // displacement (0, 5, 0) gives 5 for i = 0.
        for (size_t j = 0; j < 6; ++j) v += (*q)[j * 6 + i] * u_full[6 * node + j];
      }
      free[*e] = v;
    }
}

void sub_force_at_node(std::vector<double>& full, const vlx_assembly::NodeRotations& rotations, size_t p,
                       const Vec3& f) {
  // g is separate from f because each turned component needs all three original ones.
  Vec3 g = f;
  if (rotations[p]) {
    // f_node = Q^T f_global on the translation block.
    const auto& q = *rotations[p];
    for (int i = 0; i < 3; ++i) g[i] = q[0 * 6 + i] * f[0] + q[1 * 6 + i] * f[1] + q[2 * 6 + i] * f[2];
  }
  for (int k = 0; k < 3; ++k) full[6 * p + k] -= g[k];
}

void cable_resisting_full(const std::vector<CableSetup>& cables, const std::vector<CableElementForces>& forces,
                          const vlx_assembly::NodeRotations& rotations, std::vector<double>& full) {
  // Zeroing first lets one vector be reused for successive states; sub_cable_pull_global, by
  // contrast, accumulates onto what the reactions already hold.
  for (double& v : full) v = 0.0;
  for (size_t i = 0; i < cables.size(); ++i) {
    sub_force_at_node(full, rotations, cables[i].n1, forces[i].f1);
    sub_force_at_node(full, rotations, cables[i].n2, forces[i].f2);
  }
}

void sub_cable_pull_global(const std::vector<CableSetup>& cables, const std::vector<CableElementForces>& forces,
                           std::vector<double>& reactions) {
  for (size_t i = 0; i < cables.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      reactions[6 * cables[i].n1 + k] -= forces[i].f1[k];
      reactions[6 * cables[i].n2 + k] -= forces[i].f2[k];
    }
  }
}

std::optional<std::pair<int64_t, size_t>> free_dof_without_stiffness(
    const vlx_model::Model& model, const vlx_assembly::DofMap& map,
    const std::vector<vlx_assembly::BarKinematics>& bars, const std::vector<vlx_solver::Triplet>& springs,
    const std::vector<CableSetup>& cables) {
  // Marks are per full DOF, free or not; only the final scan looks at freedom. Translations are
  // marked three at a time, so a skew node needs no special treatment.
  std::vector<char> marked(map.n_full(), 0);
  for (const auto& b : bars)
    for (size_t k = 0; k < 6; ++k) marked[6 * b.n1 + k] = marked[6 * b.n2 + k] = 1;
  for (const auto& s : springs) {
    if (s.value == 0.0) continue;  // a NaN value counts as a stiffness source
    if (s.row < marked.size()) marked[s.row] = 1;
    if (s.col < marked.size()) marked[s.col] = 1;
  }
  for (const auto& c : cables)
    for (size_t k = 0; k < 3; ++k) marked[6 * c.n1 + k] = marked[6 * c.n2 + k] = 1;
  // Splits the full index back into node and component: i = 20 is the node at position 3,
  // component 2.
  for (size_t i = 0; i < map.n_full(); ++i)
    if (map.is_free(i) && !marked[i]) return std::pair{model.nodes[i / 6].id, i % 6};
  return std::nullopt;
}

vlx_elements::Mat12 cable_block(const CableElementForces& forces, const vlx_assembly::NodeRotations& rotations,
                                size_t n1, size_t n2) {
  const auto k3 = forces.k_node();
  vlx_elements::Mat12 m = vlx_elements::Mat12::Zero();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The signs make the tangent depend on relative anchor movement only: moving both ends
      // equally gives zero force. Rotation rows and columns stay zero.
      m(i, j) = k3[i][j];
      m(i, 6 + j) = -k3[i][j];
      m(6 + i, j) = -k3[i][j];
      m(6 + i, 6 + j) = k3[i][j];
    }
  }
  return vlx_assembly::apply_nodal_rot(m, rotations, n1, n2);
}

void write_cable_slots(const std::vector<CableSetup>& cables, const std::vector<CableElementForces>& forces,
                       const vlx_assembly::NodeRotations& rotations, std::vector<vlx_solver::Triplet>& triplets) {
  for (size_t i = 0; i < cables.size(); ++i) {
    const auto& c = cables[i];
    if (c.slots.empty()) continue;
    const vlx_elements::Mat12 m = cable_block(forces[i], rotations, c.n1, c.n2);
    // Assigns rather than adds, so the previous iteration's tangent does not pile up.
    for (const auto& s : c.slots) triplets[s.triplet].value = m(s.row, s.col);
  }
}

}  // namespace vlx_analysis::cable_static
