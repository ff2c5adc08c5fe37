// Wind synthesis kernels: the phase stream, the fixed-order dense helpers
// and the worker-count independence of histories.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/wind/synthesis.hpp"
#include "child_run.hpp"

namespace {

using namespace vlx_analysis::wind;

// The range loops take seed, j and k over small values and the all-ones seed, where any 64-bit
// addition to the seed wraps around; the phases must stay in [0, 2 pi) there too.
TEST(WindPhases, SplitMixOutputAndRange) {
  // The mix expects a state already advanced by the golden-ratio increment: fed the increment
  // itself, it gives the first output of SplitMix64 seeded with 0.
  EXPECT_EQ(splitmix64_mix(0x9e3779b97f4a7c15ULL), 0xe220a8397b1dcdafULL);
  for (uint64_t seed : {0ULL, 1ULL, ~0ULL})
    for (uint64_t j = 0; j < 4; ++j)
      for (uint64_t k = 0; k < 4; ++k) {
        const double u = phase_u(seed, j, k), w = phase_w(seed, j, k);
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 6.283185307179586);
        EXPECT_GE(w, 0.0);
        EXPECT_LT(w, 6.283185307179586);
        // The u and w phases of one (seed, j, k) must come from separate streams; shared phases
        // would tie the two velocity components together.
        EXPECT_NE(u, w);
      }
}

// Storage is row by row: the first entry of the product is 1*5 + 2*7 = 19, where a column-major
// reading would give 1*5 + 3*6 = 23. Small integers are exact in doubles, so plain equality holds.
TEST(WindDense, ProductAndQuadraticForm) {
  Dense a(2, 2), b(2, 2);
  a.a = {1, 2, 3, 4};
  b.a = {5, 6, 7, 8};
  EXPECT_EQ(dense_mul(a, b).a, (std::vector<double>{19, 22, 43, 50}));
  EXPECT_EQ(dense_transpose(a).a, (std::vector<double>{1, 3, 2, 4}));
  EXPECT_EQ(quad_form({1, 2, 3, 4}, {1, -1}), 1.0 - 2.0 - 3.0 + 4.0);
}

// Points lie on a line along y, 7.5 apart at height 20, so nine of them span 60. The frequency
// step is n_up / n_freq = 2 / 40 = 0.05.
StochasticWindField deck_field(size_t n) {
  StochasticWindField f;
  for (size_t j = 0; j < n; ++j)
    f.points.push_back(WindPoint{{0.0, 7.5 * static_cast<double>(j), 20.0}, 30.0, 3.0, 1.5, 150.0, 15.0});
  f.spectrum = TurbulenceSpectrum::VonKarman;
  f.c_y = 10.0;
  f.c_z = 8.0;
  f.n_up = 2.0;
  f.n_freq = 40;
  return f;
}

TEST(WindSynthesis, SameBitsForAnyWorkerCount) {
  const auto h = synthesize_wind(deck_field(9), 42, 300, 0.05);
  ASSERT_TRUE(h.ok());
  // With the variable set, the test only prints its hash and returns, so that run never reaches
  // the comparison below and cannot start another one.
  if (std::getenv("VLX_WIND_CHILD")) {
    // Each step is an xor and a multiplication by an odd number, both reversible modulo 2^64, so a
    // change in one single value always changes the final hash. The order of the values counts as
    // well.
    uint64_t hash = 1469598103934665603ULL;
    for (const auto* set : {&h->u, &h->w})
      for (const auto& row : *set)
        for (double x : row) {
          uint64_t bits;
          // Copying the bits makes the comparison exact to the last place and tells 0.0 from -0.0,
          // which == would not.
          std::memcpy(&bits, &x, sizeof bits);
          hash = (hash ^ bits) * 1099511628211ULL;
        }
    std::printf("HASH:%llu\n", static_cast<unsigned long long>(hash));
    return;
  }
  // The test name, the variable and the line prefix must be kept equal to this test's own name,
  // the getenv call and the printf text above.
  vlx_test::expect_same_line_with_one_and_eight_workers("WindSynthesis.SameBitsForAnyWorkerCount", "VLX_WIND_CHILD",
                                                        "HASH:");
}

