// What the parabola through a bar's ends and middle leaves out of a tendon
// force flow's actions: a cubic moment against its closed form, and the
// integrals the end loads of its creep strain are formed from against a
// quadrature of the part itself, on a flow with bond ramps, a loss read
// along the bar and a kinked drape.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "elements/flow_strain.hpp"
#include "elements/force_flow.hpp"
#include "elements/gauss_legendre.hpp"

using namespace vlx_elements;

namespace {

constexpr double kL = 20.0, kP = 3.6e6;

FlowStations stations_of(const ForceFlow& flow) {
  FlowStations s;
  s.form(flow, flow_kinks(flow));
  return s;
}

// A strand of 3.6 MN over a 20 m bar: linear bond ramps over 0.8 m at both
// ends, a loss growing linearly to 7 % at mid-span and back, the drape a
// polyline through (0, -0.25), (0.4, -0.55), (1, -0.30) whose kink is a
// point force.
ForceFlow strand_flow() {
  const double xbt = 0.8 / kL;
  const std::vector<double> cuts{0.0, xbt, 0.4, 0.5, 1.0 - xbt, 1.0};
  ForceFlow flow;
  flow.force = kP;
  flow.length = kL;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double lo = cuts[k], hi = cuts[k + 1], mid = 0.5 * (lo + hi);
    const FlowPoly loss = mid < 0.5 ? FlowPoly{1.0, -0.14, 0, 0, 0, 0} : FlowPoly{0.86, 0.14, 0, 0, 0, 0};
    FlowPoly ramp{1.0, 0, 0, 0, 0, 0};
    if (mid < xbt) ramp = {0.0, 1.0 / xbt, 0, 0, 0, 0};
    if (mid > 1.0 - xbt) ramp = {1.0 / xbt, -1.0 / xbt, 0, 0, 0, 0};
    const FlowPoly e = mid < 0.4 ? FlowPoly{-0.25, -0.75, 0, 0, 0, 0}
                                 : FlowPoly{-0.55 - 0.4 * 0.25 / 0.6, 0.25 / 0.6, 0, 0, 0, 0};
    ForceFlow::Piece pc{lo, hi, poly_product(ramp, loss), {}, {}};
    pc.m = poly_product(pc.f, e);
    flow.pieces.push_back(pc);
  }
  flow.settle();
  return flow;
}

}  // namespace

TEST(FlowStrain, ACubicMomentLeavesTheCubicThroughTheStationsZeros) {
  // f = xi^3 and m = f e with e = 0.5: the parabola through xi = 0, 0.5, 1
  // leaves out p xi (xi - 1/2) (xi - 1) of f e (the moment, per unit c1)
  // and p / L times it of f (the axial part, per unit -L c0).
  ForceFlow flow;
  flow.force = kP;
  flow.length = kL;
  flow.pieces.push_back({0.0, 1.0, {0, 0, 0, 1.0, 0, 0}, {0, 0, 0, 0.5, 0, 0}});
  flow.settle();
  const FlowStations s = stations_of(flow);
  for (const double xi : {0.0, 0.1, 0.3, 0.5, 0.62, 0.9, 1.0}) {
    const double cubic = xi * (xi - 0.5) * (xi - 1.0);
    const auto r = flow_residual_unit(flow, s, kL, xi);
    EXPECT_NEAR(r[0], kP / kL * cubic, 1e-12 * kP / kL) << xi;
    EXPECT_NEAR(r[1], kP * 0.5 * cubic, 1e-12 * kP) << xi;
  }
  // int cubic = 0, int xi cubic = -1/120.
  const auto i = flow_residual_integrals(flow, s, kL);
  EXPECT_NEAR(i[0], 0.0, 1e-12 * kP / kL);
  EXPECT_NEAR(i[1], 0.0, 1e-12 * kP);
  EXPECT_NEAR(i[2], -kP * 0.5 / 120.0, 1e-12 * kP);
}

TEST(FlowStrain, TheIntegralsOfWhatTheParabolaLeavesOutMatchAQuadratureOfIt) {
  const ForceFlow flow = strand_flow();
  const FlowStations s = stations_of(flow);
  ASSERT_EQ(s.at.size(), 4u);  // the ramps' ends, the drape's kink, the loss's turn
  // The part integrated by the 8-point rule between the knots (exact: it is
  // a polynomial of degree at most five on each piece).
  std::array<double, 3> q{};
  for (const ForceFlow::Piece& pc : flow.pieces)
    for (size_t g = 0; g < kGauss8Nodes.size(); ++g) {
      const double xi = pc.lo + (pc.hi - pc.lo) * kGauss8Nodes[g], w = (pc.hi - pc.lo) * kGauss8Weights[g];
      const auto r = flow_residual_unit(flow, s, kL, xi);
      q[0] += w * r[0];
      q[1] += w * r[1];
      q[2] += w * xi * r[1];
    }
  const auto i = flow_residual_integrals(flow, s, kL);
  // Scaled by the part's own size: the largest moment it leaves out.
  double largest = 0.0;
  for (int k = 0; k <= 200; ++k) largest = std::max(largest, std::abs(flow_residual_unit(flow, s, kL, k / 200.0)[1]));
  ASSERT_GT(largest, 1e-3 * kP);
  EXPECT_NEAR(i[0], q[0], 1e-12 * kP / kL);
  EXPECT_NEAR(i[1], q[1], 1e-11 * largest);
  EXPECT_NEAR(i[2], q[2], 1e-11 * largest);
  // Zero at the stations.
  for (const double xi : {0.0, 0.5, 1.0}) {
    EXPECT_EQ(flow_residual_unit(flow, s, kL, xi)[0], 0.0);
    EXPECT_EQ(flow_residual_unit(flow, s, kL, xi)[1], 0.0);
  }
}
