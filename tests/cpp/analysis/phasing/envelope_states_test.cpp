// The envelope of phasage states: its two refusals (no state, states of
// different shapes) and the tie rule, read in the sign of zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/phasing/envelope_states.hpp"
#include "analysis/results_fixture.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using vlx_analysis::phasing::envelope_states;
using vlx_test::make_results;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(EnvelopeStates, ErrorsAndTieRule) {
  auto none = envelope_states({});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind(), AnalysisError::Kind::InvalidInput);
  EXPECT_EQ(none.error().message(),
            "phasage envelope selection is empty: no ETAT state to envelope (an envelope of zero states has no extreme)");

  StaticResults r = make_results();
  std::vector<CaseResult> states{r.cases[0], r.cases[1]};
  BarForces other = states[1].bar_forces[1];
  other.bar = 99;  // same lengths, other bar
  states[1].bar_forces.set(1, other);
  auto bad = envelope_states(states);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "phasage envelope states differ in shape (DOF count or bar set): they cannot be enveloped component-wise");
  states[1] = r.cases[1];
  states[1].reactions.pop_back();
  EXPECT_FALSE(envelope_states(states).ok());

  // Equal values: the later state's value is taken (visible in the sign of zero).
  states = {r.cases[0], r.cases[0]};
  states[0].u_full[1] = 0.0;
  states[1].u_full[1] = -0.0;
  states[0].u_full[2] = kNaN;
  auto ok = envelope_states(states);
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(std::signbit(ok.value().first.u_full[1]));
  EXPECT_TRUE(std::signbit(ok.value().second.u_full[1]));
  EXPECT_EQ(ok.value().first.u_full[2], states[1].u_full[2]);
  EXPECT_EQ(ok.value().second.u_full[2], states[1].u_full[2]);
}
