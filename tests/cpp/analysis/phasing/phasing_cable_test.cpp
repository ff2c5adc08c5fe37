// Cable events in a phasing run, where the Python surface cannot look: the
// ledger note of a tension target read against prestressed anchors, and a
// refused event that leaves the state as it was.
#include <gtest/gtest.h>

#include "analysis/cable_models.hpp"
#include "analysis/phasing/phasage_run.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::phasing;

namespace {

// The function-local static is built at the first call and lives until the program ends, so the
// reference stays valid however long a run made from it is kept.
const vlx_model::creep::TimeDependentConcrete& law() {
  static const vlx_model::creep::TimeDependentConcrete l{.fck = 40.0, .material = {}};
  return l;
}

// ASSERT_TRUE returns from this helper alone: when an event is refused, its message is printed and
// the calling test still goes on to its next line.
void ok(vlx_base::Status<PhasingError> r) { ASSERT_TRUE(r.ok()) << r.error().message(); }

// The checks are EXPECT because the ASSERT macros need a function returning void. The start date
// 3.5 given here is the date the ledger note prints.
PhasageRun erected_deck(const vlx_model::Model& m) {
  auto run = PhasageRun::make_with_cables(m, law(), 3.5);
  EXPECT_TRUE(run.ok());
  EXPECT_TRUE(run->apply(events::Activate{{1, 2, 3, 4, 5}, {1, 5}, {}}).ok());
  return std::move(run).value();
}

// The kind decides how the value is read: a force for Horizontal and EndTension (2e6), a length
// for UnstrainedLength (26.0).
TensionOrder order(int64_t cable, TensionOrderKind kind, double value) {
  TensionOrder o;
  o.cable = cable;
  o.kind = kind;
  o.value = value;
  return o;
}

}  // namespace

TEST(PhasingCables, TensionTargetsOnPrestressedAnchorsInvalidateTheLedgersOnce) {
  const auto m = vlx_test::stayed_deck();
  PhasageRun run = erected_deck(m);
  ok(run.apply(events::ActivateCables{{12, 11}}));
  // The event names 12 before 11, yet the entries are expected in rising id, each starting at the
  // unstrained length l0 of its element in the model.
  EXPECT_EQ((std::vector<std::pair<const int64_t, double>>(run.state().active_cables.begin(),
                                                             run.state().active_cables.end())),
            (std::vector<std::pair<const int64_t, double>>{{11, m.cable_elements[0].l0}, {12, m.cable_elements[1].l0}}));
  // Without prestress a tension target reads no prestress share.
  ok(run.apply(events::TensionCables{{order(12, TensionOrderKind::Horizontal, 2e6)}}));
  EXPECT_FALSE(run.state().ledgers.ledger_invalidated_by);
  ok(run.apply(events::Prestress{{vlx_model::prestress::Tendon{2, 0.0, -0.2, 0.0, 5e6, {}}}}));
  // A length order never reads the state.
  ok(run.apply(events::TensionCables{{order(12, TensionOrderKind::UnstrainedLength, 26.0)}}));
  // Still no note although the tendon is now in: prestress alone does not invalidate the ledgers,
  // it takes a target that has to be resolved from the anchor displacements.
  EXPECT_FALSE(run.state().ledgers.ledger_invalidated_by);
  const std::string note =
      "TensionCables (tension-target order) at date 3.5 (the L0 resolution reads anchor displacements whose "
      "prestress share is non-zero \u2014 the increment is un-decomposable by origin)";
  ok(run.apply(events::TensionCables{{order(12, TensionOrderKind::EndTension, 2e6)}}));
  EXPECT_EQ(run.state().ledgers.ledger_invalidated_by.value_or(""), note);
  // The note gives the event type and the date but neither the cable nor the kind, so an order on
  // another cable must leave the same text.
  ok(run.apply(events::TensionCables{{order(11, TensionOrderKind::Horizontal, 1e6)}}));
  EXPECT_EQ(run.state().ledgers.ledger_invalidated_by.value_or(""), note);
  // The three ledgers still sum to the master state, cable increments included.
  const auto& s = run.state();
  // The absolute 1e-12 keeps the bound usable where the displacement is zero; the relative part
  // takes over for larger values, so 0.02 allows 1e-12 + 2e-11 = 2.1e-11.
  for (size_t i = 0; i < s.acc.u_full.size(); ++i)
    EXPECT_NEAR(s.ledgers.ledger_g.u_full[i] + s.ledgers.ledger_po.u_full[i] + s.ledgers.ledger_dp.u_full[i],
                s.acc.u_full[i], 1e-12 + 1e-9 * std::abs(s.acc.u_full[i]));
}

TEST(PhasingCables, ARefusedEventChangesNothing) {
  const auto m = vlx_test::stayed_deck();
  PhasageRun run = erected_deck(m);
  ok(run.apply(events::ActivateCables{{11}}));
  // Plain auto makes copies, so they keep the values from before the two refused events while the
  // run's own state may move on.
  const auto acc = run.state().acc;
  const auto cables = run.state().active_cables;
  const size_t stamps = run.state().regime_stamps.size();
  // Cable 13 comes first and is not active yet, so an event applied cable by cable would have
  // added it before 11 is refused.
  auto r = run.apply(events::ActivateCables{{13, 11}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("cable element 11 is already active"), std::string::npos);
  // The order on 11 is acceptable by itself; had it been applied before 12 is refused, the length
  // held for cable 11 would differ from the copy.
  r = run.apply(events::TensionCables{{order(11, TensionOrderKind::UnstrainedLength, 30.0),
                                        order(12, TensionOrderKind::UnstrainedLength, 30.0)}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("cable element 12 is not active"), std::string::npos);
  EXPECT_EQ(run.state().active_cables, cables);
  EXPECT_EQ(run.state().regime_stamps.size(), stamps);
  // Exact equality, with no tolerance: a refused event must not even recompute the accumulated
  // values.
  EXPECT_EQ(run.state().acc.u_full, acc.u_full);
  EXPECT_EQ(run.state().acc.reactions, acc.reactions);
}
