// A tendon force varying along its bar held as one record: its loads' end
// loads and the sums on one side of a cut, formed in closed form from the
// integrals of the record, against the same loads drawn piece by piece (the
// axial and transverse flows integrated against the shape functions, the
// point forces where the slope of the moment jumps) and a textbook case.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "elements/force_flow.hpp"
#include "elements/frame_stiffness.hpp"
#include "elements/gauss_legendre.hpp"
#include "elements/span_deformation.hpp"

using namespace vlx_elements;

namespace {

// A 20 m pretensioned girder: 3.6 MN of strands, transmission length 0.8 m
// at both free ends (xi = 0.04), draped below the axis.
constexpr double kL = 20.0, kP = 3.6e6, kXbt = 0.8 / kL;

// The eccentricity (m) on [lo, hi] as a polynomial in xi.
struct EccPiece {
  double lo, hi;
  FlowPoly e;
};

// The parabolic drape e = -0.25 - 0.3 x (L - x) / 100, and a polyline
// through (0, -0.25), (0.4, -0.55), (1, -0.30) whose kink adds a point force.
std::vector<EccPiece> drape(bool polyline) {
  if (!polyline) return {{0.0, 1.0, {-0.25, -0.003 * kL * kL, 0.003 * kL * kL, 0, 0, 0}}};
  return {{0.0, 0.4, {-0.25, -0.75, 0, 0, 0, 0}}, {0.4, 1.0, {-0.55 - 0.4 * 0.25 / 0.6, 0.25 / 0.6, 0, 0, 0, 0}}};
}

// The fraction developed by a linear bond law from both free ends, times
// the force left after losses read at knots (linear between them), cut at
// the knots, the ends of the transmission zones and the drape's kinks.
ForceFlow girder_flow(bool polyline, bool settled = true) {
  const std::vector<std::array<double, 2>> loss{{0.0, 0.0},     {0.02, -0.010}, {kXbt, -0.018}, {0.25, -0.052},
                                                {0.5, -0.071},  {0.75, -0.060}, {1 - kXbt, -0.020}, {1.0, 0.0}};
  const std::vector<EccPiece> ecc = drape(polyline);
  std::vector<double> cuts;
  for (const auto& k : loss) cuts.push_back(k[0]);
  for (const auto& q : ecc) cuts.push_back(q.hi);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const auto loss_at = [&](double xi) {
    const auto it = std::upper_bound(loss.begin(), loss.end(), xi, [](double x, const auto& k) { return x < k[0]; });
    if (it == loss.end()) return loss.back()[1];
    const auto &a = *(it - 1), &b = *it;
    return a[1] + (b[1] - a[1]) * (xi - a[0]) / (b[0] - a[0]);
  };
  ForceFlow flow;
  flow.force = kP;
  flow.length = kL;
  flow.e_origin = -0.25;
  flow.e_extremity = -0.25;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double lo = cuts[k], hi = cuts[k + 1], mid = 0.5 * (lo + hi);
    // 1 + dP / P, linear on the piece.
    const double g0 = 1.0 + loss_at(lo), g1 = 1.0 + loss_at(hi), slope = (g1 - g0) / (hi - lo);
    const FlowPoly g{g0 - slope * lo, slope, 0, 0, 0, 0};
    FlowPoly ramp{1.0, 0, 0, 0, 0, 0};
    if (mid < kXbt) ramp = {0.0, 1.0 / kXbt, 0, 0, 0, 0};
    if (mid > 1.0 - kXbt) ramp = {1.0 / kXbt, -1.0 / kXbt, 0, 0, 0, 0};
    const auto& e = *std::find_if(ecc.begin(), ecc.end(), [&](const EccPiece& q) { return mid <= q.hi; });
    ForceFlow::Piece pc{lo, hi, poly_product(ramp, g), {}, {}};
    pc.m = poly_product(pc.f, e.e);
    flow.pieces.push_back(pc);
    for (const double x : {lo, mid, hi}) flow.e_largest = std::max(flow.e_largest, std::abs(poly_at(e.e, x)));
  }
  if (settled) flow.settle();
  return flow;
}

