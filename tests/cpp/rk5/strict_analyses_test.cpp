// Analyses of a deck on the strict path, checked against closed forms and
// against the engine run directly: EXEC (static with RO as a weight per
// volume, modes, design spectrum, buckling), GET, and the construction
// stages of ACTIVER / DESACTIVER / PHASAGE / ETAT with the RESU rows they
// print.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "analysis/stability/buckling.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "output/render.hpp"
#include "rk5/builder.hpp"
#include "rk5/lexer.hpp"
#include "rk5/strict_state.hpp"

namespace {

using namespace vlx_rk5;

// A deck run on the strict path (plane option unless the deck says
// otherwise), with the interpreter kept for inspection.
struct Run {
  Lexed lexed;
  std::optional<Builder> b;
  std::string error;  // empty when the deck ran through
  double var(const char* name) const {
    const double* v = b->env.scalar(name);
    return v ? *v : std::nan("");
  }
};

std::unique_ptr<Run> run(const std::string& text, bool lenient = false) {
  auto r = std::make_unique<Run>();
  auto lx = lex("OPTION PLANE\n" + text);
  EXPECT_TRUE(lx.ok());
  r->lexed = std::move(lx).value();
  Env env;
  (void)env.set_scalar("pi", std::numbers::pi);
  r->b.emplace(std::move(env), lenient);
  const Toks toks(r->lexed.tokens.data(), r->lexed.tokens.size(), &r->lexed.pool);
  auto ran = r->b->exec(toks);
  if (!ran.ok()) r->error = ran.error().text();
  return r;
}

double sum_dy_reactions(const vlx_analysis::statics::CaseResult& c) {
  double s = 0;
  for (size_t k = 1; k < c.reactions.size(); k += 6) s += c.reactions[k];
  return s;
}

// RO is a weight per volume: the strict static solve runs on RO / g_dyn, so
// POIDS gives reactions of RO * A * L, bit for bit those of the model with
// that mass density, while the deck's model keeps RO as written.
TEST(StrictAnalyses, SelfWeightTakesRoAsWeightPerVolume) {
  const auto r = run(
      "GENER 5 NOEUD X 0 2.5\nGENER 4 BARRE DE 1 1 A 2 1\nCARA TOUT SX 0.3 IZ 0.01\n"
      "CONS TOUT E 3E10 RO 25\nAPPUI 1 DX DY\nAPPUI 5 DY\nCHARG 1\nPOIDS\nFIN\nEXEC CHARG\n");
  ASSERT_EQ(r->error, "");
  const auto& res = r->b->strict->charg_results;
  ASSERT_TRUE(res.has_value());
  EXPECT_NEAR(sum_dy_reactions(res->cases.at(0)), 25 * 0.3 * 10, 1e-12 * 75);
  EXPECT_EQ(*r->b->model.materials.at(0).rho, 25.0);
  vlx_model::Model direct = r->b->model;
  direct.materials.at(0).rho = 25 / 9.81;
  auto solved = vlx_analysis::statics::solve_static(direct);
  ASSERT_TRUE(solved.ok());
  EXPECT_EQ(solved->cases.at(0).reactions, res->cases.at(0).reactions);
  EXPECT_EQ(solved->cases.at(0).u_full, res->cases.at(0).u_full);
}

constexpr double kE = 2.1e11, kI = 8e-5, kA = 0.01, kL = 4.0, kP = 1000.0;

const char* kCantilever =
    "NOEUD 1 0 0\nNOEUD 2 2 0\nNOEUD 3 4 0\nBARRE 1 1 2\nBARRE 2 2 3\n"
    "CARA TOUT SX 0.01 IZ 8E-5\nCONS TOUT E 2.1E11\nAPPUI 1 DX DY RZ\n"
    "CHARG 2\nNOEUD 3 FX 500\nFIN\nCHARG 1\nNOEUD 3 FY -1000\nFIN\n";

TEST(StrictAnalyses, GetReadsTheCurrentStaticResults) {
  const auto r = run(std::string(kCantilever) +
                     "DX0 = 7\nGET DEPLA NOEUD 3\nE0 = $err\nEXEC\n"
                     "GET DEPLA NOEUD 2.5 CHARG 1\nTIPY = $dy\nTIPR = $rz\n"
                     "GET DEPLA NOEUD 3\nAXIAL = $dx\n"
                     "GET REAC APPUI 1 CHARG 1\nRY = $dy\nRM = $rz\nGET REAC NOEUD 1 CHARG 1\nRY2 = $dy\n"
                     "GET EFFORT BARRE 1 CHARG 1\nTY = $ty\nMZ = $mz\nGET EFFORT BARRE 2\nN = $n\nE1 = $err\n"
                     "$dx = 7\nGET DEPLA NOEUD 99\nE2 = $err\nGET FORCE NOEUD 1\nE3 = $err\n"
                     "GET DEPLA NOEUD 3 CHARG 5\nE4 = $err\n");
  ASSERT_EQ(r->error, "");
  EXPECT_EQ(r->var("E0"), 1.0);
  const double tip = kP * kL * kL * kL / (3 * kE * kI);
  EXPECT_NEAR(r->var("TIPY"), -tip, 1e-10 * tip);
  EXPECT_NEAR(r->var("TIPR"), -kP * kL * kL / (2 * kE * kI), 1e-10 * tip);
  EXPECT_NEAR(r->var("AXIAL"), 500 * kL / (kE * kA), 1e-10 * tip);  // first case: id 2
  EXPECT_NEAR(r->var("RY"), kP, 1e-9);
  EXPECT_NEAR(r->var("RM"), kP * kL, 1e-9);
  EXPECT_EQ(r->var("RY2"), r->var("RY"));
  // Internal forces at the origin of the clamped bar: shear and hogging moment.
  EXPECT_NEAR(std::abs(r->var("TY")), kP, 1e-9);
  EXPECT_NEAR(r->var("MZ"), -kP * kL, 1e-9);
  EXPECT_NEAR(r->var("N"), 500, 1e-9);  // tension is positive
  EXPECT_EQ(r->var("E1"), 0.0);
  for (const char* e : {"E2", "E3", "E4"}) EXPECT_EQ(r->var(e), 1.0) << e;
  EXPECT_EQ(r->var("$dx"), 7.0);  // a failed GET leaves the variables alone
}

TEST(StrictAnalyses, ModesAndBucklingOfACantilever) {
  // Ten elements along Y, clamped at the base; RO a weight per volume.
  const std::string deck =
      "GENER 11 NOEUD Y 0 0.5\nGENER 10 BARRE DE 1 1 A 2 1\nCARA TOUT SX 0.02 IZ 4E-5\n"
      "CONS TOUT E 2E11 RO 78.5\nAPPUI 1 DX DY RZ\nCHARG 1\nNOEUD 11 FY -1\nFIN\n";
  const auto r = run(deck + "EXEC MODE 2.5\nEXEC FLAMBEMENT 3 CHARG 1\n");
  ASSERT_EQ(r->error, "");
  const double e = 2e11, iz = 4e-5, a = 0.02, l = 5, rho = 78.5 / 9.81;
  const auto& modes = r->b->strict->modal_result->modes;
  const double f1 = 1.8751 * 1.8751 / (2 * std::numbers::pi) * std::sqrt(e * iz / (rho * a * l * l * l * l));
  EXPECT_NEAR(modes.at(0).frequency, f1, 0.01 * f1);
  EXPECT_EQ(r->b->mode_request->count, 3u);
  const double pcr = std::numbers::pi * std::numbers::pi * e * iz / (4 * l * l);
  EXPECT_NEAR(r->b->strict->buckling_multipliers->at(0), pcr, 0.01 * pcr);
  EXPECT_EQ(r->b->flambement_request->modes, 3u);
}

TEST(StrictAnalyses, DesignSpectrumBaseShearsArePerModeEffectiveMassTimesSa) {
  const auto r = run(
      "GENER 6 NOEUD Y 0 2\nGENER 5 BARRE DE 1 1 A 2 1\nCARA TOUT SX 0.5 IZ 0.02\nCONS TOUT E 3E10 RO 25\n"
      "APPUI 1 DX DY RZ\nEXEC SPECTRE DIR X AG 2.5 TB 0.15 TC 0.5 TD 2 Q 1.5 S 1.2\n");
  ASSERT_EQ(r->error, "");
  const auto& st = *r->b->strict;
  const double ag = 2.5, s = 1.2, tb = 0.15, tc = 0.5, td = 2, q = 1.5, beta = 0.2;
  auto sa = [&](double t) {
    if (t <= tb) return ag * s * (2.0 / 3 + t / tb * (2.5 / q - 2.0 / 3));
    if (t <= tc) return ag * s * 2.5 / q;
    if (t <= td) return std::max(ag * s * 2.5 / q * tc / t, beta * ag);
    return std::max(ag * s * 2.5 / q * tc * td / (t * t), beta * ag);
  };
  const auto& modes = st.modal_result->modes;
  const auto& shears = st.spectral_response->modal_base_shears;
  ASSERT_EQ(shears.size(), modes.size());
  double srss = 0;
  for (size_t k = 0; k < modes.size(); ++k) {
    const double want = modes[k].effective_mass[0] * sa(modes[k].period);
    EXPECT_NEAR(shears[k], want, 1e-9 * std::abs(want) + 1e-9) << k;
    srss += want * want;
  }
  EXPECT_NEAR(st.spectral_response->base_shear, std::sqrt(srss), 1e-9 * std::sqrt(srss));
}

// ---- construction stages ----------------------------------------------------------

const char* kTwoSpans =
    "NOEUD 1 0 0\nNOEUD 2 6 0\nNOEUD 3 12 0\nBARRE 1 1 2\nBARRE 2 2 3\nCARA TOUT SX 0.01 IZ 8E-5\n"
    "CONS TOUT E 2.1E11\nAPPUI 1 DX DY\nAPPUI 2 DY\nAPPUI 3 DX DY\n"
    "CHARG 1\nBARRE TOUT UNI FY -10\nNOEUD 1 FY -3\nFIN\n";

// The span of bar 2 alone: its nodes are the last two of the deck, so a
// stage's rows must be read by id, not by position.
TEST(StrictAnalyses, OneActiveSpanEqualsThatSpanSolvedAloneAndResuRowsEqualGet) {
  const auto r = run(std::string(kTwoSpans) +
                     "ACTIVER BARRE 2\nPHASAGE\nGET DEPLA NOEUD 2\nR2 = $rz\nGET DEPLA NOEUD 3\nR3 = $rz\n"
                     "GET EFFORT BARRE 2\nT2 = $ty\nM2 = $mz\n"
                     "RESU CHARG 1\nNOEUD TOUT\nBARRE TOUT\nFIN\n");
  ASSERT_EQ(r->error, "");
  vlx_model::Model span = r->b->model;
  span.nodes.erase(span.nodes.begin());
  span.bars.erase(span.bars.begin());
  span.supports.erase(span.supports.begin());
  std::erase_if(span.load_cases[0].loads, [](const vlx_model::Load& l) {
    const auto* u = std::get_if<vlx_model::BarUniform>(&l);
    return !u || u->bar != 2;
  });
  ASSERT_EQ(span.load_cases[0].loads.size(), 1u);
  auto alone = vlx_analysis::statics::solve_static(span);
  ASSERT_TRUE(alone.ok()) << alone.error().message();
  const auto& phase = r->b->strict->phase_results.at(0).cases.at(0);
  ASSERT_EQ(phase.u_full.size(), alone->cases[0].u_full.size());
  for (size_t k = 0; k < phase.u_full.size(); ++k)
    EXPECT_NEAR(phase.u_full[k], alone->cases[0].u_full[k], 1e-12 * 1e-3) << k;

  using vlx_output::render::Cell;
  auto e4 = [](double v) { return vlx_output::render::cell_text(Cell::num(v), vlx_output::render::NumFormat::exp(4)); };
  auto row = [](std::initializer_list<std::string> cells, std::initializer_list<size_t> widths) {
    std::string s;
    auto w = widths.begin();
    for (const auto& c : cells) {
      if (!s.empty()) s += ' ';
      s += std::string(*w++ - std::min(c.size(), size_t{11}), ' ') + c;
    }
    return s + "\n";
  };
  const std::string& out = r->b->listing;
  // Node 1 is not in the stage: zeros; nodes 2 and 3 carry the stage's values.
  EXPECT_NE(out.find(row({"1", e4(0), e4(0), e4(0)}, {6, 11, 11, 11})), std::string::npos) << out;
  EXPECT_NE(out.find(row({"2", e4(0), e4(0), e4(r->var("R2"))}, {6, 11, 11, 11})), std::string::npos) << out;
  EXPECT_NE(out.find(row({"3", e4(0), e4(0), e4(r->var("R3"))}, {6, 11, 11, 11})), std::string::npos) << out;
  // Bar 1 is not in the stage: no rows; bar 2's origin row is GET's.
  EXPECT_EQ(out.find("\n     1    0 "), std::string::npos) << out;
  EXPECT_NE(out.find(row({"2", "0", e4(0), e4(r->var("T2")), e4(r->var("M2"))}, {6, 4, 11, 11, 11})),
            std::string::npos)
      << out;
}

TEST(StrictAnalyses, EtatSelectsAnEarlierPhase) {
  const std::string two_phases = std::string(kTwoSpans) +
                                 "PHASAGE\nGET DEPLA NOEUD 2\nW1 = $rz\nACTIVER BARRE 1\nPHASAGE\n";
  const auto r = run(two_phases + "GET DEPLA NOEUD 2\nW2 = $rz\n"
                                  "ETAT 1.4\nGET DEPLA NOEUD 2\nW = $rz\nEXEC CHARG\nGET DEPLA NOEUD 2\nWC = $rz\n");
  ASSERT_EQ(r->error, "");
  EXPECT_EQ(r->var("W"), r->var("W1"));
  EXPECT_EQ(r->var("WC"), r->var("W1"));  // EXEC CHARG solves the whole model again
  // The first phase holds both spans, whose middle support does not turn
  // (its rotation is zero up to rounding, of either sign or none at all); the
  // second holds bar 1 alone, simply supported, whose end turns by
  // q L^3 / (24 EI) anticlockwise: the phases differ, so W read phase 1.
  const double w2 = 10.0 * 6.0 * 6.0 * 6.0 / (24.0 * 2.1e11 * 8e-5);
  EXPECT_NEAR(r->var("W2"), w2, 1e-12 * std::abs(w2));
  EXPECT_LT(std::abs(r->var("W1")), 1e-12 * std::abs(w2));
  EXPECT_EQ(run(two_phases + "ETAT 0\n")->error, "malformed etat: phase 0 out of range (1..=2)");
  EXPECT_EQ(run(two_phases + "ETAT 3\n")->error, "malformed etat: phase 3 out of range (1..=2)");
}

// Supports stay all kept until APPUI is first staged: DESACTIVER then starts
// from every support, ACTIVER from none, and an emptied set keeps none.
TEST(StrictAnalyses, StagedSupportSets) {
  const auto without3 = run(std::string(kTwoSpans) + "DESACTIVER APPUI 3\nACTIVER BARRE TOUT\nPHASAGE\n");
  ASSERT_EQ(without3->error, "");
  vlx_model::Model m = without3->b->model;
  m.supports.pop_back();
  auto direct = vlx_analysis::statics::solve_static(m);
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(without3->b->strict->phase_results.at(0).cases[0].u_full, direct->cases[0].u_full);
  EXPECT_EQ(std::vector<int64_t>(without3->b->active_supports.begin(), without3->b->active_supports.end()),
            (std::vector<int64_t>{1, 2}));

  const auto emptied = run(std::string(kTwoSpans) + "ACTIVER BARRE TOUT\nACTIVER APPUI 2\nDESACTIVER APPUI 2\nPHASAGE\n");
  EXPECT_EQ(emptied->error.rfind("malformed phasage: ", 0), 0u) << emptied->error;
  EXPECT_TRUE(emptied->b->strict == nullptr || emptied->b->strict->phase_results.empty());
}

}  // namespace
