// Construction staging in the converted script: the timeline of each PHASAGE
// block written whole against a text written by hand (start time, forward
// dates, sorted activation, per-block load names, escaped name and label,
// staged-activation NOTE), and the tendon lines: relaxation classes, the
// choice between plain prestress, post-tension losses and pretension bond
// ramps, the transfer ends of a three-bar strand, SIMUL, bench release and
// undefined cables; the tendon force, the PREC's stress times its area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rk5/emit_script.hpp"
#include "rk5/emit_sections.hpp"

namespace {

using namespace vlx_rk5;
using namespace vlx_model;

std::string phasage(const Deck& d) {
  std::string s;
  emit_phasage(s, d);
  return s;
}

Support support(Id node) {
  Support s;
  s.node = node;
  return s;
}

// Nodes on the x axis at 0, 0.5, 4.5, 5 and bars 1..3 between them.
void three_bars(Model& m) {
  m.nodes = {{1, {0, 0, 0}}, {2, {0.5, 0, 0}}, {3, {4.5, 0, 0}}, {4, {5, 0, 0}}};
  m.sections = {Section{1, std::nullopt, SectionConstant{}}};
  for (Id k = 1; k <= 3; ++k) {
    Bar b;
    b.id = k, b.n1 = k, b.n2 = k + 1, b.section = 1;
    m.bars.push_back(b);
  }
}

TEST(EmitPhasage, BlocksWrittenWhole) {
  Deck d;
  three_bars(d.model);
  Bar b9;
  b9.id = 9, b9.n1 = 1, b9.n2 = 4, b9.section = 1;
  d.model.bars.push_back(b9);
  d.model.supports = {support(4), support(1), support(4)};
  MaterialDef c1, c2;
  c1.id = 6, c2.id = 2;
  d.materials = {c1, c2};

  PhasageDef a;
  a.id = 1;
  a.name = "pile \"P2\"";
  PhaseLoadNodal n4;
  n4.node = 4, n4.fz = -10, n4.my = std::numeric_limits<double>::quiet_NaN();
  PhaseLoadBarUniform row;
  row.fz = -5, row.bars = {2, 3};
  PhaseLoadNodal zero;
  zero.node = 1;
  a.events = {PhaseActivateBars{{5, 3}},
              PhaseDate{7},
              PhaseCharg{{n4, row}},
              PhaseActivateBars{{3, 9}},
              PhaseDate{28},
              PhaseEtat{"say \"hi\"\\"},
              PhaseDate{90},
              PhaseDate{60},
              PhaseCharg{{zero}}};
  PhasageDef b;
  b.id = 2;
  b.name = "a\\b\nc\t\x01";
  b.events = {PhaseDate{0.5}, PhaseCharg{{}}, PhaseDate{1}, PhaseDate{3}};
  PhasageDef c;
  c.id = -3;
  d.phasages = {a, b, c};

  const std::string multi =
      "# NOTE: multiple MATERIAU concretes; solve_phasage uses the first (concretes[6]) as the time law -- scope "
      "per-material creep via each Concrete's material= id.\n";
  EXPECT_EQ(phasage(d),
            "# ===== PHASAGE 1 (\"pile \\\"P2\\\"\") construction staging (manual ch.9) =====\n" + multi +
                "# NOTE: PHASAGE 1 activates bars or supports during the sequence; the timeline activates them all "
                "at t0 -- staged activation is not converted.\n"
                "tl = vantelorix.Timeline()\n"
                "# NOTE: the activation of bar 5 left out: the script builds no bar 5.\n"
                "tl.activate(bars=[bars[3], bars[9]], supports=[nodes[1], nodes[4]])\n"
                "ld_0 = vantelorix.PhaseLoads()\n"
                "ld_0.nodal_force(nodes[4], fz=-10, my=float('nan'))\n"
                "ld_0.bar_uniform(bars[2], wz=-5)\n"
                "ld_0.bar_uniform(bars[3], wz=-5)\n"
                "tl.charg(ld_0)\n"
                "tl.date(28)\n"
                "tl.etat(\"say \\\"hi\\\"\\\\\")\n"
                "tl.date(90)\n"
                "ld_1 = vantelorix.PhaseLoads()\n"
                "ld_1.nodal_force(nodes[1])\n"
                "tl.charg(ld_1)\n"
                "phs = m.solve_phasage(concretes[6], 7, tl)\n"
                "phs_res = phs.results()\n"
                "phs_labels = phs.etat_labels()\n"
                "print(\"PHASAGE 1 solved; etats:\", phs_labels)\n"
                "\n"
                "# ===== PHASAGE 2 (\"a\\\\b\\nc\\t\\u{1}\") construction staging (manual ch.9) =====\n" +
                multi +
                "tl = vantelorix.Timeline()\n"
                "tl.activate(bars=[bars[1], bars[2], bars[3], bars[9]], supports=[nodes[1], nodes[4]])\n"
                "ld_0 = vantelorix.PhaseLoads()\n"
                "tl.charg(ld_0)\n"
                "tl.date(3)\n"
                "phs = m.solve_phasage(concretes[6], 1, tl)\n"
                "phs_res = phs.results()\n"
                "phs_labels = phs.etat_labels()\n"
                "print(\"PHASAGE 2 solved; etats:\", phs_labels)\n"
                "\n"
                "# ===== PHASAGE -3 (\"\") construction staging (manual ch.9) =====\n" +
                multi +
                "tl = vantelorix.Timeline()\n"
                "tl.activate(bars=[bars[1], bars[2], bars[3], bars[9]], supports=[nodes[1], nodes[4]])\n"
                "phs = m.solve_phasage(concretes[6], 28, tl)\n"
                "phs_res = phs.results()\n"
                "phs_labels = phs.etat_labels()\n"
                "print(\"PHASAGE -3 solved; etats:\", phs_labels)\n"
                "\n");

  d.materials.clear();
  d.phasages = {c};
  EXPECT_EQ(phasage(d),
            "# ===== PHASAGE -3 (\"\") construction staging (manual ch.9) =====\n"
            "tl = vantelorix.Timeline()\n"
            "tl.activate(bars=[bars[1], bars[2], bars[3], bars[9]], supports=[nodes[1], nodes[4]])\n"
            "# NOTE: PHASAGE -3 has no MATERIAU concrete to drive solve_phasage -- define a time-dependent material "
            "(MATERIAU block) to supply the creep/shrinkage law.\n"
            "\n");
  d.phasages.clear();
  EXPECT_EQ(phasage(d), "");
}

// The staging NOTE: supports activated anywhere, or bars activated once the
// timeline has moved on from t0.
TEST(EmitPhasage, StagedActivationNote) {
  const PhaseEvt bars = PhaseActivateBars{{1}};
  struct Case {
    std::vector<PhaseEvt> events;
    bool note;
  } cases[] = {
      {{bars, PhaseDate{7}, bars}, false},              // the first DATE only sets t0
      {{PhaseDate{7}, PhaseDate{5}, bars}, false},      // a DATE back in time writes nothing
      {{PhaseDate{7}, PhaseDate{9}, bars}, true},       // after tl.date(9)
      {{PhaseEtat{"x"}, bars}, true},
      {{PhaseCharg{}, bars}, true},
      {{PhaseTension{{1}, false}, bars}, true},
      {{PhaseTension{{1}, true}, bars}, true},
      {{PhaseRelease{{1}}, bars}, true},
      {{bars, PhaseActivateSupports{}}, true},
      {{PhaseActivateSupports{}}, true},
      {{bars, bars}, false},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    Deck d;
    PhasageDef p;
    p.id = 4;
    p.events = cases[k].events;
    d.phasages = {p};
    const bool note = phasage(d).find("# NOTE: PHASAGE 4 activates bars or supports") != std::string::npos;
    EXPECT_EQ(note, cases[k].note) << "case " << k;
  }
}

// ---- tendons ----

// A deck with the three-bar model, cable 1 on bars 1..3 with PREC 1, and one
// PHASAGE block holding `events`; returns the event lines only.
std::string tendon_lines(const PrecDef& p, std::vector<PhaseEvt> events, int64_t simul = 1) {
  Deck d;
  three_bars(d.model);
  d.precs = {p};
  CableDef c;
  c.id = 1, c.prec = p.id, c.simul = simul, c.bars = {1, 2, 3};
  CableDef c2;
  c2.id = 2, c2.prec = 99, c2.bars = {2};
  d.cables = {c, c2};
  PhasageDef ph;
  ph.id = 1;
  ph.events = std::move(events);
  d.phasages = {ph};
  const std::string s = phasage(d);
  const std::string from = "supports=[])\n";
  const size_t a = s.find(from) + from.size();
  return s.substr(a, s.find("# NOTE: PHASAGE 1 has no MATERIAU") - a);
}

std::string tendre(const PrecDef& p, int64_t simul = 1, bool bench = false) {
  return tendon_lines(p, {PhaseTension{{1}, bench}}, simul);
}

PrecDef prec(std::optional<double> r1000) {
  PrecDef p;
  p.id = 5, p.e = 195000, p.section = 150, p.r1000 = r1000, p.rg = 1860;
  return p;
}

TEST(EmitPrestress, RelaxationClassFromR1000) {
  const std::string line = "tl.prestress_losses(tendons[1][0], ep=195000, ap=150";
  const std::string note_5 =
      "# NOTE: PREC 5 R1000 5 is not a recognized EC2 relaxation class (2.5/4.0/8.0 -> class 2/3/1) -- relaxation "
      "not lowered for this tendon.\n";
  // The cable over three bars is one tendon: its first call at the middle of the first bar.
  const std::string first = ", s=0.25, tendon_length=5)\n";
  struct Case {
    std::optional<double> r;
    std::string expect;
  } cases[] = {
      {2.6, line + ", relaxation=\"2\", fpk=1860" + first}, {3.8, line + ", relaxation=\"3\", fpk=1860" + first},
      {7.6, line + ", relaxation=\"1\", fpk=1860" + first}, {5.0, note_5},
      {std::nullopt, line + ", fpk=1860" + first},
  };
  for (const Case& c : cases) {
    const std::string s = tendre(prec(c.r));
    EXPECT_NE(s.find(c.expect), std::string::npos) << s;
    EXPECT_EQ(s.find("# NOTE") != std::string::npos, c.r == 5.0) << s;
  }
}

TEST(EmitPrestress, PlainOrLossChain) {
  PrecDef p;
  p.id = 5, p.tension = 1400, p.section = 150;
  const std::string plain = "for _t in tendons[1]:\n    tl.prestress(_t)\n";
  EXPECT_EQ(tendre(p), plain);
  p.e = 195000, p.rg = 1860;
  // One tendon over the cable's three bars (0.5, 4 and 0.5 long in the fixture): each call at its bar's middle.
  const std::string kw = ", ep=195000, ap=150, sigma_pi=1400, fpk=1860, s=";
  const std::string whole = ", tendon_length=5)\n";
  EXPECT_EQ(tendre(p), "# CABLE 1 (PREC 5): post-tension loss-chain prestress\n"
                       "tl.prestress_losses(tendons[1][0]" + kw + "0.25" + whole +
                       "tl.prestress_losses(tendons[1][1]" + kw + "2.5" + whole +
                       "tl.prestress_losses(tendons[1][2]" + kw + "4.75" + whole);
  EXPECT_EQ(tendre(p, 3, true), "# CABLE 1 (PREC 5): post-tension loss-chain prestress, SIMUL x3\n"
                                "for _i in range(3):\n"
                                "    tl.prestress_losses(tendons[1][0]" + kw + "0.25" + whole +
                                "    tl.prestress_losses(tendons[1][1]" + kw + "2.5" + whole +
                                "    tl.prestress_losses(tendons[1][2]" + kw + "4.75" + whole);
  // A cable whose PREC is missing, repeated.
  EXPECT_EQ(tendon_lines(p, {PhaseTension{{2}, false}}),
            "for _t in tendons[2]:\n    tl.prestress(_t)\n");
  PrecDef q;
  q.id = 5;
  EXPECT_EQ(tendre(q, 3), "for _i in range(3):\n    for _t in tendons[1]:\n        tl.prestress(_t)\n");
  EXPECT_EQ(tendre(q, 0), plain);
  EXPECT_EQ(tendon_lines(p, {PhaseTension{{7, 2}, true}}),
            "# NOTE: TENDRE references CABLE 7, which the deck does not define -- no prestress emitted.\n"
            "for _t in tendons[2]:\n    tl.prestress(_t)\n");
}

// The modulus and the relaxation class act through the tendon area: a PREC
// without SECTION (nor TENSION) gets neither, and a NOTE naming the losses
// left out and the keywords that add them.
TEST(EmitPrestress, WithoutSectionModulusAndRelaxationAreLeftOut) {
  const std::string head = "# NOTE: PREC 5 gives no SECTION (tendon area) -- ";
  const std::string plain = "for _t in tendons[1]:\n    tl.prestress(_t)\n";
  const std::string bond = "# CABLE 1 (PREC 5): PRETENSION bond-ramp loss-chain prestress, lineaire l_bt=0.8\n"
                           "tl.prestress_losses(tendons[1][0], pretension=\"lineaire\", l_bt=0.8, "
                           "origin_transfer=True)\n";
  struct Case {
    std::optional<double> e, r1000, rg;
    std::optional<std::string> pretension;
    std::string expect;
  } cases[] = {
      {195000, 2.5, 1860, std::nullopt,
       head + "elastic-shortening, creep and shrinkage losses (E 195000) and relaxation loss (R1000 2.5) not lowered "
              "for its tendons; to add them, tension each tendon with tl.prestress_losses(tendon, ap=<tendon area>, "
              "ep=195000, relaxation=\"2\", fpk=1860) in place of tl.prestress.\n" + plain},
      {std::nullopt, 4.0, 1860, std::nullopt,
       head + "relaxation loss (R1000 4) not lowered for its tendons; to add it, tension each tendon with "
              "tl.prestress_losses(tendon, ap=<tendon area>, relaxation=\"3\", fpk=1860) in place "
              "of tl.prestress.\n" + plain},
      {195000, 8.0, std::nullopt, "lineaire",
       head + "elastic-shortening, creep and shrinkage losses (E 195000) and relaxation loss (R1000 8) not lowered "
              "for its tendons; to add them, add ap=<tendon area>, ep=195000, relaxation=\"1\", "
              "fpk=<tensile strength> to the tl.prestress_losses calls below.\n" + bond},
      // An R1000 of no class has nothing to add: the modulus alone is named.
      {195000, 5.0, std::nullopt, "lineaire",
       head + "elastic-shortening, creep and shrinkage losses (E 195000) not lowered for its tendons; to add them, "
              "add ap=<tendon area>, ep=195000 to the tl.prestress_losses calls below.\n"
              "# NOTE: PREC 5 R1000 5 is not a recognized EC2 relaxation class (2.5/4.0/8.0 -> class 2/3/1) -- "
              "relaxation not lowered for this tendon.\n" + bond},
      {std::nullopt, std::nullopt, std::nullopt, "lineaire", bond},
  };
  for (const Case& c : cases) {
    PrecDef p;
    p.id = 5, p.e = c.e, p.r1000 = c.r1000, p.rg = c.rg, p.pretension = c.pretension;
    if (c.pretension) p.lg_scel = 0.8;
    const std::string s = tendre(p);
    // Only the first tendon of the bond ramp is compared.
    EXPECT_EQ(s.substr(0, c.expect.size()), c.expect) << s;
    // No call carries the modulus or the class (the NOTE names them).
    std::string calls;
    for (size_t a = 0, b; a < s.size(); a = b + 1) {
      b = s.find('\n', a);
      if (b == std::string::npos) b = s.size();
      if (s[a] != '#') calls += s.substr(a, b - a);
    }
    EXPECT_EQ(calls.find("ep="), std::string::npos) << s;
    EXPECT_EQ(calls.find("relaxation="), std::string::npos) << s;
  }
}

// The relaxation class needs the tensile strength as well: a PREC with
// SECTION and a class but no RG gets no relaxation keyword, and a NOTE naming
// the loss left out and the keywords that add it (fpk among them); with RG
// the text is unchanged.  No call carries a class without its strength.
TEST(EmitPrestress, WithoutTensileStrengthRelaxationIsLeftOut) {
  const std::string head = "# NOTE: PREC 5 gives no RG (tensile strength fpk) -- relaxation loss (R1000 ";
  const std::string plain = "for _t in tendons[1]:\n    tl.prestress(_t)\n";
  const std::string chain = "# CABLE 1 (PREC 5): post-tension loss-chain prestress\n";
  struct Case {
    std::optional<double> e, section, rg;
    std::optional<std::string> pretension;
    std::string expect;
  } cases[] = {
      {195000, 150, std::nullopt, std::nullopt,
       head + "2.5) not lowered for its tendons; to add it, add relaxation=\"2\", fpk=<tensile strength> to the "
              "tl.prestress_losses calls below.\n" + chain +
           "tl.prestress_losses(tendons[1][0], ep=195000, ap=150, sigma_pi=1400, s=0.25, tendon_length=5)\n"},
      // The class was the only loss data: a plain prestress.
      {std::nullopt, 150, std::nullopt, std::nullopt,
       head + "2.5) not lowered for its tendons; to add it, tension each tendon with tl.prestress_losses(tendon, "
              "ap=150, relaxation=\"2\", sigma_pi=1400, fpk=<tensile strength>) in place of tl.prestress.\n" + plain},
      {std::nullopt, 150, std::nullopt, "lineaire",
       head + "2.5) not lowered for its tendons; to add it, add relaxation=\"2\", fpk=<tensile strength> to the "
              "tl.prestress_losses calls below.\n# CABLE 1 (PREC 5): PRETENSION bond-ramp loss-chain prestress, "
              "lineaire l_bt=0.8\ntl.prestress_losses(tendons[1][0], ap=150, sigma_pi=1400, pretension=\"lineaire\""},
      // Neither area nor strength: no force, and the call that tensions the
      // cable once both are known in place of the prestress.
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "# NOTE: TENDRE of CABLE 1 left out: PREC 5 gives no SECTION (tendon area), and a tendon's force is its "
       "TENSION 1400 (a stress of the steel) times that area; to tension it, call tl.prestress_losses(_t, p0=1400 * "
       "<tendon area>, ap=<tendon area>, relaxation=\"2\", sigma_pi=1400, fpk=<tensile strength>) for _t in "
       "tendons[1].\n"},
      {195000, 150, 1860, std::nullopt,
       chain + "tl.prestress_losses(tendons[1][0], ep=195000, ap=150, relaxation=\"2\", sigma_pi=1400, fpk=1860, s=0.25, "
               "tendon_length=5)\n"},
      {std::nullopt, 150, 1860, std::nullopt,
       chain + "tl.prestress_losses(tendons[1][0], ap=150, relaxation=\"2\", sigma_pi=1400, fpk=1860)\n"},
  };
  for (const Case& c : cases) {
    PrecDef p;
    p.id = 5, p.tension = 1400, p.r1000 = 2.5, p.e = c.e, p.section = c.section, p.rg = c.rg;
    p.pretension = c.pretension;
    if (c.pretension) p.lg_scel = 0.8;
    const std::string s = tendre(p);
    EXPECT_EQ(s.substr(0, c.expect.size()), c.expect) << s;
    for (size_t a = 0, b; a < s.size(); a = b + 1) {
      b = s.find('\n', a);
      if (b == std::string::npos) b = s.size();
      const std::string line = s.substr(a, b - a);
      if (line.find("relaxation=") != std::string::npos && line[0] != '#') {
        EXPECT_NE(line.find("fpk="), std::string::npos) << line;
      }
    }
  }
}