// The flow's loads drawn piece by piece: each piece's axial flow P f' / L
// and transverse load P m'' / L^2 (force per unit length), sampled by the
// 16-point rule, and the point forces P (m'(k+) - m'(k-)) / L at the knots.
struct Drawn {
  std::vector<std::array<double, 2>> samples;  // xi and its weight (in xi)
  std::vector<std::array<double, 2>> qx_qt;    // the flows there
  std::vector<std::array<double, 2>> points;  // xi, force
};

Drawn draw(const ForceFlow& flow) {
  Drawn d;
  const double p = flow.force, L = flow.length;
  for (const auto& pc : flow.pieces) {
    const FlowPoly df = poly_derivative(pc.f), d2m = poly_derivative(poly_derivative(pc.m));
    for (size_t k = 0; k < kGauss16Nodes.size(); ++k) {
      const double xi = pc.lo + (pc.hi - pc.lo) * kGauss16Nodes[k];
      d.samples.push_back({xi, (pc.hi - pc.lo) * kGauss16Weights[k]});
      d.qx_qt.push_back({p * poly_at(df, xi) / L, p * poly_at(d2m, xi) / (L * L)});
    }
  }
  for (size_t k = 0; k + 1 < flow.pieces.size(); ++k) {
    const double at = flow.pieces[k].hi;
    const double jump = poly_at(poly_derivative(flow.pieces[k + 1].m), at) - poly_at(poly_derivative(flow.pieces[k].m), at);
    d.points.push_back({at, p * jump / L});
  }
  return d;
}

// Equivalent end loads of the drawn loads by the Hermite shape functions.
std::array<double, 6> drawn_end_loads(const Drawn& d, double L) {
  const auto shapes = [L](double x) {
    return std::array<double, 6>{1.0 - x, 1.0 - 3 * x * x + 2 * x * x * x, L * (x - 2 * x * x + x * x * x),
                                 x,       3 * x * x - 2 * x * x * x,        L * (x * x * x - x * x)};
  };
  std::array<double, 6> out{};
  for (size_t i = 0; i < d.samples.size(); ++i) {
    const auto [xi, w] = d.samples[i];
    const auto n = shapes(xi);
    for (int k = 0; k < 6; ++k) out[k] += w * L * d.qx_qt[i][k % 3 == 0 ? 0 : 1] * n[k];
  }
  for (const auto& [at, f] : d.points) {
    const auto n = shapes(at);
    for (int k : {1, 2, 4, 5}) out[k] += f * n[k];
  }
  return out;
}

}  // namespace

class ForceFlowDrawn : public ::testing::TestWithParam<bool> {};

TEST_P(ForceFlowDrawn, EndLoadsAreThoseOfTheLoadsDrawnPieceByPiece) {
  const ForceFlow flow = girder_flow(GetParam());
  const std::array<double, 6> got = flow_end_loads(flow);
  const std::array<double, 6> want = drawn_end_loads(draw(flow), kL);
  // Forces against the strands' force, moments against it times the drape.
  for (int k = 0; k < 6; ++k) {
    const double scale = k % 3 == 2 ? kP * flow.e_largest : kP;
    EXPECT_NEAR(got[k], want[k], 1e-11 * scale) << "component " << k;
  }
  // The transverse loads alone carry the moment of the drape: their end
  // loads are far from nought, so the comparison above is not vacuous.
  EXPECT_GT(std::abs(want[2]), 1e-3 * kP);
}

