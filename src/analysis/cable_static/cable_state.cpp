// Cables at a state and the coupled tangent triplets.
#include "analysis/cable_static/cable_state.hpp"

namespace vlx_analysis::form_finding {

using vlx_base::Err;

vlx_base::Result<std::vector<CableAtState>, cable_static::CableFailure> eval_cables_at_state(
    const std::vector<vlx_model::CableElement>& cables, const vlx_model::Index& index,
    const cable_static::NodeCoords& coords, const std::vector<double>& u_full,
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
    if (!f) return Err{cable_static::CableFailure{c.id, std::move(f).error()}};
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
        if (ec) out.push_back({*er, *ec, m(r, q)});
      }
    }
  }
  return out;
}

}  // namespace vlx_analysis::form_finding
