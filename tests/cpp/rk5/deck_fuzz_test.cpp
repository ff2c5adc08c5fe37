// Seeded mutation fuzz of the legacy-deck pipeline: every mutated deck ends in
// a Deck (whose script is then written) or a DriverError on both paths, within a second, and deep nesting of
// blocks, parentheses and conditions is refused without exhausting the stack.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rk5/driver.hpp"
#include "rk5/emit_script.hpp"

namespace {

using namespace vlx_rk5;

// Each deck here has to run without error in lenient mode, the fourth argument of
// run_rk5_str_inner, or CorpusDecksRun fails; decks that must also pass in strict mode belong in
// kStrictCorpus. No deck may be empty, because mutate takes a random number modulo a deck's size.
const std::vector<std::string> kCorpus = {
    "TITRE 'Viaduc'\nOPTION SPATIALE\nX = 2*pi/3 + sqrt(4)\nEC 'x =' X\n",
    "DIM T(4)\nFAIRE I = 1, 4 <<\n  T(I) = I**2\n>>\nEC T(1) T(4)\n",
    "L = 1 A 9 PAS 2, 20, VIDE\nPOUR V = L <<\n  SI V > 5 ET NON V = 20 << BRISER >> SINON << EC V >>\n>>\n",
    "A = 1\nSI (A = 1) OU 2 > 1 << EC 1 >> SINON SI 0 << EC 2 >> SINON << EC 3 >>\n",
    "ENV 1 COMB 'ELU'\nCHARG 1 A 3 1.35 1\n2 1.5\nSURCH 1\nFIN\nMAT\nRETRAIT 1\nFIN\nLISTER\nDESS\nX 1\nEC 'ok'\n",
    "FAIRE I = 0, 0.7, 0.1 << SI I > 0.3 << PASSER >> EC I >>\nCONV EFFORT COMP\n# comment ; here\nA = 1; B = 2\n",
    "X = ((1+2)*(3-4))/5 ** -2\nY = int(-2.7) + abs(-1) + atan(1/0)\nEC X Y 'it''s'\n",
    "GENER 4 NOEUD X 0 8\nGENER 3 BARRE DE 1 1 A 2 1\nNOEUD 9 1 2\nBARRE 9 DE 1 A 9\nART 1 OR RY EX RZ\n"
    "EXC 2 OR 0.5 0\nBETA 1 A 3 0.1\nAPPUI 1 DX DY\nAPPUI\n2 DY\n3 DY ROT 0.2\n",
    "GENER 3 NOEUD X 0 10\nGENER 2 BARRE DE 1 1 A 2 1\nCARA\n1 SX 1 IZ 2\nIY 3\nCARA VAR PARA 2\nOR SX 1\n"
    "MI SX 2\nEX SX 3\nCARA PSE 1 SX 2 ZONE 1 KFX 100 XL 3 ZONE 2 KFY 50\nCONS TOUT E 3E10 RO 25\n"
    "APPUI 1 EL DI 1 2 3\n4 5 6\n",
    "NOEUD 1 0 0\nNOEUD 2 8 0\nBARRE 1 1 2\nCHARG 1 'g'\nPOIDS\nNOEUD 1 FY -1\nBARRE\n1 UNI FY -2 LOC\n"
    "1 LIN XL 2 4 FY 1 2 ABS\nDEFOR 1 CON XL 2 RZ 0.001\nTEMP 1 10 1 0\nAPPUI 1 DY -0.01\nFIN\n"
    "CHARG 2 COMB\n1 1.35\nFIN\n",
    "NOEUD 1 0 0\nNOEUD 2 4 0\nBARRE 1 1 2\nCHARG 1\nNOEUD 2 FY -1\nFIN\nEXEC FOO\nEXEC SURCH\nEXEC MODE 2.5\n"
    "EXEC FLAMBEMENT CTE ETAT 1 CHARG 1\nEXEC HISTORIQUE TEMPS 1,2\nGET DEPLA BARRE 4\nGET EFFORT BARRE 1\n"
    "EC $dx $err\nACTIVER BARRE 1\nPHASAGE\nETAT 1\nDESACTIVER NOEUD 3\n",
    "NOEUD 1 0 0\nNOEUD 2 8 0\nBARRE 1 1 2\nCONS 1 E 3E10\nMATERIAU 1 'B'\nFCK 35 RH 70 CIMENT R T_THERM\nFIN\n"
    "PREC 1\nPRETENSION BILINEAIRE LG_SCEL 0.5 0.8\nFIN\nCABLE 1\nPREC 1 SIMUL 2\nBARRE TOUT\nTRACE\nX 1 Z 2\nFIN\n"
    "PHASAGE 1\nACTIVER BARRE 1 AGE 2\nDATE 28\nTENDRE TOUT\nCHARG\nNOEUD 1 FZ -1\nBARRE 1 CONC 1 FZ 2\nFIN\nETAT 1\n",
    "SPECTRE 1\nEUROCODE REDUIT\nHORIZONTAL X AX 3 Q 1.5 PERIODE 0.1 0.4 2\nFIN\nSPECTRE 2 REPONSE\nSPECTRE 1\n"
    "POND X 1\nFIN\nACCELEROGRAMME 1\nMETHODE 3 ALPHA -0.1\nACCELERATION\nAX 1 AY 2\nFIN\nAMORTISSEMENT 1\n"
    "MODE 1 KSI 0.02\nMODE 2 KSI 0.05\n",
    "CARA 1 SX 1 IZ 2\nSECTION 1\nY 0 Z 0\nY 1 Z 0 EXPOSITION 1\nY 1 Z 2\nFIN\nACIER 1\nDIAMETRE 0.02\nFIN\n"
    "ARMATURE 1\nACIER 1 ENROBAGE SUP 0.05\nFIN\nEXPOSITION 1 LOI_GAZ\n0 20\n30 800\nFIN\nFEU 1\nTEMP 900\nFIN\n"
    "TABLIER\nZONE_TRANS\n1 LARG 3.5\nFIN\nRESU CHARG 1\nNOEUD TOUT\nFIN\nSORTIE 'x'\nINCENDIE 1\nFEU 1 CHARG 1\n",
};

// Decks that run their analyses, read them back and print RESU tables: they
// run through on the strict path.
const std::vector<std::string> kStrictCorpus = {
    "GENER 3 NOEUD X 0 8\nGENER 2 BARRE DE 1 1 A 2 1\nCARA TOUT SX 0.2 IZ 3E-3\nCONS TOUT E 3E10 RO 25\n"
    "APPUI 1 DX DY\nAPPUI 3 DY ROT 0.5\nCHARG 1\nPOIDS\nFIN\nEXEC CHARG\nGET DEPLA NOEUD 2\nEC $dy $err\n"
    "CONV EFFORT COMP\nRESU CHARG 1\nNOEUD TOUT\nAPPUI 1 A 3 LOC\nBARRE TOUT CONTRG DEPLA PRESS CONTR\nFIN\n"
    "EXEC MODE 2 METHODE 1\nEXEC SPECTRE DIR X AG 2 TB 0.1 TC 0.5 TD 2\nEXEC FLAMBEMENT CHARG 1\n"
    "RESU ENV 1\nNOEUD 1\nMODE TOUT\nSPECTRE 1\nFLAMBEMENT 1\nFIN\n",
    "GENER 3 NOEUD X 0 8\nGENER 2 BARRE DE 1 1 A 2 1\nCARA TOUT SX 0.2 IZ 3E-3\nCONS TOUT E 3E10\n"
    "APPUI 1 A 3 DX DY\nCHARG 1\nBARRE TOUT UNI FY -1\nFIN\nACTIVER BARRE 2\nDESACTIVER APPUI 1\nPHASAGE\n"
    "ACTIVER BARRE 1\nACTIVER APPUI 1\nPHASAGE\nETAT 1\nGET EFFORT BARRE 2 CHARG 1\nRESU CHARG 1\nBARRE TOUT\nFIN\n",
};

// Must stay below both corpora: namespace-scope variables of one file are initialised in order of
// definition, so the lambda would otherwise copy vectors that do not exist yet. Adding or removing
// a deck changes the modulus used for picking decks, and with it every later mutation.
const std::vector<std::string> kAllDecks = [] {
  std::vector<std::string> all = kCorpus;
  all.insert(all.end(), kStrictCorpus.begin(), kStrictCorpus.end());
  return all;
}();

// Applies one to four edits, each to the result of the one before. All draws come from the
// caller's generator, so a mutated deck depends on every earlier call, and reproducing one means
// replaying the sequence from the seed. The distribution's mapping is left to the standard
// library, so the decks can differ between platforms.
std::string mutate(std::string s, std::mt19937_64& rng) {
  // Besides keywords and unbalanced delimiters, the pieces include a number close to the largest
  // double, a valid two-byte UTF-8 character and the byte 0xff, which never occurs in UTF-8.
  static const char* kPieces[] = {"<<", ">>", "(", ")", ",", ";", "\n", "'", "SI ", "SINON ", "FAIRE ", "POUR ",
                                  " A ", " PAS ", "=", "BRISER", "PASSER", "1E308", "0", "-", "**", "FIN\n", "ENV 1\n",
                                  "MAT\n", "DIM ", "TOUT", "VIDE", "#", "\r", "\f", "\xc3\xa9", "\xff", "LIRE 'x'\n"};
  std::uniform_int_distribution<int> op_d(0, 5);
  const int ops = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < ops; ++k) {
    // The position may equal the size, so that insertions can append. Flips and deletions need an
    // existing byte and wrap it: in a ten-byte deck, position 10 becomes 0. Earlier deletions can
    // empty the deck, hence the guards against a modulo by zero.
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (op_d(rng)) {
      case 0:  // byte flip
        if (!s.empty()) s[at % s.size()] = static_cast<char>(s[at % s.size()] ^ (1 << (rng() % 8)));
        break;
      case 1:  // random byte
        s.insert(at, 1, static_cast<char>(rng() % 256));
        break;
      case 2:  // deletion
        // Removes one to eight bytes; erase stops at the end of the string when fewer remain.
        if (!s.empty()) s.erase(at % s.size(), 1 + rng() % 8);
        break;
      case 3:  // a piece of the language
        s.insert(at, kPieces[rng() % std::size(kPieces)]);
        break;
      case 4: {  // line splice: a line of another corpus deck
        const std::string& other = kAllDecks[rng() % kAllDecks.size()];
        // The start can fall inside a line, so often only its tail is copied, newline included.
        // From "A = 1\nB" with b = 2, e is 5 and the four characters "= 1\n" are spliced in.
        // Without a later newline, the rest of the deck is taken.
        const size_t b = rng() % other.size();
        const size_t e = other.find('\n', b);
        s.insert(at, other.substr(b, e == std::string::npos ? std::string::npos : e - b + 1));
        break;
      }
      default: {  // deep nesting
        // Depths of 1 to 400 fall on both sides of the 256-block limit, so this edit can yield
        // nesting that is accepted as well as nesting that is refused.
        const size_t depth = 1 + rng() % 400;
        std::string open, close;
        const bool blocks = rng() % 2 == 0;
        // The comma makes both appends part of the loop body, so openers and closers stay equal in
        // number.
        for (size_t d = 0; d < depth; ++d) open += blocks ? "SI 1 <<\n" : "(", close += blocks ? ">>\n" : ")";
        // The leading newline puts the first opener on a line of its own. Parentheses are cut to
        // 60 on each side, still balanced, which keeps the line at 4 + 60 + 1 + 60 = 125
        // characters, under the 128 limit.
        s.insert(at, blocks ? "\n" + open + "EC 1\n" + close : "\nX = " + open.substr(0, 60) + "1" +
                                                                 close.substr(0, 60) + "\n");
        break;
      }
    }
  }
  return s;
}

