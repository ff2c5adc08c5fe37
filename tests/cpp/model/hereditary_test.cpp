// Kelvin-chain fits, the non-negative least-squares solver behind them, the
// compliance kernel and the creep date grids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/creep.hpp"
#include "model/hereditary.hpp"

using namespace vlx_model::hereditary;
using vlx_model::creep::ConcreteCode;
using vlx_model::creep::TimeDependentConcrete;

namespace {

// Checks numerical results against independently obtained values: reference solutions, closed
// forms and hand-worked grids. The helpers rebuild the least-squares matrix, residual and gradient
// apart from the solver, so a wrong answer cannot vouch for itself. Solver tests pass matrices
// straight to nnls_active_set, while the fit tests go from a concrete law through KelvinChain to
// phi and compare that with the law's own creep coefficient. Fallible calls return a result
// object, which is tested with ok() before its value is used in the longer checks, and refusals
// are compared by their full message text. The tests share no mutable state and can run in any
// order.
TimeDependentConcrete ec2_c40() {
  TimeDependentConcrete c;
  c.code = ConcreteCode::Ec2;
  c.fck = 40.0;
  return c;
}

// Cuts a row-major list into rows of n values, so 72 values with n = 6 give 12 rows. The length
// must be a multiple of n, since a short last row would read past the end, and n = 0 would never
// advance the loop.
std::vector<std::vector<double>> rows_of(const std::vector<double>& flat, std::size_t n) {
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i < flat.size(); i += n) rows.emplace_back(flat.begin() + i, flat.begin() + i + n);
  return rows;
}

// Forms Ax - b row by row and returns its Euclidean length. The column count comes from x, so
// every row needs at least x.size() entries, and b needs one entry per row.
double residual_norm(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                     const std::vector<double>& x) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    double r = -b[i];
    for (std::size_t j = 0; j < x.size(); ++j) r += a[i][j] * x[j];
    s += r * r;
  }
  return std::sqrt(s);
}

// Kelvin basis on the default grids.
std::vector<std::vector<double>> kelvin_basis(const KelvinFitOptions& o) {
  std::vector<std::vector<double>> a;
  for (double d : o.durations) {
    std::vector<double> row;
    // One row per duration and one column per retardation time. An entry is 1 - exp(-1), about
    // 0.632, when d equals tau, and tends to 1 once d is much longer, which is why columns of
    // neighbouring short times look alike.
    for (double tau : o.taus) row.push_back(1.0 - std::exp(-d / tau));
    a.push_back(row);
  }
  return a;
}

