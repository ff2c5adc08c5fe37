// Planar catenary: solves against Irvine's closed form and an independent
// quadrature of the cable's tangent, projection derivatives against finite
// differences, start values, stretched length and L0 sensitivities.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cable/catenary.hpp"
#include "cable/projection.hpp"

namespace {

using vlx_cable::kernel::CableSolveOptions;
using vlx_cable::kernel::projection;
using vlx_cable::kernel::solve_catenary;
const CableSolveOptions kOpts{100, 1e-12, 200, 1e-13};

// Simpson's rule with n (even) intervals.
double simpson(const std::function<double(double)>& f, double a, double b, int n) {
  const double hstep = (b - a) / n;
  double sum = f(a) + f(b);
  for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(a + i * hstep);
  return sum * hstep / 3.0;
}

// Bisection on a monotone function over [lo, hi] for f(x) = 0.
double bisect(const std::function<double(double)>& f, double lo, double hi) {
  const bool rising = f(hi) > f(lo);
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if ((f(mid) > 0.0) == rising) hi = mid; else lo = mid;
  }
  return 0.5 * (lo + hi);
}

// Irvine's level elastic catenary (reactions wL0/2 at each support):
// span = H L0/EA + (2H/w) asinh(wL0/2H),
// midspan sag = wL0^2/(8EA) + (H/w)(sqrt(1 + (wL0/2H)^2) - 1).
TEST(Catenary, LevelSpanWithKnownSagMatchesIrvine) {
  const double span = 100.0, sag = 5.0, w = 20.0, ea = 1e6;
  const auto l0_for = [&](double h) {
    return bisect([&](double l0) {
      return h * l0 / ea + (2.0 * h / w) * std::asinh(w * l0 / (2.0 * h)) - span;
    }, span * 0.9, span * 1.2);
  };
  const auto sag_of = [&](double h) {
    const double l0 = l0_for(h);
    const double half = w * l0 / (2.0 * h);
    return w * l0 * l0 / (8.0 * ea) + (h / w) * (std::sqrt(1.0 + half * half) - 1.0);
  };
  const double h = bisect([&](double hh) { return sag_of(hh) - sag; }, 1000.0, 20000.0);
  const double l0 = l0_for(h);

  auto r = solve_catenary(kOpts, span, 0.0, l0, ea, w);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_NEAR(r->h, h, 1e-9 * h);
  EXPECT_NEAR(r->v1, -w * l0 / 2.0, 1e-9 * w * l0);
  EXPECT_NEAR(r->v2(), w * l0 / 2.0, 1e-9 * w * l0);
  // Shallow-cable check on magnitude: H ~ w span^2 / (8 sag).
  EXPECT_NEAR(r->h, w * span * span / (8.0 * sag), 0.02 * r->h);
}

// The chord reached by a cable of given end forces, by integrating its
// stretched tangent along the unstrained length: dx/ds = (H/T)(1 + T/EA),
// dz/ds = ((V + w s)/T)(1 + T/EA).
struct Chord { double dx, dz; };
Chord integrate_chord(double h, double v, double l0, double ea, double w) {
  const auto tension = [&](double s) { return std::hypot(h, v + w * s); };
  const double dx = simpson([&](double s) { return h / tension(s) * (1.0 + tension(s) / ea); },
                            0.0, l0, 4000);
  const double dz = simpson(
      [&](double s) { return (v + w * s) / tension(s) * (1.0 + tension(s) / ea); }, 0.0, l0, 4000);
  return {dx, dz};
}

TEST(Catenary, SolveRecoversEndForcesOfIntegratedCables) {
  struct Case { double h, v, l0, ea, w; };
  const Case cases[] = {
      {4000.0, -700.0, 101.0, 1e6, 20.0},   // sagging, both ends rising toward middle
      {900.0, 300.0, 250.0, 2e5, 6.0},      // rising from end 1
      {2500.0, -3000.0, 180.0, 5e5, 15.0},  // steep descent
      {60000.0, 500.0, 80.0, 1e7, 0.5},     // taut: series form
      {5000.0, 800.0, 60.0, 3e5, 0.0},      // weightless, straight and stretched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    const Chord chord = integrate_chord(c.h, c.v, c.l0, c.ea, c.w);
    auto r = solve_catenary(kOpts, chord.dx, chord.dz, c.l0, c.ea, c.w);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_NEAR(r->h, c.h, 1e-8 * std::hypot(c.h, c.v));
    EXPECT_NEAR(r->v1, c.v, 1e-8 * std::hypot(c.h, c.v));
    EXPECT_EQ(r->dx, chord.dx);
    EXPECT_EQ(r->dz, chord.dz);
    EXPECT_EQ(r->regime, vlx_cable::kernel::CableRegime::Exact);
    // The returned state reaches the chord within the tolerance.
    const auto p = projection(r->h, r->v1, r->l0, r->ea, r->w);
    const double scale = std::fmax(std::hypot(chord.dx, chord.dz), c.l0);
    EXPECT_LE(std::fabs(p.lx - chord.dx), 1e-11 * scale);
    EXPECT_LE(std::fabs(p.lz - chord.dz), 1e-11 * scale);
    EXPECT_EQ(r->taut_series, p.taut_series);
  }
}

