// The sub-steps of a creep interval when the creep coefficient rises too
// steeply for them to cross it: the plan stops at its cap and names the
// loading date, how far it got and how much creep is left, unless what is
// left is within a sub-step's bound, when it is one more step.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/phasing/creep_substeps.hpp"

using namespace vlx_analysis::phasing;

namespace {

// phi rising by 1e4 a day from the loading date (flat after `until` days of
// load): sub-steps of about 2e-6 days, 1e5 of them cover about 0.19 days.
auto steep(double until) {
  return [until](double t, double tau) { return t > tau ? 1e4 * std::min(t - tau, until) : 0.0; };
}

}  // namespace

TEST(CreepSubsteps, APlanThatRunsOutNamesTheCreepLeft) {
  const auto phi = steep(1e9);
  const SubstepPlan plan = creep_substeps(0.0, 1.0, std::vector<LoadingDate>{{0.0, 0.0}, {0.5, 0.0}}, phi);
  ASSERT_TRUE(plan.shortfall.has_value());
  EXPECT_EQ(plan.ends.size(), kMaxSubsteps);
  const SubstepShortfall& f = *plan.shortfall;
  EXPECT_EQ(f.key.tau, 0.0);  // the loading date that moves most over the rest
  EXPECT_EQ(f.reached, plan.ends.back());
  EXPECT_GT(f.reached, 0.1);
  EXPECT_LT(f.reached, 0.3);
  EXPECT_EQ(f.rest, phi(1.0, 0.0) - phi(f.reached, 0.0));
  EXPECT_EQ(f.phi_end, phi(1.0, 0.0));
  for (size_t k = 1; k < plan.ends.size(); ++k)
    EXPECT_LE(phi(plan.ends[k], 0.0) - phi(plan.ends[k - 1], 0.0), kMaxCreepStep) << k;
}

TEST(CreepSubsteps, ARestWithinTheBoundIsOneMoreStep) {
  // The same rise, flat from just past where the cap stops it: the rest moves
  // phi by 0.005, and the interval ends in one more step.
  const double reached = creep_substeps(0.0, 1.0, std::vector<double>{0.0}, steep(1e9)).shortfall->reached;
  const auto phi = steep(reached + 0.5e-6);
  const SubstepPlan plan = creep_substeps(0.0, 1.0, std::vector<double>{0.0}, phi);
  EXPECT_FALSE(plan.shortfall.has_value());
  ASSERT_EQ(plan.ends.size(), kMaxSubsteps + 1);
  EXPECT_EQ(plan.ends.back(), 1.0);
  EXPECT_LE(phi(1.0, 0.0) - phi(plan.ends[kMaxSubsteps - 1], 0.0), kMaxCreepStep);
}

TEST(CreepSubstepsGrowth, NoStepLongerThanAnEighthOfTheTimeSinceTheOldestLoading) {
  // A creep coefficient that has all but settled (it moves by 1e-3 over the
  // whole interval) still cuts a long interval so, every loading date
  // settled or not: one step of the whole interval would date the changes it
  // makes at its start and creep them over 16,000 days at once.
  const auto settled = [](double t, double tau) { return t > tau ? 2.0 + 1e-3 * (t - tau) / 36500.0 : 0.0; };
  struct Case {
    double from, to;
    std::vector<LoadingDate> taus;
    double oldest;
  };
  const Case cases[] = {
      {20500.0, 36500.0, {{28.0, 0.0}}, 28.0},
      {20500.0, 36500.0, {{28.0, 0.0}, {7.0, 0.0}, {20000.0, 0.0}}, 7.0},
      {1000.0, 36500.0, {{0.0, 730.0}}, 0.0},  // a member placed 730 days old
  };
  for (const Case& c : cases) {
    const SubstepPlan plan = creep_substeps(c.from, c.to, c.taus, settled);
    ASSERT_FALSE(plan.shortfall.has_value());
    ASSERT_GT(plan.ends.size(), 1u);
    EXPECT_EQ(plan.ends.back(), c.to);
    double s = c.from;
    for (double e : plan.ends) {
      EXPECT_LE(e - s, kMaxGrowth * (s - c.oldest) * (1.0 + 1e-12)) << s;
      s = e;
    }
  }
  // Loading dates that all come at or after the start and creep by less
  // than the bound over the interval: one step.
  const auto slight = [](double t, double tau) { return t > tau ? 1e-3 * (t - tau) / 36500.0 : 0.0; };
  EXPECT_EQ(creep_substeps(100.0, 200.0, std::vector<LoadingDate>{{100.0, 0.0}, {150.0, 0.0}}, slight).ends,
            std::vector<double>{200.0});
  // No loading date at all: one step.
  EXPECT_EQ(creep_substeps(100.0, 200.0, std::vector<LoadingDate>{}, settled).ends, std::vector<double>{200.0});
}