// Karush-Kuhn-Tucker conditions of min ||Ax - b||, x >= 0: with the gradient
// w = A^T (b - A x), w_j = 0 where x_j > 0 and w_j <= 0 where x_j = 0.
void expect_kkt(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                const std::vector<double>& x, double tol) {
  // The problem is convex, so these conditions are sufficient as well as necessary: a vector that
  // meets them is a global minimum even where no reference solution is at hand.
  for (std::size_t j = 0; j < x.size(); ++j) {
    double w = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      double r = b[i];
      for (std::size_t k = 0; k < x.size(); ++k) r -= a[i][k] * x[k];
      w += a[i][j] * r;
    }
    EXPECT_GE(x[j], 0.0) << j;
    // The exact comparison relies on the solver returning a true 0.0 for a coefficient held at its
    // bound. A tiny positive leftover would be judged by the stricter two-sided test.
    if (x[j] > 0.0) {
      EXPECT_NEAR(w, 0.0, tol) << j;
    } else {
      // A negative gradient is fine at a bound: raising that coefficient from zero would only
      // increase the residual. A positive one would mean the solver stopped too early.
      EXPECT_LE(w, tol) << j;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- NNLS

TEST(Nnls, AgreesWithScipyOnASystemWithActiveBounds) {
  // tests/cpp/model/fixtures/nnls_reference.py, system 1 (scipy.optimize.nnls).
  const std::vector<double> a_flat = {-0.6207182055921117, 0.9997426571824171, 0.17332179764364808, 0.6702010440492991, -0.4685756176505409, -0.7750375247946284, 0.5720503850733247, 0.039884227400442285, 0.8725282242649517, 0.2889738978628036, -0.6085592637436381, 0.016634258327456353, 0.3546757301922241, 0.5644183246620784, -0.42731619471601046, 0.5831143763046305, -0.15711214011333108, 0.6939814927950751, 0.18883194839312267, -0.6862527869821871, 0.8675970291031616, 0.2926603982126541, -0.7437907032491198, 0.8443811524195952, 0.7959145495180633, -0.3086939946457319, 0.7709675577098634, -0.44321013220409555, 0.38695803465428424, -0.8908243326220133, -0.3562655216942803, -0.4099189877836389, 0.8462990769177652, -0.7053081172301201, -0.5582343478468588, -0.0653383951405846, 0.9812709013603009, 0.09269036316141555, -0.8818585994374579, 0.003373217959283359, -0.016551332745678993, -0.8559725595044636, -0.13469600902105294, 0.06232358317929876, -0.27156580497086735, -0.36896817866684817, 0.5552014915172465, 0.27176954104116446, 0.3821803282418721, 0.7516569983208401, 0.3476825511357282, -0.031197614520608985, -0.25158769672316583, -0.38482179402332983, -0.9313518883852299, -0.908195126045124, 0.3984498959151781, 0.32568186047433434, -0.339683526134023, -0.06251224990784476, 0.8961572207322228, 0.8840602287929216, -0.6779403655317318, 0.5127460088138704, -0.8157467376906438, 0.560788774620766, 0.002430565221263059, -0.23864139684359054, 0.4524683809336296, 0.11131164744681632, 0.5952829139355929, 0.6562729565263399};
  const std::vector<double> b = {-0.4177738380522258, 0.43221188224766816, -0.5638216710837725, 0.004905289085090914, -0.354738049675029, -0.1216400774699018, 0.5506608689482004, -0.1474273399781536, 0.965395534147546, -0.6308389685655647, -0.29778739497078366, -0.7973982240328332};
  // The three trailing zeros are the bounds that are active at the solution; the first three
  // coefficients are free.
  const std::vector<double> x_scipy = {0.27467310914674814, 0.08584918190697177, 0.020331922316050424, 0.0, 0.0, 0.0};
  const double rnorm_scipy = 1.6686187673807256;

  auto a = rows_of(a_flat, 6);
  auto x = nnls_active_set(a, b, 6);
  // The fatal form of the assertion leaves the test here on an error, so the dereferences below
  // have a value to read.
  ASSERT_TRUE(x.ok()) << x.error().message();
  for (std::size_t j = 0; j < 6; ++j) {
    EXPECT_NEAR((*x)[j], x_scipy[j], 1e-12) << j;
    if (x_scipy[j] == 0.0) {
      EXPECT_EQ((*x)[j], 0.0) << j;  // bounds held exactly
    }
  }
  EXPECT_NEAR(residual_norm(a, b, *x), rnorm_scipy, 1e-12);
  // This holds without the reference numbers, so it would also expose a mistake made when copying
  // them.
  expect_kkt(a, b, *x, 1e-12);
}

TEST(Nnls, AgreesWithScipyOnTheKelvinBasis) {
  // Same script, system 2: default Kelvin grids against the EN 1992-1-1
  // creep of a C40 loaded at 28 days.  The basis is nearly collinear, so
  // the coefficients are compared loosely and the residual tightly.
  const std::vector<double> x_scipy = {0.06257210993283965, 0.0, 0.027875028229116573, 0.042252990185965185, 0.05011896682284558, 0.07849610638930911, 0.10702303640772566, 0.15447848883342952, 0.23365370828625254, 0.31103812721494284, 0.21567560230008592, 0.08686682238270084, 0.03464408028852907, 0.0, 0.017800624921430797};
  const double rnorm_scipy = 0.00877389964734012;

  KelvinFitOptions o = KelvinFitOptions::defaults();
  auto a = kelvin_basis(o);
  TimeDependentConcrete law = ec2_c40();
  std::vector<double> b;
  // Durations count from loading, whereas the law takes concrete ages. A duration of 10 days
  // therefore becomes age 38 for a loading at 28.
  for (double d : o.durations) b.push_back(law.creep_coefficient(28.0 + d, 28.0));
  auto x = nnls_active_set(a, b, o.taus.size());
  ASSERT_TRUE(x.ok()) << x.error().message();
  EXPECT_NEAR(residual_norm(a, b, *x), rnorm_scipy, 1e-9);
  for (std::size_t j = 0; j < x_scipy.size(); ++j) {
    EXPECT_NEAR((*x)[j], x_scipy[j], 1e-6) << j;
    // Compares which coefficients are exactly zero, here the second and the fourteenth. The
    // tolerance above would let a coefficient of 1e-9 pass for zero; this line does not.
    EXPECT_EQ((*x)[j] == 0.0, x_scipy[j] == 0.0) << j;
  }
  expect_kkt(a, b, *x, 1e-10);
}

TEST(Nnls, DegenerateAndBrokenInputs) {
  // Zero matrix: the zero vector (no column can reduce the residual).
  auto zero = nnls_active_set({{0, 0}, {0, 0}, {0, 0}}, {1, 2, 3}, 2);
  // With a zero matrix the gradient A^T b is (0, 0), so the start vector is already optimal and
  // counts as a success, although the residual stays at the norm of b.
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(*zero, (std::vector<double>{0.0, 0.0}));

  // b pulls every coefficient below zero: no non-negative series fits.
  auto negative = nnls_active_set({{1, 0}, {1, 0}, {0, 1}}, {-1, -1, -1}, 2);
  // At x = 0 the gradient A^T b is (-2, -1). Every column is pushed below zero, and this is
  // reported as an error instead of an all-zero fit.
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error().message(),
            "Kelvin-chain fit degenerated: no non-negative Dirichlet series fits the compliance on "
            "the given retardation times");

  // One column useless, one pulled negative: zero is a legitimate answer.
  auto mixed = nnls_active_set({{0, 1}, {0, 1}}, {-1, -1}, 2);
  // Here A^T b is (0, -2). The first column is indifferent rather than pushed negative, which is
  // what separates this success from the refusal above.
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(*mixed, (std::vector<double>{0.0, 0.0}));

  // Exact non-negative solution is recovered, a duplicated column included.
  auto exact = nnls_active_set({{1, 0, 0}, {0, 1, 1}, {1, 1, 1}}, {2, 3, 5}, 3);
  ASSERT_TRUE(exact.ok());
  EXPECT_NEAR((*exact)[0], 2.0, 1e-14);
  // The last two columns are identical, so any split of 3 between them fits equally well. Only
  // their sum is determined, and asserting single values would tie the test to the solver's
  // pivoting.
  EXPECT_NEAR((*exact)[1] + (*exact)[2], 3.0, 1e-14);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Non-finite data comes back as an ordinary error, while the ragged matrix below is a broken
  // calling contract and panics.
  EXPECT_FALSE(nnls_active_set({{1, nan}, {0, 1}}, {1, 1}, 2).ok());
  EXPECT_FALSE(nnls_active_set({{1, 0}, {0, 1}}, {1, INFINITY}, 2).ok());
  EXPECT_THROW((void)nnls_active_set({{1, 0}, {0}}, {1, 1}, 2), vlx_base::Panic);
}

// ---------------------------------------------------------------- fit

TEST(KelvinFit, ReproducesTheLawAtItsSamplesUnderSeveralCodes) {
  std::vector<TimeDependentConcrete> laws;
  laws.push_back(ec2_c40());
  TimeDependentConcrete ceb = ec2_c40();
  ceb.code = ConcreteCode::Ceb90;
  ceb.rh = 50;
  laws.push_back(ceb);
  TimeDependentConcrete bpel = ec2_c40();
  bpel.code = ConcreteCode::Bpel91;
  laws.push_back(bpel);
  TimeDependentConcrete fib = ec2_c40();
  fib.code = ConcreteCode::Fib2010;
  fib.h0 = 500;
  laws.push_back(fib);

  KelvinFitOptions o = KelvinFitOptions::defaults();
  for (const TimeDependentConcrete& law : laws) {
    auto chain = KelvinChain::fit_default(law);
    ASSERT_TRUE(chain.ok()) << chain.error().message();
    // One coefficient row per default loading age, each with one entry per default retardation
    // time, hence 12 rows of 15.
    ASSERT_EQ(chain->coeffs.size(), 12u);
    for (std::size_t a = 0; a < o.ages.size(); ++a) {
      double t0 = o.ages[a];
      ASSERT_EQ(chain->coeffs[a].size(), 15u);
      for (double c : chain->coeffs[a]) EXPECT_GE(c, 0.0);
      // The error bound is relative to the peak creep at this age. Were all the samples zero, the
      // strict comparison would read 0 < 0 and fail, so an empty law cannot pass unnoticed.
      double worst = 0.0, top = 0.0;
      for (double d : o.durations) {
        double want = law.creep_coefficient(t0 + d, t0);
        // Loading ages are taken from the fitted grid, so no interpolation between ages enters and
        // the difference is the error of the Dirichlet series alone.
        worst = std::max(worst, std::fabs(chain->phi(t0 + d, t0).value() - want));
        top = std::max(top, want);
      }
      // A half-decade Dirichlet series follows these laws to within 0.5 %
      // of their peak; the fib basic creep of a one-day-old concrete has
      // already risen steeply before the shortest retardation time (1.4 %).
      EXPECT_LT(worst, 0.02 * top) << "code " << static_cast<int>(law.code) << " t0 " << t0;
    }
  }
}

TEST(KelvinFit, IsDeterministic) {
  TimeDependentConcrete law = ec2_c40();
  law.rh = 55;
  auto first = KelvinChain::fit_default(law);
  auto second = KelvinChain::fit_default(law);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_EQ(first->coeffs.size(), second->coeffs.size());
  // Bit patterns are compared because == on doubles treats 0.0 and -0.0 as equal. The size check
  // above covers only the outer list.
  for (std::size_t a = 0; a < first->coeffs.size(); ++a)
    for (std::size_t i = 0; i < first->coeffs[a].size(); ++i)
      EXPECT_EQ(std::bit_cast<uint64_t>(first->coeffs[a][i]), std::bit_cast<uint64_t>(second->coeffs[a][i]));
  EXPECT_TRUE(*first == *second);
}

TEST(KelvinFit, GridsAreCheckedInOrderBeforeFitting) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> ages, taus, durations;
    std::string message;
  };
  // Several rows break more than one grid to pin down which complaint comes first. Ages {0, 1}
  // with empty taus must report the ages, and {7, NaN} must be called non-finite, not unordered,
  // although 7 < NaN is false as well.
  const Case cases[] = {
      {{28, 7}, {1}, {1}, "ages grid must be non-empty and strictly ascending"},
      {{}, {}, {}, "ages grid must be non-empty and strictly ascending"},
      {{0, 1}, {}, {}, "ages must be strictly positive, got 0"},
      {{7, 28}, {}, {0, 1}, "taus grid must be non-empty and strictly ascending"},
      {{7, 28}, {1, 1}, {1}, "taus grid must be non-empty and strictly ascending"},
      {{7, 28}, {1, 10}, {0, 1}, "durations must be strictly positive, got 0"},
      {{7, 28}, {-1, 10}, {1}, "taus must be strictly positive, got -1"},
      {{7, nan}, {1}, {1}, "ages must be finite, got NaN"},
      {{7, 28}, {1, INFINITY}, {1}, "taus must be finite, got inf"},
  };
  for (const Case& c : cases) {
    // The law is a valid one, so a refusal can only stem from the grids. The braces fill ages,
    // taus and durations by position.
    auto chain = KelvinChain::fit(ec2_c40(), KelvinFitOptions{c.ages, c.taus, c.durations});
    ASSERT_FALSE(chain.ok()) << c.message;
    EXPECT_EQ(chain.error().message(), c.message);
  }
}

