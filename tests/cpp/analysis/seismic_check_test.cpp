// Calculation-note rows of the seismic checks and the check error texts.
#include <gtest/gtest.h>

#include <limits>

#include "analysis/seismic/seismic_check.hpp"

namespace vlx_analysis::seismic_check {
namespace {

using output::Verdict;

// Checks how finished ductility and residual results become two note rows each, and how the error
// type prints itself. No response history is processed: the structs are filled by hand, so a
// failure points at the formatting and not at the calculation. In both pairs the first row states
// the measured value alone, and the second carries the limit with its citation, verdict and
// margin.
TEST(SeismicCheck, DuctilityRows) {
  const DuctilityCheck c{0.5, 42, 0.1, 5.0, 4.0, -0.25, Verdict::Fail};
  const auto rows = ductility_check_rows(c, "P3");
  EXPECT_EQ(rows[0].quantity, "mu (ductility demand)");
  EXPECT_EQ(rows[0].value, 5.0);
  EXPECT_EQ(rows[0].unit, "");
  EXPECT_EQ(rows[0].entity, "P3, peak |delta| = 0.5 @ step 42");
  EXPECT_FALSE(rows[0].citation.has_value());
  EXPECT_FALSE(rows[0].verdict.has_value());
  EXPECT_EQ(rows[0].margin, 0.0);
  EXPECT_EQ(rows[1].quantity, "mu_a (capacity)");
  EXPECT_EQ(rows[1].value, 4.0);
  EXPECT_EQ(rows[1].entity, "P3");
  ASSERT_TRUE(rows[1].citation.has_value());
  // A fixed byte count guards the note's text itself; the equality below only shows that the row
  // and the constant agree.
  EXPECT_EQ(rows[1].citation->size(), 237u);
  EXPECT_EQ(*rows[1].citation, kJraNote);
  EXPECT_EQ(rows[1].verdict, Verdict::Fail);
  EXPECT_EQ(rows[1].margin, -0.25);
  // With an empty label the entity keeps its leading comma, as the 17 characters compared show.
  EXPECT_EQ(ductility_check_rows(c, "")[0].entity.substr(0, 17), ", peak |delta| = ");
}

TEST(SeismicCheck, ResidualRows) {
  // A negative residual of half the allowable: the margin is 1 - 0.05 / 0.1 = 0.5, and the sign
  // survives into the first row.
  const ResidualCheck c{-0.05, 0.1, 0.5, Verdict::Pass};
  const auto rows = residual_check_rows(c, "P1", "m");
  EXPECT_EQ(rows[0].quantity, "delta_R (residual displacement)");
  EXPECT_EQ(rows[0].value, -0.05);
  EXPECT_EQ(rows[0].unit, "m");
  EXPECT_EQ(rows[0].entity, "P1");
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
  // Texts are compared whole, so a changed number format fails as surely as a changed word; note
  // 0.050 for the speed ratio beside 0.02 for the tolerance.
  const std::pair<E, std::string> cases[] = {
      {E{E::EmptyHistory{"curvature"}},
       "seismic check: empty curvature history - not a time-history result (a per-step check needs at least one "
       "response step)"},
      {E{E::NonPositiveYield{"displacement", -2.5}},
       "seismic check: displacement yield datum must be > 0 (got -2.5); mu = response/yield is undefined for a "
       "non-positive yield"},
      {E{E::CapacityNotGiven{"mu_a", std::numeric_limits<double>::quiet_NaN()}},
       "seismic check: capacity 'mu_a' must be a finite positive value (got NaN) - the JRA Part V capacity primary "
       "datum is not held (docs/24 s7.4); supply it explicitly (the D-7 no-default rule)"},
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

}  // namespace
}  // namespace vlx_analysis::seismic_check
