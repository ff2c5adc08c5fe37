// Hot material tables and the hot steel law: every table at every row and
// midpoint against a transcription of EN 1992-1-2 Tables 3.1-3.3 and EN
// 1993-1-2 Table 3.1 kept here, the clamping edge cases, and the steel law's
// symmetry, continuity and tangent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "fiber/material.hpp"
#include "fiber/steel_fire.hpp"

namespace {

namespace mat = vlx_fiber::material;
namespace sf = vlx_fiber::steel_fire;

// Row temperatures in degC, shared by every column below. The first interval is 80 wide and the
// others 100, so interpolation has to use the actual row spacing and not a fixed step.
const double T[13] = {20, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};

// Columns as printed in the standards (rows at T).
struct Column {
  // name only labels failures, v holds one value per entry of T, and f evaluates the library's
  // factor or strain at a temperature.
  const char* name;
  std::vector<double> v;
  std::function<double(double)> f;
};

// Pairs each printed column with a callable, so a single loop can test scalar functions and
// struct-returning ones alike.
std::vector<Column> columns() {
  // The returned closure captures row and k by value, because it outlives this call inside
  // Column::f. k selects the field: 0 strength, 1 proportional limit, 2 modulus.
  auto rebar = [](int row, int k) {
    return [row, k](double t) {
      const auto r = sf::rebar_reduction_factors(static_cast<uint8_t>(row), t);
      return k == 0 ? r.strength : k == 1 ? r.proportional : r.modulus;
    };
  };
  auto pre = [](int row, int k) {
    return [row, k](double t) {
      const auto r = sf::prestress_reduction_factors(static_cast<uint8_t>(row), t);
      return k == 0 ? r.strength : k == 1 ? r.proportional : r.modulus;
    };
  };
  // The carbon steel factors take no class row, so only the field selector k remains.
  auto carbon = [](int k) {
    return [k](double t) {
      const auto r = sf::carbon_reduction_factors(t);
      return k == 0 ? r.strength : k == 1 ? r.proportional : r.modulus;
    };
  };
  return {
      // EN 1992-1-2 Table 3.1
      {"kc siliceous", {1, 1, .95, .85, .75, .60, .45, .30, .15, .08, .04, .01, 0}, [](double t) { return mat::kc(false, t); }},
      {"kc calcareous", {1, 1, .97, .91, .85, .74, .60, .43, .27, .15, .06, .02, 0}, [](double t) { return mat::kc(true, t); }},
      {"eps_c1", {.0025, .0040, .0055, .0070, .0100, .0150, .0250, .0250, .0250, .0250, .0250, .0250, .0250}, mat::eps_c1},
      {"eps_cu1", {.0200, .0225, .0250, .0275, .0300, .0325, .0350, .0375, .0400, .0425, .0450, .0475, .0475}, mat::eps_cu1},
      // EN 1993-1-2 Table 3.1
      {"k_y", {1, 1, 1, 1, 1, .78, .47, .23, .11, .06, .04, .02, 0}, carbon(0)},
      {"k_p", {1, 1, .807, .613, .420, .360, .180, .075, .050, .0375, .0250, .0125, 0}, carbon(1)},
      {"k_E", {1, 1, .9, .8, .7, .6, .31, .13, .09, .0675, .045, .0225, 0}, carbon(2)},
      // EN 1992-1-2 Table 3.2a (hot rolled, cold worked) and 3.2b (class X)
      {"hot k_s", {1, 1, 1, 1, 1, .78, .47, .23, .11, .06, .04, .02, 0}, rebar(0, 0)},
      {"hot k_sp", {1, 1, .81, .61, .42, .36, .18, .07, .05, .04, .02, .01, 0}, rebar(0, 1)},
      {"hot k_sE", {1, 1, .90, .80, .70, .60, .31, .13, .09, .07, .04, .02, 0}, rebar(0, 2)},
      {"cold k_s", {1, 1, 1, 1, .94, .67, .40, .12, .11, .08, .05, .03, 0}, rebar(1, 0)},
      {"cold k_sp", {1, .96, .92, .81, .63, .44, .26, .08, .06, .05, .03, .02, 0}, rebar(1, 1)},
      {"cold k_sE", {1, 1, .87, .72, .56, .40, .24, .08, .06, .05, .03, .02, 0}, rebar(1, 2)},
      {"X k_s", {1, 1, 1, 1, .90, .70, .47, .23, .11, .06, .04, .02, 0}, rebar(2, 0)},
      {"X k_sp", {1, 1, .87, .74, .70, .51, .18, .07, .05, .04, .02, .01, 0}, rebar(2, 1)},
      {"X k_sE", {1, 1, .95, .90, .75, .60, .31, .13, .09, .07, .04, .02, 0}, rebar(2, 2)},
      // EN 1992-1-2 Table 3.3
      {"cw A k_p", {1, 1, .87, .70, .50, .30, .14, .06, .04, .02, 0, 0, 0}, pre(0, 0)},
      {"cw B k_p", {1, .99, .87, .72, .46, .22, .10, .08, .05, .03, 0, 0, 0}, pre(1, 0)},
      {"cw A k_pp", {1, .68, .51, .32, .13, .07, .05, .03, .02, .01, 0, 0, 0}, pre(0, 1)},
      {"cw B k_pp", {1, .68, .51, .32, .13, .07, .05, .03, .02, .01, 0, 0, 0}, pre(1, 1)},
      {"cw A k_pE", {1, .98, .95, .88, .81, .54, .41, .10, .07, .03, 0, 0, 0}, pre(0, 2)},
      {"cw B k_pE", {1, .98, .95, .88, .81, .54, .41, .10, .07, .03, 0, 0, 0}, pre(1, 2)},
      {"qt k_p", {1, .98, .92, .86, .69, .26, .21, .15, .09, .04, 0, 0, 0}, pre(2, 0)},
      {"qt k_pp", {1, .77, .62, .58, .52, .14, .11, .09, .06, .03, 0, 0, 0}, pre(2, 1)},
      {"qt k_pE", {1, .76, .61, .52, .41, .20, .15, .10, .06, .03, 0, 0, 0}, pre(2, 2)},
      {"eps_pt", {.050, .050, .050, .055, .060, .065, .070, .075, .080, .085, .090, .095, .100}, sf::tabulated_eps_t},
      {"eps_pu", {.100, .100, .100, .105, .110, .115, .120, .125, .130, .135, .140, .145, .150}, sf::tabulated_eps_u},
  };
}

// Agreement at the 13 rows and the 12 midpoints pins the laws as piecewise linear. The 1e-15
// tolerance leaves room for rounding only, so a mistyped last digit in either copy of a table
// fails.
TEST(HotTables, EveryRowAndMidpoint) {
  for (const Column& c : columns()) {
    // A fatal assertion, because the loops below index c.v up to 12 and a short column would be
    // read past its end.
    ASSERT_EQ(c.v.size(), 13u) << c.name;
    for (int k = 0; k < 13; ++k) EXPECT_NEAR(c.f(T[k]), c.v[k], 1e-15) << c.name << " at " << T[k];
    for (int k = 0; k < 12; ++k)
      EXPECT_NEAR(c.f(0.5 * (T[k] + T[k + 1])), 0.5 * (c.v[k] + c.v[k + 1]), 1e-15) << c.name << " mid " << T[k];
    // Clamped below 20 and above 1200.
    EXPECT_EQ(c.f(-40.0), c.f(20.0)) << c.name;
    // Exact equality: outside the table the law has to return the end row itself, not an
    // extrapolated value.
    EXPECT_EQ(c.f(1500.0), c.f(1200.0)) << c.name;
  }
}

TEST(HotTables, EdgeCases) {
  // Interpolates in the 80-degree first interval: 0.0025 + (50 - 20) / 80 * (0.0040 - 0.0025) =
  // 0.0030625.
  EXPECT_DOUBLE_EQ(mat::eps_c1(50.0), 0.0030625);
  // Between two rows that both hold 1 the interpolation must give exactly 1, with no rounding
  // residue.
  EXPECT_EQ(mat::kc(false, 50.0), 1.0);
  // Row 0 reads zero in all three columns at 1000 degC, so the sum must vanish exactly.
  const auto z = sf::prestress_reduction_factors(0, 1000.0);
  EXPECT_EQ(z.strength + z.proportional + z.modulus, 0.0);
  // Thermal strains and their plateaus.
  EXPECT_NEAR(mat::thermal_strain(false, 500.0), -1.8e-4 + 9e-6 * 500 + 2.3e-11 * 1.25e8, 1e-18);
  // Just past 700 degC the siliceous strain is held at 0.014; the polynomial itself gives about
  // 0.01401 at 700.
  EXPECT_EQ(mat::thermal_strain(false, 701.0), 0.014);
  // The calcareous plateau starts at 805 degC, so 806 is just inside it.
  EXPECT_EQ(mat::thermal_strain(true, 806.0), 0.012);
  // 800 degC lies on the flat stretch of the steel curve, where the strain stays at 0.011 while
  // the temperature rises.
  EXPECT_EQ(sf::thermal_strain(false, 800.0), 0.011);
  // Past the flat stretch the strain grows linearly again: 2e-5 * 1000 - 6.2e-3 = 0.0138.
  EXPECT_NEAR(sf::thermal_strain(false, 1000.0), 0.0138, 1e-15);
  // With the flag set, 1500 degC is evaluated as 1200, which is why the expected polynomial is
  // written with 1200.
  EXPECT_NEAR(sf::thermal_strain(true, 1500.0), -2.016e-4 + 1e-5 * 1200 + 4e-9 * 1200 * 1200, 1e-15);
  EXPECT_EQ(mat::thermal_strain(true, -5.0), mat::thermal_strain(true, 20.0));
  // k_E follows the secant to the peak.
  EXPECT_NEAR(mat::ke(false, 400.0), 0.75 * 0.0025 / 0.01, 1e-15);
}

// One steel of each kind, in the order modulus, strength, eps_t, eps_u, kind, class row and two
// flags. The third sets both flags and takes its strain limits from the temperature tables instead
// of the stored 0.05 and 0.1.
std::vector<sf::SteelFireMaterial> steels() {
  return {
      {210e9, 355e6, 0.15, 0.2, sf::SteelFireKind::Structural, 0, false, false},
      {200e9, 500e6, 0.15, 0.2, sf::SteelFireKind::Reinforcing, 1, false, false},
      {195e9, 0.9 * 1860e6, 0.05, 0.1, sf::SteelFireKind::Prestressing, 2, true, true},
  };
}

TEST(HotSteel, OddStressEvenTangentContinuityAndSlope) {
  for (const auto& m : steels())
    for (double theta : {20.0, 350.0, 600.0, 850.0}) {
      const sf::HotSteelParams p = m.hot_params(theta);
      // This ordering is a precondition of the samples below: it puts the first on the linear
      // branch and the second on the curve between eps_p and eps_y. A zero eps_p would also make
      // the difference step h zero.
      ASSERT_GT(p.eps_p, 0.0);
      ASSERT_LT(p.eps_p, p.eps_y);
      for (double e : {0.5 * p.eps_p, 0.5 * (p.eps_p + p.eps_y), 0.03, 0.5 * (p.eps_t + p.eps_u)}) {
        // Equality is exact, so the sign must be applied to a result computed from the magnitude
        // of the strain, not through separate formulas for tension and compression.
        EXPECT_EQ(sf::steel_stress_params(p, -e), -sf::steel_stress_params(p, e));
        EXPECT_EQ(sf::steel_tangent_params(p, -e), sf::steel_tangent_params(p, e));
        EXPECT_EQ(sf::steel_secant_params(p, -e), sf::steel_secant_params(p, e));
        // Ties secant and stress together on each branch, since an iteration using the secant must
        // recover the same stress.
        EXPECT_NEAR(sf::steel_secant_params(p, e) * e, sf::steel_stress_params(p, e), 1e-9 * p.f_y);
        // The step scales with the strain, which keeps both difference points on the same branch
        // as e; a step across a kink would average two slopes.
        const double h = 1e-7 * e;
        const double fd = (sf::steel_stress_params(p, e + h) - sf::steel_stress_params(p, e - h)) / (2 * h);
        EXPECT_NEAR(sf::steel_tangent_params(p, e), fd, 1e-5 * p.e) << theta << " " << e;
      }
      // Continuous at eps_p, eps_y, eps_t; zero from eps_u.
      for (double e : {p.eps_p, p.eps_y, p.eps_t}) {
        // Across a gap of 2e-12 the elastic slope accounts for less than 1 Pa, far below the
        // allowed 1e-6 * f_y, so a real jump at a branch limit would show.
        const double d = 1e-12;
        EXPECT_NEAR(sf::steel_stress_params(p, e - d), sf::steel_stress_params(p, e + d), 1e-6 * p.f_y) << e;
      }
      // At eps_t itself the plateau still applies, with full stress and zero tangent, while eps_u
      // already belongs to the zero branch.
      EXPECT_EQ(sf::steel_stress_params(p, p.eps_t), p.f_y);
      EXPECT_EQ(sf::steel_tangent_params(p, p.eps_t), 0.0);
      EXPECT_EQ(sf::steel_stress_params(p, p.eps_u), 0.0);
      // A strain of 1 lies beyond eps_u for all three steels. At zero strain the secant must be
      // the modulus, as stress over strain would be 0/0.
      EXPECT_EQ(sf::steel_secant_params(p, 1.0), 0.0);
      EXPECT_EQ(sf::steel_secant_params(p, 0.0), p.e);
    }
  // A prestressing steel at 1000 degC has lost everything.
  const auto p = steels()[2];
  sf::SteelFireMaterial row0 = p;
  row0.class_row = 0;
  const auto h = row0.hot_params(1000.0);
  // With zero modulus and zero strength eps_p cannot come from their quotient. It takes the value
  // 0.02 and the curve coefficients vanish, which keeps the law finite.
  EXPECT_EQ(h.e, 0.0);
  EXPECT_EQ(h.eps_p, 0.02);
  EXPECT_EQ(h.a + h.b + h.c, 0.0);
  // Strain 0 would expose a 0/0 in the secant, and -0.3 covers compression beyond eps_u.
  for (double e : {0.0, 0.001, 0.02, 0.05, -0.3}) {
    EXPECT_EQ(sf::steel_stress_params(h, e), 0.0);
    EXPECT_EQ(sf::steel_secant_params(h, e), 0.0);
    EXPECT_EQ(sf::steel_tangent_params(h, e), 0.0);
  }
  // Tabulated limits follow the strain table; stored ones otherwise.
  EXPECT_NEAR(p.hot_params(650.0).eps_t, 0.0725, 1e-16);
  // This steel does not use the table, so its stored 0.15 survives at 650 degC, where the table
  // midpoint is 0.0725.
  EXPECT_EQ(steels()[0].hot_params(650.0).eps_t, 0.15);
}

}  // namespace
