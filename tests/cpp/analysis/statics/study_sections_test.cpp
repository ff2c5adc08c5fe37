// Study sections over hand-made bar records: row order, names, the values of
// the bar recovery, and the refusal of unknown bars and of sections off
// their bar.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/beam_models.hpp"
#include "analysis/statics/combinations.hpp"
#include "analysis/results_fixture.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/statics/study_sections.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using vlx_model::SectionAbscissa;
using vlx_model::StudySection;
using vlx_test::make_results;

TEST(Study, RowsPerCaseInRequestThenAbscissaOrder) {
  const StaticResults r = make_results();  // bar 8 has length 5
  const std::vector<StudySection> reqs{
      {8, "mid", SectionAbscissa::rel({1.0, 0.0, 0.5, 0.5})},
      {7, std::nullopt, SectionAbscissa::abs({})},
      {8, std::nullopt, SectionAbscissa::abs({2.5, 5.0})},
  };
  auto rows = study(r, reqs);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows.value().size(), 3u);
  for (size_t c = 0; c < 3; ++c) {
    const auto& list = rows.value()[c];
    ASSERT_EQ(list.size(), 6u);
    const double xi[6] = {0.0, 0.5, 0.5, 1.0, 0.5, 1.0};
    const double s[6] = {0.0, 2.5, 2.5, 5.0, 2.5, 5.0};
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(list[k].bar_id, 8);
      EXPECT_EQ(list[k].xi, xi[k]);
      EXPECT_EQ(list[k].s_abs, s[k]);
      EXPECT_EQ(list[k].name, k < 4 ? std::optional<std::string>("mid") : std::nullopt);
      const BarForces& rec = r.cases[c].bar_forces[1];
      EXPECT_EQ(list[k].forces, rec.forces_at(xi[k]));
      EXPECT_EQ(list[k].disp_local, rec.local_disp_at(xi[k]));
    }
    // At the ends the forces are the internal end forces: -origin, +extremity.
    for (size_t q = 0; q < 6; ++q) {
      EXPECT_DOUBLE_EQ(list[0].forces[q], -r.cases[c].bar_forces[1].f_local[q]) << q;
      if (q != 3) {
        EXPECT_DOUBLE_EQ(list[3].forces[q], r.cases[c].bar_forces[1].f_local[6 + q]) << q;
      }
    }
  }
}

TEST(Study, EmptyInputsAndRefusals) {
  StaticResults r = make_results();
  auto none = study(r, {});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value().size(), 3u);
  EXPECT_TRUE(none.value()[2].empty());

  auto unknown = study(r, {{7, std::nullopt, SectionAbscissa::rel({0.5})}, {99, std::nullopt, SectionAbscissa::rel({0.5})}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "study section on bar 99: the results hold no such bar");

  auto nan = study(r, {{7, std::nullopt, SectionAbscissa::rel({0.5, std::nan("")})}});
  ASSERT_FALSE(nan.ok());
  EXPECT_EQ(nan.error().message(), "study section on bar 7: study abscissa at position 1 is NaN");

  // Off the bar (bar 8 has length 5): refused, never moved to its end.
  auto below = study(r, {{8, std::nullopt, SectionAbscissa::rel({0.5, -0.2})}});
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error().message(),
            "study section on bar 8: relative study abscissa -0.2 at position 1 lies off the bar: 0 is its origin, 1 "
            "its extremity");
  auto beyond = study(r, {{8, std::nullopt, SectionAbscissa::abs({7.0})}});
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().message(),
            "study section on bar 8: absolute study abscissa 7 at position 0 lies off the bar, whose length is 5: 0 is "
            "its origin, 5 its extremity");

  auto div = study(r, {{7, std::nullopt, SectionAbscissa::divisions(0).value()}});
  ASSERT_TRUE(div.ok());
  ASSERT_EQ(div.value()[0].size(), 2u);
  EXPECT_EQ(div.value()[0][1].s_abs, 4.0);

  r.cases.clear();
  auto no_case = study(r, {{99, std::nullopt, SectionAbscissa::rel({0.5})}});
  ASSERT_TRUE(no_case.ok());
  EXPECT_TRUE(no_case.value().empty());
}