TEST_P(ForceFlowDrawn, SideSumsAreThoseOfTheLoadsDrawnPieceByPiece) {
  const ForceFlow flow = girder_flow(GetParam()), unsettled = girder_flow(GetParam(), false);
  const Drawn d = draw(flow);
  // Inside a transmission zone, on a knot (its point force on the other
  // side), on the polyline's kink, between knots, near the extremity.
  for (const double xi : {0.013, 0.02, 0.04, 0.3, 0.4, 0.5, 0.61, 0.97, 1.0}) {
    double force[2] = {0, 0}, arm[2] = {0, 0};
    for (const auto& pc : flow.pieces) {
      const double a = pc.lo, b = std::min(pc.hi, xi);
      if (!(b > a)) continue;
      const FlowPoly df = poly_derivative(pc.f), d2m = poly_derivative(poly_derivative(pc.m));
      for (size_t k = 0; k < kGauss16Nodes.size(); ++k) {
        const double s = a + (b - a) * kGauss16Nodes[k], w = (b - a) * kGauss16Weights[k];
        const double q[2] = {kP * poly_at(df, s) / kL, kP * poly_at(d2m, s) / (kL * kL)};
        for (int c = 0; c < 2; ++c) {
          force[c] += w * q[c];
          arm[c] += w * q[c] * (xi - s);
        }
      }
    }
    // A point force is an intensity f / L at its abscissa, over xi.
    for (const auto& [at, f] : d.points)
      if (at < xi) {
        force[1] += f / kL;
        arm[1] += f / kL * (xi - at);
      }
    const double scale[2] = {kP / kL, kP * flow.e_largest / (kL * kL)};
    // Read through the record's running integrals and without them.
    for (const ForceFlow* f : {&flow, &unsettled}) {
      const FlowSide got = flow_origin_side(*f, xi);
      for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(got.force[c], force[c], 1e-11 * scale[c] * kL) << "xi " << xi << " force " << c;
        EXPECT_NEAR(got.arm[c], arm[c], 1e-11 * scale[c] * kL) << "xi " << xi << " arm " << c;
      }
    }
  }
}

