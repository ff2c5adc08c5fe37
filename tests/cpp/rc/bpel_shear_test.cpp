// The BPEL 91 serviceability shear check on a C35 concrete (f_tj = 2.7 MPa):
// tau_max by hand in each branch of the resistance domain, the check's
// margin and the refusals of the limits in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "rc/bpel_shear.hpp"

namespace {

using namespace vlx_rc;

TEST(BpelShear, AdmissibleStressInEachBranchOfTheDomain) {
  // (sigma_x, sigma_t) -> tau_max: the first bound 0.4 f_tj (f_tj + 2/3 s) +
  // sigma_x sigma_t, the second 2 f_tj / f_cj (0.6 f_cj - s)(f_tj + 2/3 s) +
  // sigma_x sigma_t, s = sigma_x + sigma_t; a tension keeps the first only.
  struct Case {
    double sx, st;
    std::optional<double> tau;
  };
  const Case cases[] = {
      {5.0, 0.0, 2.5526456863419176},   // first bound governs
      {5.0, 1.5, 3.885357126442819},    // with a transverse compression
      {18.0, 0.0, 2.608447814314099},   // second bound governs near crushing
      {-1.0, 0.0, 1.7076299364909249},  // longitudinal tension
      {25.0, 0.0, std::nullopt},        // s beyond 0.6 f_cj
      {-1.0, -6.0, std::nullopt},       // transverse tension beyond f_tj
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sx << ", " << c.st);
    const auto t = bpel_tau_max(2.7, 35.0, c.sx, c.st);
    ASSERT_EQ(t.has_value(), c.tau.has_value());
    if (t) { EXPECT_NEAR(*t, *c.tau, 1e-14); }
  }
}

TEST(BpelShear, CheckMarginAndLimitRefusals) {
  const auto limits = bpel_els_limits(2.7, 35.0, 0.8);
  ASSERT_TRUE(limits.ok());
  const BpelShearCheck ok = bpel_shear_check(*limits, -2.0, 5.0, 0.0);
  EXPECT_NEAR(ok.delta_tau, 0.04211654907353424, 1e-14);
  EXPECT_TRUE(ok.passed);
  const BpelShearCheck out = bpel_shear_check(*limits, 0.1, 25.0, 0.0);
  EXPECT_FALSE(out.tau_admissible.has_value());
  EXPECT_EQ(out.delta_tau, -1e40);
  EXPECT_FALSE(out.passed);

  struct Refusal {
    double f_tj, f_cj, k;
    const char* text;
  };
  const Refusal refusals[] = {
      {0.0, 1.0, -1.0, "TAULIMITE BPELELS: tension strength f_tj = 0 must be > 0"},
      {2.7, 10.0, -1.0,
       "TAULIMITE BPELELS: compression strength f_cj = 10 must exceed 4*f_tj = 10.8 (manual §12.9: v2 > 4*v1)"},
      {2.7, 35.0, NAN, "TAULIMITE BPELELS: reduction coefficient k = NaN must be > 0"},
  };
  for (const Refusal& r : refusals) {
    const auto l = bpel_els_limits(r.f_tj, r.f_cj, r.k);
    ASSERT_FALSE(l.ok());
    EXPECT_EQ(l.error().message(), r.text);
  }
}

}  // namespace
