// Span-load polynomials handed out bar by bar (CaseSpanLoads, with and
// without shared self-weight stations) against the whole-case table of
// span_load_polynomials, bit for bit: the recovery of a large model relies on
// the two giving the same numbers whatever the load order, the section kind
// or the gravity vector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/statics/recovery.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/node_rotations.hpp"
#include "members.hpp"
#include "model/validate.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_model;

namespace {

Props props(double sx, double iy) {
  Props p;
  p.sx = sx;
  p.ix = 1.0e-3;
  p.iy = iy;
  p.iz = 0.5 * iy;
  return p;
}

// Four skew bars: constant, tapered and parabolic sections with density, and
// a constant one whose material has none.
Model frame() {
  Model m;
  m.option = AnalysisOption::Spatiale;
  Material dense;
  dense.id = 1;
  dense.e = 3.0e10;
  dense.nu = 0.2;
  dense.rho = 2450.0;
  Material light = dense;
  light.id = 2;
  light.rho.reset();
  m.materials = {dense, light};
  m.sections.push_back({1, std::nullopt, SectionConstant{props(0.3, 0.02)}});
  m.sections.push_back({2, std::nullopt, SectionVarLin{props(0.5, 0.04), props(0.2, 0.01), 'y'}});
  m.sections.push_back({3, std::nullopt, SectionVarPara{props(0.6, 0.05), props(0.25, 0.01), props(0.45, 0.03)}});
  m.nodes = {{1, {0.0, 0.0, 0.0}}, {2, {4.0, 1.0, 0.5}}, {3, {7.0, -2.0, 1.5}}, {4, {9.0, 3.0, -1.0}},
             {5, {12.0, 0.0, 2.0}}};
  const Id sections[] = {1, 2, 3, 1};
  for (Id b = 1; b <= 4; ++b) {
    Bar bar;
    bar.id = 10 * b;
    bar.n1 = b;
    bar.n2 = b + 1;
    bar.section = sections[b - 1];
    bar.material = b == 4 ? 2 : 1;
    bar.beta = 0.3 * static_cast<double>(b);
    m.bars.push_back(bar);
  }
  m.supports.push_back(vlx_members::clamp(1));
  return m;
}

Load uniform(Id bar, double wz, LoadFrame f = LoadFrame::Global) {
  BarUniform l;
  l.bar = bar;
  l.wx = 0.7;
  l.wy = -1.5;
  l.wz = wz;
  l.frame = f;
  return l;
}
Load linear(Id bar, double x1, double x2) {
  BarLinear l;
  l.bar = bar;
  l.wy1 = 2.0;
  l.wz1 = -3.0;
  l.wx2 = 1.0;
  l.wz2 = -7.5;
  l.x1 = x1;
  l.x2 = x2;
  l.frame = LoadFrame::Projected;
  return l;
}
Load parabolic(Id bar) {
  BarParabolic l;
  l.bar = bar;
  l.wz0 = -1.0;
  l.wzm = -4.0;
  l.wym = 0.3;
  l.wz1 = -2.0;
  l.frame = LoadFrame::Local;
  return l;
}
Load weight(double gx, double gz) {
  SelfWeight w;
  w.gx = gx;
  w.gz = gz;
  return w;
}
Load nodal(Id node) {
  NodalForce f;
  f.node = node;
  f.fz = -5.0;
  return f;
}

struct Case {
  std::string name;
  std::vector<Load> loads;
};

}  // namespace

