// The fire section of the converted script: a slab with two rebar layers and a
// perimeter section written whole against a text written by hand; the
// material, duration and exposure texts in tables; and, for non-convex
// perimeters in both windings, every edge of the written polygon heated by
// the exposure of the same geometric edge of the deck.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "rk5/emit_fire.hpp"
#include "rk5/emit_sections.hpp"

namespace {

using namespace vlx_rk5;
using vlx_fire::curves::ExposureCurve;

// Starts from an empty string, so the result is exactly what emit_fire appends. Tests compare that
// text whole, search it for a fragment or parse its lists back into numbers.
std::string fire(const Deck& d) {
  std::string s;
  emit_fire(s, d);
  return s;
}

// The ExpositionCurve converts on return to ExpositionDef, which also holds ExpositionAdiabatic in
// the lists below. protection ends up as the entry of the same edge in the script's _res_ list:
// 0.02 here is the 0.02 in _res_5.
ExpositionDef curve(int64_t id, ExposureCurve c, double protection = 0) {
  ExpositionCurve e;
  e.id = id, e.exposure = std::move(c), e.protection = protection;
  return e;
}

// Python helper that the script defines ahead of its first use. It takes the temperature of the
// germ nearest in y and ignores z; on a tie the strict < keeps the earlier germ, and an empty list
// gives 20.0. The slab's four germ rows lie at y = -0.075, -0.025, 0.025 and 0.075, so a rebar at
// -0.07 reads the row at -0.075.
const char* const kTempAtY =
    "def _temp_at_y(germs, temps, y):\n"
    "    best = temps[0] if temps else 20.0\n"
    "    bd = None\n"
    "    for (gy, _gz), t in zip(germs, temps):\n"
    "        d = abs(gy - y)\n"
    "        if bd is None or d < bd:\n"
    "            bd = d; best = t\n"
    "    return best\n";

// Expected lines shared by both section shapes: k is the section id, m the material id, args the
// emissivity, temperature and duration already written as text. The _mesh_, _fmat_, _curv_ and
// _res_ names must be defined above these lines. _temps_ and _reb_ are read by the later rebar and
// fire_bar lines, so _reb_ is opened as an empty list even where no rebar follows.
std::string thermal(const std::string& k, const std::string& m, const std::string& args) {
  return "_hist_" + k + " = vantelorix.fire_thermal_history(_mesh_" + k + ", _fmat_" + m + ", _curv_" + k +
         ", _res_" + k + ", " + args + ", 48)\n"
         "__vlx_solves__.append((\"thermal_history\", _hist_" + k + "))\n"
         "_temps_" + k + " = _hist_" + k + ".final_temps()\n"
         "print(\"section " + k + " thermal: {} steps, dt={:.4g} s, Tmax={:.1f} C\".format(_hist_" + k +
         ".n_steps, _hist_" + k + ".dt, max(_temps_" + k + ")))\n"
         "_reb_" + k + " = []\n";
}

// One slab and one perimeter sharing a material, with several references that lead nowhere (acier
// 9, exposure 99, section 8), so the expected text also pins how unresolved ids are handled.
Deck fire_deck() {
  Deck d;
  MaterialDef c;
  c.id = 3, c.fck = 40, c.moisture_pct = 0.05, c.aggregate = "calcareous", c.emissivity = 0.8;
  d.materials = {c};
  FireSectionDef slab;
  // The first face is y = +ep/2 and the second y = -ep/2, so exposure 1 lands on polygon edge 1
  // and exposure 2 on edge 3. Edges 0 and 2, the cut ends of the strip, get None.
  slab.id = 5, slab.geometry = FireSlab{0.2, 1.0}, slab.exposure = FireFaces{1, 2}, slab.maille = 0.05;
  slab.materiau = 3, slab.armature = 1;
  FireSectionDef box;
  box.id = 7, box.geometry = FirePerimeter{{{0, 0}, {9.6, 0}, {9.6, 12.8}, {0, 12.8}}};
  // Exposure 3 is adiabatic and 99 is undefined; both are written as None with 0 in _res_7. The
  // armature is set here too, yet the expected text appends no rebar to _reb_7.
  box.exposure = FireEdges{{3, 99, 1, 2}}, box.maille = 0.05, box.materiau = 3, box.armature = 1;
  d.fire_sections = {slab, box};
  // In each layer the flag picks the face the cover is measured from: true gives y = -0.1 + 0.03 =
  // -0.07, false gives 0.07. Three bars over the width of 1 sit at z = -0.4, 0 and 0.4, a single
  // one at 0. The layer with acier 9 writes nothing, as that acier is not defined.
  d.armatures = {{1, std::nullopt, {{1, 3, 0.03, true}, {1, 1, 0.03, false}, {9, 2, 0.05, true}}}};
  AcierDef a;
  a.id = 1, a.section = 3e-4;
  d.aciers = {a};
  d.fire_defs = {curve(1, ExposureCurve::standard(), 0.02),
                 curve(2, ExposureCurve::table({{0, 20}, {30, 800}}, 25).value()), ExpositionAdiabatic{3}};
  d.feux = {{1, std::nullopt, std::nullopt, 120.5}};
  // The last entry decides: the header shows 1 and the duration is the 120.5 of FEU 1. Neither 4
  // nor 9 matches a FEU, so using the first entry would give a duration of 0.
  d.incendies = {{4, 9, 1}, {1, 1, 2}};
  // Bars 10 and 11 share section 5, whose thermal history is still written once. Bar 13 points to
  // an undefined section and becomes a NOTE instead of a fire_bar.
  d.section_links = {{10, 5}, {11, 5}, {12, 7}, {13, 8}};
  // The heated bars themselves, so the script builds them.
  d.model.nodes = {{1, {0, 0, 0}}, {2, {1, 0, 0}}};
  d.model.sections = {vlx_model::Section{1, std::nullopt, vlx_model::SectionConstant{}}};
  for (int64_t id = 10; id <= 13; ++id) {
    vlx_model::Bar b;
    b.id = id, b.n1 = 1, b.n2 = 2, b.section = 1;
    d.model.bars.push_back(b);
  }
  return d;
}

TEST(EmitFire, SectionWrittenWhole) {
  const std::string rebar = "_reb_5.append(vantelorix.rebar_fiber(_yy, ";
  EXPECT_EQ(fire(fire_deck()),
            std::string("\n# ===== EXEC INCENDIE 1 -- transient thermal (120 min) + fire_solve (manual ch.12) =====\n") +
                kTempAtY +
                "_fmat_3 = vantelorix.fire_material(\"calcareous\", 3, 2500, 24000, 40)\n"
                "_ep_5 = 0.2; _wd_5 = 1; _ml_5 = 0.05\n"
                "_poly_5 = [(-_ep_5/2, -_wd_5/2), (_ep_5/2, -_wd_5/2), (_ep_5/2, _wd_5/2), (-_ep_5/2, _wd_5/2)]\n"
                "_ny_5 = max(2, int(round(_ep_5/_ml_5)))\n"
                "_nz_5 = 2\n"
                "_germs_5 = [(-_ep_5/2 + (a+0.5)*_ep_5/_ny_5, -_wd_5/2 + (b+0.5)*_wd_5/_nz_5) for a in range(_ny_5) "
                "for b in range(_nz_5)]\n"
                "_mesh_5 = vantelorix.fiber_mesh(_poly_5, _germs_5, 0.0)\n"
                "_curv_5 = [None, vantelorix.exposure_curve_standard(), None, vantelorix.exposure_curve_table([(0, "
                "20), (30, 800)], 25)]\n"
                "_res_5 = [0.0, 0.02, 0.0, 0]\n" +
                thermal("5", "3", "0.8, 20, 120.5") +
                "_grm_5 = _mesh_5.germs()\n"
                "_steel_1 = vantelorix.steel_fire_reinforcing(200000, 500, \"N_hot\")\n"
                "_yy = -0.07; _tt = _temp_at_y(_grm_5, _temps_5, _yy)\n" +
                rebar + "-0.4, 0.0003, _steel_1, _tt))\n" + rebar + "0, 0.0003, _steel_1, _tt))\n" + rebar +
                "0.4, 0.0003, _steel_1, _tt))\n"
                "_yy = 0.07; _tt = _temp_at_y(_grm_5, _temps_5, _yy)\n" +
                rebar + "0, 0.0003, _steel_1, _tt))\n"
                "_poly_7 = [(0, 0), (9.6, 0), (9.6, 12.8), (0, 12.8)]\n"
                "_mesh_7 = vantelorix.fire_section_mesh(_poly_7, 0.2, 0.05)\n"
                "_curv_7 = [None, None, vantelorix.exposure_curve_standard(), vantelorix.exposure_curve_table([(0, "
                "20), (30, 800)], 25)]\n"
                "_res_7 = [0, 0, 0.02, 0]\n" +
                thermal("7", "3", "0.8, 20, 120.5") +
                "_firebars = []\n"
                "_firebars.append(vantelorix.fire_bar(bars[10], _mesh_5, _fmat_3, _temps_5, _reb_5))\n"
                "_firebars.append(vantelorix.fire_bar(bars[11], _mesh_5, _fmat_3, _temps_5, _reb_5))\n"
                "_firebars.append(vantelorix.fire_bar(bars[12], _mesh_7, _fmat_3, _temps_7, _reb_7))\n"
                "# NOTE: heated bar 13 uses fire SECTION 8, which the deck does not define -- bar left out of the "
                "fire solve.\n"
                "_fopts = vantelorix.newton_options(periode=1, max_iterations=400)\n"
                "fire_res = vantelorix.fire_solve(m, _firebars, _fopts)\n"
                "__vlx_solves__.append((\"fire\", fire_res))\n"
                "print(\"fire_solve: {} iterations over {} heated bar(s)\".format(fire_res.iterations, "
                "fire_res.num_bars))\n");

  // Without links from bars to sections, or without an INCENDIE, there is no fire solve, and not
  // even the header or the Python helper may be written.
  Deck none = fire_deck();
  none.section_links.clear();
  EXPECT_EQ(fire(none), "");
  none = fire_deck();
  none.incendies.clear();
  EXPECT_EQ(fire(none), "");
}

// The material line, the duration in the header and the history arguments.
TEST(EmitFire, MaterialAndDurationTexts) {
  // The expected numbers are derived. Moisture 0.02 is written as 2, 0.05 is held at 3, -1 is
  // raised to 0, and none gives 1.5. An fck of zero or below falls back to 30, and the argument
  // before it is 600 times the fck: 600 * 40 = 24000. The header rounds a half to the even minute,
  // so 121.5 gives 122 but 120.5 gives 120, while the history keeps the exact value.
  struct Case {
    double fck;
    std::optional<double> moisture;
    int64_t materiau;
    std::optional<double> duree;  // none: the FEU is missing
    std::string material, header, history;
  } cases[] = {
      {0, 0.02, 3, 121.5, "(\"siliceous\", 2, 2500, 18000, 30)", "(122 min)", "0.7, 20, 121.5, 48)"},
      {-5, std::nullopt, 3, 120.5, "(\"siliceous\", 1.5, 2500, 18000, 30)", "(120 min)", "0.7, 20, 120.5, 48)"},
      {40, -1.0, 3, 0.4, "(\"siliceous\", 0, 2500, 24000, 40)", "(0 min)", "0.7, 20, 0.4, 48)"},
      {40, 0.05, 8, std::nullopt, "(\"siliceous\", 1.5, 2500, 18000, 30)", "(0 min)", "0.7, 20, 0, 48)"},
  };
  for (const Case& c : cases) {
    Deck d = fire_deck();
    d.materials[0].fck = c.fck, d.materials[0].moisture_pct = c.moisture;
    // Clearing both optionals brings out their defaults, "siliceous" and 0.7, in each row.
    d.materials[0].aggregate.reset(), d.materials[0].emissivity.reset();
    // Material 8 is not in the deck, so the last row must get the default for each property and
    // ignore the fck of material 3.
    d.fire_sections[0].materiau = c.materiau;
    if (c.duree) d.feux[0].duree = *c.duree;
    else d.feux.clear();
    const std::string s = fire(d);
    const std::string m = std::to_string(c.materiau);
    EXPECT_NE(s.find("_fmat_" + m + " = vantelorix.fire_material" + c.material), std::string::npos) << s;
    EXPECT_NE(s.find("transient thermal " + c.header), std::string::npos) << s;
    EXPECT_NE(s.find("_res_5, " + c.history), std::string::npos) << s;
  }
  // A missing FEU's TEMP is 20; a given one is used.
  Deck d = fire_deck();
  d.feux[0].temp = 500;
  EXPECT_NE(fire(d).find("_res_5, 0.8, 500, 120.5, 48)"), std::string::npos);
}

TEST(EmitFire, ExposureExpressions) {
  // Id 1 appears twice, to show that the first definition wins: the lookup must return the
  // standard curve with 0.5, not the hydrocarbon one. Id 8 is absent and gives the same None and 0
  // as the adiabatic id 7.
  const std::vector<ExpositionDef> defs = {
      curve(1, ExposureCurve::standard(), 0.5),    curve(2, ExposureCurve::external()),
      curve(3, ExposureCurve::hydrocarbon()),      curve(4, ExposureCurve::modified_hydrocarbon()),
      curve(5, ExposureCurve::constant(750.5).value()),
      curve(6, ExposureCurve::table({{0, 20}, {30, 800}}, 25).value(), 0.01),
      ExpositionAdiabatic{7},                      curve(1, ExposureCurve::hydrocarbon()),
  };
  const std::pair<int64_t, std::pair<std::string, double>> cases[] = {
      {1, {"vantelorix.exposure_curve_standard()", 0.5}},
      {2, {"vantelorix.exposure_curve_external()", 0}},
      {3, {"vantelorix.exposure_curve_hydrocarbon()", 0}},
      {4, {"vantelorix.exposure_curve_modified_hydrocarbon()", 0}},
      {5, {"vantelorix.exposure_curve_constant(750.5)", 0}},
      {6, {"vantelorix.exposure_curve_table([(0, 20), (30, 800)], 25)", 0.01}},
      {7, {"None", 0}},
      {8, {"None", 0}},
  };
  for (const auto& [id, expect] : cases) EXPECT_EQ(fire_exposure_py(defs, id), expect) << id;
}

// Each written edge (p_j, p_j+1) must carry the exposure of the deck edge
// with the same two end points.
TEST(EmitFire, PerimeterEdgesKeepTheirExposure) {
  using Pt = std::pair<double, double>;
  // A non-convex (L-shaped) outline, counter-clockwise.
  const std::vector<Pt> ccw = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  // Reversing the points reverses the edges but does not simply reverse the exposure list. The
  // written edge from (0, 0) to (2, 0) is the fifth edge of this outline, at 500, and the closing
  // edge stays last at 600, so the temperatures must come out as 500, 400, 300, 200, 100, 600.
  const std::vector<Pt> cw(ccw.rbegin(), ccw.rend());
  const size_t n = ccw.size();
  for (const auto* pts : {&ccw, &cw}) {
    Deck d;
    FireSectionDef s;
    s.id = 1;
    s.geometry = FirePerimeter{*pts};
    std::vector<int64_t> ids;
    // A set as key makes an edge equal to itself walked the other way, so the lookup does not
    // depend on winding.
    std::map<std::set<Pt>, double> deck_edges;  // end points -> gas temperature
    for (size_t k = 0; k < n; ++k) {
      // A different temperature on each edge lets the written curve identify the edge it came
      // from.
      const double t = 100.0 * static_cast<double>(k + 1);
      ids.push_back(static_cast<int64_t>(k + 1));
      d.fire_defs.push_back(curve(static_cast<int64_t>(k + 1), ExposureCurve::constant(t).value()));
      deck_edges[{(*pts)[k], (*pts)[(k + 1) % n]}] = t;
    }
    s.exposure = FireEdges{ids};
    d.fire_sections = {s};
    d.incendies = {{1, 1, 1}};
    d.section_links = {{1, 1}};
    const std::string out = fire(d);

    std::smatch poly, curv;
    // The dot does not match a newline, so the greedy group stays on its own line and ends at the
    // last bracket there.
    ASSERT_TRUE(std::regex_search(out, poly, std::regex("_poly_1 = \\[(.*)\\]\n")));
    ASSERT_TRUE(std::regex_search(out, curv, std::regex("_curv_1 = \\[(.*)\\]\n")));
    std::vector<Pt> written;
    // Copied into a named string because the regex iterators keep pointing into it while the loop
    // runs.
    const std::string ptext = poly[1];
    const std::regex pt("\\(([-0-9.]+), ([-0-9.]+)\\)");
    for (auto it = std::sregex_iterator(ptext.begin(), ptext.end(), pt); it != std::sregex_iterator(); ++it)
      written.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    std::vector<double> temps;
    const std::string ctext = curv[1];
    const std::regex ct("constant\\(([-0-9.]+)\\)");
    for (auto it = std::sregex_iterator(ctext.begin(), ctext.end(), ct); it != std::sregex_iterator(); ++it)
      temps.push_back(std::stod((*it)[1]));
    // Both sizes are asserted before the loop below indexes the lists; a shorter list would be
    // read past its end.
    ASSERT_EQ(written.size(), n);
    ASSERT_EQ(temps.size(), n);
    EXPECT_EQ(written, ccw);  // written counter-clockwise whatever the deck's winding
    for (size_t j = 0; j < n; ++j)
      EXPECT_EQ(temps[j], deck_edges.at({written[j], written[(j + 1) % n]})) << "edge " << j;
  }
}

}  // namespace