// The span statics of a bar carrying the flow as one record, against the
// same bar carrying its loads drawn as pieces (the axial flow and the
// transverse load exact cubics on each piece) and point forces at the
// knots: the strands taken off (scale -0.7) in the plane of local
// (0, 0.6, -0.8), under end forces of the bar's own size.
TEST_P(ForceFlowDrawn, SpanStaticsReadTheRecordAsItsPiecesAndKinkForces) {
  const auto flow = std::make_shared<const ForceFlow>(girder_flow(GetParam()));
  const double scale = -0.7, dy = 0.6, dz = -0.8;
  SpanAction record;
  record.kind = SpanAction::Kind::Flow;
  record.lo = 0.0;
  record.hi = 1.0;
  record.c[0] = scale;
  record.c[1] = scale * dy;
  record.c[2] = scale * dz;
  record.flow = flow;
  std::vector<SpanAction> drawn;
  const Drawn d = draw(*flow);
  for (const auto& pc : flow->pieces) {
    const FlowPoly df = poly_derivative(pc.f), d2m = poly_derivative(poly_derivative(pc.m));
    SpanAction a;
    a.lo = pc.lo;
    a.hi = pc.hi;
    for (size_t j = 0; j < 3; ++j) {
      a.c[j] = scale * kP * df[j] / kL;
      a.c[3 + j] = scale * dy * kP * d2m[j] / (kL * kL);
      a.c[6 + j] = scale * dz * kP * d2m[j] / (kL * kL);
    }
    ASSERT_EQ(df[3], 0.0);
    ASSERT_EQ(d2m[3], 0.0);
    drawn.push_back(a);
  }
  for (const auto& [at, f] : d.points) {
    SpanAction a;
    a.lo = a.hi = at;
    a.c[3] = scale * dy * f;
    a.c[6] = scale * dz * f;
    drawn.push_back(a);
  }
  const std::array<double, 12> ends{-1.2e5, 3.1e4, -2.2e4, 1.5e3, 4.0e5, -6.0e5,
                                    9.0e4,  -2.5e4, 1.8e4, -1.5e3, 2.0e5, 3.0e5};
  SpanStatics got(kL, ends), want(kL, ends);
  got.add_loads({record});
  want.add_loads(drawn);
  const std::vector<double> xis{0.0, 0.013, 0.02, 0.04, 0.3, 0.4, 0.5, 0.61, 0.96, 0.97, 1.0};
  const auto near = [&](const std::array<double, 6>& g, const std::array<double, 6>& w, const char* how, double xi) {
    for (int k = 0; k < 6; ++k) {
      const double tol = k < 3 ? 1e-10 * kP : 1e-10 * kP * flow->e_largest;
      EXPECT_NEAR(g[k], w[k], tol) << how << " xi " << xi << " component " << k;
    }
  };
  const auto along_got = got.along(xis), along_want = want.along(xis);
  for (size_t i = 0; i < xis.size(); ++i) {
    near(along_got[i], along_want[i], "along", xis[i]);
    near(got.at(xis[i], SpanStatics::Side::Origin), want.at(xis[i], SpanStatics::Side::Origin), "origin", xis[i]);
    near(got.at(xis[i], SpanStatics::Side::Extremity), want.at(xis[i], SpanStatics::Side::Extremity), "extremity",
         xis[i]);
  }

  // Clamped at both ends on a concrete girder deforming in shear: the
  // deformation integrated between the record's knots.
  vlx_model::Props p;
  p.sx = 0.62, p.ix = 0.05, p.iy = 0.18, p.iz = 0.09, p.sy = 0.3, p.sz = 0.25;
  const double e = 3.5e10, g = e / 2.4;
  const SpanRigidity r{kL, e * p.sx, g * p.ix, e * p.iy, e * p.iz, g * *p.sy, g * *p.sz, e, g, nullptr};
  const Mat12 k = local_stiffness_constant(p, e, g, kL);
  const std::array<double, 12> fg = clamped_end_forces(r, {record}, k), fw = clamped_end_forces(r, drawn, k);
  for (int c = 0; c < 12; ++c) {
    const double tol = c % 6 < 3 ? 1e-10 * kP : 1e-10 * kP * flow->e_largest;
    EXPECT_NEAR(fg[static_cast<size_t>(c)], fw[static_cast<size_t>(c)], tol) << "clamped component " << c;
  }
  EXPECT_GT(std::abs(fw[5]), 1e-3 * kP * flow->e_largest);
}

// What `settle` keeps with a record (the running integrals of f, those of
// m and xi m) reads bit for bit as the pieces integrated at each read, for
// the record as built and for a weighted sum of two (whose own sums keep f's
// alone, as does one summed in place): the end loads and the sums at cuts,
// the knots included.
TEST_P(ForceFlowDrawn, SettledRecordsReadBitForBitAsTheirPieces) {
  const ForceFlow built = girder_flow(GetParam(), false);
  ForceFlow other = girder_flow(!GetParam(), false);
  other.force = 0.8 * kP;
  for (ForceFlow::Piece& pc : other.pieces) pc.m[5] = 1e-3;  // of degree five
  other.settle();
  ForceFlow settled = built;
  settled.settle();
  const ForceFlow sum = summed_flows(settled, 0.7, other, -0.2);
  ForceFlow sum_settled = sum;
  sum_settled.settle();
  ForceFlow sum_bare = sum;
  sum_bare.f_before.clear();
  // Summed in place into a settled record of the same knots.
  ForceFlow lower = built;
  lower.force = 0.5 * kP;
  lower.settle();
  ForceFlow resummed = settled;
  ASSERT_TRUE(resum_flow_in_place(resummed, 0.7, lower, -0.2));
  ForceFlow resummed_bare = summed_flows(settled, 0.7, lower, -0.2);
  resummed_bare.f_before.clear();
  using Pair = std::tuple<const char*, const ForceFlow*, const ForceFlow*>;
  for (const auto& [name, a, b] : {Pair{"built", &settled, &built}, Pair{"sum", &sum_settled, &sum_bare},
                                   Pair{"sum as summed", &sum, &sum_bare},
                                   Pair{"summed in place", &resummed, &resummed_bare}}) {
    const auto ea = flow_end_loads(*a), eb = flow_end_loads(*b);
    for (size_t c = 0; c < 6; ++c) EXPECT_EQ(ea[c], eb[c]) << name << " end load " << c;
    for (const ForceFlow::Piece& pc : b->pieces)
      for (double xi : {pc.lo, 0.5 * (pc.lo + pc.hi), pc.hi}) {
        const FlowSide sa = flow_origin_side(*a, xi), sb = flow_origin_side(*b, xi);
        for (size_t k = 0; k < 2; ++k) {
          EXPECT_EQ(sa.force[k], sb.force[k]) << name << " at " << xi;
          EXPECT_EQ(sa.arm[k], sb.arm[k]) << name << " at " << xi;
        }
      }
  }
}