TEST(CaseSpanLoads, SameBitsAsTheWholeCaseTable) {
  const Model m = frame();
  const auto index = validate(m);
  ASSERT_TRUE(index.ok()) << index.error().message();
  const auto rot = vlx_assembly::node_rotations(m, *index);
  const auto bars = vlx_assembly::bar_kinematics(m, *index, rot);
  ASSERT_TRUE(bars.ok());

  const std::vector<Case> cases = {
      {"no span load", {nodal(2), linear(10, 0.2, 0.7)}},
      {"weight alone", {weight(0.0, -9.81)}},
      {"weight between bar loads", {uniform(20, -3.0), weight(0.0, -9.81), uniform(20, 1.25), parabolic(30)}},
      {"two gravities, repeated bar", {weight(1.5, -9.81), linear(30, 0.0, 1.0), weight(0.0, -9.81), linear(30, 0.0, 1.0)}},
      {"projected and local on every kind", {uniform(10, -2.0, LoadFrame::Projected), parabolic(20), uniform(40, 4.0, LoadFrame::Local), parabolic(10)}},
      {"unknown bar and partial linear skipped", {uniform(99, -1.0), linear(20, 0.1, 0.9), weight(-0.5, -9.0)}},
  };
  std::vector<LoadCase> load_cases;
  for (size_t i = 0; i < cases.size(); ++i) {
    LoadCase lc;
    lc.id = static_cast<Id>(i) + 1;
    lc.loads = cases[i].loads;
    load_cases.push_back(lc);
  }
  const SelfWeightTable table(*bars, load_cases);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto whole = span_load_polynomials(*bars, c.loads, index->bars);
    for (const SelfWeightTable* t : {&table, static_cast<const SelfWeightTable*>(nullptr)}) {
      const CaseSpanLoads per_bar(*bars, c.loads, index->bars, t);
      ASSERT_EQ(per_bar.any(), whole.has_value());
      for (size_t b = 0; b < bars->size(); ++b) {
        const auto coef = per_bar.at(b);
        const std::array<double, 9> expected = whole ? (*whole)[b] : std::array<double, 9>{};
        EXPECT_EQ(std::memcmp(coef.data(), expected.data(), sizeof coef), 0) << "bar position " << b;
      }
    }
  }
  // The density-free bar takes no weight, the constant and tapered ones do;
  // the parabolic one's weight follows its area law as a span action, no
  // polynomial.
  const auto alone = CaseSpanLoads(*bars, cases[1].loads, index->bars, &table);
  EXPECT_EQ(alone.at(3), (std::array<double, 9>{}));
  EXPECT_EQ(alone.at(2), (std::array<double, 9>{}));
  for (size_t b = 0; b < 2; ++b) EXPECT_NE(alone.at(b), (std::array<double, 9>{}));
}

// Cases solved together keep their span loads as differences from the first
// case's, and a case whose self weight is the first's looks only at the bars
// either case names: every case reads the span loads it reads solved alone,
// whatever the first case holds and wherever its own bar loads stand among
// its weights.
TEST(CaseSpanLoads, CasesSolvedTogetherReadWhatTheyReadAlone) {
  Model m = frame();
  const std::vector<std::vector<Load>> loads = {
      {weight(0.0, -9.81), uniform(20, -3.0)},
      {weight(0.0, -9.81)},
      {uniform(10, 2.0), weight(0.0, -9.81), parabolic(20)},
      {weight(0.0, -9.81), uniform(20, -3.0), uniform(20, 1.0)},
      {weight(0.3, -9.81)},
      {weight(0.0, -9.81), weight(0.0, -9.81)},
      {nodal(3)},
      {uniform(40, 1.0)},
  };
  for (size_t i = 0; i < loads.size(); ++i) m.load_cases.push_back(LoadCase{static_cast<Id>(i) + 1, std::nullopt, loads[i]});
  const auto index = validate(m);
  ASSERT_TRUE(index.ok());
  auto pipe = StaticPipeline::build_prevalidated(m, *index);
  ASSERT_TRUE(pipe.ok());
  const auto together = pipe->solve_cases(m, m.load_cases);
  ASSERT_TRUE(together.ok());
  for (size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE(i);
    const auto alone = pipe->solve_cases(m, {m.load_cases[i]});
    ASSERT_TRUE(alone.ok());
    const BarResults& a = alone->cases[0].bar_forces;
    const BarResults& t = together->cases[i].bar_forces;
    for (size_t b = 0; b < a.size(); ++b) {
      const auto x = a.span_load(b), y = t.span_load(b);
      EXPECT_EQ(std::memcmp(x.data(), y.data(), sizeof x), 0) << "bar position " << b;
    }
  }
}

TEST(SelfWeightTable, OneEntryPerDistinctGravity) {
  const Model m = frame();
  const auto index = validate(m);
  ASSERT_TRUE(index.ok());
  const auto bars = vlx_assembly::bar_kinematics(m, *index, vlx_assembly::node_rotations(m, *index));
  ASSERT_TRUE(bars.ok());
  LoadCase a, b;
  a.loads = {weight(0.0, -9.81), weight(0.0, -9.81)};
  b.loads = {weight(0.0, -9.81), weight(0.0, -10.0)};
  const SelfWeightTable table(*bars, {a, b});
  const auto* g1 = table.find(vlx_elements::Vec3d(0.0, 0.0, -9.81));
  const auto* g2 = table.find(vlx_elements::Vec3d(0.0, 0.0, -10.0));
  ASSERT_NE(g1, nullptr);
  ASSERT_NE(g2, nullptr);
  EXPECT_NE(g1, g2);
  EXPECT_EQ(table.find(vlx_elements::Vec3d(0.0, 0.0, 9.81)), nullptr);
  // Stations per section kind: mid-span, both ends, none for the parabolic
  // section (its area law is a span action); none without density.
  const int counts[] = {1, 2, 0, 0};
  for (size_t p = 0; p < 4; ++p) EXPECT_EQ((*g1)[p].count, counts[p]) << p;
}
