// The part of a force flow's actions beyond the parabola through a bar's stations.
#include "elements/flow_strain.hpp"

#include <algorithm>

#include "elements/force_flow.hpp"

namespace vlx_elements {

std::array<double, 3> flow_parts_at(const ForceFlow& flow, const FlowStations& s, double x) {
  const FlowSide o = flow_origin_side(flow, x);
  // The kinks strictly before x, as the cut reads them.
  const auto n = static_cast<size_t>(std::lower_bound(s.at.begin(), s.at.end(), x) - s.at.begin());
  return {o.force[0], o.arm[1], x * s.k0[n] - s.k1[n]};
}

void FlowStations::form(const ForceFlow& flow, const std::vector<std::array<double, 2>>& kinks) {
  at.clear();
  k0.assign(1, 0.0);
  k1.assign(1, 0.0);
  for (const auto& [x, k] : kinks) {
    at.push_back(x);
    k0.push_back(k0.back() + k);
    k1.push_back(k1.back() + x * k);
  }
  for (size_t q = 0; q < 2; ++q) {
    const auto p = flow_parts_at(flow, *this, q == 0 ? 0.5 : 1.0);
    axial[q] = p[0];
    arm[q] = p[1];
    kink1[q] = p[2];
  }
}

std::array<double, 2> flow_residual_unit(const ForceFlow& flow, const FlowStations& s, double L, double xi) {
  if (xi == 0.0 || xi == 0.5 || xi == 1.0) return {};
  // At xi = 0 every part is zero.
  const auto p = flow_parts_at(flow, s, xi);
  const double w1 = 4.0 * xi * (1.0 - xi), w2 = xi * (2.0 * xi - 1.0);
  const double bend = L * L * p[1] - L * p[2];
  const double bend_mid = L * L * s.arm[0] - L * s.kink1[0], bend_end = L * L * s.arm[1] - L * s.kink1[1];
  return {p[0] - (w1 * s.axial[0] + w2 * s.axial[1]), bend - (w1 * bend_mid + w2 * bend_end)};
}

}  // namespace vlx_elements
