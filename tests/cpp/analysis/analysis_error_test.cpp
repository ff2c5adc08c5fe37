// Display texts of every AnalysisError kind, with the number forms that
// decide their characters (plain ids, shortest floats, 16-digit hex, .3e).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"

using vlx_analysis::AnalysisError;
using Kind = vlx_analysis::AnalysisError::Kind;

namespace {

// Builds one table of errors beside the kind and exact text each must report, then walks it in a
// single loop. Some rows start from a model, assembly or solver error that converts to
// AnalysisError as the row is built, the others from AnalysisError's own factories, so both ways
// in meet the same checks. A second test goes the other way and reads the wrapped error back out
// through typed accessors.
struct Row {
  AnalysisError error;
  Kind kind;
  std::string text;
};

// The vector is filled from an initializer list, which copies its elements, so Row and
// AnalysisError must stay copyable. The fingerprint row uses 255 on purpose: it must print as
// 00000000000000ff, which shows the zero padding that a full-width value would hide.
std::vector<Row> rows() {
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
      {AnalysisError::cables_unsupported("the influence-line/moving-load unit sweep", "later"),
       Kind::CablesUnsupported,
       "model carries cable elements, which the influence-line/moving-load unit sweep cannot represent (an exact "
       "catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need "
       "later"},
      {AnalysisError::model_fingerprint_mismatch(255, 0xdeadbeef00112233ULL), Kind::ModelFingerprintMismatch,
       "phasing snapshot / tangent belongs to a model with structural fingerprint 0x00000000000000ff, but the "
       "presented model fingerprints to 0xdeadbeef00112233 \u2014 resuming or linearizing against a different "
       "structure is rejected"},
      {AnalysisError::snapshot_layout_mismatch("u_full", 12, 18), Kind::SnapshotLayoutMismatch,
       "phasing snapshot field u_full has length 12 but the model layout requires 18 \u2014 the snapshot does "
       "not fit this model"},
      {AnalysisError::tangent_refused("open hinges"), Kind::TangentRefused,
       "saved tangent refused: open hinges"},
      {AnalysisError::interrupted(), Kind::Interrupted, "interrupted"},
      {AnalysisError::invalid_input("phasage clock start t0 = NaN is not finite"), Kind::InvalidInput,
       "phasage clock start t0 = NaN is not finite"},
  };
}

TEST(AnalysisError, EveryKindPrintsItsTemplate) {
  for (const Row& r : rows()) {
    // EXPECT lets the loop go on after a bad row, and the expected text is streamed because a bare
    // kind would not tell which row failed.
    EXPECT_EQ(r.error.kind(), r.kind) << r.text;
    EXPECT_EQ(r.error.message(), r.text);
  }
}

TEST(AnalysisError, WrappedErrorsStayReachable) {
  AnalysisError e = vlx_model::ModelError::zero_length_bar(4);
  // Must be an ASSERT, as the next line dereferences the pointer.
  ASSERT_NE(e.model_error(), nullptr);
  EXPECT_EQ(*e.model_error(), vlx_model::ModelError::zero_length_bar(4));
  // Accessors for the kinds not held return null, so callers can probe them without checking the
  // kind first.
  EXPECT_EQ(e.assembly_error(), nullptr);
  EXPECT_EQ(e.solve_error(), nullptr);
  AnalysisError s = vlx_solver::SolveError::near_singular("x");
  ASSERT_NE(s.solve_error(), nullptr);
  EXPECT_EQ(s.solve_error()->kind, vlx_solver::SolveErrorKind::NearSingular);
}

}  // namespace
