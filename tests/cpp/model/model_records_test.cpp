// Model records: the packing of coupled support springs, the load-frame
// flags, the kind tags and class names of loads and the deep copies of a model.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "model/model.hpp"
#include "model/soil_records.hpp"

using namespace vlx_model;

TEST(ModelRecords, ElasticFullPackingFollowsTheColumnOrderOfTheLowerTriangle) {
  // Term t holds K(i, j), i >= j, read column by column (written out by hand).
  const std::pair<size_t, size_t> terms[21] = {
      {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1},
      {2, 2}, {3, 2}, {4, 2}, {5, 2}, {3, 3}, {4, 3}, {5, 3}, {4, 4}, {5, 4}, {5, 5}};
  for (size_t t = 0; t < 21; ++t) {
    auto [i, j] = terms[t];
    EXPECT_EQ(packed_index(i, j), t) << i << "," << j;
    EXPECT_EQ(packed_index(j, i), t) << "symmetric " << j << "," << i;
  }
  std::set<size_t> diag;
  for (size_t d = 0; d < 6; ++d) diag.insert(packed_index(d, d));
  EXPECT_EQ(diag, (std::set<size_t>{0, 6, 11, 15, 18, 20}));
}

TEST(ModelRecords, ProjectedFlagWinsOverLocal) {
  EXPECT_EQ(frame_from_flags(false, false), LoadFrame::Global);
  EXPECT_EQ(frame_from_flags(true, false), LoadFrame::Local);
  EXPECT_EQ(frame_from_flags(false, true), LoadFrame::Projected);
  EXPECT_EQ(frame_from_flags(true, true), LoadFrame::Projected);
}

TEST(ModelRecords, LoadKindTagsAndDefaults) {
  const Load loads[13] = {NodalForce{},   BarUniform{},       BarLinear{},        BarParabolic{},
                          ImposedStrain{}, ImposedStrainLinear{}, ImposedStrainParabolic{}, Dislocation{},
                          ShearDislocation{}, SupportDisp{},   Thermal{},          SelfWeight{},
                          BarConcentrated{}};
  for (size_t tag = 0; tag < 13; ++tag) EXPECT_EQ(static_cast<size_t>(kind_of(loads[tag])), tag);
  // The class names of the messages, in the same order as the records above.
  const char* const names[13] = {"NodalForce",          "BarUniform",  "BarLinear",        "BarParabolic",
                                 "ImposedStrain",       "ImposedStrainLinear", "ImposedStrainParabolic",
                                 "Dislocation",         "ShearDislocation",    "SupportDisp",
                                 "Thermal",             "SelfWeight",          "BarConcentrated"};
  for (size_t tag = 0; tag < 13; ++tag) EXPECT_EQ(load_class_name(loads[tag]), names[tag]);
  const SelfWeight g;
  EXPECT_EQ(g.gx, 0.0);
  EXPECT_EQ(g.gy, 0.0);
  EXPECT_EQ(g.gz, -9.81);
  const BarLinear lin;
  EXPECT_EQ(lin.x1, 0.0);
  EXPECT_EQ(lin.x2, 1.0);
  const Material mat;
  EXPECT_EQ(mat.nu, 0.2);
  EXPECT_EQ(mat.g_dyn, 9.81);
  EXPECT_FALSE(mat.rho.has_value());
}

namespace {

// One record of every list, with texts and nested lists that a shallow copy would share.
Model populated() {
  Model m;
  m.option = AnalysisOption::Grill;
  m.nodes = {Node{1, Vec3{0, 0, 0}}, Node{2, Vec3{4, 0, 0}}};
  Bar b;
  b.id = 1;
  b.n1 = 1;
  b.n2 = 2;
  b.soil_zones = {SoilZone{SoilProps{1, 2, 3, 4}, 4.0}};
  m.bars = {b};
  m.sections = {Section{1, std::string("HEB 300"), SectionConstant{}}};
  m.materials = {Material{1, std::string("S355"), 2.1e11, 0.2, {}, 9.81, {}}};
  Support s;
  s.node = 1;
  s.blocked = {true, true, true, false, false, false};
  s.kind = SupportUnilateral{{std::nullopt, std::nullopt, -1.0, std::nullopt, std::nullopt, std::nullopt}};
  m.supports = {s};
  m.cable_elements = {CableElement{1, 1, 2, 4.1, 1e8, 10.0}};
  m.load_cases = {LoadCase{1, std::string("G"), {SelfWeight{}, NodalForce{2, 0, 0, -1e3}}}};
  m.warping_sections = {WarpingSection{1, 1e-6, 0.0}};
  m.soil_springs = {SoilSpring{2, 2, -5e4, 7.5e4}};
  m.bar_soil_caps = {BarSoilCap{1, SoilAxis::Fz, 3.5e4, true, false}};
  return m;
}

}  // namespace

TEST(ModelRecords, CloneIsDeepAndCloneWithoutCasesDropsOnlyTheCases) {
  const Model src = populated();
  Model copy = src.clone();
  EXPECT_EQ(copy, src);
  copy.sections[0].name = "IPE 400";
  copy.bars[0].soil_zones[0].x_end = 2.0;
  copy.load_cases[0].loads.pop_back();
  EXPECT_EQ(*src.sections[0].name, "HEB 300");
  EXPECT_EQ(src.bars[0].soil_zones[0].x_end, 4.0);
  EXPECT_EQ(src.load_cases[0].loads.size(), 2u);

  Model bare = src.clone_without_cases();
  EXPECT_TRUE(bare.load_cases.empty());
  bare.load_cases = src.load_cases;
  EXPECT_EQ(bare, src);  // every other part, warping sections and soil records included, came along
}