TEST(KelvinFit, BrokenLawIsRefusedByItsParameter) {
  // The parameter is named, not the fit's first non-finite sample.
  struct Case {
    // A pointer to member lets each table row choose which field of the law to spoil.
    double TimeDependentConcrete::*field;
    double value;
    std::string message;
  };
  const Case cases[] = {
      {&TimeDependentConcrete::fck, std::numeric_limits<double>::quiet_NaN(), "concrete law: fck = NaN is not finite"},
      {&TimeDependentConcrete::h0, 0.0, "concrete law: h0 = 0 must be the notional size 2A/u in mm, at least 10 mm"},
      {&TimeDependentConcrete::rh, 150.0,
       "concrete law: rh = 150 must be a relative humidity in percent, from 40 to 100 (the laws' range)"},
      {&TimeDependentConcrete::fck, -5.0,
       "concrete law: fck = -5 is outside 12 to 90 MPa, the range of the EN 1992 law (strength classes C12/15 to "
       "C90/105); fck is in MPa"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh valid law, so exactly one parameter is wrong and the message
    // must name that one.
    TimeDependentConcrete law = ec2_c40();
    law.*c.field = c.value;
    auto chain = KelvinChain::fit_default(law);
    ASSERT_FALSE(chain.ok()) << c.message;
    EXPECT_EQ(chain.error().message(), c.message);
  }
}

TEST(KelvinFit, DefaultGrids) {
  KelvinFitOptions o = KelvinFitOptions::defaults();
  EXPECT_EQ(o.ages, (std::vector<double>{1, 3, 7, 14, 28, 56, 112, 224, 448, 896, 1792, 3650}));
  ASSERT_EQ(o.taus.size(), 15u);
  EXPECT_DOUBLE_EQ(o.taus.front(), 0.01);
  // The times advance by half a decade from 0.01: index 3 is 10^(-2 + 1.5), and index 14 is 10^(-2
  // + 7) = 1e5.
  EXPECT_DOUBLE_EQ(o.taus[3], std::pow(10.0, -0.5));
  EXPECT_DOUBLE_EQ(o.taus.back(), 1e5);
  ASSERT_EQ(o.durations.size(), 64u);
  EXPECT_NEAR(o.durations.front(), 0.01, 1e-17);
  EXPECT_NEAR(o.durations.back(), 30000.0, 1e-9);
  // Durations are spaced geometrically. The span 30000 / 0.01 = 3e6 is divided over 63 intervals,
  // giving a constant ratio of about 1.267.
  for (std::size_t k = 1; k < 64; ++k)
    EXPECT_NEAR(o.durations[k] / o.durations[k - 1], std::pow(3e6, 1.0 / 63.0), 1e-12);
}

// ---------------------------------------------------------------- kernel

TEST(KelvinChainKernel, CoefficientsAndPhi) {
  KelvinChain chain;
  chain.taus = {1.0, 100.0};
  chain.ages = {10.0, 100.0, 1000.0};
  chain.coeffs = {{1.0, 2.0}, {0.5, 1.0}, {0.25, 0.0}};

  // Ages outside the grid take the nearest end row: 1 day uses the row of 10 days, and 5000 days
  // the row of 1000. No extrapolation takes place.
  EXPECT_EQ(chain.coeffs_at(1.0).value(), chain.coeffs[0]);
  EXPECT_EQ(chain.coeffs_at(10.0).value(), chain.coeffs[0]);
  EXPECT_EQ(chain.coeffs_at(100.0).value(), chain.coeffs[1]);
  EXPECT_EQ(chain.coeffs_at(5000.0).value(), chain.coeffs[2]);
  // Linear in ln(age): sqrt(10 * 100) sits halfway.
  auto mid = chain.coeffs_at(std::sqrt(1000.0)).value();
  // Halfway between the first two rows: (1 + 0.5) / 2 = 0.75, and for the second term (2 + 1) / 2
  // = 1.5.
  EXPECT_NEAR(mid[0], 0.75, 1e-14);
  EXPECT_NEAR(mid[1], 1.5, 1e-14);

  // Creep is exactly zero at the moment of loading and before it, so callers may ask for t earlier
  // than t0 without getting negative values.
  EXPECT_EQ(chain.phi(50.0, 50.0).value(), 0.0);
  EXPECT_EQ(chain.phi(40.0, 50.0).value(), 0.0);
  // Loading at 100 selects the row {0.5, 1}. The 30 days elapsed, divided by the retardation times
  // 1 and 100, give the exponents 30 and 0.3.
  double want = 0.5 * (1 - std::exp(-30.0)) + 1.0 * (1 - std::exp(-0.3));
  EXPECT_NEAR(chain.phi(130.0, 100.0).value(), want, 1e-15);

  // Calling through the base reference checks that the interface reaches the same computation as
  // the concrete chain.
  const vlx_model::hereditary::ComplianceKernel& kernel = chain;
  EXPECT_EQ(kernel.phi(130.0, 100.0).value(), chain.phi(130.0, 100.0).value());

  KelvinState s = chain.state();
  EXPECT_EQ(s.taus, chain.taus);
  // A new state carries one zero per retardation time in both lists, so it starts with no creep
  // history.
  EXPECT_EQ(s.partial, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(s.targets, (std::vector<double>{0.0, 0.0}));
}

TEST(KelvinChainKernel, NonFiniteAgesAreRefused) {
  KelvinChain chain;
  chain.taus = {1.0};
  chain.ages = {10.0, 100.0};
  chain.coeffs = {{1.0}, {2.0}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_FALSE(chain.coeffs_at(nan).ok());
  EXPECT_EQ(chain.coeffs_at(nan).error().message(), "loading age t0 must be finite, got NaN");
  // Minus infinity is refused, although a finite age below the grid is accepted and held at the
  // first row.
  EXPECT_EQ(chain.coeffs_at(-INFINITY).error().message(), "loading age t0 must be finite, got -inf");
  EXPECT_EQ(chain.phi(50.0, nan).error().message(), "loading age t0 must be finite, got NaN");
  EXPECT_EQ(chain.phi(nan, 20.0).error().message(), "observation age t must be finite, got NaN");
  // An infinite observation age is not read as a request for the final creep value.
  EXPECT_EQ(chain.phi(INFINITY, 20.0).error().message(), "observation age t must be finite, got inf");
}

// ---------------------------------------------------------------- dates

TEST(AgingDates, BlocksOfFourDoublingSteps) {
  // Steps run 1, 1, 1, 1, then 2 four times, then 4, 8 and 16. After 92 the next step would land
  // on 108, so the end date 100 closes the list instead.
  EXPECT_EQ(aging_dates(0, 100, 1).value(),
            (std::vector<double>{1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 28, 36, 44, 52, 60, 76, 92, 100}));
  EXPECT_EQ(aging_dates(0, 10, 1).value(), (std::vector<double>{1, 2, 3, 4, 6, 8, 10}));
  // Four steps of 0.5 reach 30; the doubled step would overshoot to 31 and is cut to the end. In
  // the case above, 10 falls on a regular step and appears once.
  EXPECT_EQ(aging_dates(28, 30.5, 0.5).value(), (std::vector<double>{28.5, 29, 29.5, 30, 30.5}));
  EXPECT_TRUE(aging_dates(5, 5, 1).value().empty());
}

TEST(AgingDates, Errors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start, end, d0;
    std::string message;
  };
  const Case cases[] = {
      {10, 5, 1, "date generator span goes backward: end 5 < start 10 (days)"},
      {0, 5, 0, "aging seed increment d0 must be strictly positive, got 0"},
      {0, 5, -0.5, "aging seed increment d0 must be strictly positive, got -0.5"},
      {nan, 5, 1, "date generator start must be finite, got NaN"},
      {0, nan, 1, "date generator end must be finite, got NaN"},
      {0, INFINITY, 1, "date generator end must be finite, got inf"},
      {0, 5, nan, "aging seed increment d0 must be finite, got NaN"},
      {0, 5, INFINITY, "aging seed increment d0 must be finite, got inf"},
      // Steps stop doubling at 2^31 d0, so a tiny d0 cannot cross the span.
      {0, 1, 1e-30,
       "aging seed increment d0 (span/d0 ratio overflows the generator) must be strictly positive, "
       "got 1e-30"},
  };
  for (const Case& c : cases) {
    auto r = aging_dates(c.start, c.end, c.d0);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // The cap allows exactly 100000 dates below the end.
  double d0 = 1.0;
  // Dates below end after 100000 steps: the sum of 4 d0 2^b over full blocks.
  double last = 0.0;
  // Step k has length 2^(k / 4) with integer division and the exponent held at 31. The first eight
  // steps sum to 4 + 8 = 12, the eighth date of the 100-day list above.
  for (int k = 0; k < 100000; ++k) last += std::ldexp(d0, std::min(k / 4, 31));
  auto at_cap = aging_dates(0, last + 1.0, d0);
  ASSERT_TRUE(at_cap.ok());
  // The end lies one day past the last regular date, so it is appended as an extra entry: 100000 +
  // 1. The sums are whole numbers below 2^53, which makes the exact comparison of the last date
  // valid.
  EXPECT_EQ(at_cap->size(), 100001u);
  EXPECT_EQ(at_cap->back(), last + 1.0);
}

TEST(ConstructionDates, EvenStepsOfFourToEightDays) {
  auto twenty = construction_dates(0, 20).value();
  // Three steps of 6.67 days: two would be 10 days each, above the 8-day limit. Likewise 100 days
  // need 13 steps of about 7.69, as 12 would give 8.33.
  ASSERT_EQ(twenty.size(), 3u);
  EXPECT_DOUBLE_EQ(twenty[0], 20.0 / 3.0);
  EXPECT_DOUBLE_EQ(twenty[1], 40.0 / 3.0);
  EXPECT_EQ(twenty[2], 20.0);
  auto hundred = construction_dates(0, 100).value();
  ASSERT_EQ(hundred.size(), 13u);
  for (std::size_t k = 0; k + 1 < hundred.size(); ++k)
    EXPECT_NEAR(hundred[k], (k + 1) * 100.0 / 13.0, 1e-12);
  // The final date must equal the requested end exactly, not merely within rounding, so the loop
  // above leaves it out.
  EXPECT_EQ(hundred.back(), 100.0);
  // A span shorter than the 4-day minimum still yields one date, its end.
  EXPECT_EQ(construction_dates(0, 3).value(), (std::vector<double>{3}));
  EXPECT_EQ(construction_dates(0, 6).value(), (std::vector<double>{6}));
  EXPECT_EQ(construction_dates(10, 14).value(), (std::vector<double>{14}));
  EXPECT_TRUE(construction_dates(5, 5).value().empty());
}

TEST(ConstructionDates, Errors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start, end;
    std::string message;
  };
  // In the fourth row both ends are finite but their difference overflows to infinity, so checking
  // the ends alone would not be enough. The last row would need 1e7 / 8 = 1250000 dates.
  const Case cases[] = {
      {10, 5, "date generator span goes backward: end 5 < start 10 (days)"},
      {nan, 5, "date generator start must be finite, got NaN"},
      {0, INFINITY, "date generator end must be finite, got inf"},
      {-1.7e308, 1.7e308, "date generator span must be finite, got inf"},
      {0, 1e7, "construction date span 10000000 days would need more than 100000 dates"},
  };
  for (const Case& c : cases) {
    auto r = construction_dates(c.start, c.end);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // The cap is inclusive: 800000 days in steps of 8 give exactly 100000 dates.
  EXPECT_EQ(construction_dates(0, 800000).value().size(), 100000u);
}