TEST(DeckFuzz, CorpusDecksRun) {
  for (const std::string& text : kCorpus) {
    Rk5Par par;
    par.option = "plane";
    auto r = run_rk5_str_inner(text, ".", par, true);
    EXPECT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : r.error().text());
  }
  for (const std::string& text : kStrictCorpus) {
    Rk5Par par;
    par.option = "plane";
    auto r = run_rk5_str_inner(text, ".", par, false);
    // A fatal assertion, because the next check dereferences the result.
    ASSERT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : r.error().text());
    EXPECT_NE(r->listing.find("BARRE"), std::string::npos);
  }
}

TEST(DeckFuzz, EveryMutatedDeckEndsInADeckOrAnErrorWithinASecond) {
  // LIRE names resolve against this directory, and a mutation can insert such a line. The process
  // id keeps test processes running at the same time apart.
  const auto dir = std::filesystem::temp_directory_path() / ("vlx_rk5_fuzz_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937_64 rng(20261214);
  size_t decks = 0, errors = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = mutate(kAllDecks[static_cast<size_t>(round) % kAllDecks.size()], rng);
    for (bool lenient : {false, true}) {
      Rk5Par par;
      par.option = "plane";
      // Only the run is timed, not the script writing below, and the steady clock is unaffected by
      // system time changes.
      const auto t0 = std::chrono::steady_clock::now();
      auto r = run_rk5_str_inner(text, dir.string(), par, lenient);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      ASSERT_LT(seconds, 1.0) << text;
      if (r.ok()) {
        ++decks;
        // Every deck the interpreter accepts can be written as a script.
        const std::string script = deck_to_python(*r);
        ASSERT_EQ(script.back(), '\n') << text;
      } else {
        ++errors;
        EXPECT_FALSE(r.error().text().empty());
      }
    }
  }
  std::filesystem::remove_all(dir);
  // Both outcomes occur: the mutations neither break every deck nor none.
  EXPECT_GT(decks, 200u);
  // The 3000 rounds in two modes give 6000 outcomes, so both thresholds leave a wide margin.
  EXPECT_GT(errors, 1000u);
}

