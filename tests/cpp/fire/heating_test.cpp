// Exposure curves and the explicit heating of fibre meshes, against closed
// forms: curve values, conservation of heat, wall equilibrium, symmetry, the
// semi-infinite erfc solution, the step schedule of a history and the
// error texts in their check order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fire/concrete_thermal.hpp"
#include "fire/curves.hpp"
#include "fire/thermal.hpp"
#include "fire/transient.hpp"

namespace {

using namespace vlx_fire;
using curves::ExposureCurve;
using thermal::EdgeBc;
using thermal::ThermalSolver;
using vlx_fiber::material::FireMaterial;
using vlx_fiber::mesh::FiberMesh;

// Zero moisture keeps the heat capacity at 2400 * 900 J/(m3 K) below 100 degC, which the closed
// forms below rely on.
const FireMaterial kDry{0.0, 2400.0, 3.3e10, 3.5e7, false, false};
const FireMaterial kWet{1.5, 2300.0, 3.3e10, 3.5e7, true, true};

// Edges follow the vertices, so boundary conditions are ordered bottom, right, top, left: index 1
// is the face at b and index 3 the face at zero.
FiberMesh rect(double b, double h, double spacing) {
  return FiberMesh::build_section({{0, 0}, {b, 0}, {b, h}, {0, h}}, spacing, 0.0).value();
}

TEST(ExposureCurves, ValuesOfEveryKind) {
  const auto s = ExposureCurve::standard();
  EXPECT_EQ(s.gas_temperature_c(0.0), 20.0);
  // Negative and NaN times fall back to the starting temperature instead of reaching the
  // logarithm.
  EXPECT_EQ(s.gas_temperature_c(-5.0), 20.0);
  EXPECT_EQ(s.gas_temperature_c(std::nan("")), 20.0);
  // Checked by hand: 20 + 345 log10(8 * 30 + 1) = 20 + 345 * 2.3820 = 841.80.
  EXPECT_NEAR(s.gas_temperature_c(30.0), 841.80, 0.01);
  EXPECT_NEAR(s.gas_temperature_c(60.0), 945.34, 0.01);
  // After 1e4 minutes the exponential terms have died out, so this and the next two lines test the
  // plateaus alone.
  EXPECT_NEAR(ExposureCurve::modified_hydrocarbon().gas_temperature_c(1e4), 1300.0, 1e-9);
  EXPECT_NEAR(ExposureCurve::hydrocarbon().gas_temperature_c(1e4), 1100.0, 1e-9);
  EXPECT_NEAR(ExposureCurve::external().gas_temperature_c(1e4), 680.0, 1e-9);
  // The terms at time zero cancel only up to rounding, hence a tolerance and not exact equality.
  EXPECT_NEAR(ExposureCurve::external().gas_temperature_c(0.0), 20.0, 1e-12);
  EXPECT_EQ(ExposureCurve::hydrocarbon().alpha_conv(), 50.0);
  EXPECT_EQ(ExposureCurve::external().alpha_conv(), 25.0);

  const auto t = ExposureCurve::table({{0, 20}, {10, 500}}, 35.0).value();
  EXPECT_EQ(t.gas_temperature_c(-1.0), 20.0);
  // Halfway between the knots the value is (20 + 500) / 2 = 260. Outside the table the nearest end
  // knot is held, so no time is out of range.
  EXPECT_EQ(t.gas_temperature_c(5.0), 260.0);
  EXPECT_EQ(t.gas_temperature_c(10.0), 500.0);
  EXPECT_EQ(t.gas_temperature_c(99.0), 500.0);
  EXPECT_EQ(t.alpha_conv(), 35.0);
  const auto one = ExposureCurve::table({{3, 700}}, 0.0).value();
  EXPECT_EQ(one.gas_temperature_c(0.0), 700.0);
  EXPECT_EQ(one.gas_temperature_c(50.0), 700.0);
  EXPECT_EQ(ExposureCurve::constant(-272.5).value().gas_temperature_c(8.0), -272.5);
}

TEST(ExposureCurves, ConstructionErrorsInCheckOrder) {
  const double nan = std::nan("");
  struct Case {
    std::vector<std::pair<double, double>> knots;
    double alpha;
    const char* text;
  };
  // Some rows break more than one rule to fix the order: the empty list beats the bad coefficient,
  // and in the last row the NaN temperature beats the time that runs backwards. The "non-finite"
  // text also covers temperatures at or below -273.
  const Case cases[] = {
      {{}, -1.0, "a user exposure table needs at least one knot"},
      {{{0, 20}}, -1.0, "convection coefficient -1 must be finite and >= 0"},
      {{{0, 20}}, nan, "convection coefficient NaN must be finite and >= 0"},
      {{{0, 20}, {5, -273}}, 25.0, "exposure table knot 1 is non-finite"},
      {{{0, 20}, {10, 30}, {10, 40}}, 25.0, "exposure table time at knot 2 is not strictly increasing"},
      {{{0, 20}, {-1, nan}}, 25.0, "exposure table knot 1 is non-finite"},
  };
  for (const auto& c : cases) {
    auto r = ExposureCurve::table(c.knots, c.alpha);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  // Negative zero satisfies ">= 0", so it must not be refused by a sign test.
  EXPECT_TRUE(ExposureCurve::table({{0, 20}}, -0.0).ok());
  EXPECT_EQ(ExposureCurve::constant(-273.0).error().message(),
            "constant temperature -273 must be finite and above absolute zero");
}

// The sum stands for heat only where density times heat capacity is the same in all fibres;
// callers must keep the field within that range.
double heat(const FiberMesh& m, const std::vector<double>& t) {
  double s = 0.0;
  for (size_t i = 0; i < t.size(); ++i) s += m.areas[i] * t[i];
  return s;
}

TEST(Heating, AdiabaticSectionKeepsUniformFieldAndConservesHeat) {
  // A sloping pentagon gives cut cells of unequal area, a harder case for conservation than a
  // regular grid.
  const FiberMesh m = FiberMesh::build_section({{0, 0}, {0.4, 0}, {0.4, 0.3}, {0.1, 0.5}, {0, 0.3}}, 0.03, 0.0).value();
  const auto s = ThermalSolver::make(m, kDry, std::vector<EdgeBc>(5)).value();
  std::vector<double> uniform(m.areas.size(), 57.0);
  const auto out = s.step(uniform, 600.0).value();
  EXPECT_GE(out.substeps, 1u);
  // Equal temperatures give flows of exactly zero, so the field must not drift by even one
  // rounding step.
  for (double t : uniform) EXPECT_EQ(t, 57.0);

  // A non-uniform field below 100 degC with a dry concrete: rho c_p is
  // constant, so the area-weighted sum is the heat content.
  std::vector<double> f(m.areas.size());
  // With y at most 0.4 and z at most 0.5 the field stays between 20 and 92.5 degC, below the 100
  // degC limit of the constant heat capacity.
  for (size_t i = 0; i < f.size(); ++i) f[i] = 20.0 + 70.0 * m.germs[i].first / 0.4 + 5.0 * m.germs[i].second;
  const double before = heat(m, f);
  ASSERT_TRUE(s.step(f, 1800.0).ok());
  // What leaves one fibre enters its neighbour, so the sum may change by rounding only.
  EXPECT_NEAR(heat(m, f), before, 1e-12 * before);
  double lo = 1e9, hi = -1e9;
  for (double t : f) lo = std::min(lo, t), hi = std::max(hi, t);
  // Conduction alone cannot create new extremes. A sub-step beyond the stable limit would
  // overshoot and break these bounds.
  EXPECT_GT(lo, 20.0);
  EXPECT_LT(hi, 92.5);
}

TEST(Heating, EqualWallsDriveTheFieldToTheirTemperature) {
  const FiberMesh m = rect(0.1, 0.1, 0.02);
  // The wall resistance slows the heating but does not move the equilibrium, so four days must
  // bring every fibre to 300 degC from any start.
  const auto s = ThermalSolver::make(m, kWet, std::vector<EdgeBc>(4, EdgeBc::wall(300.0, 0.01))).value();
  std::vector<double> f(m.areas.size());
  for (size_t i = 0; i < f.size(); ++i) f[i] = 20.0 + 10.0 * static_cast<double>(i % 7);
  ASSERT_TRUE(s.step(f, 4.0 * 86400.0).ok());
  for (double t : f) EXPECT_NEAR(t, 300.0, 1e-6);
}

TEST(Heating, SymmetricExposureGivesSymmetricField) {
  // Gas on the two vertical faces of a rectangle symmetric about y = b/2.
  const double b = 0.3;
  const FiberMesh m = rect(b, 0.2, 0.025);
  const EdgeBc gas = EdgeBc::gas(900.0, 25.0, 0.7, 0.0);
  const auto s = ThermalSolver::make(m, kWet, {EdgeBc::adiabatic(), gas, EdgeBc::adiabatic(), gas}).value();
  std::vector<double> f(m.areas.size(), 20.0);
  ASSERT_TRUE(s.step(f, 1800.0).ok());
  // Mirror partners are found by germ position, with y values that add up to b and equal z, so the
  // test does not depend on how the mesh numbers its fibres.
  for (size_t i = 0; i < f.size(); ++i)
    for (size_t j = 0; j < f.size(); ++j)
      if (std::abs(m.germs[i].first + m.germs[j].first - b) < 1e-12 &&
          std::abs(m.germs[i].second - m.germs[j].second) < 1e-12) {
        EXPECT_NEAR(f[i], f[j], 1e-9 * f[i]);
      }
  EXPECT_GT(f[0], 100.0);  // the corner fibre next to the fire heated
}

TEST(Heating, SurfaceStepFollowsTheSemiInfiniteSolution) {
  // A wall face raised from 20 to 21 degC: T = 20 + erfc(x / (2 sqrt(a t))).
  const double L = 0.5, spacing = 0.005, t_end = 3600.0;
  const FiberMesh m = rect(L, 0.02, spacing);
  // Only the left face is heated, so a germ's y coordinate is its depth x. The other faces are
  // adiabatic, which makes the flow one-dimensional.
  const auto s = ThermalSolver::make(m, kDry, {EdgeBc::adiabatic(), EdgeBc::adiabatic(), EdgeBc::adiabatic(),
                                               EdgeBc::wall(21.0, 0.0)})
                     .value();
  std::vector<double> f(m.areas.size(), 20.0);
  ASSERT_TRUE(s.step(f, t_end).ok());
  // The one-degree rise keeps conductivity almost constant, so a single diffusivity taken at the
  // mean, 20.5 degC, is enough for the linear solution.
  const double a = concrete_conductivity(false, 20.5) / (2400.0 * 900.0);
  for (size_t i = 0; i < f.size(); ++i) {
    const double x = m.germs[i].first;
    // Only fibres near the heated face are compared, well away from the adiabatic end at 0.5 m
    // that the semi-infinite solution does not have.
    if (x > 0.15) continue;
    EXPECT_NEAR(f[i] - 20.0, std::erfc(x / (2.0 * std::sqrt(a * t_end))), 0.02) << x;
  }
}

TEST(Heating, GasFilmWithoutRadiationIsTheLinearBalance) {
  // One fibre, one gas face: with emissivity 0 the surface temperature is
  // the weighted mean of gas and fibre, so the first sub-step's flow is
  // (Tg - T) / (1/alpha + P) exactly.
  const FiberMesh m = rect(0.02, 0.02, 0.02);
  ASSERT_EQ(m.areas.size(), 1u);
  const auto s = ThermalSolver::make(m, kDry, {EdgeBc::gas(500.0, 25.0, 0.0, 0.02), EdgeBc::adiabatic(),
                                               EdgeBc::adiabatic(), EdgeBc::adiabatic()})
                     .value();
  std::vector<double> f{20.0};
  const double dt_s = s.stable_dt(f).value();
  const double lam = concrete_conductivity(false, 20.0);
  // Resistance from germ to surface: half a cell, 0.01 m, of concrete in series with the
  // protection of 0.02.
  const double p = 0.01 / lam + 0.02;
  // The stable step is 0.9 times heat capacity over conductance: 2400 * 900 * 4e-4 = 864 J/K per
  // metre of bar, over the 0.02 m edge length divided by p.
  EXPECT_NEAR(dt_s, 0.9 * 2400.0 * 900.0 * 4e-4 / (0.02 / p), 1e-9 * dt_s);  // no film in the stable step
  // Half the stable step is covered by one sub-step, so the temperature rise is linear in time and
  // can be compared with the closed form.
  ASSERT_TRUE(s.step(f, 0.5 * dt_s).ok());
  // The film resistance 1/25 adds in series to p. With radiation the balance would not be linear
  // and this formula would not hold.
  const double q = 0.02 * (500.0 - 20.0) / (1.0 / 25.0 + p);
  EXPECT_NEAR(f[0], 20.0 + q * 0.5 * dt_s / (2400.0 * 900.0 * 4e-4), 1e-9);

  // No conductance at all: an infinite stable step, one sub-step, no change.
  const auto lone = ThermalSolver::make(m, kDry, std::vector<EdgeBc>(4)).value();
  EXPECT_EQ(lone.stable_dt(f).value(), std::numeric_limits<double>::infinity());
  const double before = f[0];
  // Dividing by an infinite stable step gives zero, yet one sub-step must still be counted.
  EXPECT_EQ(lone.step(f, 60.0).value().substeps, 1u);
  EXPECT_EQ(f[0], before);
}

TEST(Heating, ErrorsInCheckOrder) {
  const FiberMesh m = rect(0.1, 0.1, 0.05);
  const double nan = std::nan("");
  // The helper reads the error without asking whether there is one, so pass it only conditions
  // that must be refused.
  auto msg = [&](std::vector<EdgeBc> bcs) { return ThermalSolver::make(m, kDry, std::move(bcs)).error().message(); };
  EXPECT_EQ(msg(std::vector<EdgeBc>(5)), "expected one boundary condition per polygon edge (4), got 5");
  const EdgeBc ok = EdgeBc::adiabatic();
  struct Case {
    EdgeBc bc;
    const char* text;
  };
  // Each row also breaks the rules that come later, which fixes the order for a gas face:
  // temperature, convection, emissivity, resistance.
  const Case cases[] = {
      {EdgeBc::wall(-273.0, nan), "wall temperature must be finite and above absolute zero"},
      {EdgeBc::wall(20.0, -1.0), "protection resistance must be finite and >= 0"},
      {EdgeBc::gas(nan, -1.0, 2.0, -1.0), "gas temperature must be finite and above absolute zero"},
      {EdgeBc::gas(800.0, -1.0, 2.0, -1.0), "convection coefficient must be finite and >= 0"},
      {EdgeBc::gas(800.0, 25.0, 1.2, -1.0), "resultant emissivity must be in [0, 1]"},
      {EdgeBc::gas(800.0, 25.0, 1.0, nan), "protection resistance must be finite and >= 0"},
  };
  // Edge 3 is invalid as well, but edges are tested in order, so the message must name edge 2.
  for (const auto& c : cases)
    EXPECT_EQ(msg({ok, ok, c.bc, EdgeBc::wall(nan, 0.0)}), std::string("invalid boundary condition on edge 2: ") + c.text);

  const auto s = ThermalSolver::make(m, kDry, std::vector<EdgeBc>(4, EdgeBc::wall(500.0, 0.0))).value();
  std::vector<double> f(m.areas.size(), 20.0), short_f(m.areas.size() - 1, 20.0);
  // The field is also one entry short; the time step is tested first.
  EXPECT_EQ(s.step(short_f, 0.0).error().message(), "time step must be finite and > 0");
  EXPECT_EQ(s.step(f, nan).error().message(), "time step must be finite and > 0");
  EXPECT_EQ(s.step(short_f, 1.0).error().message(), "temperature field has 3 entries for a mesh of 4 fibers");
  auto bad = f;
  // Fibres 1 and 2 are both bad and the lower index must be reported.
  bad[1] = -273.0;
  bad[2] = nan;
  EXPECT_EQ(s.step(bad, 1.0).error().message(), "temperature of fiber 1 is non-finite or below absolute zero");
  EXPECT_EQ(bad[3], 20.0);
  EXPECT_EQ(s.stable_dt(bad).error().message(), "temperature of fiber 1 is non-finite or below absolute zero");

  auto capped = s;
  // The limit is changed on a copy, so the original solver still supplies the stable step.
  capped.max_substeps = 3;
  const double dts = s.stable_dt(f).value();
  // A step that needs more sub-steps than allowed is refused before any is taken.
  EXPECT_EQ(capped.step(f, 10.0 * dts).error().message(), "CFL sub-stepping exceeded max_substeps = 3");
  EXPECT_EQ(f, std::vector<double>(m.areas.size(), 20.0));
  // Exactly three stable steps still fit a limit of three: the bound is inclusive. The refused
  // call left the field at 20 degC, so the stable step computed from it still applies.
  EXPECT_EQ(capped.step(f, 3.0 * dts).value().substeps, 3u);
}

// An empty curve stands for an adiabatic edge; every edge gets the same exposure and resistance.
std::vector<transient::EdgeExposure> exposed(size_t edges, std::optional<ExposureCurve> c, double r = 0.0) {
  return std::vector<transient::EdgeExposure>(edges, transient::EdgeExposure{std::move(c), r});
}

TEST(HeatingHistory, StepScheduleAndSamples) {
  // A coarse mesh: the cold stable step is far above T/400, so n follows
  // ceil(T / (T/400)) in floating point.
  const FiberMesh m = rect(0.4, 0.4, 0.2);
  const auto fire = exposed(4, ExposureCurve::standard());
  // For 29 minutes, T/400 is 4.35 s, which binary floating point cannot hold exactly. The quotient
  // 1740 / 4.35 lands just above 400 and is rounded up to 401, while 3600 / 9 and 7200 / 18 are
  // exact.
  const std::pair<double, size_t> cases[] = {{29.0, 401}, {60.0, 400}, {120.0, 400}};
  for (auto [minutes, n] : cases) {
    const auto h = transient::solve_thermal_history(m, kWet, fire, 0.7, 20.0, minutes, 64).value();
    EXPECT_EQ(h.n_steps, n) << minutes;
    EXPECT_EQ(h.dt, 60.0 * minutes / static_cast<double>(n));
    EXPECT_GE(h.total_substeps, n);
    // The stride is 400 / 64 rounded down, 6, which gives 66 inner samples and 68 with both ends.
    // The requested 64 is therefore no strict upper limit.
    if (n == 400) {
      // Stride 6: after steps 6 .. 396 plus the initial and final fields.
      ASSERT_EQ(h.samples.size(), 68u);
      EXPECT_EQ(h.sample_times_min[1], 6.0 * h.dt / 60.0);
      EXPECT_EQ(h.sample_times_min[66], 396.0 * h.dt / 60.0);
    }
    // The end time is formed from n and dt just as the solver does it, so exact equality holds
    // even where it differs from the given minutes by rounding.
    EXPECT_EQ(h.sample_times_min.back(), static_cast<double>(n) * h.dt / 60.0);
    EXPECT_EQ(h.samples.back(), h.final_temps);
    EXPECT_EQ(h.samples.front(), std::vector<double>(4, 20.0));
    EXPECT_GT(h.final_temps[0], 100.0);  // a germ 0.1 m deep, heated
  }
  // Asking for no samples still returns the initial and the final field.
  const auto few = transient::solve_thermal_history(m, kWet, fire, 0.7, 20.0, 60.0, 0).value();
  EXPECT_EQ(few.samples.size(), 2u);

  // A stiff mesh is bounded by its cold stable step instead.
  const FiberMesh fine = rect(0.1, 0.1, 0.005);
  const auto stiff = transient::solve_thermal_history(fine, kWet, exposed(4, std::nullopt), 0.7, 20.0, 120.0, 8).value();
  // The stable step is recomputed at the starting temperature with the edges closed, like the
  // history itself, so the step count can be predicted exactly.
  const double cold = ThermalSolver::make(fine, kWet, std::vector<EdgeBc>(4)).value().stable_dt(
      std::vector<double>(fine.areas.size(), 20.0)).value();
  EXPECT_EQ(stiff.n_steps, static_cast<size_t>(std::ceil(7200.0 / cold)));
  EXPECT_GT(stiff.n_steps, 400u);
  for (double t : stiff.final_temps) EXPECT_EQ(t, 20.0);
}

TEST(HeatingHistory, ZeroDurationAndErrorsAtTimeZero) {
  const FiberMesh m = rect(0.4, 0.4, 0.2);
  const auto h =
      transient::solve_thermal_history(m, kWet, exposed(4, ExposureCurve::standard()), 0.7, 35.0, 0.0, 64).value();
  // Zero duration takes no step and reports dt as 0; the starting field serves as both the only
  // sample and the final one.
  EXPECT_EQ(h.n_steps, 0u);
  EXPECT_EQ(h.dt, 0.0);
  EXPECT_EQ(h.total_substeps, 0u);
  EXPECT_EQ(h.sample_times_min, std::vector<double>{0.0});
  EXPECT_EQ(h.samples, std::vector<std::vector<double>>{std::vector<double>(4, 35.0)});
  EXPECT_EQ(h.final_temps, std::vector<double>(4, 35.0));
  // A duration that is no time is refused, not read as no fire.
  for (const auto& [minutes, text] : {std::pair{-5.0, "-5"}, std::pair{std::nan(""), "NaN"}})
    EXPECT_EQ(transient::solve_thermal_history(m, kWet, exposed(4, ExposureCurve::standard()), 0.7, 35.0, minutes, 64)
                  .error()
                  .message(),
              std::string("heating duration_min = ") + text + " must be finite and >= 0");
  // Every call uses zero duration, which shows that inputs are validated even when no step would
  // be taken.
  auto err = [&](std::vector<transient::EdgeExposure> e, double eps, double t0) {
    return transient::solve_thermal_history(m, kWet, e, eps, t0, 0.0, 64).error().message();
  };
  EXPECT_EQ(err(exposed(4, ExposureCurve::standard()), 0.7, -300.0),
            "temperature of fiber 0 is non-finite or below absolute zero");
  EXPECT_EQ(err(exposed(4, ExposureCurve::standard()), 1.5, 20.0),
            "invalid boundary condition on edge 0: resultant emissivity must be in [0, 1]");
  // An adiabatic edge ignores its resistance.
  EXPECT_TRUE(transient::solve_thermal_history(m, kWet, exposed(4, std::nullopt, -1.0), 0.7, 20.0, 0.0, 64).ok());
  EXPECT_EQ(err(exposed(3, std::nullopt), 0.7, 20.0), "expected one boundary condition per polygon edge (4), got 3");
}

}  // namespace
