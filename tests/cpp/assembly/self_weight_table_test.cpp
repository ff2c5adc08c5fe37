// Self weight read from the per-gravity table gives the same bits as self
// weight formed per case, on bars with releases, rigid offsets, linear and
// parabolic sections and no density; only repeated gravity vectors are
// tabled, told apart bit for bit.  The loads recovery reads (bar end loads
// as terms over the table) have the bits of the dense ones.
#include <gtest/gtest.h>

#include <cstring>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/self_weight_table.hpp"
#include "fixtures.hpp"

using namespace vlx_assembly;
using namespace vlx_test;

namespace {

Model mixed_frame() {
  Model m = base_model();
  m.sections.push_back({2, std::nullopt, vlx_model::SectionVarLin{props(0.02, 3e-5, 4e-5, 5e-5),
                                                                  props(0.005, 1e-5, 2e-5, 3e-5), 'z'}});
  m.sections.push_back({3, std::nullopt, vlx_model::SectionVarPara{props(0.02, 3e-5, 4e-5, 5e-5),
                                                                   props(0.01, 2e-5, 3e-5, 4e-5),
                                                                   props(0.03, 4e-5, 5e-5, 6e-5)}});
  vlx_model::Material light = m.materials[0];
  light.id = 2;
  light.rho.reset();
  m.materials.push_back(light);
  add_node(m, 1, 0, 0, 0);
  add_node(m, 2, 4.0, 0.3, 0);
  add_node(m, 3, 7.0, 1.0, 2.0);
  add_node(m, 4, 9.5, -1.0, 2.5);
  add_node(m, 5, 12.0, 0.0, 0.7);
  add_bar(m, 1, 1, 2, 0.3).releases.rz_ex = true;
  add_bar(m, 2, 2, 3).ecc_or = vlx_model::Vec3{0.1, -0.2, 0.3};
  add_bar(m, 3, 3, 4).section = 2;
  add_bar(m, 4, 4, 5, -0.2).section = 3;
  add_bar(m, 5, 1, 5).material = 2;
  auto& both = add_bar(m, 6, 2, 5);
  both.releases.ry_or = true;
  both.ecc_ex = vlx_model::Vec3{0.0, 0.15, -0.1};
  fix(m, 1);
  fix(m, 5, {true, true, true, false, false, false});
  return m;
}

vlx_model::LoadCase weight_case(vlx_model::Id id, double gx, double gy, double gz) {
  vlx_model::SelfWeight w;
  w.gx = gx;
  w.gy = gy;
  w.gz = gz;
  vlx_model::BarUniform u;
  u.bar = 2;
  u.wz = -1.0e3;
  vlx_model::LoadCase lc;
  lc.id = id;
  lc.loads = {w, u, w};  // twice in one case: added twice, in load order
  return lc;
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}

TEST(SelfWeightTable, TabledLoadsHaveTheBitsOfFormedLoads) {
  const Model m = mixed_frame();
  const auto index = index_of(m);
  const DofMap map = DofMap::build(m, index).value();
  const NodeRotations rot = node_rotations(m, index);
  const std::vector<BarKinematics> bars = bar_kinematics(m, index, rot).value();
  const std::vector<vlx_model::LoadCase> cases = {weight_case(1, 0.3, -1.1, -9.81), weight_case(2, 0.3, -1.1, -9.81),
                                                  weight_case(3, 0.0, 0.0, -9.81)};
  const SelfWeightTable table = SelfWeightTable::build(cases, bars);
  vlx_model::SelfWeight first;
  first.gx = 0.3, first.gy = -1.1, first.gz = -9.81;
  ASSERT_NE(nullptr, table.find(bars, first));
  for (const vlx_model::LoadCase& lc : cases) {
    const LoadVectors formed = assemble_loads(lc, index, bars, map, rot).value();
    const LoadVectors tabled = assemble_loads(lc, index, bars, map, rot, &table).value();
    EXPECT_TRUE(same_bits(formed.full, tabled.full)) << lc.id;
    EXPECT_TRUE(same_bits(formed.rhs, tabled.rhs)) << lc.id;
    EXPECT_TRUE(same_bits(formed.bar_end_loads, tabled.bar_end_loads)) << lc.id;
  }
  // The weightless bar gets nothing; the weighing ones something.
  const LoadVectors lv = assemble_loads(cases[0], index, bars, map, rot, &table).value();
  EXPECT_TRUE(lv.bar_end_loads[4].isZero(0.0));
  EXPECT_FALSE(lv.bar_end_loads[3].isZero(0.0));
}

TEST(SelfWeightTable, HoldsOnlyRepeatedGravityOfTheRecordsItWasBuiltFrom) {
  const Model m = mixed_frame();
  const auto index = index_of(m);
  const NodeRotations rot = node_rotations(m, index);
  const std::vector<BarKinematics> bars = bar_kinematics(m, index, rot).value();
  vlx_model::LoadCase once = weight_case(1, 0.0, 0.0, -9.81);
  once.loads.pop_back();  // (0, 0, -9.81) named once
  const std::vector<vlx_model::LoadCase> cases = {once, weight_case(2, -0.0, 0.0, -9.81)};
  const SelfWeightTable table = SelfWeightTable::build(cases, bars);
  vlx_model::SelfWeight g;
  g.gz = -9.81;
  EXPECT_EQ(nullptr, table.find(bars, g));  // single use, and 0.0 is not -0.0
  g.gx = -0.0;
  EXPECT_NE(nullptr, table.find(bars, g));
  const std::vector<BarKinematics> copy = bars;
  EXPECT_EQ(nullptr, table.find(copy, g));  // other records: formed, not read
}

TEST(SelfWeightTable, RecoveryLoadsHaveTheBitsOfTheDenseLoads) {
  const Model m = mixed_frame();
  const auto index = index_of(m);
  const DofMap map = DofMap::build(m, index).value();
  const NodeRotations rot = node_rotations(m, index);
  const std::vector<BarKinematics> bars = bar_kinematics(m, index, rot).value();
  // Bar loads before, between and after tabled self weights, on a released
  // bar and on bars named out of order; a single-use gravity (not tabled);
  // a nodal force and a support displacement.
  vlx_model::LoadCase mixed = weight_case(1, 0.3, -1.1, -9.81);
  vlx_model::BarConcentrated c;
  c.bar = 6, c.fz = -2.0e3, c.at = 0.4;
  vlx_model::BarUniform u;
  u.bar = 1, u.wy = 7.0e2;
  vlx_model::BarUniform later;
  later.bar = 2, later.wx = -3.0e2;
  vlx_model::NodalForce f;
  f.node = 3, f.fx = 1.0e3, f.mz = -5.0e2;
  vlx_model::SupportDisp d;
  d.node = 1;
  d.d[2] = -0.002;
  mixed.loads.insert(mixed.loads.begin(), c);
  mixed.loads.insert(mixed.loads.begin() + 2, u);
  mixed.loads.push_back(later);
  mixed.loads.push_back(f);
  mixed.loads.push_back(d);
  vlx_model::LoadCase once;
  once.id = 4;
  once.loads = {later, c};
  vlx_model::SelfWeight g;
  g.gz = -9.7;
  once.loads.push_back(g);
  once.loads.push_back(u);
  vlx_model::LoadCase none;
  none.id = 5;
  none.loads = {f};
  const std::vector<vlx_model::LoadCase> cases = {mixed, weight_case(2, 0.3, -1.1, -9.81), once, none};
  const SelfWeightTable table = SelfWeightTable::build(cases, bars);
  for (const vlx_model::LoadCase& lc : cases) {
    const LoadVectors dense = assemble_loads(lc, index, bars, map, rot, &table).value();
    RecoveryLoads terms = assemble_recovery_loads(lc, index, bars, map, &table).value();
    EXPECT_TRUE(same_bits(dense.full, terms.full)) << lc.id;
    EXPECT_EQ(dense.imposed, terms.imposed) << lc.id;
    std::vector<vlx_elements::Vec12> ends;
    for (size_t b = 0; b < bars.size(); ++b) ends.push_back(terms.bar_end_loads.at(b));
    EXPECT_TRUE(same_bits(dense.bar_end_loads, ends)) << lc.id;
  }
  // A bad reference is refused as by the dense assembly.
  vlx_model::LoadCase bad;
  bad.loads = {c};
  std::get<vlx_model::BarConcentrated>(bad.loads[0]).bar = 99;
  EXPECT_FALSE(assemble_recovery_loads(bad, index, bars, map, &table));
}

}  // namespace