// Several flows of the same knots added in one walk: bit for bit the same
// flows added one after the other; a flow cut elsewhere among them leaves
// the sum untouched and refused.
TEST_P(ForceFlowDrawn, FlowsAddedInOneWalkAreThoseAddedOneByOne) {
  ForceFlow a = girder_flow(GetParam());
  std::vector<ForceFlow> bs;
  for (double f : {0.9, -0.3, 0.45}) {
    ForceFlow b = girder_flow(GetParam());
    b.force = f * kP;
    for (ForceFlow::Piece& pc : b.pieces) pc.m[3] += 1e-3 * f;
    b.settle();
    bs.push_back(std::move(b));
  }
  const std::vector<double> w{0.7, -1.3, 2.1};
  ForceFlow one_by_one = a;
  for (size_t j = 0; j < bs.size(); ++j) ASSERT_TRUE(add_summed_flow(one_by_one, 1.0, bs[j], w[j]));
  std::vector<WeighedFlow> all;
  for (size_t j = 0; j < bs.size(); ++j) all.push_back({&bs[j], w[j]});
  ForceFlow walked = a;
  ASSERT_TRUE(add_summed_flows(walked, all));
  EXPECT_TRUE(walked == one_by_one);
  EXPECT_EQ(walked.force, one_by_one.force);
  const ForceFlow other = girder_flow(!GetParam());
  all.push_back({&other, 0.5});
  ForceFlow refused = a;
  EXPECT_FALSE(add_summed_flows(refused, all));
  EXPECT_TRUE(refused == a);
}

INSTANTIATE_TEST_SUITE_P(Drapes, ForceFlowDrawn, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polyline" : "Parabola"; });

// A constant force on a parabolic drape of sag a: the uniform upward load
// q = 8 P a / L^2 of the textbook, its clamped end loads q L / 2 and
// q L^2 / 12, and at mid-span q L / 2 over the half with its moment.
TEST(ForceFlow, ConstantForceOnAParabolaIsTheTextbookUniformLoad) {
  const double a = 0.35;
  ForceFlow flow;
  flow.force = kP;
  flow.length = kL;
  flow.f_origin = flow.f_extremity = 1.0;
  flow.pieces.push_back({0.0, 1.0, {1.0, 0, 0, 0, 0, 0}, {0.0, -4.0 * a, 4.0 * a, 0, 0, 0}});
  const double q = 8.0 * kP * a / (kL * kL);
  const std::array<double, 6> f = flow_end_loads(flow);
  const std::array<double, 6> want{0.0, q * kL / 2, q * kL * kL / 12, 0.0, q * kL / 2, -q * kL * kL / 12};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(f[k], want[k], 1e-12 * kP * kL) << "component " << k;
  const FlowSide mid = flow_origin_side(flow, 0.5);
  EXPECT_NEAR(mid.force[0], 0.0, 1e-12 * kP);
  EXPECT_NEAR(mid.force[1], q * 0.5, 1e-12 * q);
  EXPECT_NEAR(mid.arm[1], q * 0.125, 1e-12 * q);
}
