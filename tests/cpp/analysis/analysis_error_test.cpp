// Display texts of every AnalysisError kind, with the number forms that
// decide their characters (plain ids, shortest floats, 16-digit hex, .3e).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"

using vlx_analysis::AnalysisError;
using Kind = vlx_analysis::AnalysisError::Kind;
namespace ph = vlx_analysis::phasing;

namespace {

struct Row {
  AnalysisError error;
  Kind kind;
  std::string text;
};

std::vector<Row> rows() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {vlx_model::ModelError::bar_missing_node(3, 99), Kind::Model, "model error: bar 3 references missing node 99"},
      {vlx_assembly::AssemblyError::bad_reference("load bar 7"), Kind::Assembly,
       "assembly error: bad reference: load bar 7"},
      {vlx_assembly::AssemblyError::no_free_dofs(), Kind::Assembly, "assembly error: no free DOFs after supports"},
      {vlx_solver::SolveError::non_finite_solution("load case 4"), Kind::Solve,
       "solve error: non-finite solution (load case 4); the system is near-singular or an input is "
       "degenerate/infinite"},
      {AnalysisError::not_converged("uplift driver", 50), Kind::NotConverged,
       "uplift driver did not converge within 50 iterations"},
      {AnalysisError::date_backward(28.5, 90.0), Kind::DateBackward,
       "phasage timeline date 28.5 goes backward from the current clock 90 (creep/shrinkage dates must be "
       "non-decreasing)"},
      {AnalysisError::tendon_on_deactivated_bar(-4, 365.0), Kind::TendonOnDeactivatedBar,
       "phasage Date(365) with a live prestress tendon on DEACTIVATED bar -4: deferred losses cannot accrue on an "
       "inactive bar (deactivating a tensioned tendon's bar across Date events is rejected)"},
      {AnalysisError::load_on_inactive_bar(12), Kind::LoadOnInactiveBar,
       "phasage increment load targets bar 12, which is not active at this point of the timeline (a load on an "
       "inactive bar would take no effect; activate the bar before loading it)"},
      {AnalysisError::hinge_rejected(5, ph::BarEnd::Extremity, {ph::HingeRejectKind::Kind::NoOpenHinge, ""}),
       Kind::HingeRejected,
       "phasage hinge event on bar 5 (Extremity end) rejected: no OPEN phase hinge exists at this bar end (nothing "
       "to close / replace)"},
      {AnalysisError::hinge_rejected(5, ph::BarEnd::Origin, {ph::HingeRejectKind::Kind::EndForceNonZero, "rz"}),
       Kind::HingeRejected,
       "phasage hinge event on bar 5 (Origin end) rejected: the accumulated end force at rz is non-zero; placing a "
       "hinge there must release it (spring-back), which is not implemented \u2014 place hinges on moment-free "
       "joints or before loading"},
      {AnalysisError::cables_unsupported("the influence-line/moving-load unit sweep", "later"),
       Kind::CablesUnsupported,
       "model carries cable elements, which the influence-line/moving-load unit sweep cannot represent (an exact "
       "catenary is a geometric nonlinearity; cables are consumed only by solve_cable_static, E2). Lifted by: "
       "later"},
      {AnalysisError::model_fingerprint_mismatch(255, 0xdeadbeef00112233ULL), Kind::ModelFingerprintMismatch,
       "phasing snapshot / tangent belongs to a model with structural fingerprint 0x00000000000000ff, but the "
       "presented model fingerprints to 0xdeadbeef00112233 \u2014 resuming or linearizing against a different "
       "structure is rejected"},
      {AnalysisError::law_fingerprint_mismatch(0, 1), Kind::LawFingerprintMismatch,
       "phasing snapshot was saved under a concrete law with fingerprint 0x0000000000000000, but the presented law "
       "fingerprints to 0x0000000000000001 \u2014 resuming under a different time-dependent law is rejected"},
      {AnalysisError::snapshot_layout_mismatch("u_full", 12, 18), Kind::SnapshotLayoutMismatch,
       "phasing snapshot field u_full has length 12 but the model layout requires 18 \u2014 the snapshot does "
       "not fit this model"},
      {AnalysisError::tangent_refused("open hinges"), Kind::TangentRefused,
       "saved tangent refused (docs/21 s.5.4 reject charter): open hinges"},
      {AnalysisError::support_not_active(8), Kind::SupportNotActive,
       "phasage jack/support event targets support node 8, which is not an active support at this point of the "
       "timeline (never activated, deactivated, or absent from the support pool) \u2014 activate the support "
       "before jacking or replacing it"},
      {AnalysisError::jack_on_non_rigid_dof(8, 2), Kind::JackOnNonRigidDof,
       "phasage jack on support node 8 SPATIALE component 2: the support does not rigidly block that DOF (a jack "
       "imposes a displacement, which only a rigid Dirichlet DOF can carry)"},
      {AnalysisError::jack_scale_of_zero(8, 2), Kind::JackScaleOfZero,
       "phasage jack FOIS on support node 8 component 2: the current accumulated displacement is exactly zero, so "
       "scaling it is meaningless \u2014 use ABSOLU or RELATIF to impose a value"},
      {AnalysisError::non_finite_weight("w_G", nan), Kind::NonFiniteWeight,
       "weighted phasing state: weight w_G = NaN is not finite \u2014 a NaN/Inf weight would poison every "
       "component of the combined state"},
      {AnalysisError::ledgers_invalidated("Hinge(3)"), Kind::LedgersInvalidated,
       "the S(G)/S(Po)/S(DeltaP) origin ledgers were invalidated by: Hinge(3) \u2014 a weighted (ETAT "
       "PONDERE-class) state after this event would mis-attribute the released mixed-origin forces, so the "
       "request is rejected (docs/21 section 8 rule 2)"},
      {AnalysisError::empty_variant_tree(), Kind::EmptyVariantTree,
       "phasage variant tree has no branches: run_variants requires at least one suffix timeline (an empty branch "
       "list is a caller bug, not a degenerate request)"},
      {AnalysisError::staging(ph::StagingRejectKind{"phasage envelope selection is empty: no ETAT state to envelope "
                                                    "(an envelope of zero states has no extreme)"}),
       Kind::Staging,
       "phasage envelope selection is empty: no ETAT state to envelope (an envelope of zero states has no "
       "extreme)"},
      {AnalysisError::placement_rejected({ph::PlacementRejectKind::Kind::UnknownCarrier, -3}),
       Kind::PlacementRejected, "phasage ActivatePlaced rejected: carrier node -3 is not a node of the model"},
      {AnalysisError::hereditary_snapshot("volterra"), Kind::HereditarySnapshot,
       "SAUVER on a phasage run with the hereditary 'volterra' creep kernel: the stress histories are not part of "
       "the snapshot schema, so the snapshot would silently resume wrong \u2014 snapshot/resume is supported on "
       "one_shot runs only (E3)"},
      {AnalysisError::modify_section_rejected(6, {ph::SectionRejectKind::Kind::UnknownSection, 9}),
       Kind::ModifySectionRejected,
       "phasage ModifySection on bar 6 rejected: section 9 does not exist in the model's section pool"},
      {AnalysisError::cable_event_rejected(ph::CablePhaseRejectKind{"c"}), Kind::CableEventRejected,
       "phasage cable event rejected: c"},
      {AnalysisError::grout_rejected(ph::GroutRejectKind{"g"}), Kind::GroutRejected,
       "phasage Grout event rejected: g"},
      {AnalysisError::coupled_cable_element(-2, vlx_cable::CableError::non_positive_ea(-1.5)),
       Kind::CoupledCableElement,
       "phasage coupled increment: cable element -2: " + vlx_cable::CableError::non_positive_ea(-1.5).message()},
      {AnalysisError::coupled_not_converged(40, 1.23e-4, 1e-9), Kind::CoupledNotConverged,
       "phasage coupled cable+frame increment: no convergence after 40 iterations (residual 1.230e-4 > tol "
       "1.000e-9); check for a slack-degenerate (e.g. weightless compressed) cable or split the event into smaller "
       "increments"},
      {AnalysisError::regime(ph::RegimeRejectKind{"open phase hinges"}), Kind::Regime,
       "phasage analysis-regime guard (E5): open phase hinges"},
      {AnalysisError::second_order_increment("S1", "diverged"), Kind::SecondOrderIncrement,
       "phasage SecondOrder stage increment [S1]: diverged"},
      {AnalysisError::corotational_increment("S2", "d"), Kind::CorotationalIncrement,
       "phasage Corotational stage increment [S2]: d"},
      {AnalysisError::bond_profile_invalid(3, "l_bt <= 0"), Kind::BondProfileInvalid,
       "tendon on bar 3 has an invalid pretension bond profile: l_bt <= 0"},
      {AnalysisError::release_bench_rejected(ph::ReleaseBenchRejectKind{"rb"}), Kind::ReleaseBenchRejected,
       "phasage ReleaseBench event rejected: rb"},
      {AnalysisError::detension_rejected(ph::DetensionRejectKind{"dt"}), Kind::DetensionRejected,
       "phasage Detension event rejected: dt"},
      {AnalysisError::prestress_loss_ratio_rejected(ph::PrestressLossRatioRejectKind{"pl"}),
       Kind::PrestressLossRatioRejected, "phasage PrestressLossRatio event rejected: pl"},
  };
}

TEST(AnalysisError, EveryKindPrintsItsTemplate) {
  for (const Row& r : rows()) {
    EXPECT_EQ(r.error.kind(), r.kind) << r.text;
    EXPECT_EQ(r.error.message(), r.text);
  }
}

TEST(AnalysisError, WrappedErrorsStayReachable) {
  AnalysisError e = vlx_model::ModelError::zero_length_bar(4);
  ASSERT_NE(e.model_error(), nullptr);
  EXPECT_EQ(*e.model_error(), vlx_model::ModelError::zero_length_bar(4));
  EXPECT_EQ(e.assembly_error(), nullptr);
  EXPECT_EQ(e.solve_error(), nullptr);
  AnalysisError s = vlx_solver::SolveError::near_singular("x");
  ASSERT_NE(s.solve_error(), nullptr);
  EXPECT_EQ(s.solve_error()->kind, vlx_solver::SolveErrorKind::NearSingular);
}

}  // namespace