TEST(Study, EnvelopeCasesAreReadAtTheBarEndsOnly) {
  StaticResults r = make_results();
  auto env = envelope(r, {{{0, 1.0}}, {{1, 1.0}}, {{2, 1.0}}});
  ASSERT_TRUE(env);
  auto ends = study(*env, {{8, std::nullopt, SectionAbscissa::rel({0.0, 1.0})}});
  ASSERT_TRUE(ends.ok());
  for (size_t c = 0; c < 2; ++c) {
    const BarForces& rec = env->cases[c].bar_forces[1];
    for (size_t q = 0; q < 6; ++q) {
      EXPECT_EQ(ends.value()[c][0].forces[q], -rec.f_local[q]) << q;
      // rotations come back as (L * rotation) / L
      EXPECT_DOUBLE_EQ(ends.value()[c][0].disp_local[q], rec.d_local[q]) << q;
      EXPECT_DOUBLE_EQ(ends.value()[c][1].disp_local[q], rec.d_local[6 + q]) << q;
    }
  }
  auto inside = study(*env, {{8, std::nullopt, SectionAbscissa::rel({0.0, 0.5})}});
  ASSERT_FALSE(inside.ok());
  EXPECT_EQ(inside.error().message(),
            "study section on bar 8: interior values of an envelope are not defined (bar 8, xi = 0.5): an envelope "
            "keeps the extremes at the bar ends only (xi = 0 or 1); inside a bar, combine each combination with "
            "Results.combine, read it at xi and take the extreme");
  // With shear deformation an end slope adds the shear strain to the end
  // rotation, each enveloped apart: no extreme can be read.
  for (CaseResult& c : r.cases) {
    BarForces sheared = c.bar_forces[1];
    sheared.gasy = 5e5;
    c.bar_forces.set(1, sheared);
  }
  env = envelope(r, {{{0, 1.0}}, {{1, 1.0}}});
  auto slope = study(*env, {{8, std::nullopt, SectionAbscissa::rel({1.0})}});
  ASSERT_FALSE(slope.ok());
  EXPECT_EQ(slope.error().kind, StudyError::Kind::AlongBar);
  EXPECT_EQ(slope.error().along.kind, BarReadError::Kind::EnvelopeEndSlope);
  EXPECT_EQ(slope.error().along.component, 5u);
}

TEST(Study, UniformlyLoadedSimpleBeamMatchesClosedForm) {
  // One 6 m bar on a pin and a roller under q = 12 kN/m downward (-Y), and
  // twice that in a second case.
  vlx_model::Model m = vlx_test::plane_beam(1, {1, 2});
  m.nodes[1].pos.x = 6.0;
  const double L = 6.0, q = 12e3, ei = vlx_test::kE * vlx_test::kIz;
  m.load_cases.push_back(vlx_test::uniform_case(1, {1}, -q));
  m.load_cases.push_back(vlx_test::uniform_case(2, {1}, -2.0 * q));
  auto r = solve_static(m);
  ASSERT_TRUE(r.ok()) << r.error().message();
  auto rows = study(*r, {{1, "span", SectionAbscissa::divisions(12).value()}});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows.value().size(), 2u);
  for (size_t c = 0; c < 2; ++c) {
    const double qc = q * (c + 1.0);
    ASSERT_EQ(rows.value()[c].size(), 13u);
    for (const StudySectionForces& row : rows.value()[c]) {
      const double x = row.s_abs;
      EXPECT_DOUBLE_EQ(x, row.xi * L);
      // Sagging moment positive about local z, shear Ty = dMz/dx negated,
      // deflection -q x (L^3 - 2 L x^2 + x^3) / (24 EI).
      EXPECT_NEAR(row.forces[5], qc * x * (L - x) / 2.0, 1e-9 * qc * L * L);
      EXPECT_NEAR(row.forces[1], qc * (x - L / 2.0), 1e-9 * qc * L);
      EXPECT_NEAR(row.forces[0], 0.0, 1e-9 * qc * L);
      EXPECT_NEAR(row.disp_local[1], -qc * x * (L * L * L - 2.0 * L * x * x + x * x * x) / (24.0 * ei),
                  1e-9 * qc * L * L * L * L / ei);
    }
  }
}
