// Ernst surrogate stiffness: closed-form values, the note and its threshold.
#include <gtest/gtest.h>

#include <cmath>

#include "cable/k_comb.hpp"

namespace {

using vlx_cable::surrogate::k_comb;

TEST(KComb, SaggingChordCombinesAxialAndSagStiffness) {
  // With w = 20, length 100 and H = 4000 the expected chi is 20 * 100 / 4000 = 0.5, and the axial
  // part is 1e6 / 100 = 10000. The two stiffnesses act in series, so the sum lies below the softer
  // one, 1920.
  auto r = k_comb(1e6, 100.0, 20.0, 4000.0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->chi, 0.5);
  EXPECT_EQ(r->k_axial, 10000.0);
  EXPECT_DOUBLE_EQ(r->k_sag, 1920.0);  // 12 * 4000^3 / (400 * 1e6)
  EXPECT_NEAR(r->k_comb, 1.0 / (1.0 / 1920.0 + 1.0 / 10000.0), 1e-9);
  EXPECT_NEAR(r->k_comb, 1610.738255, 1e-6);
  EXPECT_EQ(r->threshold, 0.1);
  ASSERT_TRUE(r->note.has_value());
  EXPECT_EQ(*r->note,
            "NOTE: cable sag parameter w*Lc/H = 0.500000 exceeds 0.1: the linear (Ernst) "
            "surrogate stiffness error bound chi^2/10 = 2.500e-2 exceeds 1e-3 relative; use the "
            "exact catenary regime");

  // Ten times the tension: the sag stiffness grows with H^3 to 1.92e6, so the series sum is about
  // 9948, above the 9900 asked for.
  auto taut = k_comb(1e6, 100.0, 20.0, 40000.0);
  ASSERT_TRUE(taut.ok());
  EXPECT_EQ(taut->chi, 0.05);
  EXPECT_FALSE(taut->note.has_value());
  EXPECT_GT(taut->k_comb, 0.99 * taut->k_axial);
}

TEST(KComb, NoteOnlyStrictlyAboveTheThreshold) {
  // chi = 20 * 100 / 20000 = 0.1 exactly: no note.
  auto at = k_comb(1e6, 100.0, 20.0, 20000.0);
  ASSERT_TRUE(at.ok());
  EXPECT_EQ(at->chi, 0.1);
  EXPECT_FALSE(at->note.has_value());
  auto above = k_comb(1e6, 100.0, 20.0, 19999.0);
  ASSERT_TRUE(above.ok());
  EXPECT_TRUE(above->note.has_value());
}

TEST(KComb, WeightlessChordIsPurelyAxial) {
  // Without weight the sag stiffness is +inf and its reciprocal 0, which leaves exactly 2e5 / 40 =
  // 5000.
  auto r = k_comb(2e5, 40.0, 0.0, 10.0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->chi, 0.0);
  EXPECT_TRUE(std::isinf(r->k_sag) && r->k_sag > 0);
  EXPECT_EQ(r->k_comb, 5000.0);
  EXPECT_FALSE(r->note.has_value());
}

}  // namespace
