// Ambient and hysteretic fibre laws: constructor check order with the exact
// texts, the EN 1992-1-1 Table 3.1 rows, tangents against central
// differences of the stress, the kink conventions, and a steel cycle against
// the closed-form bounds of linear kinematic hardening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fiber/ambient.hpp"
#include "fiber/hereditary.hpp"

namespace {

using vlx_fiber::ambient::AmbientLaw;
using vlx_fiber::hereditary::HystereticFiberLaw;

// Exercises fibre stress laws through factories that return either a law or an error. The helper
// ok unwraps a result expected to succeed, while msg turns either outcome into text, so accepted
// and refused inputs fit one table. The sample laws feed three tests: slope against stress, energy
// against stress, and exact values at kinks and limits. The hysteretic laws carry history: update
// takes a state and a strain and returns the next state, so those tests depend on the order of the
// strains.
AmbientLaw ok(AmbientLaw::R r) {
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed factory is
  // recorded here and value() is still called afterwards.
  EXPECT_TRUE(r.ok());
  return r.value();
}

std::string msg(const AmbientLaw::R& r) { return r.ok() ? "ok" : r.error().message(); }

// Rows often hold several bad inputs at once, and the expected text shows which check comes first.
// With (0.0, 0.0) both the strength range and the sign of fcd are violated, and the fcd text must
// win.
TEST(AmbientLaws, ConstructorChecksInOrder) {
  const double nan = NAN, inf = INFINITY;
  struct Case {
    AmbientLaw::R r;
    const char* text;
  };
  // Limits are tested at equality as well: bilinear refuses eps_u = 5e8 / 2e11 = 0.0025, the yield
  // strain itself, while the softening and sargin factories accept an eps_u equal to the strain it
  // is compared with.
  const Case cases[] = {
      {AmbientLaw::parabola_rectangle(nan, -1.0), "fck must be finite"},
      {AmbientLaw::parabola_rectangle(0.0, nan), "fcd must be finite"},
      {AmbientLaw::parabola_rectangle(0.0, 0.0), "fcd must be > 0"},
      {AmbientLaw::parabola_rectangle(0.0, 2e7), "f_ck = 0 Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"},
      {AmbientLaw::parabola_rectangle(90000001.0, 2e7),
       "f_ck = 90000001 Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]"},
      {AmbientLaw::parabola_rectangle(9e7, 2e7), "ok"},
      {AmbientLaw::bilinear(-1.0, inf, std::nullopt), "fy must be finite"},
      {AmbientLaw::bilinear(-1.0, -1.0, std::nullopt), "e must be > 0"},
      {AmbientLaw::bilinear(2e11, 5e8, nan), "eps_u must be finite"},
      {AmbientLaw::bilinear(2e11, 5e8, 5e8 / 2e11), "eps_u must exceed the yield strain f_y/E"},
      {AmbientLaw::bilinear(2e11, 5e8, -1.0), "eps_u must exceed the yield strain f_y/E"},
      {AmbientLaw::concrete_tension_softening(2e7, 0.002, 0.0035, 2, 3e10, 2e6, 100, 0.0),
       "lc must be > 0"},
      {AmbientLaw::concrete_tension_softening(2e7, 0.004, 0.0035, 2, 3e10, 2e6, 100, 0.1),
       "eps_u must exceed the yield strain f_y/E"},
      {AmbientLaw::concrete_tension_softening(2e7, 0.0035, 0.0035, 2, 3e10, 2e6, 100, 0.1), "ok"},
      {AmbientLaw::ec2_strain_hardening(-1.0, 5e8, nan, 0.05, 0.045), "k must be finite"},
      {AmbientLaw::ec2_strain_hardening(2e11, 5e8, 0.5, 0.0, 0.045), "eps_uk must be > 0"},
      {AmbientLaw::ec2_strain_hardening(2e11, 5e8, 1.0, 0.05, 0.045), "hardening ratio k = f_t/f_y must be > 1"},
      {AmbientLaw::ec2_strain_hardening(2e11, 5e8, 1.08, 0.05, 0.0025), "eps_u must exceed the yield strain f_y/E"},
      {AmbientLaw::ec2_strain_hardening(2e11, 5e8, 1.08, 0.04, 0.045),
       "eps_ud must not exceed eps_uk (the inclined branch ends at eps_uk)"},
      {AmbientLaw::ec2_strain_hardening(2e11, 5e8, 1.08, 0.045, 0.045), "ok"},
      {AmbientLaw::sargin(3.8e7, -1.0, nan, 0.0035), "ecm must be > 0"},
      {AmbientLaw::sargin(3.8e7, 3.3e10, 0.0023, 0.002), "eps_u must exceed the yield strain f_y/E"},
      {AmbientLaw::sargin(3.8e7, 3.3e10, 0.0023, 0.0023), "ok"},
  };
  // Several rows expect the same text, so the row index is needed to tell which one failed.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(msg(cases[i].r), cases[i].text) << "case " << i;

  auto h = [](HystereticFiberLaw::R r) { return r.ok() ? std::string("ok") : r.error().message(); };
  // The interval is half open: b = 1 is refused, and b = 0, perfect plasticity, is accepted on the
  // next line.
  EXPECT_EQ(h(HystereticFiberLaw::steel_kinematic(2e11, 5e8, 1.0)), "hardening ratio b = E_t/E must lie in [0, 1)");
  EXPECT_EQ(h(HystereticFiberLaw::steel_kinematic(2e11, 5e8, 0.0)), "ok");
  EXPECT_EQ(h(HystereticFiberLaw::concrete_no_tension(2e7, 0.004, 0.0035, 2, 3e10)),
            "eps_cu2 must not be below eps_c2");
  // This text prints the strength without a unit, unlike the ambient law's, so the two messages
  // cannot share one expected string.
  EXPECT_EQ(h(HystereticFiberLaw::ec2_concrete_no_tension(9.5e7, 2e7, 3e10)),
            "f_ck = 95000000 is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]");
  EXPECT_EQ(h(HystereticFiberLaw::ec2_concrete_no_tension(5e7, 2e7, 0.0)), "e_unl must be > 0");
}

TEST(AmbientLaws, Table31MatchesPublishedRows) {
  // fck MPa, eps_c2 (permille), eps_cu2 (permille), n: EN 1992-1-1 Table 3.1.
  const double rows[][4] = {{12, 2.0, 3.5, 2.0},  {50, 2.0, 3.5, 2.0},  {55, 2.2, 3.1, 1.75},
                            {60, 2.3, 2.9, 1.6},  {70, 2.4, 2.7, 1.45}, {80, 2.5, 2.6, 1.4},
                            {90, 2.6, 2.6, 1.4}};
  for (const auto& r : rows) {
    // The rows are in MPa and permille while table31 takes Pa and returns plain strains, hence the
    // factors 1e6 and 1000. The tolerances leave room for the rounding of the printed rows.
    const auto t = vlx_fiber::ambient::table31(r[0] * 1e6);
    EXPECT_NEAR(t.eps_c2 * 1000, r[1], 0.1) << r[0];
    EXPECT_NEAR(t.eps_cu2 * 1000, r[2], 0.1) << r[0];
    EXPECT_NEAR(t.n, r[3], 0.05) << r[0];
  }
  // At 50 MPa the constant values must come out exactly, and one pascal more must already give
  // less, so the boundary belongs to the lower branch.
  const auto at50 = vlx_fiber::ambient::table31(5e7);
  EXPECT_EQ(at50.n, 2.0);
  EXPECT_EQ(at50.eps_cu2, 0.0035);
  const auto above = vlx_fiber::ambient::table31(5e7 + 1.0);
  EXPECT_LT(above.n, 2.0);
  EXPECT_LT(above.eps_cu2, 0.0035);
}

// KinkConventionsAndLimits picks these laws by position and repeats their parameters in its
// expected values, so a new law belongs at the end and a changed number must be changed there too.
std::vector<AmbientLaw> sample_laws() {
  return {ok(AmbientLaw::parabola_rectangle(6e7, 4e7)),  // non-integer exponent
          ok(AmbientLaw::bilinear(2e11, 5e8, 0.05)),
          ok(AmbientLaw::concrete_tension_softening(3e7, 0.002, 0.0035, 2.0, 3e10, 2.9e6, 100.0, 0.1)),
          ok(AmbientLaw::ec2_strain_hardening(2e11, 5e8, 1.08, 0.05, 0.045)),
          ok(AmbientLaw::sargin(3.8e7, 3.3e10, 0.0023, 0.0035))};
}

TEST(AmbientLaws, TangentIsDerivativeOfStressOffKinks) {
  const auto laws = sample_laws();
  // No strain may sit on a kink, where the two one-sided slopes differ. Steel yields at 0.0025,
  // between 0.002 and 0.004, and 0.0448 stays just below the hardening law's limit of 0.045.
  const double strains[] = {-0.0034, -0.0031, -0.0021, -0.0015, -0.0007, -1e-5, 1e-5, 5e-5, 1e-4,
                            0.0004,  0.0012,  0.002,   0.004,   0.03,    -0.03, 0.0448};
  for (size_t l = 0; l < laws.size(); ++l) {
    const auto& law = laws[l];
    for (double e : strains) {
      const double h = 1e-9;
      const double fd = (law.stress(e + h) - law.stress(e - h)) / (2 * h);
      const double t = law.tangent(e);
      // The tolerance scales with the largest slope of the law, not the local one, because the
      // local tangent is zero on plateaus and a relative tolerance would vanish there.
      EXPECT_NEAR(t, fd, 1e-6 * std::max(law.tangent_sup(), 1.0)) << "law " << l << " eps " << e;
    }
  }
}

// The strain energy of each law is the integral of its stress from zero
// (Simpson on a fine grid, the kinks of the laws included), past the
// crushing and ultimate strains too.
TEST(AmbientLaws, EnergyIsTheIntegralOfTheStress) {
  const auto laws = sample_laws();
  const double strains[] = {-0.05, -0.0034, -0.0021, -0.0007, -1e-5, 1e-5, 1e-4, 0.0012, 0.004, 0.03, 0.06};
  for (size_t l = 0; l < laws.size(); ++l) {
    const auto& law = laws[l];
    for (double e : strains) {
      // Simpson's rule needs an even number of intervals. The count is large because of stress
      // jumps: at e = -0.05 the step is 2.5e-7, so a drop of 4e7 at crushing can cost the sum
      // about 10, which is near the tolerance.
      const int n = 200000;
      // The step keeps the sign of e, so compression multiplies a negative stress by a negative
      // step and the energy comes out positive.
      const double h = e / n;
      double sum = law.stress(0.0) + law.stress(e);
      for (int k = 1; k < n; ++k) sum += (k % 2 ? 4.0 : 2.0) * law.stress(k * h);
      const double integral = sum * h / 3.0;
      // Beyond crushing the stress at e is zero, so the 1e6 floor keeps the scale above zero: at e
      // = -0.05 it is 0.05 * 1e6 = 5e4.
      const double scale = std::fabs(e) * std::max(std::fabs(law.stress(e)), 1e6);
      EXPECT_NEAR(law.energy(e), integral, 1e-4 * std::max(std::fabs(integral), 1e-3 * scale)) << "law " << l << " eps " << e;
    }
    EXPECT_EQ(law.energy(0.0), 0.0);
  }
}

TEST(AmbientLaws, KinkConventionsAndLimits) {
  const auto laws = sample_laws();
  const auto& pr = laws[0];
  const auto& bl = laws[1];
  const auto& ts = laws[2];
  const auto& sh = laws[3];
  const auto& sg = laws[4];
  const double ey = 5e8 / 2e11;
  // The hardening slope is 4e7 / 0.0475, about 8.42e8. It is later compared with EXPECT_EQ, so
  // rearranging this expression could change the last bit and fail the test.
  const double slope = (1.08 * 5e8 - 5e8) / (0.05 - ey);
  struct Kink {
    const AmbientLaw* law;
    double eps, tangent;
  };
  // At yield the tangent is that of the branch beyond it: zero for the bilinear law, the hardening
  // slope for the other steel. At zero strain the two concretes without a tension branch give
  // zero, and the softening one its elastic 3e10.
  const Kink kinks[] = {{&pr, 0.0, 0.0},   {&bl, ey, 0.0},      {&bl, -ey, 0.0},   {&ts, 0.0, 3e10},
                        {&sh, ey, slope},  {&sh, 0.045, 0.0},   {&sg, 0.0, 0.0},   {&sg, -0.0036, 0.0}};
  for (const auto& k : kinks) EXPECT_EQ(k.law->tangent(k.eps), k.tangent) << k.eps;

  // The parabola reaches the plateau, holds it to eps_cu2 and crushes beyond.
  EXPECT_EQ(pr.stress(-pr.p[1]), -4e7);
  // The limit itself still carries full stress, and 0.01% more gives none. The strain is read from
  // the law's own parameter, since a rounded table value could land on the wrong side of the drop.
  EXPECT_EQ(pr.stress(-pr.p[2]), -4e7);
  EXPECT_EQ(pr.stress(-pr.p[2] * 1.0001), 0.0);
  EXPECT_EQ(bl.stress(0.5), 5e8);  // the plateau continues beyond eps_u
  // The strain limits are reported symmetrically and do not cut the stress; without an eps_u the
  // law reports none.
  EXPECT_EQ(*bl.eps_min(), -0.05);
  EXPECT_EQ(*bl.eps_max(), 0.05);
  EXPECT_FALSE(ok(AmbientLaw::bilinear(2e11, 5e8, std::nullopt)).eps_min().has_value());
  // The stress has run out at this strain, yet no upper strain limit is reported.
  EXPECT_EQ(ts.stress(ts.p[6]), 0.0);
  EXPECT_FALSE(ts.eps_max().has_value());
  // Past eps_ud the stress holds the value reached there, 5e8 + 4e7 * 0.0425 / 0.0475 = 5.358e8,
  // rather than climbing to 5.4e8.
  EXPECT_DOUBLE_EQ(sh.stress(0.09), 5e8 + slope * (0.045 - ey));
  EXPECT_NEAR(sg.tangent_sup(), 1.05 * 3.3e10, 1e-3);
  EXPECT_DOUBLE_EQ(sg.stress(-0.0023), -3.8e7);  // peak at eps_c1
}

TEST(HystereticLaws, SteelCycleFollowsKinematicBounds) {
  const double e = 2e11, fy = 4e8, b = 0.02, ey = fy / e, et = e * b;
  const auto law = HystereticFiberLaw::steel_kinematic(e, fy, b).value();
  // Closed form: the stress runs elastically between the lines
  // sigma = +-fy + et (eps -+ ey).
  auto upper = [&](double eps) { return fy + et * (eps - ey); };
  auto lower = [&](double eps) { return -fy + et * (eps + ey); };
  // Three legs run 0 to 3 ey, down to -3 ey and back up, all in steps of ey / 20. The later legs
  // start at k = 1 so that a turning point is not repeated.
  std::vector<double> path;
  for (int k = 0; k <= 60; ++k) path.push_back(3 * ey * k / 60.0);
  for (int k = 1; k <= 120; ++k) path.push_back(3 * ey - 6 * ey * k / 120.0);
  for (int k = 1; k <= 120; ++k) path.push_back(-3 * ey + 6 * ey * k / 120.0);
  auto state = law.initial_state();
  double sigma = 0.0, prev = 0.0;
  for (double eps : path) {
    // An elastic trial is cut back to the two bounds. They stay 2 fy (1 - b) = 7.84e8 apart, so
    // clamp gets a lower bound below the upper one.
    sigma = std::clamp(sigma + e * (eps - prev), lower(eps), upper(eps));
    prev = eps;
    const auto next = law.update(state, eps);
    ASSERT_TRUE(next.ok());
    EXPECT_NEAR(next.value().sigma, sigma, 1e-6 * fy) << eps;
    state = next.value();
  }
  // After the full cycle the stress is back on the upper line at 4e8 + 4e9 * 0.004 = 4.16e8, with
  // no drift.
  EXPECT_NEAR(state.sigma, upper(3 * ey), 1e-6 * fy);

  // A state of the other kind and a NaN strain are refused, in that order.
  const auto concrete = HystereticFiberLaw::concrete_no_tension(2e7, 0.002, 0.0035, 2, 3e10).value();
  EXPECT_EQ(law.update(concrete.initial_state(), NAN).error().message(), "eps must be finite");
  EXPECT_EQ(law.update(concrete.initial_state(), 0.0).error().message(),
            "the supplied fibre state does not match the law (steel state vs concrete law or vice-versa)");
}

TEST(HystereticLaws, ConcreteUnloadsReopensAndCrushes) {
  const auto law = HystereticFiberLaw::concrete_no_tension(2e7, 0.002, 0.0035, 2, 3e10).value();
  auto s = law.initial_state();
  // Each call replaces the captured state, so the strains below form one history and cannot be
  // reordered.
  auto step = [&](double eps) {
    s = law.update(s, eps).value();
    return s.sigma;
  };
  EXPECT_EQ(step(-0.003), -2e7);
  // Unloading from -0.003 at slope 3e10 reaches zero stress at -0.002333. At -0.0025 the stress is
  // therefore -5e6, and after the crack has opened the same line gives -1.7e7 at -0.0029.
  const double reopen = -0.003 + 2e7 / 3e10;
  EXPECT_NEAR(step(-0.0025), (-0.0025 - reopen) * 3e10, 1e-3);
  EXPECT_EQ(step(-0.001), 0.0);  // crack open
  EXPECT_NEAR(step(-0.0029), (-0.0029 - reopen) * 3e10, 1e-3);
  // The reloading line would give -2.6e7 here, so the envelope caps it at -2e7.
  EXPECT_EQ(step(-0.0032), -2e7);  // back on the envelope
  EXPECT_EQ(step(-0.004), 0.0);    // crushed
  EXPECT_EQ(step(-0.0039), 0.0);
  EXPECT_EQ(step(-0.005), 0.0);
}

}  // namespace
