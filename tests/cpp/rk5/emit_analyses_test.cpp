// Analysis and output sections of a converted script: combinations and
// envelopes, buckling and modes, spectra and time histories, traffic, result
// views and the listing; each checked line for line against texts written out
// by hand, and the load-case positions of a fire-reduced model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rk5/emit_combinations.hpp"
#include "rk5/emit_script.hpp"
#include "rk5/emit_sections.hpp"

namespace {

using namespace vlx_rk5;
using namespace vlx_model;
using vlx_output::ir::ResuItem;
using vlx_output::ir::ResuSource;
using vlx_output::ir::Selector;

// One of the carriageway widths that must be refused. NaN compares false with 0, so a check such
// as `width <= 0` alone would let it through.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Equal f1 and f2 make a fixed term. Different ones make a varied term, which adds two sources to
// an envelope and doubles the corners of a combination. The pair of factors applies to each id in
// `ids`.
EnvTerm charg(std::vector<int64_t> ids, double f1, double f2) {
  EnvTerm t;
  t.kind = EnvSource::Charg, t.ids = std::move(ids), t.cfmin = f1, t.cfmax = f2;
  return t;
}

// Id 1 is a solved case in the table below, so the refusal of such a term has to come from its
// kind and not from a missing id.
EnvTerm other(EnvSource k) {
  EnvTerm t;
  t.kind = k, t.ids = {1};
  return t;
}

// Passing std::nullopt as the title gives '' in the emitted comment and print line, as ENV COMB 5
// shows. `comb` chooses between a combination and a plain envelope.
EnvDef env(int64_t id, bool comb, std::vector<EnvTerm> terms, std::optional<std::string> title = "t") {
  return EnvDef{std::move(title), std::move(terms), id, comb};
}

// The order of `ids` matters because the emitted Python names a case by its position: with {1, 3},
// case 3 is written as 1.
std::vector<LoadCase> cases(std::vector<int64_t> ids) {
  std::vector<LoadCase> out;
  for (int64_t id : ids) out.push_back({id, std::nullopt, {}});
  return out;
}

// `ids` lists the cases held by the solved model, in order. With {1, 2}, CHARG 1 is written as
// index 0 and CHARG 2 as index 1.
std::string one_def(const EnvDef& d, std::vector<int64_t> ids) {
  std::string s;
  emit_one_env_def(s, d, SolvedCases{std::move(ids)});
  return s;
}

// In ENV 7 the fixed case 1 gives one source and case 2 at 0.9/1.1 gives two, hence `3 sources`.
// In ENV COMB 5 the factors 1/2 and 3/4 give 2^2 corners: k = 0 takes (1, 3), k = 1 takes (2, 3),
// k = 2 takes (1, 4) and k = 3 takes (2, 4). A definition with one source that cannot be resolved
// is dropped whole with a NOTE, since a partial envelope would give wrong extremes.
TEST(EmitCombinations, DefinitionsBecomeEnvelopesCombinationsOrNotes) {
  std::vector<EnvTerm> nine;
  // The nine terms name the same case and are still counted as nine varied sources. They would
  // need 2^9 = 512 corners, which is past the limit, so the row expects a NOTE.
  for (int k = 0; k < 9; ++k) nine.push_back(charg({1}, 0.9, 1.1));
  struct Row {
    EnvDef def;
    std::string text;
  } rows[] = {
      {env(7, false, {charg({1}, 1, 1), charg({2}, 0.9, 1.1)}),
       "# ENV 7 ('t') -- envelope of load cases\n"
       "env_results[7] = res.envelope([[(0, 1)], [(1, 0.9)], [(1, 1.1)]])\n"
       "print(\"ENV 7 ('t') defined (min,max over 3 sources)\")\n"},
      {env(3, true, {charg({1, 2}, 1.35, 1.35)}),
       "# ENV COMB 3 ('t') -- linear combination\n"
       "env_results[3] = res.combine([(0, 1.35), (1, 1.35)])\n"
       "print(\"COMB 3 ('t') defined (1 case)\")\n"},
      // one varied term: two corners, the fixed pairs first in each
      {env(4, true, {charg({2}, 0, 1.5), charg({1}, 1.35, 1.35)}),
       "# ENV COMB 4 ('t') -- factored combination: per-component min/max over 2 corners\n"
       "env_results[4] = res.envelope([[(0, 1.35), (1, 0)], [(0, 1.35), (1, 1.5)]])\n"
       "print(\"ENV COMB 4 ('t') defined (min,max over 2 corners)\")\n"},
      // corner k takes f2 of varied term j when bit j of k is set
      {env(5, true, {charg({1}, 1, 2), charg({2}, 3, 4)}, std::nullopt),
       "# ENV COMB 5 ('') -- factored combination: per-component min/max over 4 corners\n"
       "env_results[5] = res.envelope([[(0, 1), (1, 3)], [(0, 2), (1, 3)], [(0, 1), (1, 4)], [(0, 2), (1, 4)]])\n"
       "print(\"ENV COMB 5 ('') defined (min,max over 4 corners)\")\n"},
      {env(6, true, nine),
       "# NOTE: ENV COMB 6 ('t') has 9 favourable/unfavourable factored sources (2^9 corners) -- too many to emit; "
       "build it with the engine `Envelope` API instead.\n"},
      {env(8, false, {charg({1}, 1, 1), other(EnvSource::Etat)}),
       "# NOTE: ENV 8 ('t') references an upstream ETAT (phasing) result -- the converter does not build that source "
       "(only CHARG load cases are solved); add it via the vantelorix traffic/phasing/spectrum API -- skipped.\n"},
      {env(9, false, {other(EnvSource::Unrecognised)}),
       "# NOTE: ENV 9 ('t') references an upstream (unrecognized) result -- the converter does not build that source "
       "(only CHARG load cases are solved); add it via the vantelorix traffic/phasing/spectrum API -- skipped.\n"},
      {env(10, false, {charg({1}, 1, 1), charg({4}, 1, 1)}),
       "# NOTE: ENV 10 ('t') references CHARG 4, which is not a solved load case -- skipped.\n"},
      {env(-11, true, {charg({}, 1, 1)}), "# NOTE: ENV COMB -11 ('t') has no resolvable source terms -- skipped.\n"},
      // titles stay inside their comment and their string
      {env(12, false, {charg({2}, 1, 1)}, "a\"b\\c\nd"),
       "# ENV 12 ('a\"b\\c\\nd') -- envelope of load cases\n"
       "env_results[12] = res.envelope([[(1, 1)]])\n"
       "print(\"ENV 12 ('a\\\"b\\\\c\\nd') defined (min,max over 1 sources)\")\n"},
  };
  // Cases 1 and 2 are the solved ones, which is why the row that also asks for CHARG 4 ends in a
  // NOTE.
  for (const auto& r : rows) EXPECT_EQ(one_def(r.def, {1, 2}), r.text) << r.text;

  // 8 varied terms still expand: 256 corners
  std::vector<EnvTerm> eight(nine.begin(), nine.begin() + 8);
  const std::string s = one_def(env(1, true, eight), {1});
  EXPECT_NE(s.find("over 256 corners\n"), std::string::npos);
  // In the last corner, k = 255, all eight bits are set, so each pair takes 1.1. The closing `]])`
  // in the pattern ties this corner to the end of the list.
  EXPECT_NE(s.find("[(0, 1.1), (0, 1.1), (0, 1.1), (0, 1.1), (0, 1.1), (0, 1.1), (0, 1.1), (0, 1.1)]])"),
            std::string::npos);
}

// Three decks are compared. Definitions without load cases give the heading and one NOTE, with no
// `env_results`. Adding a case brings the dictionary and the definition. A deck without
// definitions gives no text, not even the heading.
TEST(EmitCombinations, SectionHeaderAndTheDeckWithoutLoadCases) {
  Deck d;
  d.env_defs = {env(1, false, {charg({1}, 1, 1)})};
  std::string s;
  emit_combinations(s, d);
  EXPECT_EQ(s,
            "\n# ===== ENV / COMB post-solve combinations & envelopes (manual s.13) =====\n"
            "# NOTE: the deck solved no load cases (`res`), so no ENV/COMB can be evaluated.\n");
  d.model.load_cases = cases({1});
  // The same string is reused, so it is emptied first and the comparison covers the next call
  // alone.
  s.clear();
  emit_combinations(s, d);
  EXPECT_EQ(s,
            "\n# ===== ENV / COMB post-solve combinations & envelopes (manual s.13) =====\nenv_results = {}\n"
            "# ENV 1 ('t') -- envelope of load cases\nenv_results[1] = res.envelope([[(0, 1)]])\n"
            "print(\"ENV 1 ('t') defined (min,max over 1 sources)\")\n");
  Deck none;
  s.clear();
  emit_combinations(s, none);
  EXPECT_EQ(s, "");
}

TEST(EmitStability, BucklingAndModalLines) {
  Deck d;
  d.model.load_cases = cases({1, 2});
  // The second number is a position among the load cases and goes straight into buckling_loads(1);
  // the third limits the printed factors to lam[:3]. The 6 in the mode request does the same for
  // frequencies and periods.
  d.flambement_request = FlambementRequest{std::nullopt, 1, 3};
  d.mode_request = ModeRequest{6};
  std::string s;
  emit_stability_modes(s, d);
  EXPECT_EQ(s,
            "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n"
            "lam = m.buckling_loads(1)\n"
            "print(\"buckling lambda (ascending):\", lam[:3])\n"
            "print(\"critical buckling factor lambda_1 =\", lam[0])\n"
            "\n# EXEC MODE -- modal analysis (manual ch.10): [K]phi = omega^2 [M]phi, consistent mass from rho\n"
            "modal = m.modal_analysis()\n"
            "__vlx_solves__.append((\"modal\", modal))\n"
            "print(\"modal frequencies (Hz):\", modal.frequencies()[:6])\n"
            "print(\"modal periods (s):\", modal.periods()[:6])\n");
  // A first number of 0 is a value, not an absence, so it has to select the bisection with
  // cte_case=0. That form yields the single value `lam1` and leaves `lam` undefined, which the
  // views depend on. A mode request without a count prints the full lists, with no slice.
  d.flambement_request = FlambementRequest{0, 1, 2};
  d.mode_request = ModeRequest{};
  s.clear();
  emit_stability_modes(s, d);
  EXPECT_EQ(s,
            "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n"
            "lam1 = m.buckling_lambda_bisection(1, cte_case=0)\n"
            "print(\"critical buckling factor lambda_1 =\", lam1)\n"
            "\n# EXEC MODE -- modal analysis (manual ch.10): [K]phi = omega^2 [M]phi, consistent mass from rho\n"
            "modal = m.modal_analysis()\n"
            "__vlx_solves__.append((\"modal\", modal))\n"
            "print(\"modal frequencies (Hz):\", modal.frequencies())\n"
            "print(\"modal periods (s):\", modal.periods())\n");
}

// A view without a source is headed `# RESU (dynamics)`; otherwise the pair gives the kind of
// result and its id.
ResuView view(std::optional<std::pair<ResuSource, int64_t>> src, std::vector<ResuItem> items) {
  return ResuView{src, std::move(items)};
}

// With empty `ids` the selector keeps its default, which the tests expect to cover the nodes,
// supports, bars or responses of the deck. An empty list therefore cannot be used here to ask for
// nothing.
ResuItem item(ResuItem::Kind k, std::vector<int64_t> ids = {}) {
  ResuItem it;
  it.kind = k;
  if (!ids.empty()) it.selector.kind = Selector::Kind::Ids, it.selector.ids = std::move(ids);
  return it;
}

// Cases 1, 2, 5 with a fire scenario on 5: `res` holds case 5 alone, so every
// deck case id goes to its position in that model, and ids it lacks are
// refused instead of reading another case's numbers.
TEST(EmitFireReducedCases, PositionsComeFromTheSolvedModel) {
  Deck d;
  d.model.load_cases = cases({1, 2, 5});
  // A single node keeps the expected text of an unselective NOEUD item to one print line.
  d.model.nodes = {{3, {0, 0, 0}}};
  // The last number is the deck id of the case under fire, not its position.
  d.incendies = {{1, 1, 5}};
  // ENV 1 reads the solved case and ENV 2 one that is left out. Case 5 stands at position 2 in the
  // deck but at 0 in `res`, so a lookup by deck position would show up as (2, 1) in the first
  // envelope.
  d.env_defs = {env(1, false, {charg({5}, 1, 1)}), env(2, false, {charg({1}, 1, 1)})};
  d.flambement_request = FlambementRequest{std::nullopt, 1, 2};  // case 2
  // The FLAMBEMENT item stands in a view whose buckling request was refused. A print there would
  // read `lam`, a name the script does not define, so the expected text has no line for it.
  d.resu_views = {view(std::make_pair(ResuSource::Charg, 1), {item(ResuItem::Kind::Noeud)}),
                  view(std::make_pair(ResuSource::Charg, 5), {item(ResuItem::Kind::Noeud), item(ResuItem::Kind::Flambement)})};
  std::string s;
  emit_combinations(s, d);
  EXPECT_NE(s.find("env_results[1] = res.envelope([[(0, 1)]])\n"), std::string::npos) << s;
  EXPECT_NE(s.find("# NOTE: ENV 2 ('t') references CHARG 1, which is not a solved load case -- skipped.\n"),
            std::string::npos);
  s.clear();
  emit_stability_modes(s, d);
  EXPECT_EQ(s,
            "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n"
            "# NOTE: EXEC FLAMBEMENT load case 2 is not in the fire-reduced model -- buckling not emitted.\n");
  s.clear();
  emit_views(s, d);
  EXPECT_EQ(s,
            "\n# ===== SORTIE / RESU output (manual s.13) =====\n# RESU CHARG 1\n"
            "# NOTE: RESU NOEUD displacements for CHARG 1 needs a result the converter does not build (only a CHARG "
            "solve is emitted); reproduce it from `res` once you build that source.\n"
            "# RESU CHARG 5\n"
            "print(\"RESU CHARG 5 NOEUD 3 disp:\", \"dx\", res.node_disp(nodes[3], \"dx\", 0), \"dy\", "
            "res.node_disp(nodes[3], \"dy\", 0), \"dz\", res.node_disp(nodes[3], \"dz\", 0), \"rx\", "
            "res.node_disp(nodes[3], \"rx\", 0), \"ry\", res.node_disp(nodes[3], \"ry\", 0), \"rz\", "
            "res.node_disp(nodes[3], \"rz\", 0))\n");  // no `lam` to print

  d.flambement_request = FlambementRequest{std::nullopt, 2, 2};  // case 5: position 0 of the solved model
  s.clear();
  emit_stability_modes(s, d);
  EXPECT_NE(s.find("lam = m.buckling_loads(0)\n"), std::string::npos) << s;
  // The case at position 2 is case 5, which is solved, but the `cte` case at position 1 is case 2,
  // which is not. One absent case is enough to refuse the request.
  d.flambement_request = FlambementRequest{1, 2, 2};  // bisection against case 2
  s.clear();
  emit_stability_modes(s, d);
  EXPECT_NE(s.find("# NOTE: EXEC FLAMBEMENT load case 2 is not in the fire-reduced model"), std::string::npos);

  // fire scenario on a case the deck lacks: `res` does not exist
  d.incendies = {{1, 1, 9}};
  s.clear();
  emit_combinations(s, d);
  // The ENV definitions are still in the deck, yet without `res` the section takes the same path
  // as for a deck with no load cases.
  EXPECT_NE(s.find("# NOTE: the deck solved no load cases (`res`)"), std::string::npos);
}

// `amp` is written as the `s` argument of ec8_elastic. `custom` adds the NOTE about a convention
// the engine cannot express exactly, and the spectrum is emitted all the same.
SpectrumElastic elastic(uint8_t dir, double eta, bool custom = false) {
  SpectrumElastic e;
  e.ag = 2, e.amp = 1.2, e.tb = 0.15, e.tc = 0.5, e.td = 2, e.eta = eta, e.custom = custom, e.direction = dir;
  return e;
}

// The two zeros are the Rayleigh coefficients, which have no part in a modal set. `pond`
// multiplies xi before the ratio is used.
DampingDef modal_damping(double xi, double pond = 1) { return DampingDef{Damping{Damping::Kind::Modal, 0, 0, xi}, 1, pond}; }

std::string spectra_section(const Deck& d) {
  std::string s;
  emit_dynamics(s, d);
  return s;
}

// The ETA of an elastic component stands unless it is 1, which asks for the
// damping-corrected eta(xi) of the deck's modal damping.
TEST(EmitSpectra, EtaFollowsTheModalDamping) {
  // The written values follow eta = sqrt(10 / (5 + xi)) with xi in percent and a floor of 0.55: 2%
  // gives sqrt(10/7) = 1.1952, while 30% gives sqrt(10/35) = 0.5345 and is raised to the floor.
  // Without damping sets the 1 stays as it is. The row with 1 + 1e-13 shows that the comparison
  // with 1 has a tolerance.
  struct Row {
    std::vector<DampingDef> damping;
    double eta;
    const char* written;
  } rows[] = {
      {{}, 1, "eta=1)"},
      {{modal_damping(0.02)}, 1, "eta=1.1952286093343936)"},
      {{modal_damping(0.1, 3)}, 1, "eta=0.55)"},  // xi = 0.1 * 3 = 0.30
      {{modal_damping(0.02)}, 0.9, "eta=0.9)"},
      {{modal_damping(0.02)}, 1 + 1e-13, "eta=1.1952286093343936)"},
  };
  for (const auto& r : rows) {
    Deck d;
    d.damping_sets = r.damping;
    d.spectra = {{1, {elastic(1, r.eta)}}};
    // Response 2 reads spectrum 1 with a weight on x alone, so the section defines one spectrum
    // and the eta can be looked up in a single line.
    d.responses = {{2, 1, {1, 0, 0}, ModalRule::Srss}};
    d.spectre_runs = {2};
    const std::string s = spectra_section(d);
    // The Python name joins the spectrum id and the direction index, here 1 and 0 for x.
    EXPECT_NE(s.find("spectrum_1_0 = vantelorix.Spectrum.ec8_elastic(ag=2, s=1.2, tb=0.15, tc=0.5, td=2, " +
                     std::string(r.written) + "\n"),
              std::string::npos)
        << s;
  }
}

TEST(EmitSpectra, ResponsesDirectionsRulesAndDamping) {
  Deck d;
  // In a plane model the table, which has direction 3, serves y as well as z. It is therefore
  // written twice, as spectrum_m4_1 for responses 1 and 2 and as spectrum_m4_2 for response 3.
  d.model.option = AnalysisOption::Plane;
  SpectrumTable table;
  table.rows = {{0, 1.5}, {0.5, 2.25}};
  table.direction = 3;
  // The id -4 becomes `m4` in the Python names, because a minus sign cannot be part of an
  // identifier; the NOTE and print texts keep -4.
  d.spectra = {{-4, {elastic(0, 1, true), table}}};
  // The modal ratios 0.05 and 0.02 disagree, which brings the NOTE, and the script goes on with
  // 0.05. The Rayleigh set between them does not supply the ratio.
  d.damping_sets = {modal_damping(0.05), {Damping{Damping::Kind::Rayleigh, 0.3, 0.001, 0}, 2, 1},
                    modal_damping(0.02)};
  // The rules also differ in how directions are joined. With weights 1 and 0.3, SRSS writes the
  // root of the sum of squares and CQC a plain weighted sum. Response 2 reuses the spectra already
  // defined for response 1. Response 3 has z alone, so its base shear is 2*_r2[0] without a root.
  d.responses = {{1, -4, {1, 0.3, 0}, ModalRule::Srss}, {2, -4, {1, 0.3, 0}, ModalRule::Cqc},
                 {3, -4, {0, 0, 2}, ModalRule::Lin}, {4, 9, {1, 0, 0}, ModalRule::Srss},
                 {5, -4, {0, 0, 0}, ModalRule::Srss}};
  // Runs 4, 5 and 6 fail for different reasons: an undefined spectrum, weights that are all zero,
  // and a response that does not exist. Each gets its own NOTE and the runs around it are kept.
  d.spectre_runs = {1, 2, 3, 4, 5, 6};
  const std::string plane =
      "\n# ===== EXEC SPECTRE REPONSE -- modal response-spectrum combination (manual s.10.5-10.6) =====\n"
      "modal = m.modal_analysis()\n"
      "# NOTE: the deck's AMORTISSEMENT sets give different modal damping ratios (the legacy solver would form a "
      "per-mode strain-energy composite); the converter uses a single representative xi for the CQC.\n"
      "xi_resp = 0.05\n"
      "resp_base = {}\n"
      "# NOTE: SPECTRE -4 dir x uses a non-default ALPHA / a 4th corner / the VERTICAL (alpha 3, no soil S) convention "
      "vantelorix's ec8_* cannot represent exactly.\n"
      "spectrum_m4_0 = vantelorix.Spectrum.ec8_elastic(ag=2, s=1.2, tb=0.15, tc=0.5, td=2, eta=1)\n"
      "_r0 = modal.response_spectrum(0, spectrum_m4_0, xi=xi_resp, rule=\"srss\")\n"
      "spectrum_m4_1 = vantelorix.Spectrum.table([(0, 1.5), (0.5, 2.25)])\n"
      "_r1 = modal.response_spectrum(1, spectrum_m4_1, xi=xi_resp, rule=\"srss\")\n"
      "resp_base[1] = ((1*_r0[0])**2 + (0.3*_r1[0])**2)**0.5\n"
      "print(\"response 1 base shear (spectre -4, srss):\", resp_base[1])\n"
      "_r0 = modal.response_spectrum(0, spectrum_m4_0, xi=xi_resp, rule=\"cqc\")\n"
      "_r1 = modal.response_spectrum(1, spectrum_m4_1, xi=xi_resp, rule=\"cqc\")\n"
      "resp_base[2] = 1*_r0[0] + 0.3*_r1[0]\n"
      "print(\"response 2 base shear (spectre -4, cqc):\", resp_base[2])\n"
      "# NOTE: response 3 requested LIN modal combination; vantelorix has no linear rule -- using SRSS.\n"
      "spectrum_m4_2 = vantelorix.Spectrum.table([(0, 1.5), (0.5, 2.25)])\n"
      "_r2 = modal.response_spectrum(2, spectrum_m4_2, xi=xi_resp, rule=\"srss\")\n"
      "resp_base[3] = 2*_r2[0]\n"
      "print(\"response 3 base shear (spectre -4, srss):\", resp_base[3])\n"
      "# NOTE: response 4 references undefined SPECTRE 9 -- skipped.\n"
      "# NOTE: response 5 has no POND direction weight -- skipped.\n"
      "# NOTE: EXEC SPECTRE REPONSE 6 references an undefined response -- skipped.\n";
  EXPECT_EQ(spectra_section(d), plane);

  // Spatiale: the horizontal component serves y as well, the vertical one only z
  d.model.option = AnalysisOption::Spatiale;
  // With a mode request the script has already computed `modal` in an earlier section, so the
  // dynamics section must not compute it a second time.
  d.mode_request = ModeRequest{};
  // The two ratios differ by 5e-13, which has to count as equal, so the NOTE about different
  // damping is not expected.
  d.damping_sets = {modal_damping(0.05), modal_damping(0.0500000000005)};
  d.spectre_runs = {1};
  const std::string s = spectra_section(d);
  EXPECT_EQ(s.find("modal = m.modal_analysis()"), std::string::npos);
  EXPECT_EQ(s.find("AMORTISSEMENT"), std::string::npos);
  // The y weight now reads the elastic component instead of the table. Its eta is still 1 after
  // the damping correction, since 5% gives sqrt(10/10).
  EXPECT_NE(s.find("spectrum_m4_1 = vantelorix.Spectrum.ec8_elastic(ag=2, s=1.2, tb=0.15, tc=0.5, td=2, eta=1)\n"
                   "_r1 = modal.response_spectrum(1, spectrum_m4_1, xi=xi_resp, rule=\"srss\")\n"),
            std::string::npos)
      << s;

  // no component for a weighted direction
  d.spectra = {{-4, {table}}};
  // The remaining component is the vertical table, so nothing can serve x, the one weighted
  // direction. No contribution is left to sum.
  d.responses = {{1, -4, {1, 0, 0}, ModalRule::Srss}};
  const std::string none = spectra_section(d);
  const std::string note =
      "# NOTE: SPECTRE -4 declares no sub-spectrum for direction x; the POND x contribution of response 1 is skipped "
      "(a wrong-axis ordinate would be silently wrong).\n";
  // The lengths are unsigned, so a text shorter than the note would make the subtraction on the
  // next line wrap around.
  ASSERT_GE(none.size(), note.size());
  EXPECT_EQ(none.substr(none.size() - note.size()), note);  // and no resp_base line
}

// The rows are x, y, z samples, and `pond` = 2 scales them: an input of 0.5 appears as 1 in the
// script. The default scheme is the one written as `average`.
Accelerogram accel(int64_t id, std::vector<std::array<double, 3>> rows, double dt, IntegScheme scheme = {}) {
  Accelerogram a;
  a.id = id, a.samples = std::move(rows), a.pas_temps = dt, a.scheme = scheme, a.pond = 2;
  return a;
}

// A direction gets a list and a force if it has motion. Accelerogram 1 moves in x alone, so
// force_1 is simply _f0. Accelerogram -3 has x = 0.5, 0.25 and z = 1, -1, written as [1, 0.5] and
// [2, -2] after scaling, and its two forces are added entry by entry. The y samples are zero and
// leave no trace.
TEST(EmitHistories, AccelerogramsBecomeForceHistories) {
  Deck d;
  // Method3 is written as `hht`, and its alpha of -0.1 becomes the last argument of time_history;
  // the other schemes pass 0 there.
  IntegScheme hht;
  hht.kind = IntegScheme::Kind::Method3, hht.alpha = -0.1;
  d.accelerograms = {accel(1, {{0.5, 0, 0}, {0, 0, 0}}, 0.01),
                     accel(-3, {{0.5, 0, 1}, {0.25, 0, -1}}, 0.02, hht),
                     accel(4, {{0, 0, 0}}, 0.01), accel(5, {{1, 0, 0}}, 0)};
  // The missing id 9 is reported first and does not stop the rest. Ids 4 and 5 exist but have
  // nothing to integrate or no time step, so each ends in a NOTE after the valid runs.
  d.historique_runs = std::vector<int64_t>{1, 9, -3, 4, 5};
  std::string s;
  emit_dynamics(s, d);
  EXPECT_EQ(s,
            "\n# ===== EXEC HISTORIQUE -- linear-elastic time history (manual s.10.7-10.8) =====\n"
            "th_results = {}\n"
            "# NOTE: EXEC HISTORIQUE references undefined accelerogram(s) [9] -- analysis skipped.\n"
            "# NOTE: no AUTOMATIQUE (Rayleigh) AMORTISSEMENT set found; the time history runs undamped "
            "(alpha=beta=0). The legacy solver requires structural damping for a forced/seismic history.\n"
            "# accelerogram 1: dt=0.01, scheme=average, Rayleigh C = 0*M + 0*K\n"
            "_a0 = [1, 0]\n"
            "_f0 = m.seismic_force(0, _a0)\n"
            "force_1 = _f0\n"
            "_n = len(force_1[0])\n"
            "(u_1, v_1, a_1, e_1) = m.time_history(0.01, force_1, [0.0]*_n, [0.0]*_n, (0, 0), \"average\", 0)\n"
            "__vlx_solves__.append((\"time_history\", u_1))\n"
            "th_results[1] = max((abs(x) for step in u_1 for x in step), default=0.0)\n"
            "print(\"accelerogram 1 peak |displacement|:\", th_results[1])\n"
            "# accelerogram -3: dt=0.02, scheme=hht, Rayleigh C = 0*M + 0*K\n"
            "_a0 = [1, 0.5]\n"
            "_f0 = m.seismic_force(0, _a0)\n"
            "_a2 = [2, -2]\n"
            "_f2 = m.seismic_force(2, _a2)\n"
            "force_m3 = [[sum(v) for v in zip(_f0[k], _f2[k])] for k in range(len(_f0))]\n"
            "_n = len(force_m3[0])\n"
            "(u_m3, v_m3, a_m3, e_m3) = m.time_history(0.02, force_m3, [0.0]*_n, [0.0]*_n, (0, 0), \"hht\", -0.1)\n"
            "__vlx_solves__.append((\"time_history\", u_m3))\n"
            "th_results[-3] = max((abs(x) for step in u_m3 for x in step), default=0.0)\n"
            "print(\"accelerogram -3 peak |displacement|:\", th_results[-3])\n"
            "# NOTE: accelerogram 4 has an all-zero ground motion -- nothing to integrate.\n"
            "# NOTE: accelerogram 5 has no positive PAS_TEMPS (dt=0); the time history is not emitted (a zero step "
            "would freeze the response).\n");

  // no ids named: every accelerogram; Rayleigh coefficients times the set's factor
  d.historique_runs = std::vector<int64_t>{};
  // Accelerogram 1 alone remains, so the empty run list set above leads to a single history.
  d.accelerograms.resize(1);
  d.accelerograms[0].scheme.kind = IntegScheme::Kind::Method2;
  // The time history takes its damping from the Rayleigh set and passes over the modal one. The
  // factor 2 applies to both coefficients: 0.25 becomes 0.5 and 0.001 becomes 0.002.
  d.damping_sets = {modal_damping(0.05), {Damping{Damping::Kind::Rayleigh, 0.25, 0.001, 0}, 2, 2}};
  s.clear();
  emit_dynamics(s, d);
  EXPECT_NE(s.find("# accelerogram 1: dt=0.01, scheme=linear, Rayleigh C = 0.5*M + 0.002*K\n"), std::string::npos) << s;
  EXPECT_NE(s.find("(0.5, 0.002), \"linear\", 0)\n"), std::string::npos);

  // every named id missing: the NOTE and nothing after it
  d.historique_runs = std::vector<int64_t>{7, 8};
  s.clear();
  emit_dynamics(s, d);
  // The comparison runs from the dictionary to the end of the text, so a damping NOTE or a force
  // line after the list of missing ids would fail it.
  EXPECT_EQ(s.substr(s.find("th_results = {}\n")),
            "th_results = {}\n# NOTE: EXEC HISTORIQUE references undefined accelerogram(s) [7, 8] -- analysis skipped.\n");
}

// Three nodes lie in a row: bar 1 joins 4 to 5, and bars 2 and 3 both join 5 to 7. The doubled bar
// must not be taken for a branch. Node 4 is supported twice, so supports have to be merged by node
// before the influence lines are written.
Deck traffic_deck() {
  Deck d;
  d.model.option = AnalysisOption::Plane;
  d.model.nodes = {{4, {0, 0, 0}}, {5, {10, 0, 0}}, {7, {20, 0, 0}}};
  d.model.sections = {Section{1, std::nullopt, SectionConstant{}}};
  for (int64_t b = 1; b <= 3; ++b) {
    Bar bar;
    bar.id = b, bar.n1 = b == 1 ? 4 : 5, bar.n2 = b == 1 ? 5 : 7, bar.section = 1;
    d.model.bars.push_back(bar);
  }
  Support s;
  s.node = 4;
  Support t = s;
  t.node = 7;
  d.model.supports = {s, s, t};
  // An empty bar list means that the bars of the model form the deck. The width 7.5, class 2 and
  // traffic class 1 are all accepted as they stand, so the basic text holds no replacement NOTE.
  d.tablier = TablierDef{{}, 7.5, 2, 1};
  return d;
}

constexpr const char* kTrafficHead =
    "\n# ===== EXEC SURCH -- traffic moving-load influence-line analysis (manual ch.7) =====\n";
// Expected where a placement is written. The refusals are compared as the heading plus their own
// NOTE, so this text must not appear in them.
constexpr const char* kLm1Note =
    "# NOTE: the deck's LM1/Bc/Bt/Mc120/AL/LM3 surcharge cases are represented by the EN 1991-2 LM1 governing "
    "worst-placement on each support's reaction influence line; reproduce a specific model with Carriageway.lm3(...) "
    "/ InfluenceLine.worst_placement(...) as needed.\n";

// Nodes 4 and 7 get one influence line each. `_tload_nodes` has to follow the path along the deck,
// because the influence line is read in that order. The load and the reaction use component 1 in a
// plane model and component 2 in a spatial one.
TEST(EmitTraffic, WorstPlacementPerSupportedNode) {
  Deck d = traffic_deck();
  std::string s;
  emit_traffic(s, d);
  EXPECT_EQ(s, std::string(kTrafficHead) + kLm1Note +
                   "traffic_results = {}\n"
                   "_cw = m.add_carriageway([bars[1], bars[2], bars[3]], 7.5, 2)\n"
                   "_tload_nodes = [nodes[4], nodes[5], nodes[7]]\n"
                   "il_r4 = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=1, node=nodes[4], comp=1)\n"
                   "gp_r4 = il_r4.lm1_worst_placement(_cw, 1)\n"
                   "traffic_results[4] = gp_r4\n"
                   "__vlx_solves__.append((\"traffic\", gp_r4))\n"
                   "print(\"SURCH LM1 reaction worst-placement at node 4: max=%g min=%g\" % (gp_r4.max, gp_r4.min))\n"
                   "il_r7 = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=1, node=nodes[7], comp=1)\n"
                   "gp_r7 = il_r7.lm1_worst_placement(_cw, 1)\n"
                   "traffic_results[7] = gp_r7\n"
                   "__vlx_solves__.append((\"traffic\", gp_r7))\n"
                   "print(\"SURCH LM1 reaction worst-placement at node 7: max=%g min=%g\" % (gp_r7.max, gp_r7.min))\n");

  // listed bars, a negative node id in the names, classes replaced, Spatiale components
  d.model.option = AnalysisOption::Spatiale;
  d.model.supports.resize(1);
  // The negative id gives names such as il_rm4, while nodes[-4] keeps its sign.
  d.model.supports[0].node = -4;
  d.model.nodes.push_back({-4, {30, 0, 0}});
  // Bar 2 alone is the deck, and node -4 lies off it; its reaction line is still written, as a
  // support need not be on the listed bars. Class 0 and traffic class 3 are both replaced, and the
  // carriageway receives the replaced class 1.
  d.tablier = TablierDef{{2}, 3, 0, 3};
  s.clear();
  emit_traffic(s, d);
  EXPECT_NE(s.find("# NOTE: TABLIER bridge class 0 is out of the Fasc.61 1..3 range -- using class 1.\n"
                   "# NOTE: TABLIER traffic class 3 has no built-in EN LM1 alphas -- using class 2.\n"
                   "traffic_results = {}\n_cw = m.add_carriageway([bars[2]], 3, 1)\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("il_rm4 = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=2, node=nodes[-4], "
                   "comp=2)\ngp_rm4 = il_rm4.lm1_worst_placement(_cw, 2)\n"),
            std::string::npos);
  // With c = 4 the bridge class is out of range and the traffic class 5 is accepted without a
  // NOTE. With c = 7 the traffic class becomes 8, which has to be reported. The last check joins
  // both: that NOTE is missing exactly when c is 4.
  for (uint32_t c : {4u, 7u}) {
    d.tablier->classe = c;
    d.tablier->classe_trafic = c + 1;
    s.clear();
    emit_traffic(s, d);
    EXPECT_NE(s.find("bridge class " + std::to_string(c)), std::string::npos);
    EXPECT_EQ(s.find("traffic class 5"), std::string::npos);
    EXPECT_EQ(s.find("traffic class 8 has no built-in") == std::string::npos, c == 4);
  }

  const std::string width_note =
      "# NOTE: TABLIER carriageway width is not determinable from the block (no ZONE_TRANS strips) -- traffic "
      "surcharge not lowered; build the carriageway explicitly with m.add_carriageway(bars, width, class) + "
      "InfluenceLine.lm1_worst_placement(...).\n";
  // Infinity is positive and NaN fails each ordered comparison, so the width has to be checked for
  // being finite as well as above zero. The refusal comes before the class NOTEs, though classes 7
  // and 8 are still set.
  for (double w : {0.0, -1.0, kNan, std::numeric_limits<double>::infinity()}) {
    d.tablier->width = w;
    s.clear();
    emit_traffic(s, d);
    EXPECT_EQ(s, kTrafficHead + width_note) << w;
  }
  // The width is still infinite from the loop, yet the expected text names the missing support, so
  // that check has to come before the one on the width.
  d.model.supports.clear();
  s.clear();
  emit_traffic(s, d);
  EXPECT_EQ(s, std::string(kTrafficHead) +
                   "# NOTE: TABLIER carriageway present but the deck has no carried bars / no support to observe a "
                   "reaction influence line -- no traffic placement emitted.\n");
}

// A deck whose bars branch (a column hangs from node 5) gets the NOTE and no placement.
TEST(EmitTraffic, NoPlacementWhereTheDeckBranches) {
  Deck d = traffic_deck();
  d.model.nodes.push_back({8, {10, -5, 0}});
  Bar column = d.model.bars[0];
  // The column runs from node 8 up to node 5. Node 5 then has three distinct neighbours, 4, 7 and
  // 8, where a path allows two; the doubled bars 2 and 3 count as one.
  column.id = 9, column.n1 = 8, column.n2 = 5;
  d.model.bars.push_back(column);
  std::string s;
  emit_traffic(s, d);
  EXPECT_EQ(s, std::string(kTrafficHead) +
                   "# NOTE: TABLIER deck bars do not form one path along the deck (they branch at node 5) -- no "
                   "traffic placement emitted; build each reaction line explicitly with m.influence_line(..., "
                   "load_nodes=[...]) over the deck's nodes in order along it + InfluenceLine.lm1_worst_placement(...).\n");
  // the deck's own bars listed: their path, the column left aside
  d.tablier->bars = {3, 1};
  s.clear();
  emit_traffic(s, d);
  // The bars stay in the order listed, 3 then 1, but the nodes are sorted along the path. Nodes
  // taken bar by bar from that list would start in the middle of the deck.
  EXPECT_NE(s.find("_cw = m.add_carriageway([bars[3], bars[1]], 7.5, 2)\n_tload_nodes = [nodes[4], nodes[5], nodes[7]]\n"),
            std::string::npos)
      << s;
}

// The first view mixes ids that exist with ids that do not, and items whose analysis was not
// requested. Both are left out silently, while the ENV view gets one NOTE per item because its
// source is not built.
TEST(EmitViews, SortieTitlesAndResuViews) {
  Deck d = traffic_deck();
  d.tablier.reset();
  // Case 3 stands at position 1, which is the last argument of each call in the CHARG 3 view.
  d.model.load_cases = cases({1, 3});
  // The empty title gives a bare `=== SORTIE ===`. The second one holds quotes and a backslash,
  // which have to be escaped to stay inside the Python string.
  d.sortie_titles = {"", "Piles \"A\"\\B"};
  ResuItem appui = item(ResuItem::Kind::Appui);
  // The range is given backwards, from 5 to 4, and still selects both nodes in ascending order.
  // Node 5 carries no support and is printed too, since the nodes are named explicitly.
  appui.selector.kind = Selector::Kind::Ranges, appui.selector.ranges = {{5, 4}};
  d.resu_views = {
      view(std::make_pair(ResuSource::Charg, 3),
           {item(ResuItem::Kind::Noeud, {7, 99}), appui, item(ResuItem::Kind::Barre, {3, 1}),
            item(ResuItem::Kind::Noeud, {99}), item(ResuItem::Kind::Cable), item(ResuItem::Kind::Mode),
            item(ResuItem::Kind::Spectre), item(ResuItem::Kind::Historique), item(ResuItem::Kind::Flambement)}),
      view(std::make_pair(ResuSource::Env, 1),
           {item(ResuItem::Kind::Noeud), item(ResuItem::Kind::Appui), item(ResuItem::Kind::Barre)}),
      view(std::nullopt, {})};
  std::string s;
  emit_views(s, d);
  const std::string cable =
      "# NOTE: RESU CABLE (tendon tension/stress/loss) -- the converted model has no prestress; build the cable result "
      "surface to extract it.\n";
  const std::string env_note =
      " for ENV 1 needs a result the converter does not build (only a CHARG solve is emitted); reproduce it from "
      "`res` once you build that source.\n";
  // Node 99 does not exist, so it is dropped from the first item, and the item that names it alone
  // prints nothing. Bars keep the order given, 3 before 1, and each has two lines, at 0.0 and at
  // 1.0 along its length. A plane model shows three components where a spatial one shows six.
  EXPECT_EQ(s,
            "\n# ===== SORTIE / RESU output (manual s.13) =====\n"
            "print(\"=== SORTIE ===\")\n"
            "print(\"=== SORTIE: Piles \\\"A\\\"\\\\B ===\")\n"
            "# RESU CHARG 3\n"
            "print(\"RESU CHARG 3 NOEUD 7 disp:\", \"dx\", res.node_disp(nodes[7], \"dx\", 1), \"dy\", "
            "res.node_disp(nodes[7], \"dy\", 1), \"rz\", res.node_disp(nodes[7], \"rz\", 1))\n"
            "print(\"RESU CHARG 3 APPUI 4 reaction:\", \"dx\", res.reaction(nodes[4], \"dx\", 1), \"dy\", "
            "res.reaction(nodes[4], \"dy\", 1), \"rz\", res.reaction(nodes[4], \"rz\", 1))\n"
            "print(\"RESU CHARG 3 APPUI 5 reaction:\", \"dx\", res.reaction(nodes[5], \"dx\", 1), \"dy\", "
            "res.reaction(nodes[5], \"dy\", 1), \"rz\", res.reaction(nodes[5], \"rz\", 1))\n"
            "print(\"RESU CHARG 3 BARRE 3 effort @origin:\", \"n\", res.bar_force_at(bars[3], \"n\", 0.0, 1), \"ty\", "
            "res.bar_force_at(bars[3], \"ty\", 0.0, 1), \"mz\", res.bar_force_at(bars[3], \"mz\", 0.0, 1))\n"
            "print(\"RESU CHARG 3 BARRE 3 effort @end:\", \"n\", res.bar_force_at(bars[3], \"n\", 1.0, 1), \"ty\", "
            "res.bar_force_at(bars[3], \"ty\", 1.0, 1), \"mz\", res.bar_force_at(bars[3], \"mz\", 1.0, 1))\n"
            "print(\"RESU CHARG 3 BARRE 1 effort @origin:\", \"n\", res.bar_force_at(bars[1], \"n\", 0.0, 1), \"ty\", "
            "res.bar_force_at(bars[1], \"ty\", 0.0, 1), \"mz\", res.bar_force_at(bars[1], \"mz\", 0.0, 1))\n"
            "print(\"RESU CHARG 3 BARRE 1 effort @end:\", \"n\", res.bar_force_at(bars[1], \"n\", 1.0, 1), \"ty\", "
            "res.bar_force_at(bars[1], \"ty\", 1.0, 1), \"mz\", res.bar_force_at(bars[1], \"mz\", 1.0, 1))\n" +
                cable +
                "# RESU ENV 1\n"
                "# NOTE: RESU NOEUD displacements" + env_note + "# NOTE: RESU APPUI reactions" + env_note +
                "# NOTE: RESU BARRE forces" + env_note + "# RESU (dynamics)\n");

  // the dynamic items print what the script computed
  d.mode_request = ModeRequest{};
  // Only response 2 is run, but the unselective item lists both defined responses. The script
  // reads them with resp_base.get, so the absent 6 prints as None instead of raising a KeyError.
  d.spectre_runs = {2};
  d.responses = {{2, 1, {1, 0, 0}, ModalRule::Srss}, {6, 1, {1, 0, 0}, ModalRule::Srss}};
  d.historique_runs = std::vector<int64_t>{};
  d.flambement_request = FlambementRequest{std::nullopt, 0, 2};
  // Response 8 is not defined. Beside 6 it is simply dropped, but in the item where it stands
  // alone nothing is left to select, and the whole `resp_base` dictionary is printed instead.
  ResuItem six = item(ResuItem::Kind::Spectre, {6, 8});
  ResuItem none = item(ResuItem::Kind::Spectre, {8});
  d.sortie_titles.clear();
  d.resu_views = {view(std::nullopt, {item(ResuItem::Kind::Mode), item(ResuItem::Kind::Spectre), six, none,
                                      item(ResuItem::Kind::Historique), item(ResuItem::Kind::Flambement)})};
  s.clear();
  emit_views(s, d);
  EXPECT_EQ(s,
            "\n# ===== SORTIE / RESU output (manual s.13) =====\n# RESU (dynamics)\n"
            "print(\"RESU MODE frequencies (Hz):\", modal.frequencies())\n"
            "print(\"RESU SPECTRE 2 base shear:\", resp_base.get(2))\n"
            "print(\"RESU SPECTRE 6 base shear:\", resp_base.get(6))\n"
            "print(\"RESU SPECTRE 6 base shear:\", resp_base.get(6))\n"
            "print(\"RESU SPECTRE base shears:\", resp_base)\n"
            "print(\"RESU HISTORIQUE peak |displacement| per accelerogram:\", th_results)\n"
            "print(\"RESU FLAMBEMENT lambda:\", lam)\n");
  d.flambement_request->cte = 1;  // bisection: no `lam`
  // Without a mode request and without a spectrum run, nothing in the script defines `modal`, so
  // the MODE item has to stay silent.
  d.mode_request.reset();
  d.spectre_runs.clear();  // no modal run at all
  // No value means that no history was requested, unlike the empty list above, which asks for each
  // accelerogram.
  d.historique_runs.reset();
  s.clear();
  emit_views(s, d);
  EXPECT_EQ(s, "\n# ===== SORTIE / RESU output (manual s.13) =====\n# RESU (dynamics)\n");
}

// The deck holds nothing but the listing, so the text returned is that section alone.
std::string listing_lines(const std::string& listing) {
  Deck d;
  d.listing = listing;
  std::string s;
  emit_views(s, d);
  return s;
}

// Backslashes are doubled, or `\N{x}` would be read by Python as a named character. Three quotes
// in a row would close the string, so the third is escaped. Quotes that touch the closing ones are
// escaped too: in the row with four, the first two stay plain, the third breaks the run and the
// fourth is escaped because it comes last. Leading spaces are kept.
TEST(EmitListing, PrintedVerbatimWithoutTrailingWhiteSpace) {
  const std::string head = "\n# ECRIRE output\nprint(\"\"\"";
  struct Row {
    std::string listing, body;
  } rows[] = {
      {"  a\n b\n\n\n", "  a\n b"},
      {"x \"\"\" y", "x \"\"\\\" y"},
      {"q\"", "q\\\""},
      {"q\"\"", "q\\\"\\\""},
      {"q\"\"\"", "q\"\"\\\""},
      {"q\"\"\"\"", "q\"\"\\\"\\\""},
      {"c:\\N{x}\\", "c:\\\\N{x}\\\\"},
      {std::string("nul\0cr\r.", 8), "nul\\x00cr\\r."},
      {"fin\xC2\xA0\xE2\x80\x83\n", "fin"},  // NO-BREAK SPACE and EM SPACE are white space too
      {"\"\"\"a", "\"\"\\\"a"},
  };
  // The closing quotes follow the body directly, so the comparison also shows that no line break
  // is added at the end.
  for (const auto& r : rows) EXPECT_EQ(listing_lines(r.listing), head + r.body + "\"\"\")\n") << r.listing;
  // White space alone gives no section at all, not even the heading. The last text is an EM SPACE
  // in UTF-8 followed by a line break, so trimming byte by byte for ASCII blanks would not be
  // enough.
  for (const std::string blank : {"", " \n\t\n", "\xE2\x80\x83\r\n"}) EXPECT_EQ(listing_lines(blank), "");
}

// The sections follow the static solve in script order.
TEST(EmitScript, SectionsInScriptOrder) {
  // The deck asks for each kind of section at once, with as little data as possible. The spectrum
  // run names a response that does not exist, for instance, and its heading is still written
  // before the NOTE.
  Deck d = traffic_deck();
  d.model.load_cases = cases({1});
  d.env_defs = {env(1, false, {charg({1}, 1, 1)})};
  d.flambement_request = FlambementRequest{};
  d.mode_request = ModeRequest{};
  d.spectre_runs = {1};
  d.historique_runs = std::vector<int64_t>{};
  d.resu_views = {view(std::nullopt, {})};
  d.listing = "end";
  const std::string s = deck_to_python(d);
  // The search starts at the static solve, so a section placed before it is not found. If the
  // solve line is missing, the position is npos and the first search fails as well.
  size_t at = s.find("res = m.solve()");
  for (const char* h : {"# ===== EXEC SURCH", "# ===== ENV / COMB", "# EXEC FLAMBEMENT", "# EXEC MODE",
                        "# ===== EXEC SPECTRE REPONSE", "# ===== EXEC HISTORIQUE", "# ===== SORTIE / RESU",
                        "# ECRIRE output"}) {
    // The two line breaks require a blank line before each heading. Searching from the previous
    // heading is what checks the order, since a section that comes too early lies outside the
    // range.
    const size_t found = s.find(std::string("\n\n") + h, at);
    ASSERT_NE(found, std::string::npos) << h;
    at = found;
  }
  const std::string last = "\n# ECRIRE output\nprint(\"\"\"end\"\"\")\n";
  // The listing has to be the very end of the script, so the tail is compared and not merely
  // searched for.
  EXPECT_EQ(s.substr(s.size() - last.size()), last);
}

}  // namespace