// A cable along a bar the script does not build: no tendon, no prestress,
// a NOTE in place of each call.
TEST(EmitPrestress, CableOnABarTheScriptDoesNotBuild) {
  Deck d;
  three_bars(d.model);
  PrecDef p;
  p.id = 5, p.tension = 1400;
  d.precs = {p};
  CableDef c;
  c.id = 4, c.prec = 5, c.bars = {2, 8};
  d.cables = {c};
  PhasageDef ph;
  ph.id = 1;
  ph.events = {PhaseTension{{4}, false}, PhaseRelease{{4}}};
  d.phasages = {ph};
  const std::string s = phasage(d);
  EXPECT_NE(s.find("# NOTE: TENDRE of CABLE 4 left out: the script builds no bar 8.\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("tendons[4]"), std::string::npos) << s;
  EXPECT_EQ(s.find("release_bench"), std::string::npos) << s;
}

TEST(EmitPrestress, PretensionTransferEnds) {
  PrecDef p;
  p.id = 5, p.section = 150, p.tension = 1400, p.pretension = "lineaire", p.lg_scel = 0.8;
  const std::string head = "tl.prestress_losses(tendons[1][";
  const std::string kw = "], ap=150, sigma_pi=1400, pretension=\"lineaire\", l_bt=0.8";
  EXPECT_EQ(tendre(p), "# CABLE 1 (PREC 5): PRETENSION bond-ramp loss-chain prestress, lineaire l_bt=0.8\n" + head +
                           "0" + kw + ", origin_transfer=True)\n" + head + "1" + kw +
                           ", origin_transfer=True, origin_offset=0.5, extremity_transfer=True, extremity_offset=0.5)\n" +
                           head + "2" + kw + ", extremity_transfer=True)\n");
  // The bilinear law carries its two parameters; the bench flag comes before the transfer ends.
  p.pretension = "bilineaire", p.lg_scel = 10, p.lg_scel_1 = 0.3, p.coef = 2;
  const std::string s = tendre(p, 1, true);
  EXPECT_NE(s.find("tendons[1][2], ap=150, sigma_pi=1400, pretension=\"bilineaire\", l_bt=10, bond_lg1=0.3, bond_alpha=2, "
                   "on_bench=True, origin_transfer=True, origin_offset=4.5, extremity_transfer=True)\n"),
            std::string::npos)
      << s;

  // A law word that does not make a bond ramp: post-tensioned, with a NOTE.
  struct Case {
    std::optional<std::string> law;
    std::optional<double> lbt;
    std::string note;
  } cases[] = {
      {"lineaire", std::nullopt, "'lineaire' (no LG_SCEL transmission length) not"},
      {"parabol", 0.0, "'parabol' (no LG_SCEL transmission length) not"},
      {"cubic", 0.8, "'cubic' not"},
  };
  for (const Case& c : cases) {
    PrecDef q;
    q.id = 5, q.pretension = c.law, q.lg_scel = c.lbt;
    const std::string t = tendre(q, 1, true);
    EXPECT_EQ(t, "# NOTE: PREC 5 PRETENSION " + c.note +
                     " lowered as a bond ramp -- tensioned as a constant-section (post-tension) strand with losses.\n"
                     "# CABLE 1 (PREC 5): post-tension loss-chain prestress\n"
                     "tl.prestress_losses(tendons[1][0])\ntl.prestress_losses(tendons[1][1])\n"
                     "tl.prestress_losses(tendons[1][2])\n");
  }
}

TEST(EmitPrestress, BenchRelease) {
  PrecDef p;
  p.id = 5, p.pretension = "parabol", p.lg_scel = 0.8;
  const std::string refused_1 =
      "# NOTE: RELACHER_BANC cables [2] -- not PRE-tensioned on a bench (no PRETENSION/LG_SCEL bond); nothing to "
      "release for these.\n";
  EXPECT_EQ(tendon_lines(p, {PhaseRelease{{2, 1, 1}}}),
            refused_1 + "tl.release_bench([bars[1], bars[2], bars[3], bars[1], bars[2], bars[3]])\n");
  p.lg_scel.reset();
  EXPECT_EQ(tendon_lines(p, {PhaseRelease{{1, 2}}}),
            "# NOTE: RELACHER_BANC cables [1, 2] -- not PRE-tensioned on a bench (no PRETENSION/LG_SCEL bond); "
            "nothing to release for these.\n"
            "# NOTE: RELACHER_BANC cables [1, 2] -- no on-bench bars resolved; nothing to release.\n");
  // A strand whose PREC gives its stress without its area was never tensioned.
  p.lg_scel = 0.8, p.tension = 1400;
  EXPECT_EQ(tendon_lines(p, {PhaseRelease{{1}}}),
            "# NOTE: RELACHER_BANC cables [1] -- not tensioned (their PREC gives no SECTION, so no force); nothing "
            "to release for these.\n"
            "# NOTE: RELACHER_BANC cables [1] -- no on-bench bars resolved; nothing to release.\n");
}

// A tendon's force is the PREC's TENSION, a stress, times its SECTION: 0
// without either, with a NOTE when the stress has no area, and negative when
// either is (the run refuses a negative force), even when both are.
TEST(EmitPrestress, TendonForceIsStressTimesArea) {
  const std::string note =
      "# NOTE: PREC 5 gives no SECTION (tendon area) -- the force of the tendons of CABLE 1 is its TENSION 1400 (a "
      "stress of the steel) times that area: they are written with force 0 and no TENDRE tensions them.\n";
  struct Case {
    std::optional<double> tension, section;
    std::string expect;
  } cases[] = {
      {1400, 0.0015, "tendons[1] = [vantelorix.Tendon(bars[1], 0, 0, 0, 2.1)]\n"},
      {1400, std::nullopt, note + "tendons[1] = [vantelorix.Tendon(bars[1], 0, 0, 0, 0)]\n"},
      {std::nullopt, 0.0015, "tendons[1] = [vantelorix.Tendon(bars[1], 0, 0, 0, 0)]\n"},
      {-1400, -0.0015, "tendons[1] = [vantelorix.Tendon(bars[1], 0, 0, 0, -2.1)]\n"},
      {1400, -0.0015, "tendons[1] = [vantelorix.Tendon(bars[1], 0, 0, 0, -2.1)]\n"},
  };
  for (const Case& c : cases) {
    Deck d;
    three_bars(d.model);
    PrecDef p;
    p.id = 5, p.tension = c.tension, p.section = c.section;
    d.precs = {p};
    CableDef k;
    k.id = 1, k.prec = 5, k.bars = {1}, k.trace = {{0, 0, 0}, {5, 0, 0}};
    d.cables = {k};
    const std::string s = deck_to_python(d);
    EXPECT_NE(s.find("tendons = {}\n" + c.expect), std::string::npos) << s;
  }
}

}  // namespace
