// Decks that build a whole model, solved by the static pipeline against
// closed forms: a three-span continuous beam under a uniform load and a
// two-span beam whose middle support settles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/statics/static_pipeline.hpp"
#include "model/validate.hpp"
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
double reaction_dy(const vlx_analysis::statics::StaticResults& res, size_t k) {
  return res.cases.at(0).reactions.at(6 * k + 1);
}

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
  auto solved = vlx_analysis::statics::solve_static(deck.model);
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
  auto solved = vlx_analysis::statics::solve_static(deck.model);
  ASSERT_TRUE(solved.ok()) << solved.error().message();
  const double p = 6 * e * iz * delta / (span * span * span);
  EXPECT_NEAR(reaction_dy(*solved, 1), -p, 1e-10 * p);
  EXPECT_NEAR(reaction_dy(*solved, 0), p / 2, 1e-10 * p);
}

// A deck that defines every node, section and material it names passes the
// model validation (varying sections get no option fill-ins, so the deck
// gives their IX and IY); a relative DEFOR range outside [0, 1] is written as given
// and refused there.
TEST(DeckModel, DecksThatDefineWhatTheyNamePassValidation) {
  const std::string geometry =
      "GENER 3 NOEUD X 0 8\nGENER 2 BARRE DE 1 1 A 2 1\n"
      "CARA 1 SX 0.2 IZ 3E-3\nCARA VAR PARA 2\nOR SX 0.2 IX 1E-3 IY 3E-3 IZ 3E-3\nMI SX 0.3 IX 1E-3 IY 4E-3 IZ 4E-3\n"
      "EX SX 0.2 IX 1E-3 IY 3E-3 IZ 3E-3\n"
      "CARA PSE 1 SX 0.2 IZ 3E-3 ZONE 1 KFY 100 XL 3 ZONE 2 KFY 50\n"
      "CONS TOUT E 3.5E10 NU 0.2 RO 25 TEMP 1E-5\nAPPUI 1 DX DY\nAPPUI 3 EL DI 0 1E6 0 0 0 0\n";
  const Deck deck = run(geometry +
                        "CHARG 1\nPOIDS\nNOEUD 2 FY -1\nBARRE 1 LIN XL 2 4 FY 1 2 ABS\nBARRE 2 PAR FY 0 -1 0\n"
                        "DEFOR 1 CON XL 2 RZ 1E-3\nDEFOR 2 LIN XL 2 4 DX 1E-4 2E-4\nTEMP 1 10\nAPPUI 1 DY -0.01\nFIN\n"
                        "CHARG 2 COMB\n1 1.35\nFIN\n");
  auto valid = vlx_model::validate(deck.model);
  EXPECT_TRUE(valid.ok()) << (valid.ok() ? "" : valid.error().message());
  auto solved = vlx_analysis::statics::solve_static(deck.model);
  EXPECT_TRUE(solved.ok()) << (solved.ok() ? "" : solved.error().message());

  const Deck relative = run(geometry + "CHARG 1\nDEFOR 2 LIN XL 2 4 DX 1 1 REL\nFIN\n");
  EXPECT_FALSE(vlx_model::validate(relative.model).ok());
}

}  // namespace
