// Display texts of every PhasingError kind, with the number forms that
// decide their characters (plain ids, shortest floats, 16-digit hex, .3e),
// and the shared failures it carries, whose texts pass through unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"

using vlx_analysis::AnalysisError;
using vlx_analysis::phasing::PhasingError;
using Kind = vlx_analysis::phasing::PhasingError::Kind;
namespace ph = vlx_analysis::phasing;

namespace {

// One expected outcome: an error as its factory builds it, with the kind and the display text it
// must report.
struct Row {
  PhasingError error;
  // Checked apart from the text because two rows can share a kind and still print different texts,
  // as the two HingeRejected rows do.
  Kind kind;
  // The whole text, compared character by character, so a change of wording, spacing or number
  // format in a message has to be repeated here.
  std::string text;
};

// Names the event on its own copy and returns it, which lets a row do this inside the initializer
// list. The name replaces the word "event" in the text: the named tendon row begins "phasage
// Date(365):", the unnamed one "phasage event:".
PhasingError named(PhasingError e, std::string event) {
  e.name_event(std::move(event));
  return e;
}

// Builds the table anew at each call and returns it by value. HingeRejected and
// TendonForceRejected have two rows each, since their texts branch on the cause: no open hinge or
// a non-zero end force, deferred losses or elastic strain.
std::vector<Row> rows() {
  // Fed to the non-finite weight row, whose text must spell it "NaN"; the C library's printf would
  // give "nan".
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Numbers print in their shortest form, so 90.0 reads 90 and -6e5 reads -600000, while the
  // residual 1.23e-4 reads 1.230e-4, with no zero padding the exponent. Some printed values are
  // derived: the first tendon goes from 3000000 to -150000 and so loses 3000000 + 150000 =
  // 3150000, the second goes from 3000000 to 4000000 and gains 1000000. The end-force row also
  // passes a candidate hinge on bar 6, which adds the closing advice to its text. Adjacent
  // literals join without a separator, so the space between two pieces has to stand inside one of
  // them.
  return {
      {PhasingError::date_backward(28.5, 90.0), Kind::DateBackward,
       "phasage timeline date 28.5 goes backward from the current clock 90 (creep/shrinkage dates must be "
       "non-decreasing)"},
      {PhasingError::tendon_on_deactivated_bar(-4, 365.0), Kind::TendonOnDeactivatedBar,
       "phasage Date(365) with a live prestress tendon on DEACTIVATED bar -4: deferred losses cannot accrue on an "
       "inactive bar (deactivating a tensioned tendon's bar across Date events is rejected)"},
      {PhasingError::load_on_inactive_bar(12), Kind::LoadOnInactiveBar,
       "phasage increment load targets bar 12, which is not active at this point of the timeline (a load on an "
       "inactive bar would take no effect; activate the bar before loading it)"},
      {PhasingError::hinge_rejected(5, ph::BarEnd::Extremity, {ph::HingeRejectKind::Kind::NoOpenHinge, ""}),
       Kind::HingeRejected,
       "phasage hinge event on bar 5 (Extremity end) rejected: no OPEN phase hinge exists at this bar end (nothing "
       "to close / replace)"},
      {PhasingError::hinge_rejected(5, ph::BarEnd::Origin,
                                    {ph::HingeRejectKind::Kind::EndForceNonZero, "rz", -6e5, 3, 0.0, -6e5,
                                     ph::HingeCandidate{6, ph::BarEnd::Origin, "rz"}}),
       Kind::HingeRejected,
       "phasage hinge event on bar 5 (Origin end) rejected: the accumulated end force at rz is non-zero (-600000 at "
       "this end about the bar's local z; the other active bars at node 3 carry 0 about that axis and the node "
       "itself -600000: a moment applied at the node, such as a tendon's eccentric anchorage or a nodal moment, or "
       "a support's reaction); placing a hinge there must release it (spring-back), which is not implemented "
       "\u2014 place hinges on moment-free joints or before loading; the Origin end of bar 6 at this node carries "
       "no moment about that axis and takes the hinge there (rz=True)"},
      {PhasingError::law_fingerprint_mismatch(0, 1), Kind::LawFingerprintMismatch,
       "phasing snapshot was saved under a concrete law with fingerprint 0x0000000000000000, but the presented law "
       "fingerprints to 0x0000000000000001 \u2014 resuming under a different time-dependent law is rejected"},
      {PhasingError::support_not_active(8), Kind::SupportNotActive,
       "phasage jack/support event targets support node 8, which is not an active support at this point of the "
       "timeline (never activated, deactivated, or absent from the support pool) \u2014 activate the support "
       "before jacking or replacing it"},
      {PhasingError::jack_on_non_rigid_dof(8, 2), Kind::JackOnNonRigidDof,
       "phasage jack on support node 8 SPATIALE component 2: the support does not rigidly block that DOF (a jack "
       "imposes a displacement, which only a rigid Dirichlet DOF can carry)"},
      {PhasingError::jack_scale_of_zero(8, 2), Kind::JackScaleOfZero,
       "phasage jack FOIS on support node 8 component 2: the current accumulated displacement is exactly zero, so "
       "scaling it is meaningless \u2014 use ABSOLU or RELATIF to impose a value"},
      {PhasingError::non_finite_weight("w_G", nan), Kind::NonFiniteWeight,
       "weighted phasing state: weight w_G = NaN is not finite \u2014 a NaN/Inf weight would poison every "
       "component of the combined state"},
      {PhasingError::ledgers_invalidated("Hinge(3)"), Kind::LedgersInvalidated,
       "the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: Hinge(3) \u2014 a weighted (ETAT "
       "PONDERE) state after this event would mis-attribute the released mixed-origin forces, so the "
       "request is rejected"},
      {PhasingError::empty_variant_tree(), Kind::EmptyVariantTree,
       "phasage variant tree has no branches: run_variants requires at least one suffix timeline (an empty branch "
       "list is a caller bug, not a degenerate request)"},
      {PhasingError::staging(ph::StagingRejectKind{"phasage envelope selection is empty: no ETAT state to envelope "
                                                    "(an envelope of zero states has no extreme)"}),
       Kind::Staging,
       "phasage envelope selection is empty: no ETAT state to envelope (an envelope of zero states has no "
       "extreme)"},
      {PhasingError::placement_rejected({ph::PlacementRejectKind::Kind::UnknownCarrier, -3}),
       Kind::PlacementRejected, "phasage ActivatePlaced rejected: carrier node -3 is not a node of the model"},
      {PhasingError::hereditary_snapshot("volterra"), Kind::HereditarySnapshot,
       "SAUVER on a phasage run with the hereditary 'volterra' creep kernel: the stress histories that kernel creeps "
       "from are not kept in a save point, so a run resumed from it would silently go wrong \u2014 save points are "
       "supported on one_shot runs only"},
      {PhasingError::modify_section_rejected(6, {ph::SectionRejectKind::Kind::UnknownSection, 9}),
       Kind::ModifySectionRejected,
       "phasage ModifySection on bar 6 rejected: section 9 does not exist in the model's section pool"},
      {PhasingError::cable_event_rejected(ph::CablePhaseRejectKind{"c"}), Kind::CableEventRejected,
       "phasage cable event rejected: c"},
      {PhasingError::grout_rejected(ph::GroutRejectKind{"g"}), Kind::GroutRejected,
       "phasage Grout event rejected: g"},
      {PhasingError::coupled_cable_element(-2, vlx_cable::CableError::non_positive_ea(-1.5)),
       Kind::CoupledCableElement,
       "phasage coupled increment: cable element -2: " + vlx_cable::CableError::non_positive_ea(-1.5).message()},
      {PhasingError::coupled_not_converged(40, 1.23e-4, 1e-9), Kind::CoupledNotConverged,
       "phasage coupled cable+frame increment: no convergence after 40 iterations (residual 1.230e-4 > tol "
       "1.000e-9); check for a slack-degenerate (e.g. weightless compressed) cable or split the event into smaller "
       "increments"},
      {PhasingError::regime(ph::RegimeRejectKind{"open phase hinges"}), Kind::Regime,
       "phasage analysis-regime guard: open phase hinges"},
      {PhasingError::second_order_increment("S1", "diverged"), Kind::SecondOrderIncrement,
       "phasage SecondOrder stage increment [S1]: diverged"},
      {PhasingError::corotational_increment("S2", "d"), Kind::CorotationalIncrement,
       "phasage Corotational stage increment [S2]: d"},
      {PhasingError::bond_profile_invalid(3, "l_bt <= 0"), Kind::BondProfileInvalid,
       "tendon on bar 3 has an invalid pretension bond profile: l_bt <= 0"},
      {PhasingError::release_bench_rejected(ph::ReleaseBenchRejectKind{"rb"}), Kind::ReleaseBenchRejected,
       "phasage ReleaseBench event rejected: rb"},
      {PhasingError::detension_rejected(ph::DetensionRejectKind{"dt"}), Kind::DetensionRejected,
       "phasage Detension event rejected: dt"},
      {PhasingError::prestress_loss_ratio_rejected(ph::PrestressLossRatioRejectKind{"pl"}),
       Kind::PrestressLossRatioRejected, "phasage PrestressLossRatio event rejected: pl"},
      {named(PhasingError::tendon_force_rejected(
                 {7, 2, 28.5, 3e6, -1.5e5, 0.0, ph::TendonForceCause::DeferredLosses}),
             "Date(365)"),
       Kind::TendonForceRejected,
       "phasage Date(365): the tendon on bar 7 tensioned at day 28.5 (live tendon 2) would lose 3150000 to creep, "
       "shrinkage and relaxation, from a force of 3000000 to -150000: no prestress would remain; check the loads "
       "against the tendon's force (their size and their units) and its ap and ep against the model's units"},
      {PhasingError::tendon_force_rejected({7, 0, 0.0, 3e6, 4e6, 3.72e6, ph::TendonForceCause::ElasticStrain}),
       Kind::TendonForceRejected,
       "phasage event: the tendon on bar 7 tensioned at day 0 (live tendon 0) would gain 1000000 from the elastic "
       "strain of the concrete at its level, from a force of 3000000 to 4000000, above what its steel carries "
       "(fpk * ap = 3720000): check the loads against the tendon's force (their size and their units) and its ap "
       "and ep against the model's units"},
  };
}

// The loop sees just the rows listed above, so a new kind or a new branch of a text is covered
// once it has a row there. Errors that merely wrap a shared failure, of kind Analysis, are left to
// the next test.
TEST(PhasingError, EveryKindPrintsItsTemplate) {
  // The range-for keeps the returned vector alive for the whole loop, so the references into it
  // stay valid.
  for (const Row& r : rows()) {
    // The expected text is streamed on failure to tell which row broke, as a kind by itself would
    // not separate two rows that share it.
    EXPECT_EQ(r.error.kind(), r.kind) << r.text;
    EXPECT_EQ(r.error.message(), r.text);
  }
}

// A failure of the shared layers is carried whole: its text is the one the
// shared error prints on its own, and its kind stays reachable.
TEST(PhasingError, SharedFailuresPassThroughUnchanged) {
  // The model, assembly and solver errors convert implicitly to AnalysisError as the vector is
  // filled, so the loop below meets them already wrapped, beside errors made by AnalysisError's
  // own factories.
  const std::vector<AnalysisError> shared = {
      vlx_model::ModelError::zero_length_bar(4),
      vlx_assembly::AssemblyError::no_free_dofs(),
      vlx_solver::SolveError::near_singular("x"),
      AnalysisError::cables_unsupported("the phasage timeline driver (phasing v1)", "later"),
      AnalysisError::snapshot_layout_mismatch("acc.u_full", 12, 18),
      AnalysisError::invalid_input("phasage clock start t0 = NaN is not finite"),
      AnalysisError::interrupted(),
  };
  for (const AnalysisError& a : shared) {
    // Implicit on purpose of the check: a shared failure must turn into a PhasingError without a
    // named factory.
    const PhasingError e = a;
    // The outer kind is Analysis whatever is carried, so telling a model error from a solver error
    // takes the inner kind, read through analysis_error().
    EXPECT_EQ(e.kind(), Kind::Analysis);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(e.analysis_error(), nullptr);
    EXPECT_EQ(e.analysis_error()->kind(), a.kind());
    EXPECT_EQ(e.message(), a.message());
    // True for the last element of the list alone: an interruption must still be recognisable
    // after wrapping, so that a caller can tell a requested stop from a failure.
    EXPECT_EQ(e.is_interrupted(), a.kind() == AnalysisError::Kind::Interrupted);
    // Null even for the cables_unsupported element: that one speaks of cables but is an
    // AnalysisError, and cable_error() answers for a carried CableError.
    EXPECT_EQ(e.cable_error(), nullptr);
  }
  // C++ allows one user-defined conversion in an implicit sequence, so this line compiles only if
  // a ModelError converts to PhasingError directly, without a separate step through AnalysisError.
  // The result must still be layered: the analysis error first, the model error inside it.
  const PhasingError model = vlx_model::ModelError::zero_length_bar(4);
  ASSERT_NE(model.analysis_error(), nullptr);
  ASSERT_NE(model.analysis_error()->model_error(), nullptr);
  EXPECT_EQ(model.message(), "model error: bar 4 has zero length");

  // A refusal that belongs to phasing itself carries no shared failure, so analysis_error() is
  // null and callers have to test it before use.
  const PhasingError refusal = PhasingError::load_on_inactive_bar(2);
  EXPECT_EQ(refusal.analysis_error(), nullptr);
  EXPECT_FALSE(refusal.is_interrupted());
  // The cable error is kept as an object besides being printed into the message, and is reached
  // through cable_error() instead of analysis_error().
  const PhasingError cable = PhasingError::coupled_cable_element(7, vlx_cable::CableError::non_positive_l0(0.0));
  ASSERT_NE(cable.cable_error(), nullptr);
  // Compared by value against a freshly built error, so the carried copy must keep its content as
  // well as its type.
  EXPECT_EQ(*cable.cable_error(), vlx_cable::CableError::non_positive_l0(0.0));
}

}  // namespace
