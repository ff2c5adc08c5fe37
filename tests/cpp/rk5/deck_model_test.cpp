// Decks that build a whole model, solved by the static pipeline against
// closed forms: a three-span continuous beam under a uniform load and a
// two-span beam whose middle support settles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/static_pipeline.hpp"
#include "rk5/driver.hpp"

namespace {

using namespace vlx_rk5;

Deck run(const std::string& text) {
  Rk5Par par;
  par.option = "plane";
  auto r = run_rk5_str_inner(text, ".", par, false);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
  return std::move(r).value();
}

// The DY reaction at the node of position k (6 components per node).
double reaction_dy(const vlx_analysis::StaticResults& res, size_t k) { return res.cases.at(0).reactions.at(6 * k + 1); }

TEST(DeckModel, ThreeSpanContinuousBeamUnderUniformLoad) {
  const double q = 12.5, span = 8.0;
  const Deck deck = run(
      "L = 8\nQ = 12.5\n"
      "GENER 4 NOEUD X 0 L\n"
      "GENER 3 BARRE DE 1 1 A 2 1\n"
      "CARA TOUT SX 0.2 IZ 3E-3\n"
      "CONS TOUT E 3.5E10 NU 0.2\n"
      "APPUI 1 DX DY\nAPPUI 2 A 4 DY\n"
      "CHARG 1 'dead'\nBARRE TOUT UNI FY -Q\nFIN\n");
  auto solved = vlx_analysis::solve_static(deck.model);
  ASSERT_TRUE(solved.ok()) << solved.error().message();
  const double tol = 1e-10 * q * span;
  EXPECT_NEAR(reaction_dy(*solved, 0), 0.4 * q * span, tol);
  EXPECT_NEAR(reaction_dy(*solved, 1), 1.1 * q * span, tol);
  EXPECT_NEAR(reaction_dy(*solved, 2), 1.1 * q * span, tol);
  EXPECT_NEAR(reaction_dy(*solved, 3), 0.4 * q * span, tol);
}

TEST(DeckModel, TwoSpanBeamWithASettlingMiddleSupport) {
  const double e = 2.1e11, iz = 8e-5, span = 6.0, delta = 0.01;
  const Deck deck = run(
      "NOEUD 1 0 0\nNOEUD 2 6 0\nNOEUD 3 12 0\n"
      "BARRE 1 1 2\nBARRE 2 2 3\n"
      "CARA\n1, 2 SX 0.01 IZ 8E-5\n"
      "CONS 1, 2 E 2.1E11 NU 0.3\n"
      "APPUI 1 DX DY\nAPPUI 2 DY\nAPPUI 3 DY\n"
      "CHARG 1\nAPPUI 2 DY -0.01\nFIN\n");
  auto solved = vlx_analysis::solve_static(deck.model);
  ASSERT_TRUE(solved.ok()) << solved.error().message();
  const double p = 6 * e * iz * delta / (span * span * span);
  EXPECT_NEAR(reaction_dy(*solved, 1), -p, 1e-10 * p);
  EXPECT_NEAR(reaction_dy(*solved, 0), p / 2, 1e-10 * p);
}

}  // namespace