TEST(WindSynthesis, OneStepIsTheSumOfCosineAmplitudes) {
  // A single point: L = sqrt(S(f_k)), so u(0) = sqrt(2 dn) sum_k sqrt(S_k) cos(theta_k).
  StochasticWindField f = deck_field(1);
  // With one step the history holds t = 0 alone, where the time term of each cosine vanishes and
  // the phase is all that is left.
  const auto h = synthesize_wind(f, 7, 1, 0.1);
  ASSERT_TRUE(h.ok());
  const double dn = f.n_up / 40.0;
  double expect = 0.0;
  for (uint64_t k = 0; k < 40; ++k) {
    // Frequencies run from dn = 0.05 up to n_up = 2.0, so zero frequency is never evaluated.
    const double fk = static_cast<double>(k + 1) * dn;
    const double s = *auto_spectrum(f.spectrum, VelocityComponent::U, fk, 30.0, 3.0, 150.0);
    expect += std::sqrt(2.0 * dn) * std::sqrt(s) * std::cos(phase_u(7, 0, k));
  }
  // The absolute part of the tolerance keeps the check usable should the 40 signed terms nearly
  // cancel.
  EXPECT_NEAR(h->u[0][0], expect, 1e-12 * std::fabs(expect) + 1e-14);
}

}  // namespace

namespace {

using namespace vlx_analysis::wind;

// A section held for one bar is checked with the field, and its message carries the key of the
// map, here 7, ahead of the section's own text.
TEST(WindField, PerBarSectionFailureNamesTheBar) {
  WindField f;
  f.profile = PowerProfile{30.0, 10.0, 0.0};
  f.bar_aero[7] = AeroSection{{{0, 1, 0, 0, 0, 0, 0}}, 0.0};
  const auto s = f.validate();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "wind: aerodynamic section invalid - bar 7: b_ref must be finite and > 0 (got 0)");
}

}  // namespace

namespace {

using namespace vlx_analysis::wind;

// Each point takes half of the gaps beside it: for 1, 2, 4 that is 1/2, (1 + 2)/2 and 2/2, which
// add up to the range 3. A single point has no gap and weighs 0.
TEST(WindSpectra, TrapezoidWeights) {
  EXPECT_EQ(trapezoid_weights({1, 2, 4}), (std::vector<double>{0.5, 1.5, 1.0}));
  EXPECT_EQ(trapezoid_weights({3}), (std::vector<double>{0.0}));
  EXPECT_TRUE(trapezoid_weights({}).empty());
}

TEST(WindSpectra, TurbulenceFieldChecksInOrder) {
  TurbulenceField f;
  f.i_u = ConstantTurbulence{0.1};
  f.i_w = ConstantTurbulence{0.05};
  // Zeros are accepted in the unused-looking entries of this table, yet entry [2][0] must be
  // positive and even an entry that may be zero must be finite, as the first two cases show.
  f.length_scales = {{{150, 0, 0}, {0, 0, 0}, {15, 0, 0}}};
  f.c_y = 10;
  f.c_z = 8;
  // The grid is n_min, n_max and the number of points; n_max equal to n_min is already refused.
  f.grid = {0.01, 2.0, 20};
  EXPECT_TRUE(f.validate().ok());
  struct Case {
    void (*edit)(TurbulenceField&);
    const char* text;
  };
  const Case cases[] = {
      {[](TurbulenceField& g) { g.length_scales[1][2] = NAN; },
       "wind: turbulence integral length scale invalid - length scale entry must be finite (got NaN)"},
      {[](TurbulenceField& g) { g.length_scales[2][0] = 0.0; },
       "wind: turbulence integral length scale invalid - L_w^x = length_scales[2][0] must be > 0 (got 0)"},
      {[](TurbulenceField& g) { g.c_z = -1.0; },
       "wind: Davenport coherence coefficient invalid - C_z must be finite and >= 0 (got -1)"},
      {[](TurbulenceField& g) { g.grid.n_max = 0.01; },
       "wind: spectral frequency grid invalid - n_max must be finite and > n_min (got 0.01)"},
      {[](TurbulenceField& g) { g.grid.n_points = 0; }, "wind: spectral frequency grid invalid - n_points must be >= 1"},
  };
  for (const Case& c : cases) {
    // Every case edits a fresh copy of the valid field, so exactly one entry is wrong and the
    // message can be compared whole.
    TurbulenceField g = f;
    c.edit(g);
    const auto s = g.validate();
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.error().message(), c.text);
  }
}

}  // namespace
