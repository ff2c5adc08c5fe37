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

double flow_residual_slope_unit(const ForceFlow& flow, const FlowStations& s, double L, double xi) {
  // d/dxi of the bending part: L^2 times the transverse force on the origin
  // side (the arm's slope) less L times the kinks before xi, less the
  // parabola's slope.
  const FlowSide o = flow_origin_side(flow, xi);
  const auto n = static_cast<size_t>(std::lower_bound(s.at.begin(), s.at.end(), xi) - s.at.begin());
  const double bend_mid = L * L * s.arm[0] - L * s.kink1[0], bend_end = L * L * s.arm[1] - L * s.kink1[1];
  return L * L * o.force[1] - L * s.k0[n] - ((4.0 - 8.0 * xi) * bend_mid + (4.0 * xi - 1.0) * bend_end);
}

std::array<double, 3> flow_residual_integrals(const ForceFlow& flow, const FlowStations& s, double L) {
  const double p = flow.force, lf = flow.length;
  if (flow.pieces.empty() || !(lf > 0.0) || p == 0.0) return {};
  // The end loads hold p (ih - h0), p (g0 - 4 ig + 6 ixg) and
  // p (-g1 - 2 ig + 6 ixg), ih, ig and ixg the integrals of f, m and xi m.
  const std::array<double, 6> e = flow_end_loads(flow);
  const ForceFlow::Piece& first = flow.pieces.front();
  const ForceFlow::Piece& last = flow.pieces.back();
  const double g0 = poly_at(first.m, 0.0), g1 = poly_at(last.m, 1.0);
  const double dg0 = flow_slope_at(first, 0.0);
  const double ig = 0.5 * (g0 + g1 - (e[2] - e[5]) / p);
  const double ixg = (e[2] / p - g0 + 4.0 * ig) / 6.0;
  // The flow's own parts (flow_parts_at): the axial one p (f - h0) / lf, the
  // moment L^2 p (m - g0 - xi dg0) / lf^2 less L times the kinks' (xi - at) k.
  double k_i0 = 0.0, k_i1 = 0.0;
  for (size_t j = 0; j < s.at.size(); ++j) {
    const double k = s.k0[j + 1] - s.k0[j], a = s.at[j];
    k_i0 += k * 0.5 * (1.0 - a) * (1.0 - a);
    k_i1 += k * (1.0 / 3.0 - 0.5 * a + a * a * a / 6.0);
  }
  const double bend = L * L * p / (lf * lf);
  const double axial = e[0] / lf;
  const double b0 = bend * (ig - g0 - 0.5 * dg0) - L * k_i0;
  const double b1 = bend * (ixg - 0.5 * g0 - dg0 / 3.0) - L * k_i1;
  // Less the parabola through the stations: w1 = 4 xi (1 - xi) and
  // w2 = xi (2 xi - 1) integrate to 2/3 and 1/6, times xi to 1/3 and 1/6.
  const double bend_mid = L * L * s.arm[0] - L * s.kink1[0], bend_end = L * L * s.arm[1] - L * s.kink1[1];
  return {axial - (2.0 / 3.0 * s.axial[0] + s.axial[1] / 6.0), b0 - (2.0 / 3.0 * bend_mid + bend_end / 6.0),
          b1 - (bend_mid / 3.0 + bend_end / 6.0)};
}

}  // namespace vlx_elements
