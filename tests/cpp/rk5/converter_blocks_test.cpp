// Converter blocks of legacy decks: the definition records the converter path
// leaves in the Deck (materials, prestress, tendons, phasing, fire, carriageway
// and result views), the model records some of them write, their NOTE texts,
// the end-of-deck closing and the strict path's refusal of their verbs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "rk5/driver.hpp"
#include "thinwall/polygon.hpp"

namespace {

using namespace vlx_rk5;
using vlx_fire::curves::ExposureCurve;

// The third argument picks the path: true is the converter path that most tests here take, false
// the strict one of the last test. The result is handed back unopened, so a caller can look at the
// error text as well as at the Deck.
DriverResult<Deck> run(const std::string& text, bool lenient, const char* option) {
  Rk5Par par;
  par.option = option;
  return run_rk5_str_inner(text, ".", par, lenient);
}

// Checks with EXPECT because the fatal ASSERT macros need a function returning void. A failed
// conversion therefore still returns, with an empty Deck, so a test that indexes a record list
// should first ASSERT its size. The ternary reads error() only when there is one.
Deck convert(const std::string& text, const char* option = "spatiale") {
  auto r = run(text, true, option);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
  return r.ok() ? std::move(r).value() : Deck{};
}

// A deck that converts gives the text "ok", so a refusal that no longer happens shows up as a
// readable mismatch against the expected message.
std::string convert_error(const std::string& text) {
  auto r = run(text, true, "spatiale");
  return r.ok() ? "ok" : r.error().text();
}

// Finds a model material by id, since ids need not follow list positions. The reference points
// into the Deck, which must outlive it, so never pass a temporary. With no match the test is
// marked failed and a static default record keeps the returned reference valid.
const vlx_model::Material& material(const Deck& d, int64_t id) {
  for (const auto& m : d.model.materials)
    if (m.id == id) return m;
  ADD_FAILURE() << "no material " << id;
  static vlx_model::Material none;
  return none;
}

// Same search and fallback as material(), for sections. std::get throws if the section found is
// not a SectionConstant, which fails the test instead of reading the wrong kind.
const vlx_model::Props& props(const Deck& d, int64_t id) {
  for (const auto& s : d.model.sections)
    if (s.id == id) return std::get<vlx_model::SectionConstant>(s.kind).props;
  ADD_FAILURE() << "no section " << id;
  static vlx_model::Props none;
  return none;
}

// The bar found carries the material and section ids that tests pass on to material() and props().
// Following those ids checks the link and the record behind it together.
const vlx_model::Bar& bar(const Deck& d, int64_t id) {
  for (const auto& b : d.model.bars)
    if (b.id == id) return b;
  ADD_FAILURE() << "no bar " << id;
  static vlx_model::Bar none;
  return none;
}

// The Eurocode 2 mean modulus in MPa, with 8 added to fck for the mean strength. For fck 35 it is
// 22000 x 4.3^0.3, about 34077.
double e_of_fck(double fck) { return 22000.0 * std::pow((fck + 8.0) / 10.0, 0.3); }

// Four nodes 5 apart on the x axis and three bars joining them in order, so that both "1 A 3" and
// TOUT stand for bars 1, 2 and 3. The text ends in a newline because tests append their blocks
// straight after it.
const std::string kFrame =
    "NOEUD 1 0 0 0\nNOEUD 2 5 0 0\nNOEUD 3 10 0 0\nNOEUD 4 15 0 0\n"
    "BARRE 1 1 2\nBARRE 2 2 3\nBARRE 3 3 4\n";

// One deck holding every converter block: each closes where it should, so
// no block swallows the next one's lines, and each record holds its values.
TEST(ConverterBlocks, OneDeckWithEveryBlock) {
  // Several words serve both as block openers and as rows inside another block: BARRE in a tendon,
  // SPECTRE in a REPONSE, CHARG in a phasing, FEU in an INCENDIE. A block closed too early or too
  // late would therefore change how the following lines are read, and the counts below would
  // shift.
  const Deck d = convert(kFrame +
                         "MATERIAU 1 'B35'\nFCK 35 FLUAGE\nFIN\nPREC 1\nPRETENSION BILINEAIRE LG_SCEL 0.5 0.8\nFIN\n"
                         "CABLE 1\nPREC 1 SIMUL 2.6\nBARRE 1 A 3\nFIN\n"
                         "PHASAGE 1\nACTIVER BARRE 1 A 3\nDATE 28\nTENDRE TOUT\nCHARG\nNOEUD 2 FZ -100\nFIN\nETAT 1\nFIN\n"
                         "SPECTRE 1\nEUROCODE\nHORIZONTAL X AX 3 PERIODE 0.15 0.5 2\nPOND 2\n"
                         "VERTICAL AX 3 PERIODE 0.05 0.15 1\nFIN\n"
                         "SPECTRE 2 REPONSE\nSPECTRE 1\nFIN\nAMORTISSEMENT 1\nFIN\nACCELEROGRAMME 1\nPAS_TEMPS 0.02\nFIN\n"
                         "ENV 1\nCHARG 1 1.35\nFIN\n"
                         "FEU 1\nDUREE 60\nFIN\nINCENDIE 1\nFEU 1 CHARG 1\nFIN\nSECTION 5\nDALLE EPAISSEUR 0.3 LARGEUR 2\nFIN\n"
                         "ACIER 1\nFIN\nARMATURE 1\nACIER 1\nFIN\nEXPOSITION 1 CN\n"
                         "TABLIER\nZONE_TRANS\n1 LARG 3.5\n2 LARG 3.5\n3 LARG 1\nFIN\n"
                         "RESU CHARG 1\nNOEUD 1\nCOMB 2 BARRE 2\nFIN\nSORTIE 'fin'\nCONS 1 A 3 MAT 1\nCARA 1 A 3 SECTION 5\n");
  ASSERT_EQ(d.materials.size(), 1u);
  EXPECT_TRUE(d.materials[0].creep);
  EXPECT_DOUBLE_EQ(material(d, 1).e, 22000.0 * std::pow(4.3, 0.3));
  ASSERT_EQ(d.precs.size(), 1u);
  EXPECT_EQ(std::make_pair(d.precs[0].lg_scel_1, d.precs[0].lg_scel),
            std::make_pair(std::optional<double>(0.5), std::optional<double>(0.8)));
  ASSERT_EQ(d.cables.size(), 1u);
  // SIMUL 2.6 is rounded to the nearest integer, not cut to 2.
  EXPECT_EQ(d.cables[0].simul, 3);
  ASSERT_EQ(d.phasages.size(), 1u);
  // The events are ACTIVER, DATE, TENDRE, CHARG and ETAT. The first FIN closes only the inner
  // CHARG, so ETAT 1 still belongs to the phasing and makes the fifth event.
  ASSERT_EQ(d.phasages[0].events.size(), 5u);
  EXPECT_EQ(std::get<PhaseTension>(d.phasages[0].events[2]).cables, (std::vector<int64_t>{1}));
  EXPECT_EQ(std::get<PhaseLoadNodal>(std::get<PhaseCharg>(d.phasages[0].events[3]).loads.at(0)).fz, -100);
  // SPECTRE 1 is a spectrum and SPECTRE 2 REPONSE a response. They share a verb but go to separate
  // lists, hence one entry in each.
  ASSERT_EQ(d.spectra.size(), 1u);
  ASSERT_EQ(d.spectra[0].components.size(), 2u);
  EXPECT_EQ(std::get<SpectrumElastic>(d.spectra[0].components[0]).ag, 3);  // before POND 2
  EXPECT_EQ(std::get<SpectrumElastic>(d.spectra[0].components[1]).ag, 6);  // after it
  ASSERT_EQ(d.responses.size(), 1u);
  // The REPONSE block names no combination rule, so this is the default.
  EXPECT_EQ(d.responses[0].rule, ModalRule::Srss);
  ASSERT_EQ(d.damping_sets.size(), 1u);
  // An AMORTISSEMENT block with no rows still gives a record: energy damping at 0.05 with weight
  // 1.
  EXPECT_EQ(d.damping_sets[0].damping.kind, Damping::Kind::Energy);
  EXPECT_EQ(d.damping_sets[0].damping.xi, 0.05);
  EXPECT_EQ(d.damping_sets[0].pond, 1.0);
  ASSERT_EQ(d.accelerograms.size(), 1u);
  EXPECT_EQ(d.accelerograms[0].pas_temps, 0.02);
  EXPECT_EQ(d.accelerograms[0].scheme.kind, IntegScheme::Kind::Method1);
  EXPECT_EQ(d.env_defs.size(), 1u);
  EXPECT_EQ(d.feux.size(), 1u);
  EXPECT_EQ(d.incendies.size(), 1u);
  EXPECT_EQ(d.fire_sections.size(), 1u);
  EXPECT_EQ(d.aciers.size(), 1u);
  EXPECT_EQ(d.armatures.size(), 1u);
  EXPECT_EQ(d.fire_defs.size(), 1u);
  ASSERT_TRUE(d.tablier.has_value());
  // The width is the sum of the three zones: 3.5 + 3.5 + 1 = 8.
  EXPECT_EQ(d.tablier->width, 8);
  ASSERT_EQ(d.resu_views.size(), 1u);
  // The view opened with CHARG 1, and the row "COMB 2 BARRE 2" then changed the source of the
  // whole view while also adding its own item. That row makes the second of the two items counted
  // next.
  EXPECT_EQ(d.resu_views[0].source->first, vlx_output::ir::ResuSource::Comb);
  EXPECT_EQ(d.resu_views[0].items.size(), 2u);
  EXPECT_EQ(d.sortie_titles, (std::vector<std::string>{"fin"}));
  // The CARA line names bars 1 to 3 and fire section 5, which gives one link per bar.
  EXPECT_EQ(d.section_links.size(), 3u);
  // Goes through the bar's own section id, so it proves both that CARA assigned the slab and that
  // the slab wrote 0.3 x 2 = 0.6 as its area.
  EXPECT_DOUBLE_EQ(props(d, bar(d, 2).section).sx, 0.6);
  // With no NOTE recorded, the converter reports nothing in this deck as left out.
  EXPECT_TRUE(d.notes.empty());
}

// ---- materials, prestress, tendons ----------------------------------------------------

TEST(ConverterBlocks, MaterialPrestressAndTendonRecords) {
  // The ids start at 3 on purpose, so list position and id differ and a lookup by the wrong one
  // fails. Several keywords share a line in varying order, which checks that a value goes to the
  // word before it.
  const Deck d = convert(kFrame +
                         "MATERIAU 3 'B35'\nFCK 35 RH 70 H 200 CIMENT R\nE FEU BPEL RO 25 TEMP 1E-5\n"
                         "GRANULAT SIL FLUAGE RETRAIT\nRHO_FEU 2400 EMISSIVITE 0.7 UU 1.5\nFIN\n"
                         "MATERIAU 4\nE MPA CIMENT N\nFCK 30 T_THERM FCMP 25\nFIN\n"
                         "MATERIAU 5\nCIMENT L GRANULAT CALCAIRE E CEB\nFIN\n"
                         "PREC 1 'T15S'\nSECTION 150 TENSION 1488 E 195000 RG 1860 R1000 2.5\n"
                         "PRETENSION BILINEAIRE LG_SCEL 0.5 0.8 COEF 2\nFIN\n"
                         "PREC 2\nPRETENSION LINEAIRE LG_SCEL 0.5\nFIN\n"
                         "PREC 3\nSECTION 150 PRETENSION\nFIN\n"
                         "CABLE 7\nPREC 2 SIMUL 4\nBARRE 1 A 2\nTRACE\nX 1 Z 2\nZ 0.5 Y -1 X 3\nFIN\n"
                         "CABLE 8\nSIMUL 2.6\nBARRE TOUT\nFIN\nCABLE 9\nSIMUL 0\nPREC 1 SIMUL 1\nFIN\n");
  ASSERT_EQ(d.materials.size(), 3u);
  const MaterialDef& m = d.materials[0];
  EXPECT_EQ(m.id, 3);
  EXPECT_EQ(m.name, "B35");
  // The law word after E selects the code: BPEL gives bpel91 here and CEB gives ceb90 in the third
  // block. The FEU standing before BPEL does not prevent that.
  EXPECT_EQ(m.code, "bpel91");
  EXPECT_EQ(m.cement, "rapid");
  EXPECT_EQ(m.fck, 35);
  EXPECT_EQ(m.rh, 70);
  EXPECT_EQ(m.h0, 200);
  EXPECT_EQ(m.alpha_temp, 1e-5);
  EXPECT_EQ(m.aggregate, "siliceous");
  EXPECT_TRUE(m.creep && m.shrinkage);
  EXPECT_EQ(m.rho_fire, 2400);
  EXPECT_EQ(m.emissivity, 0.7);
  EXPECT_EQ(m.moisture_pct, 1.5);
  EXPECT_EQ(d.materials[1].code, "ec2");  // E MPA keeps the code
  EXPECT_EQ(d.materials[1].cement, "normal");
  EXPECT_EQ(d.materials[1].fck, 30);
  EXPECT_EQ(d.materials[2].cement, "slow");
  EXPECT_EQ(d.materials[2].aggregate, "calcareous");
  EXPECT_EQ(d.materials[2].code, "ceb90");
  // Creep is off unless the block says FLUAGE, as the first one does.
  EXPECT_FALSE(d.materials[2].creep);

  // From here the model's own material is checked. It is a record separate from the MaterialDef
  // above: its modulus is derived from FCK, and its Poisson ratio of 0.2 appears nowhere in the
  // deck.
  const auto& m3 = material(d, 3);
  EXPECT_DOUBLE_EQ(m3.e, 22000.0 * std::pow(4.3, 0.3));
  // A literal value besides the formula, so that the formula repeated in the line above is itself
  // tied to a number.
  EXPECT_NEAR(m3.e, 34077, 1);
  EXPECT_EQ(m3.nu, 0.2);
  // RO 25 is stored as written, without conversion. The RHO_FEU value of 2400 stays apart in the
  // MaterialDef.
  EXPECT_EQ(m3.rho, 25);
  EXPECT_EQ(m3.alpha_temp, 1e-5);
  EXPECT_EQ(m3.name, "B35");
  EXPECT_DOUBLE_EQ(material(d, 4).e, e_of_fck(30));
  EXPECT_EQ(material(d, 5).e, 35000);  // no FCK
  // Without an RO word the density stays empty, which a reader can tell from a density of zero.
  EXPECT_FALSE(material(d, 5).rho.has_value());

  ASSERT_EQ(d.precs.size(), 3u);
  const PrecDef& p = d.precs[0];
  EXPECT_EQ(p.name, "T15S");
  EXPECT_EQ(p.section, 150);
  EXPECT_EQ(p.tension, 1488);
  EXPECT_EQ(p.e, 195000);
  EXPECT_EQ(p.rg, 1860);
  EXPECT_EQ(p.r1000, 2.5);
  EXPECT_EQ(p.pretension, "bilineaire");
  // Under BILINEAIRE the two LG_SCEL values go in order to lg_scel_1 and lg_scel. Under LINEAIRE,
  // in the next block, the single value goes to lg_scel and lg_scel_1 stays empty, so lg_scel
  // holds the last length in both cases.
  EXPECT_EQ(p.lg_scel_1, 0.5);
  EXPECT_EQ(p.lg_scel, 0.8);
  EXPECT_EQ(p.coef, 2);
  EXPECT_EQ(d.precs[1].pretension, "lineaire");
  EXPECT_EQ(d.precs[1].lg_scel, 0.5);
  EXPECT_FALSE(d.precs[1].lg_scel_1.has_value());
  EXPECT_EQ(d.precs[2].section, 150);
  // PRETENSION without a law word is accepted and leaves the law empty, while the SECTION value
  // earlier on the same line is kept.
  EXPECT_FALSE(d.precs[2].pretension.has_value());

  ASSERT_EQ(d.cables.size(), 3u);
  const CableDef& c = d.cables[0];
  EXPECT_EQ(c.id, 7);
  EXPECT_EQ(c.prec, 2);
  EXPECT_EQ(c.simul, 4);
  EXPECT_EQ(c.bars, (std::vector<int64_t>{1, 2}));
  using P = std::array<double, 3>;
  // Each row under TRACE is one point. The axis words may come in any order and an axis left out
  // is 0: "X 1 Z 2" gives (1, 0, 2) and "Z 0.5 Y -1 X 3" gives (3, -1, 0.5).
  EXPECT_EQ(c.trace, (std::vector<P>{{1, 0, 2}, {3, -1, 0.5}}));
  EXPECT_EQ(d.cables[1].simul, 3);
  // TOUT is expanded to the ids of the frame's bars, so the record holds a plain list and no
  // marker for "all".
  EXPECT_EQ(d.cables[1].bars, (std::vector<int64_t>{1, 2, 3}));
  // CABLE 9 gives SIMUL twice, first 0 and then 1 beside PREC. The record holds the later value.
  EXPECT_EQ(d.cables[2].simul, 1);
  EXPECT_EQ(d.cables[2].prec, 1);
}

TEST(ConverterBlocks, ALineWithAMissingValueFailsAndKeepsNothingOfIt) {
  EXPECT_EQ(convert_error("MATERIAU 1\nFCK 30\nRH 50 H\nFIN\n"),
            "parse error: line 3: malformed materiau: MATERIAU 1: H needs a value after it");
  // A value the law does not take is refused, not read as nothing.
  EXPECT_EQ(convert_error("PREC 2\nPRETENSION LINEAIRE LG_SCEL 0.5 0.8\nFIN\n"),
            "parse error: line 2: malformed prec: PREC 2: the value 0.8 stands without its word (after PRETENSION "
            "and its law word it reads COEF and LG_SCEL)");
  // rfind with position 0 tests whether the text starts with the prefix. Only the failing line is
  // pinned here, and the wording of the range error is left free.
  EXPECT_EQ(convert_error("CABLE 1\nBARRE 1 A\nFIN\n").rfind("parse error: line 2: ", 0), 0u);
  // Two MATERIAU blocks of one id: the model keeps the later, the Deck both.
  const Deck d = convert("MATERIAU 2\nFCK 20\nFIN\nMATERIAU 2\nFCK 40\nFIN\n");
  // One model material remains, with the modulus for fck 40, because a model id must stand for one
  // record. The definition list keeps blocks as they come.
  ASSERT_EQ(d.model.materials.size(), 1u);
  EXPECT_DOUBLE_EQ(d.model.materials[0].e, e_of_fck(40));
  EXPECT_EQ(d.materials.size(), 2u);
}

// ---- phasing ---------------------------------------------------------------------------

TEST(ConverterBlocks, PhasingEventsInLineOrder) {
  // Cables 5 and 6 stand between the two phasings on purpose: TENDRE TOUT appears in both blocks,
  // and its meaning depends on which cables were closed before the line was read.
  const Deck d = convert(kFrame +
                         "PHASAGE 1 'Deck'\nACTIVER BARRE 1 A 3\nDATE 28.5\nTENDRE CABLES 1 A 3\nTENDRE TOUT\n"
                         "CHARG\nNOEUD 4 FZ -100 MX 2 FZ -120\nBARRE TOUT UNI FZ -25\nBARRE 2 FZ -3 FX 1\n"
                         "BARRE 2 CONC 0.5 FZ -10\nBARRE 1 LIN FZ 1 2\nBARRE 3 PAR FZ 1\nBARRE 3 UNI\nFIN\n"
                         "ETAT 1\nETAT 2.6\nETAT SERVICE\nETAT 'after'\nETAT\nRELACHER_BANC 2\nRELACHER 2\n"
                         "TENDRE_BANC CABLE 5\nACTIVER APPUI 4 5\nFIN\n"
                         "CABLE 5\nFIN\nCABLE 6\nFIN\n"
                         "PHASAGE 2\nTENDRE TOUT\nACTIVER BARRE 2 AGE 3\nMISE_EN_TENSION 3\nMISE_EN_TENSION 4\n"
                         "CHARG\nNOEUD 1 FX 1\n");
  ASSERT_EQ(d.phasages.size(), 2u);
  const PhasageDef& p = d.phasages[0];
  EXPECT_EQ(p.id, 1);
  EXPECT_EQ(p.name, "Deck");
  // Counted by line: one ACTIVER BARRE, one DATE, two TENDRE, one CHARG, three ETAT with a usable
  // label, two releases, one TENDRE_BANC and one ACTIVER APPUI.
  ASSERT_EQ(p.events.size(), 12u);  // ETAT 'after' and a bare ETAT add nothing
  EXPECT_EQ(std::get<PhaseActivateBars>(p.events[0]).bars, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(std::get<PhaseDate>(p.events[1]).time, 28.5);
  // An explicit list is stored as given. This deck defines no cables 1 to 3, and the ids are kept
  // all the same.
  EXPECT_EQ(std::get<PhaseTension>(p.events[2]).cables, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(std::get<PhaseTension>(p.events[3]).cables.empty());  // no cable closed yet
  const auto& loads = std::get<PhaseCharg>(p.events[4]).loads;
  // Seven rows minus the three dropped ones leave four loads, in row order.
  ASSERT_EQ(loads.size(), 4u);  // CONC, LIN and PAR are dropped with a NOTE naming them; UNI alone loads nothing
  const auto& nodal = std::get<PhaseLoadNodal>(loads[0]);
  EXPECT_EQ(nodal.node, 4);
  // FZ stands twice in the row, as -100 and then -120. The later value replaces the earlier one;
  // they are not added.
  EXPECT_EQ(nodal.fz, -120);
  EXPECT_EQ(nodal.mx, 2);
  EXPECT_EQ(nodal.fx, 0);
  const auto& uni = std::get<PhaseLoadBarUniform>(loads[1]);
  EXPECT_EQ(uni.bars, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(uni.fz, -25);
  // The row "BARRE 2 FZ -3 FX 1" has no load-type word and is read as uniform.
  const auto& bare = std::get<PhaseLoadBarUniform>(loads[2]);
  EXPECT_EQ(bare.bars, (std::vector<int64_t>{2}));
  EXPECT_EQ(bare.fz, -3);
  EXPECT_EQ(bare.fx, 1);
  const auto& empty = std::get<PhaseLoadBarUniform>(loads[3]);
  EXPECT_EQ(empty.bars, (std::vector<int64_t>{3}));
  EXPECT_EQ(std::make_tuple(empty.fx, empty.fy, empty.fz), std::make_tuple(0.0, 0.0, 0.0));
  EXPECT_EQ(std::get<PhaseEtat>(p.events[5]).label, "1");
  // A number used as a label is rounded before it becomes text, so ETAT 2.6 is labelled 3. A bare
  // word such as SERVICE is kept in its spelling.
  EXPECT_EQ(std::get<PhaseEtat>(p.events[6]).label, "3");
  EXPECT_EQ(std::get<PhaseEtat>(p.events[7]).label, "SERVICE");
  // RELACHER_BANC and RELACHER give the same kind of event, with nothing checked here to tell them
  // apart. TENDRE_BANC differs from TENDRE by the bench flag tested below.
  EXPECT_EQ(std::get<PhaseRelease>(p.events[8]).cables, (std::vector<int64_t>{2}));
  EXPECT_EQ(std::get<PhaseRelease>(p.events[9]).cables, (std::vector<int64_t>{2}));
  EXPECT_EQ(std::get<PhaseTension>(p.events[10]).cables, (std::vector<int64_t>{5}));
  EXPECT_TRUE(std::get<PhaseTension>(p.events[10]).bench);
  EXPECT_FALSE(std::get<PhaseTension>(p.events[2]).bench);
  EXPECT_TRUE(std::holds_alternative<PhaseActivateSupports>(p.events[11]));

  // The second block: TOUT is the cables closed so far; its unclosed inner CHARG is dropped.
  const PhasageDef& q = d.phasages[1];
  // The tensioning and the activation remain. The two MISE_EN_TENSION lines add no event, and the
  // CHARG still open at the end of the deck takes its nodal load with it.
  ASSERT_EQ(q.events.size(), 2u);
  // Cables 5 and 6 closed before this block, so TOUT finds them here. The same line in the first
  // block gave an empty list, and that list is not filled in later.
  EXPECT_EQ(std::get<PhaseTension>(q.events[0]).cables, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(std::get<PhaseActivateBars>(q.events[1]).bars, (std::vector<int64_t>{2}));

  // The texts stand in the order of the lines that caused them. MISE_EN_TENSION occurs twice but
  // appears once, since a text already recorded is not repeated.
  const std::vector<std::string> notes = {
      "PHASAGE inner CHARG: the load row BARRE ... CONC cannot be converted and was dropped -- a phasing increment "
      "(vantelorix PhaseLoads) holds nodal forces (NOEUD), uniform (BARRE ... UNI) and concentrated (BARRE ... CON) "
      "bar loads and self weight (POIDS); apply it on the vantelorix Timeline by hand.",
      "PHASAGE inner CHARG: the load row BARRE ... LIN cannot be converted and was dropped -- a phasing increment "
      "(vantelorix PhaseLoads) holds nodal forces (NOEUD), uniform (BARRE ... UNI) and concentrated (BARRE ... CON) "
      "bar loads and self weight (POIDS); apply it on the vantelorix Timeline by hand.",
      "PHASAGE inner CHARG: the load row BARRE ... PAR cannot be converted and was dropped -- a phasing increment "
      "(vantelorix PhaseLoads) holds nodal forces (NOEUD), uniform (BARRE ... UNI) and concentrated (BARRE ... CON) "
      "bar loads and self weight (POIDS); apply it on the vantelorix Timeline by hand.",
      "ACTIVER BARRE ... AGE (per-bar activation age) not lowered -- the emitted solve_phasage clock (t0 + DATE "
      "steps) drives aging; set the bar's birth age on the vantelorix Timeline if the per-element offset matters.",
      "PHASAGE verb 'MISE_EN_TENSION' not lowered -- the converter handles ACTIVER/DATE/TENDRE/RELACHER/ETAT/CHARG; "
      "rebuild the rest on the vantelorix Timeline.",
  };
  // Comparing the whole list also catches an extra NOTE and a change of order.
  EXPECT_EQ(d.notes, notes);
}

TEST(ConverterBlocks, PhasingLoadRowsAreReadAsALoadCaseReadsThem) {
  // Inside CHARG the words APPUI and CABLE begin load rows, not definitions, so the two FIN at the
  // end must close the increment and then the phasing.
  const Deck d = convert(kFrame +
                         "PHASAGE 1\nCHARG\nPOIDS PROPRE\nPOIDS 1 A 2\nBARRE 2, 3 CON 0.25 FY -7 FX 1 LOC\n"
                         "BARRE 1 UNI FY -2 PRO\nNOEUD 1, 4 0 -3\nAPPUI 1 DY -0.01\nDEFOR 2 UNI DX 1E-4\nCABLE 1\n"
                         "FIN\nFIN\n");
  const auto& loads = std::get<PhaseCharg>(d.phasages.at(0).events.at(0)).loads;
  // One self weight for both POIDS rows, one concentrated and one uniform bar load, and one load
  // per node of the NOEUD row: 1 + 1 + 1 + 2 = 5.
  ASSERT_EQ(loads.size(), 5u);
  const auto& weight = std::get<PhaseLoadSelfWeight>(loads[0]);  // once, the bar list globalized with its NOTE
  EXPECT_EQ(std::make_tuple(weight.gx, weight.gy, weight.gz), std::make_tuple(0.0, 0.0, -9.81));
  const auto& point = std::get<PhaseLoadBarConcentrated>(loads[1]);
  EXPECT_EQ(point.bars, (std::vector<int64_t>{2, 3}));
  // FY comes before FX in the row, yet each value reaches its own component. The first number
  // after CON is the position, and FZ, not given, is 0.
  EXPECT_EQ(std::make_tuple(point.at, point.fx, point.fy, point.fz), std::make_tuple(0.25, 1.0, -7.0, 0.0));
  EXPECT_EQ(point.frame, vlx_model::LoadFrame::Local);
  EXPECT_EQ(std::get<PhaseLoadBarUniform>(loads[2]).frame, vlx_model::LoadFrame::Projected);
  for (size_t k : {3u, 4u}) {  // a node list with positional components
    const auto& n = std::get<PhaseLoadNodal>(loads[k]);
    EXPECT_EQ(n.node, k == 3 ? 1 : 4);
    // The row gives "0 -3" without component words, so the values fill fx and then fy. Both nodes
    // of the list receive the full load; it is not shared between them.
    EXPECT_EQ(std::make_tuple(n.fx, n.fy), std::make_tuple(0.0, -3.0));
  }
  // The POIDS NOTE comes first, then one for each of the three rows that have no counterpart in an
  // increment.
  ASSERT_EQ(d.notes.size(), 4u);
  EXPECT_EQ(d.notes[0].rfind("POIDS PROPRE with a specific bar list globalized", 0), 0u);
  const char* rows[] = {"APPUI", "DEFOR", "CABLE"};
  for (size_t k = 1; k < 4; ++k) {
    // The array holds only the dropped rows while note 0 is the POIDS one, hence the index k - 1.
    const std::string start = std::string("PHASAGE inner CHARG: the load row ") + rows[k - 1] + " cannot be converted";
    EXPECT_EQ(d.notes[k].rfind(start, 0), 0u) << d.notes[k];
  }
  // A row a load case refuses is refused in an increment too: an unknown
  // keyword, and a value beside the bar list (a bar the row would leave
  // unloaded), never dropped as a row that cannot be converted.
  const std::pair<const char*, const char*> refused[] = {
      {"BARRE 1 CON 0.5 FZZ -1", "malformed barre-load: unknown keyword 'fzz'"},
      {"BARRE 1 2 UNI FY -3", "malformed barre-load: expected UNI/CON/LIN"},
      {"BARRE 1 2 CON 0.5 FY -3", "malformed barre-load: expected UNI/CON/LIN"},
      {"BARRE 1 A 3 0.5 FY -3", "malformed barre-load: expected UNI/CON/LIN"},
  };
  // Each row is tried inside a phasing increment and inside a plain load case. The same reason is
  // expected from both, and only the line number moves, from 3 to 2, because the increment has one
  // more opening line.
  for (const auto& [row, why] : refused) {
    EXPECT_EQ(convert_error(std::string("PHASAGE 1\nCHARG\n") + row + "\nFIN\nFIN\n"),
              std::string("parse error: line 3: ") + why)
        << row;
    EXPECT_EQ(convert_error(std::string("CHARG 1\n") + row + "\nFIN\n"), std::string("parse error: line 2: ") + why)
        << row;
  }
}

TEST(ConverterBlocks, PhasingLineErrors) {
  EXPECT_EQ(convert_error("PHASAGE 1\nDATE\nFIN\n"),
            "parse error: line 2: malformed phasage: PHASAGE 1: DATE needs a value after it");
  // Unlike the DATE error above, this text does not name the phasing: an error in a load row comes
  // with the row reader's own words.
  EXPECT_EQ(convert_error("PHASAGE 1\nCHARG\nNOEUD 1 FZ\nFIN\nFIN\n"),
            "parse error: line 3: malformed value: expected a numeric value but the command ended early");
  EXPECT_EQ(convert_error("PHASAGE 1\nTENDRE 1 A\nFIN\n").rfind("parse error: line 2: ", 0), 0u);
}

// ---- dynamics --------------------------------------------------------------------------

std::string dyn_error(const std::string& block) { return convert_error(block); }

TEST(ConverterBlocks, SpectraComponentsTakePondAtTheirOwnLineAndTablesAtClosing) {
  // POND stands after one component and before another in SPECTRE 1, and after the table rows in
  // SPECTRE 3. The two placements show the two rules: a EUROCODE component takes the weight in
  // force at its line, a table the weight known when the block closes.
  const Deck d = convert(
      "SPECTRE 1\nEUROCODE\nHORIZONTAL X AX 3 S 1.2 PERIODE 0.15 0.5 2 ETA 0.8\nPOND 2\n"
      "VERTICAL AX 2 S 1.2 ST 1.1 PERIODE 0.05 0.15 1\nBETA 0\nBETA UNDEFINED\nBETA 30\nFIN\n"
      "SPECTRE 2\nEUROCODE REDUIT\nHORIZONTAL Y AX 3 Q 1.5 PERIODE 0.15 0.5 2\nHORIZONTAL AX 1 Q 1.5 GAMMA 0.7 "
      "PERIODE 0.1 0.4 2 3\nFIN\n"
      "SPECTRE 3\nACCELERATION\nPERIODE 0 AX 1 AY 0.5\nPERIODE 1 AX 2\nPOND 2\nFIN\n"
      "SPECTRE 4\nPERIODE 0 AX 1\nEUROCODE\nFIN\n"
      "SPECTRE 5 REPONSE\nCQC\nPOND X 1 Z 0.3\nSPECTRE 1\nFIN\nSPECTRE 6 REPONSE\nSPECTRE 2.4\nFIN\n"
      "SPECTRE 7 REPONSE\nSRSS\n");
  ASSERT_EQ(d.spectra.size(), 4u);
  ASSERT_EQ(d.spectra[0].components.size(), 2u);
  const auto& h = std::get<SpectrumElastic>(d.spectra[0].components[0]);
  // The axis is coded 1 for X, 2 for Y and 3 for vertical. A HORIZONTAL without an axis letter
  // gets 0, as the last component of SPECTRE 2 shows.
  EXPECT_EQ(h.direction, 1);
  EXPECT_EQ(h.ag, 3);  // POND 2 came later
  EXPECT_DOUBLE_EQ(h.amp, 1.2);
  // The beta of 0.2 is the component's default. It is unrelated to the BETA lines of the block, of
  // which only BETA 30 has an effect, namely the NOTE checked at the end.
  EXPECT_EQ(std::make_tuple(h.tb, h.tc, h.td, h.eta, h.beta, h.custom), std::make_tuple(0.15, 0.5, 2.0, 0.8, 0.2, false));
  const auto& v = std::get<SpectrumElastic>(d.spectra[0].components[1]);
  EXPECT_EQ(v.direction, 3);
  EXPECT_EQ(v.ag, 4);  // after POND 2
  EXPECT_DOUBLE_EQ(v.amp, 1.1);  // S not applied to a vertical component
  EXPECT_TRUE(v.custom);
  // EUROCODE REDUIT stores its components as SpectrumDesign, with Q as q. std::get would throw if
  // the elastic kind had been stored instead.
  const auto& r = std::get<SpectrumDesign>(d.spectra[1].components[0]);
  EXPECT_EQ(r.direction, 2);
  EXPECT_EQ(r.q, 1.5);
  EXPECT_FALSE(r.custom);
  const auto& g = std::get<SpectrumDesign>(d.spectra[1].components[1]);
  EXPECT_EQ(g.direction, 0);
  EXPECT_EQ(g.td, 2);  // a fourth period is not kept
  EXPECT_TRUE(g.custom);
  using Rows = std::vector<std::pair<double, double>>;
  // The rows name only AX and AY, yet three components are made, one for each axis.
  ASSERT_EQ(d.spectra[2].components.size(), 3u);
  // The weight of 2 follows the rows but scales them all: X goes from 1 and 2 to 2 and 4. In Y,
  // 0.5 becomes 1 and the period without AY counts as 0.
  EXPECT_EQ(std::get<SpectrumTable>(d.spectra[2].components[0]).rows, (Rows{{0, 2}, {1, 4}}));
  EXPECT_EQ(std::get<SpectrumTable>(d.spectra[2].components[1]).rows, (Rows{{0, 1}, {1, 0}}));
  EXPECT_EQ(std::get<SpectrumTable>(d.spectra[2].components[2]).rows, (Rows{{0, 0}, {1, 0}}));
  EXPECT_EQ(std::get<SpectrumTable>(d.spectra[2].components[2]).direction, 3);
  EXPECT_TRUE(d.spectra[3].components.empty());  // rows followed by EUROCODE are dropped

  ASSERT_EQ(d.responses.size(), 2u);  // response 7 has no spectrum: dropped at the end of the deck
  EXPECT_EQ(d.responses[0].id, 5);
  EXPECT_EQ(d.responses[0].spectre, 1);
  EXPECT_EQ(d.responses[0].rule, ModalRule::Cqc);
  // Y is not named in POND and gets weight 0, so that direction is left out and does not stay at a
  // default of 1.
  EXPECT_EQ(d.responses[0].pond, (std::array<double, 3>{1, 0, 0.3}));
  // The reference 2.4 is rounded to spectrum 2.
  EXPECT_EQ(d.responses[1].spectre, 2);
  EXPECT_EQ(d.responses[1].rule, ModalRule::Srss);
  // Only one NOTE for three BETA lines: neither 0 nor UNDEFINED describes a turned frame, so there
  // is nothing to report for them.
  EXPECT_EQ(d.notes, (std::vector<std::string>{"SPECTRE BETA=30 (off-axis local spectrum frame) is not represented "
                                               "-- the converted response spectrum excites along the global axes."}));
}

TEST(ConverterBlocks, AccelerogramsAndDampingSets) {
  // The second accelerogram uses the shorter spelling of the verb and has no FIN, so it checks the
  // alias and the closing at the end of the deck together.
  const Deck d = convert(
      "ACCELEROGRAMME 1\nPAS_TEMPS 0.01\nPOND 9.81\nMETHODE 3 ALPHA -0.1\nACCELERATION\nAX 0.1 AZ -0.05\nAY 0.2\n"
      "REAC DEPLA\nBETA 15\nFIN\n"
      "AMORTISSEMENT 1\nFIN\nAMORTISSEMENT 2\nPOND 0.5\nMODE 1 KSI 0.02\nMODE 2 KSI 0.05\nMODE 3 KSI 0.05\n"
      "MODE 4 KSI 0.02\nFIN\nAMORTISSEMENT 3\nMODE 1 KSI 0.02\nENERGIE KSI 0.04\nMODE 2 KSI 0.03\nFIN\n"
      "AMORTISSEMENT 4\nAUTOMATIQUE RIGIDITE 0.002\nFIN\nACCELEROGRAM 2\nMETHODE 2\n");
  ASSERT_EQ(d.accelerograms.size(), 2u);
  const Accelerogram& a = d.accelerograms[0];
  EXPECT_EQ(a.scheme.kind, IntegScheme::Kind::Method3);
  EXPECT_EQ(a.scheme.alpha, -0.1);
  EXPECT_EQ(a.pas_temps, 0.01);
  EXPECT_EQ(a.pond, 9.81);
  using S = std::array<double, 3>;
  // The samples stay as written and the factor 9.81 is kept apart in pond, so code using the
  // record must apply the factor itself. Each row is one time step, and a component left out is 0.
  EXPECT_EQ(a.samples, (std::vector<S>{{0.1, 0, -0.05}, {0, 0.2, 0}}));
  EXPECT_EQ(d.accelerograms[1].scheme.kind, IntegScheme::Kind::Method2);  // closed at the end of the deck
  EXPECT_EQ(d.accelerograms[1].pond, 1.0);

  ASSERT_EQ(d.damping_sets.size(), 4u);
  EXPECT_EQ(d.damping_sets[0].damping.kind, Damping::Kind::Energy);
  EXPECT_EQ(d.damping_sets[0].damping.xi, 0.05);
  EXPECT_EQ(d.damping_sets[0].pond, 1.0);
  // MODE rows alone give modal damping with the value of the first row, 0.02, whatever the later
  // rows say.
  EXPECT_EQ(d.damping_sets[1].damping.kind, Damping::Kind::Modal);
  EXPECT_EQ(d.damping_sets[1].damping.xi, 0.02);
  EXPECT_EQ(d.damping_sets[1].pond, 0.5);
  // ENERGIE decides the kind even though a MODE row comes before it and another after it. Its 0.04
  // is kept, not the 0.02 or the 0.03.
  EXPECT_EQ(d.damping_sets[2].damping.kind, Damping::Kind::Energy);
  EXPECT_EQ(d.damping_sets[2].damping.xi, 0.04);
  // RIGIDITE sets only the stiffness factor beta. MASSE is absent, so alpha stays 0.
  EXPECT_EQ(d.damping_sets[3].damping.kind, Damping::Kind::Rayleigh);
  EXPECT_EQ(d.damping_sets[3].damping.alpha, 0);
  EXPECT_EQ(d.damping_sets[3].damping.beta, 0.002);
  const std::vector<std::string> notes = {
      "ACCELEROGRAMME BETA=15 (off-axis local ground-motion frame) is not represented -- the converted time "
      "history excites along the global axes.",
      "AMORTISSEMENT has per-mode damping (MODE ... KSI varies: 0.02, 0.05, ...) -- the converter uses a single "
      "representative modal xi for the CQC.",
  };
  // AMORTISSEMENT 3 also has differing MODE values but gives no NOTE, since its record uses the
  // energy value.
  EXPECT_EQ(d.notes, notes);  // one NOTE per distinct pair, the stored value first
}

TEST(ConverterBlocks, DynamicsLineErrors) {
  // The expected texts leave out the common start, which the loop puts in front. The response
  // without a SPECTRE row fails at its FIN; left open at the end of the deck, such a response is
  // dropped without an error, as an earlier test shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SPECTRE 1\nHORIZONTAL AX 3 PERIODE 0.1 0.4\n", "spectre: EUROCODE PERIODE needs at least tb tc td, got 2"},
      {"SPECTRE 1\nHORIZONTAL AX 3 FOO 1\n", "spectre: unknown EUROCODE keyword 'foo'"},
      {"SPECTRE 1\nHORIZONTAL 3\n", "spectre: expected a keyword, got Number(3.0, true)"},
      {"SPECTRE 1\nPERIODE 0 AW 1\n", "spectre: unknown ACCELERATION keyword 'aw'"},
      {"SPECTRE 1\nPERIODE 0 1\n", "spectre: expected AX/AY/AZ, got Number(1.0, true)"},
      {"SPECTRE 1\nGRAVITE\n", "spectre: unexpected keyword 'gravite'"},
      {"SPECTRE 1\n3\n", "spectre: unexpected Number(3.0, true)"},
      {"SPECTRE 5 REPONSE\nCQC\nPOND X 1 Z 0.3\nFIN\n", "spectre reponse: response 5 has no SPECTRE reference"},
      {"SPECTRE 5 REPONSE\nPOND X 1 W 2\n", "spectre reponse: POND axis must be X/Y/Z, got 'w'"},
      {"SPECTRE 5 REPONSE\nPOND 1\n", "spectre reponse: expected X/Y/Z, got Number(1.0, true)"},
      {"ACCELEROGRAMME 1\nAX 0.1\n", "accelerogramme: unexpected keyword 'ax'"},
      {"ACCELEROGRAMME 1\nACCELERATION\nAX 0.1 AW 2\n", "accelerogramme: unknown acceleration component 'aw'"},
      {"ACCELEROGRAMME 1\nMETHODE 4\n", "accelerogramme: METHODE must be 1/2/3, got 4"},
      {"AMORTISSEMENT 1\nMODE 1 A 3\n", "amortissement: expected KSI <value>"},
      {"AMORTISSEMENT 1\nAUTOMATIQUE MASSE 1 RAIDEUR 2\n", "amortissement: unknown AUTOMATIQUE keyword 'raideur'"},
  };
  for (const auto& [deck, message] : cases) {
    // Each deck ends in a newline and has its failing line last, so the number of newlines is the
    // line number to expect. A new case must keep to this form.
    const auto last_line = std::count(deck.begin(), deck.end(), '\n');
    EXPECT_EQ(dyn_error(deck), "parse error: line " + std::to_string(last_line) + ": malformed " + message) << deck;
  }
  // In a REPONSE block the POND weights change only when the whole line reads.
  const Deck d = convert("SPECTRE 5 REPONSE\nSPECTRE 1\nPOND X 2\nFIN\n");
  // Naming X alone sets Y and Z to 0: the line replaces all three weights.
  EXPECT_EQ(d.responses[0].pond, (std::array<double, 3>{2, 0, 0}));
}

// ---- fire ------------------------------------------------------------------------------

// The slab torsion series, summed here to 1e-16.
double slab_torsion(double t, double b) {
  // Only odd n count, and the terms fall off as 1/n^5. For t = 0.3 and b = 2 the thin-strip value
  // b t^3 / 3 is 0.018, and the bracket reduces it by about 9.4 percent to 0.0163.
  double sum = 0;
  for (int n = 1; n < 2001; n += 2) sum += std::tanh(n * std::numbers::pi * b / (2 * t)) / std::pow(n, 5.0);
  return b * t * t * t / 3 * (1 - 192 * t / (std::pow(std::numbers::pi, 5) * b) * sum);
}

TEST(ConverterBlocks, FireSectionSlabWritesItsTorsionConstant) {
  const Deck d = convert(
      "SECTION 7 'S7'\nDALLE EPAISSEUR 0.3 LARGEUR 2 MAILLE 0.02 SUP 1 INF 2 MATERIAU 3\nFIN\n"
      "SECTION 9\nLARGEUR 0.5\nFIN\n");
  const auto& p = props(d, 7);
  // The thickness is cubed in iz and the width in iy: 2 x 0.3^3 / 12 = 0.0045 and 0.3 x 2^3 / 12 =
  // 0.2.
  EXPECT_DOUBLE_EQ(p.sx, 0.6);
  EXPECT_DOUBLE_EQ(p.iz, 0.0045);
  EXPECT_DOUBLE_EQ(p.iy, 0.2);
  EXPECT_NEAR(p.ix, slab_torsion(0.3, 2), 1e-15);
  EXPECT_NEAR(p.ix, 0.0163, 5e-5);  // not the polar 0.2045
  // Thickness 1 when not given; the smaller side is the width here.
  EXPECT_NEAR(props(d, 9).ix, slab_torsion(0.5, 1), 1e-15);
  ASSERT_EQ(d.fire_sections.size(), 2u);
  const FireSectionDef& f = d.fire_sections[0];
  EXPECT_EQ(f.name, "S7");
  EXPECT_EQ(std::get<FireSlab>(f.geometry).thickness, 0.3);
  EXPECT_EQ(std::get<FireSlab>(f.geometry).width, 2);
  EXPECT_EQ(std::get<FireFaces>(f.exposure).sup, 1);
  EXPECT_EQ(std::get<FireFaces>(f.exposure).inf, 2);
  EXPECT_EQ(f.maille, 0.02);
  // The material id is stored although this deck defines no material 3.
  EXPECT_EQ(f.materiau, 3);
  EXPECT_EQ(std::get<FireSlab>(d.fire_sections[1].geometry).thickness, 1.0);
  EXPECT_EQ(std::get<FireFaces>(d.fire_sections[1].exposure).sup, 0);
}

TEST(ConverterBlocks, CaraLinksBarsAndRebarsToFireSections) {
  const Deck d = convert(kFrame +
                         "SECTION 7\nDALLE EPAISSEUR 0.3\nFIN\nCARA 1 SECTION 7 ARMA 2\nCARA 2 SECTION 7 ARMA 3\n"
                         "CARA 3 SECTION 9 ARMA 4\n");
  using Links = std::vector<std::pair<int64_t, int64_t>>;
  // Bar 3 names section 9, which has no fire record, so it gets no link. The assignment itself is
  // still made, as the last check of this test shows.
  EXPECT_EQ(d.section_links, (Links{{1, 7}, {2, 7}}));  // no fire section 9
  ASSERT_EQ(d.fire_sections.size(), 1u);
  // Both CARA lines point at section 7, and a fire section holds a single reinforcement id.
  EXPECT_EQ(d.fire_sections[0].armature, 3);  // the later pair wins
  EXPECT_EQ(bar(d, 1).section, 7);
  EXPECT_EQ(bar(d, 3).section, 9);
}

TEST(ConverterBlocks, FireSectionPerimeterPropertiesInBothWindings) {
  using Pts = std::vector<std::pair<double, double>>;
  // The same corners in opposite order. The shoelace sums change sign with the winding, so an area
  // or inertia used without regard to it would come out negative for one of the two.
  const Pts ccw = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
  const Pts cw = {{0, 2}, {1, 2}, {1, 0}, {0, 0}};
  // Shoelace area and central moments of the 1 x 2 rectangle, and the same
  // from the polygon-section engine.
  vlx_thinwall::Polygon poly;
  for (auto [y, z] : ccw) poly.exterior.push_back({y, z});
  auto engine = poly.solid_props();
  ASSERT_TRUE(engine.ok());
  // With a corner at the origin, the moments about the origin would be 2/3 and 8/3. The expected
  // values of 1/6 and 2/3 hold about the centroid, so the shift must have been taken off.
  const double area = 2, iz = 2.0 * 1 / 12, iy = 1.0 * 8 / 12;
  EXPECT_NEAR(engine->area, area, 1e-14);
  for (const Pts& pts : {ccw, cw}) {
    std::string deck = "SECTION 8\n";
    // std::to_string writes six decimals, which is exact for these whole coordinates. Only the
    // first and third rows carry an EXPOSITION, so the other two test the default of 0.
    for (size_t k = 0; k < pts.size(); ++k)
      deck += "Y " + std::to_string(pts[k].first) + " Z " + std::to_string(pts[k].second) +
              (k == 0 ? " EXPOSITION 1" : k == 2 ? " EXPOSITION 4" : "") + "\n";
    const Deck d = convert(deck + "FIN\n");
    const auto& p = props(d, 8);
    EXPECT_NEAR(p.sx, area, 1e-14);
    EXPECT_NEAR(p.iz, iz, 1e-14);
    EXPECT_NEAR(p.iy, iy, 1e-14);
    // The engine's y is the section's local y: its iz is about the z axis, so
    // it sums y^2 like ours.
    EXPECT_NEAR(p.iz + p.iy, engine->iy + engine->iz, 1e-14);
    // A perimeter takes its torsion constant from area and inertia, A^4 / (4 pi^2 (Iy + Iz)), not
    // from the slab series. Here that is about 0.486, where the series for a 1 x 2 slab gives
    // about 0.457.
    EXPECT_NEAR(p.ix, std::pow(area, 4) / (4 * std::numbers::pi * std::numbers::pi * (iy + iz)), 1e-14);
    // An exposure belongs to the row it is written on. Values and points keep the order of the
    // deck, so a clockwise outline is not turned round.
    EXPECT_EQ(std::get<FireEdges>(d.fire_sections[0].exposure).exposures, (std::vector<int64_t>{1, 0, 4, 0}));
    EXPECT_EQ(std::get<FirePerimeter>(d.fire_sections[0].geometry).points, pts);
  }
}

TEST(ConverterBlocks, FireSectionPolygonTorsionAndDegenerateShapes) {
  const double r = 0.4;
  std::string deck = "SECTION 1\nPERIMETRE\n";
  char line[128];
  for (int k = 0; k < 256; ++k) {
    const double a = 2 * std::numbers::pi * k / 256;
    // Seventeen significant digits let each coordinate be read back as the same double, so the
    // polygon's error comes only from its flat sides. Two such numbers with their words fit well
    // within the buffer.
    std::snprintf(line, sizeof line, "Y %.17g Z %.17g\n", r * std::cos(a), r * std::sin(a));
    deck += line;
  }
  deck += "FIN\nSECTION 2\nY 0 Z 0\nY 1 Z 0\nFIN\nSECTION 3\nY 0 Z 0\nY 1 Z 1\nY 2 Z 2\nFIN\n";
  const Deck d = convert(deck, "plane");
  // For a full circle the perimeter formula gives exactly pi r^4 / 2. The polygon with 256 corners
  // falls short by roughly 2e-4, inside the tolerance of 1e-3.
  EXPECT_NEAR(props(d, 1).ix / (std::numbers::pi * std::pow(r, 4) / 2), 1.0, 1e-3);
  // Section 2 has only two points and section 3 three points on one line, so both have no area.
  // The torsion formula would be 0 / 0 there, and a small positive constant stands in its place.
  for (int64_t id : {2, 3}) {
    const auto& p = props(d, id);
    EXPECT_EQ(p.sx, 0);
    EXPECT_EQ(p.iy, 0);
    EXPECT_EQ(p.iz, 0);
    EXPECT_EQ(p.ix, 1e-6);
  }
  EXPECT_EQ(convert_error("SECTION 4\nY 0.5 EXPOSITION 2\nFIN\n"),
            "parse error: line 2: malformed section: PERIMETRE point row needs 'z <expr>' after 'y <expr>'");
}

TEST(ConverterBlocks, FireSteelRebarFireAndScenarioRecords) {
  const Deck d = convert(
      "ACIER 1 'B500'\nDIAMETRE 0.02\nFIN\nACIER 2\nSECTION 3E-4 DIAMETRE 0.02 LAMINE FROID E 2.1E5 FYK 450\nFIN\n"
      "ARMATURE 1\nACIER 1 NOMBRE 4 ENROBAGE SUP 0.05\nACIER 1 ENROBAGE INF 0.04\nFIN\n"
      "FEU 2 'ISO'\nTEMP 900 DUREE 60\nFIN\nINCENDIE 1\nFEU 2\nFIN\nINCENDIE 3\nFEU 2 CHARG 1.6\nFIN\n");
  ASSERT_EQ(d.aciers.size(), 2u);
  EXPECT_EQ(d.aciers[0].name, "B500");
  // Without a SECTION the area comes from the diameter: pi / 4 x 0.02^2, about 3.14e-4. The class,
  // modulus and strength checked next are defaults.
  EXPECT_DOUBLE_EQ(d.aciers[0].section, std::numbers::pi / 4 * 0.0004);
  EXPECT_EQ(d.aciers[0].klass, "N_hot");
  EXPECT_EQ(d.aciers[0].e, 2e5);
  EXPECT_EQ(d.aciers[0].fyk, 500);
  // Both SECTION and DIAMETRE are given for this steel, and the stated area is kept, not the one
  // the diameter would give.
  EXPECT_EQ(d.aciers[1].section, 3e-4);
  EXPECT_EQ(d.aciers[1].klass, "N_cold");
  EXPECT_EQ(d.aciers[1].fyk, 450);
  ASSERT_EQ(d.armatures.size(), 1u);
  ASSERT_EQ(d.armatures[0].rows.size(), 2u);
  const ArmatureRow& a = d.armatures[0].rows[0];
  const ArmatureRow& b = d.armatures[0].rows[1];
  // The last member tells the faces apart: false for SUP, true for INF. The second row gives no
  // NOMBRE and counts as one bar.
  EXPECT_EQ(std::tie(a.acier, a.nombre, a.enrobage, a.inf), std::make_tuple(int64_t{1}, int64_t{4}, 0.05, false));
  EXPECT_EQ(std::tie(b.acier, b.nombre, b.enrobage, b.inf), std::make_tuple(int64_t{1}, int64_t{1}, 0.04, true));
  ASSERT_EQ(d.feux.size(), 1u);
  EXPECT_EQ(d.feux[0].temp, 900);
  EXPECT_EQ(d.feux[0].duree, 60);
  ASSERT_EQ(d.incendies.size(), 1u);  // INCENDIE 1 has no CHARG
  EXPECT_EQ(d.incendies[0].id, 3);
  // CHARG 1.6 is rounded to case 2.
  EXPECT_EQ(d.incendies[0].charg, 2);
  // ENROBAGE without its face word gives the cover of the lower face; a row without its steel is refused.
  const ArmatureRow c = convert("ARMATURE 1\nACIER 1 ENROBAGE 0.05\nFIN\n").armatures.at(0).rows.at(0);
  EXPECT_EQ(std::tie(c.enrobage, c.inf), std::make_tuple(0.05, true));
  EXPECT_EQ(convert_error("ARMATURE 1\nNOMBRE 3\nFIN\n"),
            "parse error: line 2: malformed armature: ARMATURE 1: a row without its ACIER (the steel it is of)");
}

TEST(ConverterBlocks, ExpositionLoweredToExposureCurves) {
  const Deck d = convert(
      "EXPOSITION 1 CN\nEXPOSITION 2 LOI_GAZ\n0 20\n30 800\n60 900\nFIN\nEXPOSITION 3 TEMP -300\n"
      "EXPOSITION FEU 4\nFIN\nEXPOSITION 5 HC PROTECTION -1\nEXPOSITION 6 LOI_PAROI\n0 20\n30 800\n20 900\nFIN\n"
      "EXPOSITION 7 HCM ADIABATIQUE\nEXPOSITION 8 TEMP 500 PROTECTION 0.02\nEXPOSITION 9 LOI_GAZ 0 20 FIN\n"
      "EXPOSITION 10 LOI_GAZ\n0 20\n");
  // Ten EXPOSITION verbs give seven records. Numbers 3, 4 and 6 are left out with a NOTE each, so
  // from the third entry on the list position no longer follows the id.
  ASSERT_EQ(d.fire_defs.size(), 7u);
  // Throws if the entry is not a curve, so the adiabatic record at index 3 is read with its own
  // type.
  auto curve = [&](size_t k) { return std::get<ExpositionCurve>(d.fire_defs[k]); };
  EXPECT_EQ(curve(0).id, 1);
  EXPECT_EQ(curve(0).exposure.kind, ExposureCurve::Kind::Standard);
  EXPECT_EQ(curve(1).exposure.kind, ExposureCurve::Kind::Table);
  using Knots = std::vector<std::pair<double, double>>;
  EXPECT_EQ(curve(1).exposure.knots, (Knots{{0, 20}, {30, 800}, {60, 900}}));
  EXPECT_EQ(curve(1).exposure.alpha_c, 50);
  EXPECT_EQ(curve(2).id, 5);
  EXPECT_EQ(curve(2).exposure.kind, ExposureCurve::Kind::Hydrocarbon);
  // The protection of -1 is stored as 0.
  EXPECT_EQ(curve(2).protection, 0);
  EXPECT_EQ(std::get<ExpositionAdiabatic>(d.fire_defs[3]).id, 7);  // ADIABATIQUE wins
  EXPECT_EQ(curve(4).exposure.kind, ExposureCurve::Kind::Constant);
  EXPECT_EQ(curve(4).exposure.t_const_c, 500);
  EXPECT_EQ(curve(4).protection, 0.02);
  EXPECT_EQ(curve(5).exposure.knots, (Knots{{0, 20}}));  // closed on its own line
  EXPECT_EQ(curve(6).id, 10);                             // lowered at the end of the deck
  // Knots are counted from 0: the times are 0, 30 and 20, so the third row, which steps back, is
  // knot 2. The temperature of -300 lies below absolute zero, -273.15 degrees.
  const std::vector<std::string> notes = {
      "EXPOSITION 3 TEMP ignored -- constant temperature -300 must be finite and above absolute zero",
      "EXPOSITION 4 has no recognized exposure type (CN/HC/HCM/TEMP/ADIABATIQUE/LOI_GAZ/LOI_PAROI) -- not lowered",
      "EXPOSITION 6 LOI_GAZ/LOI_PAROI table ignored -- exposure table time at knot 2 is not strictly increasing",
  };
  EXPECT_EQ(d.notes, notes);
}

// ---- explicit ids over records CARA and CONS created ------------------------------------

TEST(ConverterBlocks, ExplicitIdsDoNotCaptureBarsOfCaraAndConsRecords) {
  // CONS first, then MATERIAU 1: the CONS material moves to id 2 with its bars.
  const Deck a = convert(kFrame + "CONS 1 A 2 E 3.5E10\nCONS 3 MAT 1\nMATERIAU 1\nFCK 35\nFIN\n");
  // MATERIAU 1 first: CONS numbers its material 2 anyway.
  const Deck b = convert(kFrame + "MATERIAU 1\nFCK 35\nFIN\nCONS 1 A 2 E 3.5E10\nCONS 3 MAT 1\n");
  // The two decks differ only in the order of their blocks, so the same expectations must hold for
  // both. The count of two shows that CONS 3 MAT 1 refers to the block's material and makes none
  // of its own.
  for (const Deck* d : {&a, &b}) {
    EXPECT_EQ(material(*d, bar(*d, 1).material).e, 3.5e10);
    EXPECT_EQ(material(*d, bar(*d, 2).material).e, 3.5e10);
    EXPECT_DOUBLE_EQ(material(*d, bar(*d, 3).material).e, e_of_fck(35));
    EXPECT_EQ(d->model.materials.size(), 2u);
  }
  EXPECT_EQ(bar(a, 1).material, 2);
  // A bar redefined after CONS takes the default id 1, which means the block.
  const Deck c = convert(kFrame + "CONS TOUT E 3.5E10\nBARRE 2 2 3\nMATERIAU 1\nFCK 35\nFIN\n");
  // Bar 1 follows the CONS material when it moves off id 1, while the redefined bar 2 now means id
  // 1 in its own right and gets the block's modulus.
  EXPECT_EQ(material(c, bar(c, 1).material).e, 3.5e10);
  EXPECT_DOUBLE_EQ(material(c, bar(c, 2).material).e, e_of_fck(35));

  // The same with CARA and a fire SECTION 1.
  const std::string slab = "SECTION 1\nDALLE EPAISSEUR 0.3 LARGEUR 2\nFIN\n";
  const Deck s = convert(kFrame + "CARA 1 A 2 SX 0.5 IX 0.1 IY 0.2 IZ 0.3\nCARA 3 SECTION 1\n" + slab);
  const Deck t = convert(kFrame + slab + "CARA 1 A 2 SX 0.5 IX 0.1 IY 0.2 IZ 0.3\nCARA 3 SECTION 1\n");
  // Section ids obey the same rule: bars 1 and 2 keep the area 0.5 from CARA, and bar 3 gets the
  // slab's 0.6 in either order.
  for (const Deck* d : {&s, &t}) {
    EXPECT_EQ(props(*d, bar(*d, 1).section).sx, 0.5);
    EXPECT_EQ(props(*d, bar(*d, 2).section).sx, 0.5);
    EXPECT_DOUBLE_EQ(props(*d, bar(*d, 3).section).sx, 0.6);
    EXPECT_EQ(d->model.sections.size(), 2u);
  }
  // In the first deck the CARA record held id 1 until the SECTION block claimed it, so it moved to
  // 2 together with its bars.
  EXPECT_EQ(bar(s, 1).section, 2);
}

// ---- carriageway, result views, titles ----------------------------------------------------

TEST(ConverterBlocks, CarriagewayResultViewsAndTitles) {
  using vlx_output::ir::ResuItem;
  using vlx_output::ir::ResuSource;
  using vlx_output::ir::Selector;
  // Eleven nodes one apart leave room for the ten generated bars that "BARRE 1 A 10" refers to.
  std::string bars;
  for (int k = 1; k <= 10; ++k) bars += "NOEUD " + std::to_string(k) + " " + std::to_string(k) + " 0 0\n";
  bars += "NOEUD 11 11 0 0\nGENER 10 BARRE DE 1 1 A 2 1\n";
  const Deck d = convert(
      bars +
      "TABLIER\nCLASSE 2\nCLASSE TRAFIC 3\nZONE_TRANS\n1 LARG 3.5\n2 LARG 3.5\n3 LARG 1\n"
      "BARRE 1 A 10\nFIN\n"
      "TABLIER\nCLASSE 2.6\nFIN\n"
      "RESU CHARG 1\nNOEUD 1 A 3\nAPPUI TOUT LOC\nBARRE 5 DEPLA\nCOMB 2 NOEUD 4\nBARRE 1 A\nBARRE 1 A\nFIN\n"
      "RESU\nMODE\nFIN\nSORTIE 'Bilan'\nSORTIE\nTABLIER\nCLASSE -4\n");
  ASSERT_TRUE(d.tablier.has_value());  // the last block, closed at the end of the deck
  // CLASSE -4 ends as 0. The traffic class of 1 and the width of 0 are defaults: nothing carries
  // over from the two TABLIER blocks before it.
  EXPECT_EQ(d.tablier->classe, 0);
  EXPECT_EQ(d.tablier->classe_trafic, 1);
  EXPECT_EQ(d.tablier->width, 0);

  // The first block, read alone.
  const Deck first = convert(bars +
                             "TABLIER\nCLASSE 2\nCLASSE TRAFIC 3\nZONE_TRANS\n1 LARG 3.5\n2 LARG 3.5\n3 LARG 1\n"
                             "BARRE 1 A 10\nFIN\nTABLIER\nCLASSE 2.6\n");
  EXPECT_EQ(first.tablier->classe, 3);  // the second block replaced the first
  EXPECT_EQ(first.tablier->classe_trafic, 1);
  const Deck one = convert(bars +
                           "TABLIER\nCLASSE 2\nCLASSE TRAFIC 3\nZONE_TRANS\n1 LARG 3.5\n2 LARG 3.5\n3 LARG 1\n"
                           "BARRE 1 A 10\nFIN\n");
  EXPECT_EQ(one.tablier->width, 8);
  EXPECT_EQ(one.tablier->classe, 2);
  EXPECT_EQ(one.tablier->classe_trafic, 3);
  EXPECT_EQ(one.tablier->bars, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  ASSERT_EQ(d.resu_views.size(), 2u);
  const ResuView& v = d.resu_views[0];
  ASSERT_TRUE(v.source.has_value());
  EXPECT_EQ(v.source->first, ResuSource::Comb);  // changed by the COMB line
  EXPECT_EQ(v.source->second, 2);
  // The items are the nodes, the supports, bar 5 and node 4. The two "BARRE 1 A" rows add none and
  // share the single NOTE counted at the end.
  ASSERT_EQ(v.items.size(), 4u);
  EXPECT_EQ(v.items[0].kind, ResuItem::Kind::Noeud);
  EXPECT_EQ(v.items[0].selector.ids, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(v.items[1].kind, ResuItem::Kind::Appui);
  EXPECT_EQ(v.items[1].selector.kind, Selector::Kind::All);
  EXPECT_TRUE(v.items[1].loc);
  EXPECT_EQ(v.items[2].kind, ResuItem::Kind::Barre);
  // Asking for DEPLA adds the displacements to the forces a bar row shows by default; it does not
  // replace them.
  EXPECT_TRUE(v.items[2].effort && v.items[2].depla);
  EXPECT_FALSE(v.items[2].contr || v.items[2].contrg || v.items[2].press);
  EXPECT_EQ(v.items[3].selector.ids, (std::vector<int64_t>{4}));
  EXPECT_FALSE(d.resu_views[1].source.has_value());
  // MODE names no ids and therefore selects all modes, in a view that has no load source.
  ASSERT_EQ(d.resu_views[1].items.size(), 1u);
  EXPECT_EQ(d.resu_views[1].items[0].kind, ResuItem::Kind::Mode);
  EXPECT_EQ(d.resu_views[1].items[0].selector.kind, Selector::Kind::All);
  // A SORTIE without a title still adds an entry, an empty one.
  EXPECT_EQ(d.sortie_titles, (std::vector<std::string>{"Bilan", ""}));
  EXPECT_EQ(d.notes.size(), 1u);  // the RESU NOTE once
}

// ---- NOTE texts ----------------------------------------------------------------------------

TEST(ConverterBlocks, NoteTextsAreExactAndRecordedOnce) {
  // T_THERM is repeated as it stands, AGE with another value, and LG_GAINE and PAS_CABLE are two
  // words under one text. Each of these pairs must leave a single NOTE.
  const Deck d = convert(
      "CONS 1 E 3E10 AMORTISSEMENT 1\nMATERIAU 1\nT_THERM\nT_THERM\nFIN\nCABLE 1\nLG_GAINE 2\nPAS_CABLE 3\nFIN\nRESU CHARG 1\nBARRE 1 A\nFIN\n"
      "NOEUD 1 0 0 0\nNOEUD 2 1 0 0\nBARRE 1 1 2\nPHASAGE 1\nACTIVER BARRE 1 AGE 5\nACTIVER BARRE 1 AGE 6\nFIN\n");
  const std::vector<std::pair<size_t, std::string>> expected = {
      {223,
       "CONS ... AMORTISSEMENT (per-material damping-set reference) recognized but not yet applied -- vantelorix "
       "has no per-material damping; damping enters at the EXEC SPECTRE (CQC xi) / EXEC HISTORIQUE (Rayleigh "
       "alpha,beta) step."},
      {249,
       "MATERIAU T_THERM (heat-of-hydration treatment: FCMP/LAMBDA/DTP/THETA early-age maturity) not lowered -- the "
       "emitted vantelorix.Concrete uses the standard code aging; for the measured cure profile set the Concrete "
       "maturity (tpa/theta_max) explicitly."},
      {232,
       "CABLE LG_GAINE / PAS_CABLE (sheath length / trace discretization) not lowered -- the converter emits one "
       "vantelorix.Tendon per spanned bar from the passage-point trace; set the duct discretization on the "
       "vantelorix tendon if needed."},
      {209,
       "RESU item not lowered -- an ETAT/PHASAGE/CABLE result table (prestress / phasing snapshot output) is not "
       "emitted by the converter; read the PHASAGE etat prints, or the tendon/loss helpers for per-cable forces."},
      {211,
       "ACTIVER BARRE ... AGE (per-bar activation age) not lowered -- the emitted solve_phasage clock (t0 + DATE "
       "steps) drives aging; set the bar's birth age on the vantelorix Timeline if the per-element offset matters."},
  };
  ASSERT_EQ(d.notes.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(d.notes[k], expected[k].second);
    // The length is pinned separately from the text, so an edit made to both texts at once still
    // fails until the number is changed on purpose.
    EXPECT_EQ(d.notes[k].size(), expected[k].first) << k;
  }
}

// ---- end of deck and the strict path --------------------------------------------------------

TEST(ConverterBlocks, EndOfDeckRecordsSomeOpenBlocksAndDropsOthers) {
  // Maps a name in the table to the size of one record list. An unknown name gives 99, which
  // matches no expected count, so a misspelt entry fails and does not pass as an empty list.
  auto count = [](const Deck& d, std::string_view what) -> size_t {
    if (what == "materials") return d.materials.size();
    if (what == "precs") return d.precs.size();
    if (what == "cables") return d.cables.size();
    if (what == "phasages") return d.phasages.size();
    if (what == "fire_defs") return d.fire_defs.size();
    if (what == "tablier") return d.tablier ? 1 : 0;
    if (what == "resu_views") return d.resu_views.size();
    if (what == "fire_sections") return d.fire_sections.size();
    if (what == "aciers") return d.aciers.size();
    if (what == "armatures") return d.armatures.size();
    if (what == "feux") return d.feux.size();
    if (what == "incendies") return d.incendies.size();
    // Counts the events of the first phasing. With its inner CHARG still open only DATE is left,
    // so the outer block is recorded and the increment is not.
    if (what == "charg events") return d.phasages.empty() ? 0 : d.phasages[0].events.size();
    return 99;
  };
  // The blocks expected to give 0 are the fire section, steel, reinforcement, fire and scenario
  // blocks, which are recorded only at their FIN. The open EXPOSITION table is kept, unlike these.
  const std::vector<std::tuple<std::string, std::string, size_t>> cases = {
      {"MATERIAU 1\nFCK 30\n", "materials", 1},
      {"PREC 1\nE 195000\n", "precs", 1},
      {"CABLE 1\nPREC 1\n", "cables", 1},
      {"PHASAGE 1\nDATE 3\n", "phasages", 1},
      {"PHASAGE 1\nDATE 3\nCHARG\nNOEUD 1 FZ 1\n", "charg events", 1},
      {"EXPOSITION 1 LOI_GAZ\n0 20\n", "fire_defs", 1},
      {"TABLIER\nZONE_TRANS\n1 LARG 3\n", "tablier", 1},
      {"RESU\nMODE\n", "resu_views", 1},
      {"SECTION 1\nDALLE\n", "fire_sections", 0},
      {"ACIER 1\n", "aciers", 0},
      {"ARMATURE 1\nACIER 1\n", "armatures", 0},
      {"FEU 1\nTEMP 900\n", "feux", 0},
      {"INCENDIE 1\nFEU 1 CHARG 1\n", "incendies", 0},
  };
  // convert() also fails on an error, so a block that is dropped must be dropped without refusing
  // the deck.
  for (const auto& [deck, what, n] : cases) EXPECT_EQ(count(convert(deck), what), n) << deck;
  // An open SECTION block at the end does not reach the model either.
  EXPECT_TRUE(convert("SECTION 1\nDALLE\n").model.sections.empty());
}

TEST(ConverterBlocks, ConverterVerbsOnTheStrictPathNameTheFileRoute) {
  // The verbs of the file conversion, its ENV block and its deferred verbs:
  // refused as such, in the spelling the deck used, never as unknown.
  for (const char* verb : {"MATERIAU", "Prec", "CABLE", "FEU", "ACIER", "SORTIE", "SECTION", "tablier", "ARMATURE",
                           "INCENDIE", "EXPOSITION", "SPECTRE", "ACCELEROGRAMME", "ACCELEROGRAM", "AMORTISSEMENT",
                           "ENV", "ETUDE", "MAT", "DESS", "SURCH", "MASSE", "LISTER", "CONTRG"}) {
    // The verbs stand alone with a number, so the refusal has to come from the verb itself and not
    // from the contents of a block.
    const std::string deck = std::string(verb) + " 1\n";
    auto r = run(deck, false, "plane");
    ASSERT_FALSE(r.ok()) << verb;
    EXPECT_EQ(r.error().text(),
              "parse error: line 1: `" + std::string(verb) +
                  "` is read only when a deck file is converted: import_rk5 reads a deck text strictly, without the "
                  "blocks the file conversion carries into the script; write the deck to a file and call "
                  "import_rk5_file, which converts the block or names in a NOTE what it leaves out");
  }
  // Words of neither path stay unknown commands.
  for (const char* verb : {"FIN", "DATE", "LIREX"}) {
    // FIN and DATE have a meaning inside blocks, but as the first word of a deck they open
    // nothing.
    auto r = run(std::string(verb) + " 1\n", false, "plane");
    ASSERT_FALSE(r.ok()) << verb;
    std::string lower(verb);
    // An unknown command is quoted in lower case, while the refusals above keep the deck's
    // spelling, as Prec and tablier show.
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(r.error().text(), "parse error: line 1: unknown command `" + lower + "`");
  }
}

}  // namespace
