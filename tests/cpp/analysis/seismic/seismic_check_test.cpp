// The seismic checks (demand, verdicts, the order of their refusals), their
// calculation-note rows and the check error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/seismic/seismic_check.hpp"

namespace vlx_analysis::seismic {
namespace {

using vlx_analysis::Verdict;

// Pins down the arithmetic, the wording and the order of refusals of the seismic checks. The row
// tests fill the result structs by hand, so the rows are judged apart from the calculation. Later
// tests send displacement and velocity histories through the demand, verdict and residual
// functions, which give either a value or a typed error. The demand and verdict tests share kPier,
// whose peak of 0.084 over a yield of 0.021 gives a ductility of 4. The last test often breaks
// several inputs of one call at once, so the message shows which check ran first.
TEST(SeismicCheck, DuctilityRows) {
  // Filled in field order: peak 0.5 at step 42, yield 0.1, demand 0.5 / 0.1 = 5, capacity 4,
  // margin 1 - 5/4 = -0.25. Swapping two double fields of the struct would still compile here and
  // show up only as wrong row values.
  const DuctilityCheck c{0.5, 42, 0.1, 5.0, 4.0, -0.25, Verdict::Fail};
  const auto rows = ductility_check_rows(c, "P3");
  EXPECT_EQ(rows[0].quantity, "mu (ductility demand)");
  EXPECT_EQ(rows[0].value, 5.0);
  EXPECT_EQ(rows[0].unit, "");
  EXPECT_EQ(rows[0].entity, "P3, peak |delta| = 0.5 @ step 42");
  // The demand row states a measurement, not a judgement: no citation, no verdict and a margin
  // left at 0. The pass or fail belongs to the capacity row.
  EXPECT_FALSE(rows[0].citation.has_value());
  EXPECT_FALSE(rows[0].verdict.has_value());
  EXPECT_EQ(rows[0].margin, 0.0);
  EXPECT_EQ(rows[1].quantity, "mu_a (capacity)");
  EXPECT_EQ(rows[1].value, 4.0);
  EXPECT_EQ(rows[1].entity, "P3");
  // ASSERT rather than EXPECT, because the lines below dereference the optional, which is
  // undefined when it is empty.
  ASSERT_TRUE(rows[1].citation.has_value());
  // The length is fixed as a number, so an edit to the note's text is noticed even though the row
  // and kJraNote would still agree with each other.
  EXPECT_EQ(rows[1].citation->size(), 218u);
  EXPECT_EQ(*rows[1].citation, kJraNote);
  EXPECT_EQ(rows[1].verdict, Verdict::Fail);
  EXPECT_EQ(rows[1].margin, -0.25);
  // An empty label is not treated specially: the separator and the peak text follow directly, so
  // the entity starts with a comma.
  EXPECT_EQ(ductility_check_rows(c, "")[0].entity.substr(0, 17), ", peak |delta| = ");
}

TEST(SeismicCheck, ResidualRows) {
  // The margin uses the magnitude, 1 - 0.05 / 0.1 = 0.5, while the first row must still show the
  // residual with its negative sign.
  const ResidualCheck c{-0.05, 0.1, 0.5, Verdict::Pass};
  const auto rows = residual_check_rows(c, "P1", "m");
  EXPECT_EQ(rows[0].quantity, "delta_R (residual displacement)");
  EXPECT_EQ(rows[0].value, -0.05);
  EXPECT_EQ(rows[0].unit, "m");
  EXPECT_EQ(rows[0].entity, "P1");
  // Both optionals are tested for presence, so this fails if either one is set.
  EXPECT_FALSE(rows[0].citation || rows[0].verdict);
  EXPECT_EQ(rows[1].quantity, "delta_Ra (allowable)");
  EXPECT_EQ(rows[1].value, 0.1);
  EXPECT_EQ(rows[1].unit, "m");
  EXPECT_EQ(rows[1].citation, std::string(kJraNote));
  EXPECT_EQ(rows[1].verdict, Verdict::Pass);
  EXPECT_EQ(rows[1].margin, 0.5);
}

TEST(SeismicCheck, ErrorTexts) {
  using E = SeismicCheckError;
  // Each entry pairs a typed error with its complete text, number formats included: the speed
  // ratio 0.05 prints with three decimals as 0.050, the tolerance 0.02 prints as it is, and a
  // quiet NaN must read "NaN".
  const std::pair<E, std::string> cases[] = {
      {E{E::EmptyHistory{"curvature"}},
       "seismic check: empty curvature history - not a time-history result (a per-step check needs at least one "
       "response step)"},
      {E{E::NonPositiveYield{"displacement", -2.5}},
       "seismic check: displacement yield datum must be > 0 (got -2.5); mu = response/yield is undefined for a "
       "non-positive yield"},
      {E{E::CapacityNotGiven{"mu_a", std::numeric_limits<double>::quiet_NaN()}},
       "seismic check: capacity 'mu_a' must be a finite positive value (got NaN) - the JRA Part V capacity value is not held by the module; supply it explicitly (there is no default)"},
      {E{E::NonFiniteSample{"velocity", 2}},
       "seismic check: non-finite velocity sample at step 2 - a poisoned response cannot be checked"},
      {E{E::ResidualNotSettled{0.05, 0.02}},
       "seismic check: residual displacement not settled - final speed is 0.050 of the peak (> tol 0.02); the "
       "history was truncated mid-oscillation, so the final offset is not the permanent residual (extend the "
       "history or relax tol)"},
      {E{E::HistoryLengthMismatch{3, 2}},
       "seismic check: displacement history (3) and velocity history (2) differ in length - they must be the paired "
       "output of one time integration"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.message(), text);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity needs its own refusal, since a bare "> 0" test turns NaN away but lets infinity
// through.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A pier-top displacement history (m) of a damped response: the peak |0.084|
// is met twice (negative first, at step 3), the record ends at -0.012.
const std::vector<double> kPier = {0.0, 0.031, -0.052, -0.084, 0.084, 0.047, -0.020, -0.012};

TEST(SeismicCheck, DemandReadsTheFirstPeakOfTheAbsoluteResponse) {
  const auto d = ductility_demand(kPier, 0.021, Quantity::Displacement);
  ASSERT_TRUE(d.ok()) << d.error().message();
  EXPECT_EQ(d->peak_abs, 0.084);
  // Steps 3 and 4 have the same magnitude, so getting 3 means a later sample replaces the peak
  // only when it is strictly larger.
  EXPECT_EQ(d->peak_step, 3u);
  // Exact equality holds because both sides are the same double division; multiplying by a
  // reciprocal instead could differ in the last bit.
  EXPECT_EQ(d->mu, 0.084 / 0.021);
  // A history at rest has no peak: mu = 0 at step 0.
  const auto rest = ductility_demand(std::vector<double>{0.0, -0.0}, 2.5e-3, Quantity::Curvature);
  ASSERT_TRUE(rest.ok());
  // Zero response over a positive yield is a valid demand of 0, not an error; -0.0 compares equal
  // to 0.0 and cannot move the peak off step 0.
  EXPECT_EQ(rest->mu, 0.0);
  EXPECT_EQ(rest->peak_step, 0u);
}

TEST(SeismicCheck, VerdictsAndMargins) {
  // mu = 4 exactly: a capacity equal to the demand passes, a smaller one fails.
  const struct {
    double capacity;
    Verdict verdict;
    // Margin is 1 - mu / capacity: with mu = 4, a capacity of 5 gives 1 - 0.8 = 0.2 and 3.2 gives
    // 1 - 1.25 = -0.25.
    double margin;
  } ductility[] = {{4.0, Verdict::Pass, 0.0}, {5.0, Verdict::Pass, 0.2}, {3.2, Verdict::Fail, -0.25}};
  for (const auto& c : ductility) {
    const auto r = ductility_check(kPier, 0.021, c.capacity, Quantity::Displacement);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->verdict, c.verdict) << c.capacity;
    // The comparison allows four units in the last place for the rounding of the quotient; around
    // an expected 0 that leaves practically no slack, so the equal-capacity row needs mu to come
    // out as 4.
    EXPECT_DOUBLE_EQ(r->margin, c.margin) << c.capacity;
    EXPECT_EQ(r->mu_capacity, c.capacity);
    EXPECT_EQ(r->yield_value, 0.021);
    EXPECT_EQ(r->peak_step, 3u);
  }
  const struct {
    double allowable;
    Verdict verdict;
    // Same rule on the magnitude of the last sample, 0.012: an allowable of 0.024 gives 1 - 0.5 =
    // 0.5, and 0.008 gives 1 - 1.5 = -0.5.
    double margin;
  } residual[] = {{0.012, Verdict::Pass, 0.0}, {0.024, Verdict::Pass, 0.5}, {0.008, Verdict::Fail, -0.5}};
  for (const auto& c : residual) {
    const auto r = residual_displacement_check(kPier, c.allowable);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // The result keeps the sign of the final offset although verdict and margin use its magnitude.
    EXPECT_EQ(r->residual, -0.012);
    EXPECT_EQ(r->verdict, c.verdict) << c.allowable;
    EXPECT_DOUBLE_EQ(r->margin, c.margin) << c.allowable;
  }
}

TEST(SeismicCheck, ResidualSettling) {
  const std::vector<double> disp = {0.0, 0.05, 0.02, 0.011};
  const struct {
    std::vector<double> vel;
    // The tolerance bounds the final speed divided by the peak speed, and equality still counts as
    // settled. With no motion at all there is no peak to divide by, and that row must be accepted
    // too.
    double tol;
    bool settled;
  } cases[] = {
      {{0.0, 0.4, -0.2, 0.008}, 0.02, true},   // 0.008 / 0.4 = 0.02 exactly
      {{0.0, 0.4, -0.2, 0.009}, 0.02, false},  // 0.0225 of the peak
      {{0.0, 0.0, 0.0, 0.0}, 0.0, true},       // at rest throughout
      {{0.0, 0.4, -0.2, 0.0}, 0.0, true},
  };
  for (const auto& c : cases) {
    const auto r = residual_displacement_settled(disp, c.vel, c.tol);
    EXPECT_EQ(r.ok(), c.settled) << c.vel.back();
    // Once settled, the value returned is simply the last displacement; the velocities decide
    // whether it may be returned, not what it is.
    if (r.ok()) EXPECT_EQ(*r, 0.011);
    else EXPECT_TRUE(std::holds_alternative<SeismicCheckError::ResidualNotSettled>(r.error().kind));
  }
  // The plain variant takes no velocities, so it gives the final sample without judging whether
  // the motion has died out.
  const auto plain = residual_displacement(disp);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, 0.011);
}

// Each check reports its first failure only, in its fixed order.
TEST(SeismicCheck, RefusalsInOrder) {
  using V = std::vector<double>;
  // The bad samples sit at index 1 and at the last index, 2, so the step number in a message tells
  // which history and which sample was read.
  const V empty, poisoned = {0.01, kNaN, 0.02}, last_poisoned = {0.01, 0.02, kInf};
  // Both sides are stored as text, and the expected one is built from the typed error, so this
  // table tests the choice of error and its data while ErrorTexts holds the wording. Every call
  // listed has to fail, because error() is read without asking ok() first.
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      // The yield datum before the history, the history before its samples.
      {ductility_demand(empty, 0.0, Quantity::Curvature).error().message(),
       SeismicCheckError{SeismicCheckError::NonPositiveYield{"curvature", 0.0}}.message()},
      {ductility_demand(empty, 0.01, Quantity::Displacement).error().message(),
       SeismicCheckError{SeismicCheckError::EmptyHistory{"displacement"}}.message()},
      {ductility_demand(poisoned, kInf, Quantity::Displacement).error().message(),
       SeismicCheckError{SeismicCheckError::NonPositiveYield{"displacement", kInf}}.message()},
      {ductility_demand(poisoned, 0.01, Quantity::Curvature).error().message(),
       SeismicCheckError{SeismicCheckError::NonFiniteSample{"curvature", 1}}.message()},
      // The capacity before the demand.
      {ductility_check(empty, -1.0, kNaN, Quantity::Displacement).error().message(),
       SeismicCheckError{SeismicCheckError::CapacityNotGiven{"mu_a", kNaN}}.message()},
      {ductility_check(empty, -1.0, 2.0, Quantity::Displacement).error().message(),
       SeismicCheckError{SeismicCheckError::NonPositiveYield{"displacement", -1.0}}.message()},
      // The residual reads only the final sample.
      {residual_displacement(last_poisoned).error().message(),
       SeismicCheckError{SeismicCheckError::NonFiniteSample{"displacement", 2}}.message()},
      {residual_displacement_check(empty, 0.0).error().message(),
       SeismicCheckError{SeismicCheckError::CapacityNotGiven{"delta_Ra", 0.0}}.message()},
      {residual_displacement_check(empty, 0.1).error().message(),
       SeismicCheckError{SeismicCheckError::EmptyHistory{"displacement"}}.message()},
      // Settled: the history, the lengths, tol, the velocities, the final displacement.
      {residual_displacement_settled(empty, V{1.0}, -1.0).error().message(),
       SeismicCheckError{SeismicCheckError::EmptyHistory{"displacement"}}.message()},
      {residual_displacement_settled(V{0.1}, V{1.0, 2.0}, -1.0).error().message(),
       SeismicCheckError{SeismicCheckError::HistoryLengthMismatch{1, 2}}.message()},
      {residual_displacement_settled(last_poisoned, poisoned, kInf).error().message(),
       SeismicCheckError{SeismicCheckError::CapacityNotGiven{"tol", kInf}}.message()},
      {residual_displacement_settled(last_poisoned, poisoned, 0.02).error().message(),
       SeismicCheckError{SeismicCheckError::NonFiniteSample{"velocity", 1}}.message()},
      {residual_displacement_settled(last_poisoned, V{0.0, 0.0, 0.0}, 0.02).error().message(),
       SeismicCheckError{SeismicCheckError::NonFiniteSample{"displacement", 2}}.message()},
  };
  // Comparing whole messages also checks the quantity name, the value and the step, not just the
  // kind of error.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace vlx_analysis::seismic
