// What the parabola through a bar's stations leaves out of the actions of a
// tendon force flow along it (elements/force_flow.hpp), and the strain that
// follows that part: the creep of a bar whose tendon force varies along it
// (bond ramps, friction, losses read along the bar) beyond the parabola of
// its actions through its ends and middle.
#pragma once
#include <array>
#include <vector>

#include "model/force_flow.hpp"

namespace vlx_elements {

using vlx_model::ForceFlow;

// A flow's kink forces' running sums (of k and of at k, before each kink)
// and its own actions at the stations xi = 0.5 and 1, formed once per record.
struct FlowStations {
  std::vector<double> at, k0, k1;
  std::array<double, 2> axial{}, arm{}, kink1{};
  // Forms them from the flow and its kinks (flow_kinks).
  void form(const ForceFlow& flow, const std::vector<std::array<double, 2>>& kinks);
};

// The flow's own part of N (per -L c0) and of the moment across the bar (per
// c1, Mz; per -c2, My) at x, as the span statics read a cut from the origin,
// the kink forces' parts apart: (axial, arm, kink sum) with the moment
// L^2 arm - L kink.
std::array<double, 3> flow_parts_at(const ForceFlow& flow, const FlowStations& s, double x);

// What the actions of a flow on a bar of length L leave out, at xi, of the
// parabola through their values at xi = 0, 0.5 and 1 with its kink forces as
// point parts, per unit coefficient: (a, b), the flow of coefficients c then
// leaving out N = -L c0 a, My = -c2 b and Mz = c1 b.  Zero at the stations.
std::array<double, 2> flow_residual_unit(const ForceFlow& flow, const FlowStations& s, double L, double xi);

// The slope d b / d xi of its bending part b at xi (the shear that part
// carries, times -L for Mz and L for My, per unit coefficient).
double flow_residual_slope_unit(const ForceFlow& flow, const FlowStations& s, double L, double xi);

// The integrals over the bar of that part, per unit coefficient: (int a,
// int b, int xi b) over xi in [0, 1] (what the end loads of its strain on a
// constant section need), in closed form from the integrals of f, m and xi m
// the flow's own end loads are formed from (flow_end_loads) and from its
// kinks.
std::array<double, 3> flow_residual_integrals(const ForceFlow& flow, const FlowStations& s, double L);

}  // namespace vlx_elements