TEST(Catenary, ReferenceSpanConvergesInAFewSteps) {
  auto r = solve_catenary(kOpts, 100.0, 10.0, 101.0, 1e6, 20.0);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r->h, 4205.909, 1e-3);
  EXPECT_NEAR(r->v1, -581.614, 1e-3);
  EXPECT_GE(r->iters, 2u);
  EXPECT_LE(r->iters, 8u);
  EXPECT_FALSE(r->taut_series);
}

TEST(Catenary, WeightlessTautCableNeedsNoStep) {
  auto r = solve_catenary(kOpts, 100.0, 0.0, 99.0, 1e6, 0.0);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->iters, 0u);
  EXPECT_EQ(r->v1, 0.0);
  EXPECT_NEAR(r->h, 1e6 * (100.0 / 99.0 - 1.0), 1e-9);
  EXPECT_TRUE(r->taut_series);
}

// Central differences of the projections in H, V and L0 for both forms.
TEST(Projection, DerivativesMatchCentralDifferences) {
  struct Case { double h, v, l0, ea, w; bool series; };
  const Case cases[] = {
      {4000.0, -700.0, 101.0, 1e6, 20.0, false},
      {900.0, 300.0, 250.0, 2e5, 6.0, false},
      {60000.0, 500.0, 80.0, 1e7, 0.5, true},
      {30000.0, -9000.0, 50.0, 2e6, 2.0, true},
      {5000.0, 800.0, 60.0, 3e5, 0.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    const auto p = projection(c.h, c.v, c.l0, c.ea, c.w);
    ASSERT_EQ(p.taut_series, c.series);
    const double dh = 1e-5 * c.h, dv = 1e-5 * c.h, dl = 1e-6 * c.l0;
    const auto ph = projection(c.h + dh, c.v, c.l0, c.ea, c.w);
    const auto mh = projection(c.h - dh, c.v, c.l0, c.ea, c.w);
    const auto pv = projection(c.h, c.v + dv, c.l0, c.ea, c.w);
    const auto mv = projection(c.h, c.v - dv, c.l0, c.ea, c.w);
    const auto pl = projection(c.h, c.v, c.l0 + dl, c.ea, c.w);
    const auto ml = projection(c.h, c.v, c.l0 - dl, c.ea, c.w);
    ASSERT_EQ(ph.taut_series, c.series);
    ASSERT_EQ(ml.taut_series, c.series);
    const double fscale = std::fmax(std::fabs(p.f11), std::fmax(std::fabs(p.f12), std::fabs(p.f22)));
    EXPECT_NEAR(p.f11, (ph.lx - mh.lx) / (2 * dh), 1e-6 * fscale);
    EXPECT_NEAR(p.f12, (pv.lx - mv.lx) / (2 * dv), 1e-6 * fscale);
    EXPECT_NEAR(p.f12, (ph.lz - mh.lz) / (2 * dh), 1e-6 * fscale);
    EXPECT_NEAR(p.f22, (pv.lz - mv.lz) / (2 * dv), 1e-6 * fscale);
    EXPECT_NEAR(p.dlx_dl0, (pl.lx - ml.lx) / (2 * dl), 1e-7);
    EXPECT_NEAR(p.dlz_dl0, (pl.lz - ml.lz) / (2 * dl), 1e-7);
  }
}

// Both sides of the switch (0.005 H = w L0) agree: the series is accurate
// where it takes over.
TEST(Projection, SeriesAndExactFormsAgreeAtTheSwitch) {
  const double l0 = 100.0, ea = 1e6, w = 1.0, v = -40.0;
  const double h_switch = w * l0 / 0.005;
  const auto series = projection(h_switch, v, l0, ea, w);
  const auto exact = projection(std::nextafter(h_switch, 0.0), v, l0, ea, w);
  ASSERT_TRUE(series.taut_series);
  ASSERT_FALSE(exact.taut_series);
  EXPECT_NEAR(series.lx, exact.lx, 1e-10 * l0);
  EXPECT_NEAR(series.lz, exact.lz, 1e-10 * l0);
  EXPECT_NEAR(series.f11, exact.f11, 1e-6 * std::fabs(exact.f11));
  EXPECT_NEAR(series.f12, exact.f12, 1e-6 * std::fabs(exact.f12));
  EXPECT_NEAR(series.f22, exact.f22, 1e-6 * std::fabs(exact.f22));
  EXPECT_NEAR(series.dlx_dl0, exact.dlx_dl0, 1e-9);
  EXPECT_NEAR(series.dlz_dl0, exact.dlz_dl0, 1e-9);
}

// The slack start is the inextensible catenary of length L0 through the chord.
TEST(InitialGuess, SlackStartIsTheInextensibleCatenary) {
  struct Case { double dx, dz, l0, w; };
  const Case cases[] = {
      {100.0, 10.0, 101.0, 20.0},  // shallow (r < 3)
      {100.0, -30.0, 180.0, 5.0},  // deep (r > 3)
      {50.0, 0.0, 50.0, 2.0},      // chord equal to L0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.l0);
    const auto g = vlx_cable::kernel::initial_guess(c.dx, c.dz, c.l0, 1e300, c.w);
    ASSERT_GT(g.h, 0.0);
    if (c.l0 == std::hypot(c.dx, c.dz)) continue;  // degenerate: only a large H is asked
    const auto p = projection(g.h, g.v1, c.l0, 1e300, c.w);
    EXPECT_NEAR(p.lx, c.dx, 1e-9 * c.l0);
    EXPECT_NEAR(p.lz, c.dz, 1e-9 * c.l0);
  }
  // Taut chord: the straight-chord tension EA * strain along the chord.
  const auto t = vlx_cable::kernel::initial_guess(30.0, 40.0, 49.0, 1e5, 1.0);
  const double tension = 1e5 * (50.0 / 49.0 - 1.0);
  EXPECT_NEAR(t.h, 30.0 * tension / 50.0, 1e-9);
  EXPECT_NEAR(t.v1, 40.0 * tension / 50.0 - 49.0 / 2.0, 1e-9);
}

// Stretched length against quadrature of (1 + T/EA) over the unstrained length.
TEST(CableEndForces, StretchedLengthMatchesQuadrature) {
  struct Case { double dx, dz, l0, ea, w; };
  const Case cases[] = {
      {100.0, 10.0, 101.0, 1e6, 20.0},
      {300.0, -40.0, 320.0, 2e5, 5.0},
      {80.0, 5.0, 79.9, 1e7, 0.5},  // series branch (Simpson on three points)
      {100.0, 0.0, 99.0, 1e5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    auto r = solve_catenary(kOpts, c.dx, c.dz, c.l0, c.ea, c.w);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const double integral =
        simpson([&](double s) { return 1.0 + std::hypot(r->h, r->v1 + c.w * s) / c.ea; }, 0.0,
                c.l0, 2000);
    EXPECT_NEAR(r->stretched_length(), integral, 1e-11 * c.l0);
    EXPECT_GT(r->stretched_length(), std::hypot(c.dx, c.dz) * (1.0 - 1e-12));
  }
}

// (dH/dL0, dV/dL0) at fixed chord against central differences of the solve.
TEST(CableEndForces, L0RatesMatchCentralDifferences) {
  struct Case { double dx, dz, l0, ea, w; };
  const Case cases[] = {
      {100.0, 10.0, 101.0, 1e6, 20.0},
      {300.0, -40.0, 320.0, 2e5, 5.0},
      {80.0, 5.0, 79.9, 1e7, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    auto r = solve_catenary(kOpts, c.dx, c.dz, c.l0, c.ea, c.w);
    ASSERT_TRUE(r.ok());
    const double dl = 1e-6 * c.l0;
    auto up = solve_catenary(kOpts, c.dx, c.dz, c.l0 + dl, c.ea, c.w);
    auto dn = solve_catenary(kOpts, c.dx, c.dz, c.l0 - dl, c.ea, c.w);
    ASSERT_TRUE(up.ok() && dn.ok());
    const auto rates = r->d_dl0();
    EXPECT_NEAR(rates.dh, (up->h - dn->h) / (2 * dl), 1e-5 * std::fabs(rates.dh));
    EXPECT_NEAR(rates.dv1, (up->v1 - dn->v1) / (2 * dl), 1e-5 * std::fabs(rates.dh));
    EXPECT_LT(rates.dh, 0.0);  // a longer cable hangs slacker
  }
}

}  // namespace
