// The unit-L0 load of a cable, nodal forces at skew nodes and the span scale
// of the form-finding tolerances.
#include <algorithm>
#include <cmath>

#include "analysis/form_finding/initial_state.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::form_finding {

void add_force_at_node(std::vector<double>& full, const vlx_assembly::NodeRotations& rotations, size_t p,
                       const vlx_cable::element3::Vec3& f) {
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
  add_force_at_node(full, rotations, n2, {-dh * eh[0], -dh * eh[1], -dh * eh[2] - (dv + w)});
}

double span_scale(const vlx_model::Model& model) {
  if (model.nodes.empty()) return 1.0;
  double lo[3], hi[3];
  const auto& p0 = model.nodes.front().pos;
  lo[0] = hi[0] = p0.x;
  lo[1] = hi[1] = p0.y;
  lo[2] = hi[2] = p0.z;
  for (const auto& n : model.nodes) {
    const double c[3] = {n.pos.x, n.pos.y, n.pos.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return d >= 1.0 ? d : 1.0;
}

double max_abs_deviation(const std::vector<double>& x) {
  double m = 0.0;
  for (double v : x) {
    const double a = std::fabs(v);
    if (a > m) m = a;
  }
  return m;
}

}  // namespace vlx_analysis::form_finding
