// Tables of the static RESU items over hand-made results: the sign
// conventions of EFFORT and CONV EFFORT COMP, the fibre stresses of CONTRG,
// the support-frame reactions of APPUI LOC, and the NOTE tables of sources
// the results cannot answer.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/statics/result_db.hpp"
#include "model/model.hpp"
#include "output/evaluator.hpp"

namespace {

using namespace vlx_output;
using ir::ResuItem;

// Two bars along X (the second with a section of zero area), a skew support
// at node 1 turned by 0.5 rad, one load case of id 1 with chosen results.
struct Fixture {
  vlx_model::Model model;
  vlx_analysis::statics::StaticResults res;
  Fixture() {
    model.option = vlx_model::AnalysisOption::Spatiale;
    model.nodes = {{1, {0, 0, 0}}, {2, {4, 0, 0}}, {3, {8, 0, 0}}};
    vlx_model::Props p;
    p.sx = 0.02, p.iy = 3e-4, p.iz = 2e-4, p.vy = 0.1, p.wy = 0.2, p.vz = 0.3;  // wz absent
    vlx_model::Props zero_area = p;
    zero_area.sx = 0.0;
    model.sections = {{1, std::nullopt, vlx_model::SectionConstant{p}},
                      {2, std::nullopt, vlx_model::SectionConstant{zero_area}}};
    vlx_model::Bar b1;
    b1.id = 1, b1.n1 = 1, b1.n2 = 2, b1.section = 1;
    vlx_model::Bar b2 = b1;
    b2.id = 2, b2.n1 = 2, b2.n2 = 3, b2.section = 2;
    model.bars = {b1, b2};
    vlx_model::Support s;
    s.node = 1, s.blocked = {true, true, true, true, true, true}, s.rot_alpha = 0.5;
    model.supports = {s};
    vlx_analysis::statics::CaseResult c;
    c.case_id = 1;
    c.u_full.assign(18, 0.0);
    c.reactions.assign(18, 0.0);
    for (size_t k = 0; k < 6; ++k) c.reactions[k] = 10.0 * static_cast<double>(k + 1);
    vlx_analysis::statics::BarForces f1, f2;
    f1.bar = 1, f2.bar = 2;
    f1.f_local = {-50, 3, -4, 5, 6, -7, 50, -3, 4, -5, 8, 9};  // tension 50
    f2.f_local = {20, 1, 1, 1, 1, 1, -20, 1, 1, 1, 1, 1};
    c.bar_forces = vlx_analysis::statics::BarResults{f1, f2};
    res.cases.push_back(std::move(c));
    res.node_index = {{1, 0}, {2, 1}, {3, 2}};
    res.index_bars();
  }
  std::vector<render::Table> eval(std::vector<ResuItem> items, bool compression = false,
                                  ir::ResuSource src = ir::ResuSource::Charg, int64_t number = 1) const {
    const auto db = vlx_analysis::statics::ResultDb::from_static(res);
    return evaluator::eval_resu_static({src, number, std::move(items)}, model, res, db, compression);
  }
};

ResuItem barre(bool contrg) {
  ResuItem it;
  it.kind = ResuItem::Kind::Barre;
  it.selector = {ir::Selector::Kind::Ids, {1, 2}, {}};
  it.effort = true;
  it.contrg = contrg;
  return it;
}

double at(const render::Table& t, size_t row, size_t col) { return t.rows.at(row).at(col).number; }

TEST(StaticTables, ConvEffortCompFlipsOnlyNAndTheStresses) {
  const Fixture f;
  const auto trac = f.eval({barre(true)});
  const auto comp = f.eval({barre(true)}, true);
  ASSERT_EQ(trac.size(), 2u);
  EXPECT_EQ(trac[0].title, "EFFORT CHARG 1 (N+ = tension)");
  EXPECT_EQ(comp[0].title, "EFFORT CHARG 1 (N+ = compression)");
  EXPECT_EQ(trac[1].title, "CONTRG CHARG 1 (N+ = tension)");
  // Origin row: the end forces reversed; extremity row: as they are.
  const double origin[] = {1, 0, 50, -3, 4, -5, -6, 7};
  const double extremity[] = {1, 1, 50, -3, 4, -5, 8, 9};
  for (size_t c = 0; c < 8; ++c) {
    EXPECT_EQ(at(trac[0], 0, c), origin[c]) << c;
    EXPECT_EQ(at(trac[0], 1, c), extremity[c]) << c;
    EXPECT_EQ(at(comp[0], 0, c), c == 2 ? -origin[c] : origin[c]) << c;
    EXPECT_EQ(at(comp[0], 1, c), c == 2 ? -extremity[c] : extremity[c]) << c;
  }
  for (size_t r = 0; r < trac[1].rows.size(); ++r)
    for (size_t c = 2; c < 6; ++c) EXPECT_EQ(at(comp[1], r, c), -at(trac[1], r, c) + 0.0);
}

TEST(StaticTables, ContrgStressesByHand) {
  const Fixture f;
  const auto t = f.eval({barre(true)})[1];
  ASSERT_EQ(t.rows.size(), 4u);
  // Bar 1 origin: N = 50, My = -6, Mz = 7; fibres (vy, 0), (-wy, 0), (0, vz), (0, -wz = 0).
  const double a = 0.02, iy = 3e-4, iz = 2e-4;
  EXPECT_DOUBLE_EQ(at(t, 0, 2), 50 / a - 7 * 0.1 / iz);
  EXPECT_DOUBLE_EQ(at(t, 0, 3), 50 / a - 7 * -0.2 / iz);
  EXPECT_DOUBLE_EQ(at(t, 0, 4), 50 / a + -6 * 0.3 / iy);
  EXPECT_DOUBLE_EQ(at(t, 0, 5), 50 / a);
  // Bar 2 has no area: N / A counts as 0.  Extremity: My = Mz = 1.
  EXPECT_DOUBLE_EQ(at(t, 3, 2), -1 * 0.1 / iz);
  EXPECT_DOUBLE_EQ(at(t, 3, 4), 1 * 0.3 / iy);
  EXPECT_EQ(at(t, 3, 5), 0.0);
  EXPECT_FALSE(std::signbit(at(t, 3, 5)));
}

TEST(StaticTables, SupportFrameReactionsTurnBySkewAngle) {
  const Fixture f;
  ResuItem it;
  it.kind = ResuItem::Kind::Appui;
  it.selector = {ir::Selector::Kind::Ids, {1, 3}, {}};
  const auto global = f.eval({it})[0];
  it.loc = true;
  const auto loc = f.eval({it})[0];
  EXPECT_EQ(global.title, "APPUI CHARG 1 (global)");
  EXPECT_EQ(loc.title, "APPUI CHARG 1 (support frame)");
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double want[] = {1, c * 10 + s * 20, -s * 10 + c * 20, 30, c * 40 + s * 50, -s * 40 + c * 50, 60};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_NEAR(at(loc, 0, k), want[k], 1e-12 * 100) << k;
    EXPECT_EQ(at(global, 0, k), k == 0 ? 1.0 : 10.0 * static_cast<double>(k)) << k;
  }
  // A node without a skew support (and without reactions) reads the same in both frames.
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(at(loc, 1, k), at(global, 1, k));
}

