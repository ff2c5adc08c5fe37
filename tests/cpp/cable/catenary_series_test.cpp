// The small-sag series form against the exact projections evaluated with
// 50-digit arithmetic (fixtures/gen_series_reference.py, mpmath): the series
// must carry the fourth-order terms to stay within its e^6 truncation error.
#include <gtest/gtest.h>

#include <cmath>

#include "cable/projection.hpp"

namespace {

TEST(ProjectionSeries, MatchesHighPrecisionExactForm) {
  struct Case { double h, v, l0, ea, w, lx, lz, f11, f12, f22, gx, gz; };
  const Case cases[] = {
      {20000.0, -40.0, 100.0, 1000000.0, 1.0, 101.99988333374583, 0.050999837500831245,
       0.00010001166658416729, -0.0000024999756252078108, 0.0050999825001031243,
       1.0199955000303748, 0.0030599865000911243},
      {20000.0, 39000.0, 100.0, 1000000.0, 1.0, 47.585398617024351, 92.910452267269957,
       0.0019056306406956271, -0.00092477951295436651, 0.00057363929015559044,
       0.47539186808332102, 0.9293911021028926},
      {8000.0, -20000.0, 50.0, 500000.0, 0.8, 19.385558982845335, -48.41542019828644,
       0.0021022006544188144, 0.00080168236824701239, 0.00042099421843685238,
       0.38803202224870134, -0.96813989551050983},
      {100000.0, 30000.0, 200.0, 20000000.0, 1.0, 192.51244464405083, 57.946228219068844,
       0.00016909804186187947, -0.00052856346312474829, 0.0017660264045786288,
       0.96229772175802664, 0.29061391197092405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    const auto p = vlx_cable::kernel::projection(c.h, c.v, c.l0, c.ea, c.w);
    ASSERT_TRUE(p.taut_series);
    EXPECT_NEAR(p.lx, c.lx, 2e-15 * c.l0);
    EXPECT_NEAR(p.lz, c.lz, 2e-15 * c.l0);
    // Flexibilities scale as L0 / H.
    const double fscale = c.l0 / c.h;
    EXPECT_NEAR(p.f11, c.f11, 2e-15 * fscale);
    EXPECT_NEAR(p.f12, c.f12, 2e-15 * fscale);
    EXPECT_NEAR(p.f22, c.f22, 2e-15 * fscale);
    EXPECT_NEAR(p.dlx_dl0, c.gx, 1e-15);
    EXPECT_NEAR(p.dlz_dl0, c.gz, 1e-15);
  }
}

}  // namespace