// Folds a strict run into one string, so a test can compare success or the exact error text in a
// single expectation.
std::string run_text(const std::string& text) {
  Rk5Par par;
  par.option = "plane";
  auto r = run_rk5_str_inner(text, ".", par, false);
  return r.ok() ? "ok" : r.error().text();
}

TEST(DeckFuzz, DeepNestingIsRefusedWithoutRecursingPerLevel) {
  std::string blocks;
  for (int k = 0; k < 100000; ++k) blocks += "SI 1 <<\n";
  for (int k = 0; k < 100000; ++k) blocks += ">>\n";
  EXPECT_EQ(run_text(blocks), "parse error: line 257: malformed control: blocks nested deeper than 256");

  // Lines are at most 128 characters, so one expression or condition nests
  // only so far; its own depth rule refuses it first.
  EXPECT_EQ(run_text("X = " + std::string(60, '(') + "1" + std::string(60, ')')),
            "parse error: line 1: expression nesting too deep");
  // This line has only 92 characters, so depth and not length refuses it; the next case shows that
  // 20 levels are accepted in a condition.
  EXPECT_EQ(run_text("SI " + std::string(40, '(') + "1=1" + std::string(40, ')') + " << >>"),
            "parse error: line 1: expression nesting too deep");
  EXPECT_EQ(run_text("SI " + std::string(20, '(') + "1=1" + std::string(20, ')') + " << >>"), "ok");
}

TEST(DeckFuzz, LoopPassesAreCountedOverTheWholeRun) {
  // Nested loops of 4000 x 4000 passes: the run stops at the cap, not after 1.6e7 passes.
  EXPECT_EQ(run_text("FAIRE I = 1, 4000 <<\nPOUR J = 1 A 4000 << >>\n>>"),
            "parse error: line 2: malformed pour: more than 10000000 loop passes in one deck");
  // Here the inner loops make 2000 x 2000 = 4 million passes, and the outer loop's 2000 more still
  // leave the total under the cap of 10 million.
  EXPECT_EQ(run_text("FAIRE I = 1, 2000 << FAIRE J = 1, 2000 << >> >>\nEC 1"), "ok");
}

}  // namespace
