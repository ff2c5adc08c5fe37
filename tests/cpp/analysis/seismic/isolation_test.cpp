// Isolation devices: parameter checks in their order, the bilinear loop
// against its closed-form dissipated energy, and the strain-table lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/seismic/isolation.hpp"

namespace vlx_analysis::seismic {
namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Start shared by the parameter errors of both devices. The tables below give only what follows
// it.
const std::string kPrefix = "seismic-isolation device: required parameter ";

TEST(BilinearLrb, ParameterChecksInOrder) {
  struct Case {
    double k1, k2, qd;
    const char* text;
  };
  // Rows with several bad values show the order: k2 first, then k1, then Qd. The first has all
  // three wrong and names k2; the third has k1 equal to k2 and a zero Qd and names k1. An infinite
  // k1 is larger than k2 but still refused.
  const Case cases[] = {
      {kNan, -1.0, kNan, "k2 (post-yield stiffness) must be finite and >= 0"},
      {kInf, kInf, 1.0, "k2 (post-yield stiffness) must be finite and >= 0"},
      {1.0, 1.0, 0.0, "k1 (elastic stiffness) must be finite and > k2"},
      {kInf, 1.0, 1.0, "k1 (elastic stiffness) must be finite and > k2"},
      {10.0, 1.0, 0.0, "Qd (characteristic strength) must be finite and > 0"},
      {10.0, 1.0, kNan, "Qd (characteristic strength) must be finite and > 0"},
  };
  for (const Case& c : cases) {
    auto r = BilinearLrb::make(c.k1, c.k2, c.qd);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kPrefix + c.text);
  }
  // Negative zero compares equal to zero, so it passes the lower bound of k2.
  EXPECT_TRUE(BilinearLrb::make(10.0, -0.0, 1.0).ok());
}

TEST(BilinearLrb, FromYield) {
  // The initial stiffness is Fy/dy = 100/0.01 = 10000. With k2 = 0 the force at yield is carried
  // entirely by Qd.
  auto lrb = BilinearLrb::from_yield(0.0, 100.0, 0.01);
  ASSERT_TRUE(lrb.ok());
  EXPECT_EQ(lrb->k1(), 10000.0);
  EXPECT_EQ(lrb->qd(), 100.0);
  // dy first, then Fy, then the device checks: k2 >= Fy/dy fails on k1, not Qd.
  EXPECT_EQ(BilinearLrb::from_yield(-1.0, -1.0, 0.0).error().message(),
            kPrefix + "dy (yield displacement) must be finite and > 0");
  EXPECT_EQ(BilinearLrb::from_yield(-1.0, kNan, 1.0).error().message(),
            kPrefix + "Fy (yield force) must be finite and > 0");
  // Here Fy/dy is 100, below k2 = 200. Qd = 1 - 200*0.01 = -1 would be invalid too, but k1 is
  // checked first.
  EXPECT_EQ(BilinearLrb::from_yield(200.0, 1.0, 0.01).error().message(),
            kPrefix + "k1 (elastic stiffness) must be finite and > k2");
}

TEST(BilinearLrb, ClosedCycleThroughTheYieldPointsDissipatesEdc) {
  // k1 = 10, k2 = 1, Qd = 9: dy = 1.  From the yielded state q = Qd at +D the
  // branch yields again after 2 dy of travel.
  const auto lrb = BilinearLrb::make(10.0, 1.0, 9.0).value();
  const double d = 3.0, dy = 1.0;
  // The path visits 3, 1, -3, -1 and 3, so each change of slope falls on a path point. The two
  // reversal steps take q from 9 to -9 and back and add no area; the two yielded steps of length 4
  // add 9*4 = 36 each, giving 72.
  const std::vector<double> path = {d, d - 2 * dy, -d, -d + 2 * dy, d};
  const Hysteresis h = lrb.history(path, 9.0);
  EXPECT_NEAR(h.area, 4.0 * 9.0 * (d - dy), 1e-12);
  EXPECT_EQ(h.q.back(), 9.0);
  EXPECT_EQ(h.q[2], -9.0);
  // The four-point cycle from rest: reversals add nothing, the virgin branch counts.
  const Hysteresis v = lrb.history({0.0, d, -d, d}, std::nullopt);
  EXPECT_EQ(v.q, (std::vector<double>{0.0, 9.0, -9.0, 9.0}));
  EXPECT_DOUBLE_EQ(v.area, d * 0.5 * (1.0 * d + 9.0));
  // Empty path and a clamped start.
  const Hysteresis e = lrb.history({}, 50.0);
  EXPECT_TRUE(e.forces.empty());
  EXPECT_EQ(e.area, 0.0);
  // A start value beyond the strength is limited to it, so -50 becomes -9. The first point only
  // sets the state: its force is 1*0.5 - 9 = -8.5, with no travel before it.
  const Hysteresis one = lrb.history({0.5}, -50.0);
  EXPECT_EQ(one.q, std::vector<double>{-9.0});
  EXPECT_EQ(one.forces, std::vector<double>{0.5 - 9.0});
}