TEST(StaticTables, UnanswerableSourcesGiveNoteTablesInOrder) {
  const Fixture f;
  ResuItem noeud, appui, cable, bar = barre(false);
  noeud.kind = ResuItem::Kind::Noeud;
  appui.kind = ResuItem::Kind::Appui;
  cable.kind = ResuItem::Kind::Cable;
  bar.depla = true;
  const auto env = f.eval({noeud, appui, bar, cable}, false, ir::ResuSource::Env, 2);
  std::vector<std::string> titles, starts;
  for (const auto& t : env) {
    titles.push_back(t.title);
    starts.push_back(t.rows.at(0).at(0).text.substr(0, 18));
    EXPECT_EQ(t.columns.size(), 1u);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"NOEUD ENV 2", "APPUI ENV 2", "EFFORT ENV 2", "BARRE ENV 2", "CABLE ENV 2"}));
  EXPECT_EQ(starts[3], "DEPLA not produced");
  const auto comb = f.eval({noeud, bar}, false, ir::ResuSource::Comb, 1);
  ASSERT_EQ(comb.size(), 1u);
  EXPECT_EQ(comb[0].title, "RESU COMB 1");
  EXPECT_EQ(comb[0].rows[0][0].text,
            "source not available (unsupported result type or not yet computed); nothing to display");
}

}  // namespace
