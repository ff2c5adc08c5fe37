// Cables at a state, the coupled tangent triplets and the unit-L0 load of a
// cable.
#include "analysis/cable_static/cable_state.hpp"

#include "base/panic.hpp"

namespace vlx_analysis::cable_static {

using vlx_base::Err;

// Evaluates the model's own cable elements at a given state and turns the result into a tangent
// and into loads for further linear solves. eval_cables_at_state resolves anchor ids to node
// positions and stores them with the forces, so the later steps need no index. The tangent is
// built in one pass with its values in place, without the slots an iteration would reuse.
// cable_l0_rhs_full and floor_probes supply right-hand sides, the first over all DOFs and the
// second over the free equations.
vlx_base::Result<std::vector<CableAtState>, CableFailure> eval_cables_at_state(
    const std::vector<vlx_model::CableElement>& cables, const vlx_model::Index& index,
    const NodeCoords& coords, const std::vector<double>& u_full,
    const vlx_cable::kernel::CableSolveOptions& options) {
  std::vector<CableAtState> out;
  out.reserve(cables.size());
  for (const auto& c : cables) {
    const size_t n1 = *vlx_model::lookup(index.nodes, c.n1);
    const size_t n2 = *vlx_model::lookup(index.nodes, c.n2);
    vlx_cable::element3::Vec3 p1 = coords[n1], p2 = coords[n2];
    for (int k = 0; k < 3; ++k) {
      p1[k] += u_full[6 * n1 + k];
      p2[k] += u_full[6 * n2 + k];
    }
    auto f = vlx_cable::element3::solve_cable_element(p1, p2, options, c.l0, c.ea, c.w);
    if (!f) return Err{CableFailure{c.id, std::move(f).error()}};
    out.push_back({n1, n2, std::move(f).value()});
  }
  return out;
}

std::vector<vlx_solver::Triplet> cable_state_tangent_triplets(const vlx_solver::CscMatrix& k,
                                                              const std::vector<CableAtState>& cables,
                                                              const vlx_assembly::NodeRotations& rotations,
                                                              const vlx_assembly::DofMap& map) {
  std::vector<vlx_solver::Triplet> out = cable_static::base_triplets(k);
  for (const auto& c : cables) {
    const vlx_elements::Mat12 m = cable_static::cable_block(c.forces, rotations, c.n1, c.n2);
    for (uint8_t r : cable_static::kAnchorDofs) {
      const auto er = map.equation(cable_static::block_full_dof(c.n1, c.n2, r));
      if (!er) continue;
      for (uint8_t q : cable_static::kAnchorDofs) {
        const auto ec = map.equation(cable_static::block_full_dof(c.n1, c.n2, q));
        // Entries of blocked DOFs are dropped; those sharing a position with K or another cable
        // are appended as they are, so the matrix build has to sum them.
        if (ec) out.push_back({*er, *ec, m(r, q)});
      }
    }
  }
  return out;
}

void add_force_at_node(std::vector<double>& full, const vlx_assembly::NodeRotations& rotations, size_t p,
                       const vlx_cable::element3::Vec3& f) {
  // 6 * p + 2 is the last index written, so the check covers the whole write and runs before
  // anything changes. With 12 entries, p = 1 reaches index 8 and passes; p = 2 would need 14 and
  // panics.
  if (p >= rotations.size() || 6 * p + 2 >= full.size()) vlx_base::panic("add_force_at_node: node out of range");
  if (rotations[p]) {
    // f_node = Q^T f on the translation block.
    const auto& q = *rotations[p];
    for (int k = 0; k < 3; ++k) full[6 * p + k] += q[0 * 6 + k] * f[0] + q[1 * 6 + k] * f[1] + q[2 * 6 + k] * f[2];
  } else {
    for (int k = 0; k < 3; ++k) full[6 * p + k] += f[k];
  }
}

void cable_l0_rhs_full(std::vector<double>& full, size_t n1, size_t n2,
                       const vlx_cable::element3::CableElementForces& cable,
                       const vlx_assembly::NodeRotations& rotations, double w) {
  std::fill(full.begin(), full.end(), 0.0);
  const auto rates = cable.planar.d_dl0();
  const double dh = rates.dh, dv = rates.dv1;
  const auto& eh = cable.e_h;
  add_force_at_node(full, rotations, n1, {dh * eh[0], dh * eh[1], dh * eh[2] + dv});
  // The ends cancel except for the added weight. With dh = -2, dv = -0.5, w = 0.1 and e_h = (1, 0,
  // 0), the first anchor gets (-2, 0, -0.5) and the second (2, 0, 0.4), which sum to (0, 0, -0.1).
  add_force_at_node(full, rotations, n2, {-dh * eh[0], -dh * eh[1], -dh * eh[2] - (dv + w)});
}

std::array<std::vector<double>, 2> floor_probes(std::span<const double> floor) {
  std::array<std::vector<double>, 2> out{std::vector<double>(floor.begin(), floor.end()),
                                         std::vector<double>(floor.begin(), floor.end())};
  // Flips the odd entries of the second copy only: a floor of (1, 2, 3) gives (1, 2, 3) and (1,
  // -2, 3). With a single equation both probes are equal.
  for (size_t e = 1; e < floor.size(); e += 2) out[1][e] = -out[1][e];
  return out;
}

}  // namespace vlx_analysis::cable_static