TEST(Hdr, ParameterChecksInOrder) {
  struct Case {
    std::vector<HdrRow> table;
    double area, tr;
    const char* text;
  };
  const std::vector<HdrRow> ok = {{0.5, 1e6, 0.1}};
  // Area and rubber thickness are checked before the table, and an empty table before its rows.
  // Within a row the strain comes first, then G, then the damping: the row with -1.0, 0.0 and 2.0
  // is wrong in all three and reports the strain. Equal strains are refused since interpolation
  // would divide by their difference.
  const Case cases[] = {
      {{}, 0.0, kNan, "A (bonded plan area) must be finite and > 0"},
      {{}, 1.0, 0.0, "Tr (total rubber thickness) must be finite and > 0"},
      {{}, 1.0, 0.2, "G(\xce\xb3)/\xce\xbe(\xce\xb3) strain table is empty (supply manufacturer / EN 15129 points)"},
      {{{-1.0, 0.0, 2.0}}, 1.0, 0.2, "strain table \xce\xb3 must be finite and >= 0"},
      {{{0.5, 1e6, 0.1}, {0.5, 1e6, 0.1}}, 1.0, 0.2, "strain table \xce\xb3 must be strictly ascending"},
      {{{0.5, 0.0, 2.0}}, 1.0, 0.2, "strain table G(\xce\xb3) must be finite and > 0"},
      {{{0.5, 1e6, 1.0}}, 1.0, 0.2, "strain table \xce\xbe(\xce\xb3) must be finite and in [0, 1)"},
  };
  for (const Case& c : cases) {
    auto r = Hdr::make(c.table, c.area, c.tr);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), kPrefix + c.text);
  }
  EXPECT_TRUE(Hdr::make({{-0.0, 1e6, 0.0}}, 1.0, 0.2).ok());
}

TEST(Hdr, StrainTableLookup) {
  // Each row is strain, G and damping. The area 0.5 and thickness 0.2 turn a displacement into a
  // stiffness below.
  const auto hdr = Hdr::make({{0.5, 1.0e6, 0.20}, {1.0, 0.8e6, 0.15}, {2.0, 0.6e6, 0.10}}, 0.5, 0.2).value();
  EXPECT_EQ(hdr.g_at(0.5).value(), 1.0e6);
  EXPECT_EQ(hdr.g_at(1.0).value(), 0.8e6);  // interior point: the pair ending there
  EXPECT_EQ(hdr.g_at(2.0).value(), 0.6e6);
  EXPECT_DOUBLE_EQ(hdr.xi_at(1.5).value(), 0.125);
  // A displacement of 0.3 over 0.2 of rubber is a strain of 1.5, halfway between two rows. G is
  // then 0.7e6, and the stiffness G*A/Tr is 1.75e6.
  EXPECT_DOUBLE_EQ(hdr.k_eff(0.3).value(), 0.7e6 * 0.5 / 0.2);
  EXPECT_DOUBLE_EQ(hdr.xi_eff(0.3).value(), 0.125);
  // Strains outside the table are refused instead of extrapolated. NaN belongs here because it
  // fails every comparison and could slip past a test written the other way round.
  for (double g : {0.49, 2.01, kNan}) {
    auto r = hdr.g_at(g);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("table range [0.5, 2]: supply"), std::string::npos);
  }
  EXPECT_EQ(hdr.k_eff(0.0).error().message(),
            kPrefix + "D (design displacement) for HDR k_eff must be finite and > 0");
  EXPECT_EQ(hdr.xi_eff(kInf).error().message(),
            kPrefix + "D (design displacement) for HDR xi_eff must be finite and > 0");
  // The displacement itself is valid, but 0.5/0.2 = 2.5 lies beyond the last row. The strain
  // symbol takes two bytes, which makes the compared start 18 bytes long.
  EXPECT_EQ(hdr.k_eff(0.5).error().message().substr(0, 18), "HDR strain \xce\xb3=2.5 ");
  // A single row leaves no pair to interpolate between, yet a lookup at exactly its strain must
  // return its value.
  const auto single = Hdr::make({{1.0, 2e6, 0.3}}, 1.0, 1.0).value();
  EXPECT_EQ(single.k_eff(1.0).value(), 2e6);
}

}  // namespace
}  // namespace vlx_analysis::seismic
