// DOF numbering under the three analysis options, skew-support node
// rotations and the turn of bar matrices into node axes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "fixtures.hpp"

using namespace vlx_assembly;
using namespace vlx_test;
using vlx_model::AnalysisOption;

namespace {

// The ids 10 and 20 differ from the positions 0 and 1; full DOFs 0 to 5 belong to node 10 and 6 to
// 11 to node 20.
Model two_nodes(AnalysisOption opt) {
  Model m = base_model(opt);
  add_node(m, 10, 0, 0, 0);
  add_node(m, 20, 1, 0, 0);
  return m;
}

std::vector<std::optional<size_t>> equations(const DofMap& map) {
  std::vector<std::optional<size_t>> out;
  for (size_t j = 0; j < map.n_full(); ++j) out.push_back(map.equation(j));
  return out;
}

}  // namespace

// Free DOFs are numbered without gaps, node by node, and a blocked one takes no number. Plane
// keeps ux, uy and rz, so with those blocked on node 10 its node 20 gets 0, 1 and 2 at full DOFs
// 6, 7 and 11. Grill keeps uz, rx and ry.
TEST(DofMap, NumberingUnderOptionsAndSupports) {
  using O = std::optional<size_t>;
  const O X = std::nullopt;
  struct Case {
    const char* name;
    AnalysisOption opt;
    std::vector<std::array<bool, 6>> blocks;  // supports on node 10
    std::vector<O> want;
  };
  const std::vector<Case> cases = {
      {"spatiale clamped first", AnalysisOption::Spatiale, {{true, true, true, true, true, true}},
       {X, X, X, X, X, X, 0, 1, 2, 3, 4, 5}},
      {"plane dx dy rz blocked", AnalysisOption::Plane, {{true, true, false, false, false, true}},
       {X, X, X, X, X, X, 0, 1, X, X, X, 2}},
      {"grill without supports", AnalysisOption::Grill, {}, {X, X, 0, 1, 2, X, X, X, 3, 4, 5, X}},
      {"two supports accumulate", AnalysisOption::Spatiale,
       {{true, false, false, false, false, false}, {false, false, true, false, false, false}},
       {X, 0, X, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    Model m = two_nodes(c.opt);
    // Each call appends another support to the same node, and their blocked directions unite: ux
    // from one and uz from the other leave 12 - 2 = 10 equations.
    for (const auto& b : c.blocks) fix(m, 10, b);
    auto map = DofMap::build(m, index_of(m));
    ASSERT_TRUE(map.ok()) << c.name;
    EXPECT_EQ(equations(*map), c.want) << c.name;
    size_t n_free = 0;
    for (const O& e : c.want) n_free += e.has_value();
    EXPECT_EQ(map->n_free, n_free) << c.name;
    EXPECT_EQ(map->n_nodes, 2u);
    // The full numbering keeps six DOFs per node even in Plane and Grill, where the option blocks
    // three of them.
    EXPECT_EQ(map->dofs_per_node, 6u);
  }
}

// A system without equations is an error, whether supports block everything or the model has no
// nodes at all.
TEST(DofMap, Failures) {
  Model all_fixed = two_nodes(AnalysisOption::Spatiale);
  fix(all_fixed, 10);
  fix(all_fixed, 20);
  auto r = DofMap::build(all_fixed, index_of(all_fixed));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "no free DOFs after supports");

  Model empty = base_model();
  auto e = DofMap::build(empty, index_of(empty));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().kind, AssemblyError::Kind::NoFreeDofs);

  // A support on an unknown node stops the numbering, whereas node_rotations passes over such a
  // support.
  Model missing = two_nodes(AnalysisOption::Spatiale);
  fix(missing, 77);
  auto b = DofMap::build(missing, index_of(missing));
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().message(), "bad reference: support node 77");
}

// An angle of 0 stores no rotation, so has_value() tells whether a node needs turning at all. The
// last angle given for a node wins, even from a support that blocks nothing.
TEST(NodeRotations, SkewAnglesAndPassOver) {
  Model m = two_nodes(AnalysisOption::Spatiale);
  fix(m, 10, {true, false, false, false, false, false}, 0.0);
  fix(m, 20, {true, false, false, false, false, false}, 0.3);
  fix(m, 20, {false, false, false, false, false, false}, std::numbers::pi / 2);  // later replaces
  fix(m, 99, {false, false, false, false, false, false}, 0.5);                   // unknown node: skipped
  const NodeRotations rot = node_rotations(m, index_of(m));
  ASSERT_EQ(rot.size(), 2u);
  EXPECT_FALSE(rot[0].has_value());
  ASSERT_TRUE(rot[1].has_value());
  // pi/2: node x' is global Y, y' is -global X (columns of Q).
  const auto& q = *rot[1];
  // cos(pi/2) is about 6e-17 in doubles, not 0, hence the tolerance.
  const double want[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int b = 0; b < 6; b += 3)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(q[(b + i) * 6 + b + j], want[i][j], 1e-15);
  // The blocks coupling translations with rotations are exact zeros, since both triples turn
  // separately by the same 3x3 matrix.
  for (int i = 0; i < 3; ++i)
    for (int j = 3; j < 6; ++j) {
      EXPECT_EQ(q[i * 6 + j], 0.0);
      EXPECT_EQ(q[j * 6 + i], 0.0);
    }

  // NaN fails every ordered comparison, so a threshold test on the angle could drop it silently;
  // it must count as a rotation instead.
  Model nan_angle = two_nodes(AnalysisOption::Spatiale);
  fix(nan_angle, 10, {true, true, true, true, true, true}, std::nan(""));
  EXPECT_TRUE(node_rotations(nan_angle, index_of(nan_angle))[0].has_value());
}

TEST(NodeRotations, ApplyNodalRotTurnsOnlySkewEnds) {
  // The entries are all different and the matrix is not symmetric, so a swapped side or a
  // transposed Q changes the result.
  Mat12 k;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) k(i, j) = 1.0 + i * 12 + j + 0.25 * (i == j);
  NodeRotations none(3);
  const Mat12 same = apply_nodal_rot(k, none, 0, 2);
  // With neither end skew the matrix must come back bit for bit.
  EXPECT_EQ(std::memcmp(same.data(), k.data(), sizeof(double) * 144), 0);

  // Only position 0 gets a rotation; position 2, the other end of the bar, stays in global axes.
  NodeRotations rot(3);
  const double alpha = 0.7;
  rot[0] = skew_rotation(alpha);
  const Mat12 got = apply_nodal_rot(k, rot, 0, 2);
  // Independent: Q^T K Q with Q = diag(Rz(alpha), Rz(alpha), I6).
  Eigen::Matrix3d rz = Eigen::AngleAxisd(alpha, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  Mat12 t = Mat12::Identity();
  t.block<3, 3>(0, 0) = rz;
  t.block<3, 3>(3, 3) = rz;
  // The origin block is turned from both sides, the two mixed blocks from one side only: Q^T on
  // the left of the upper one, Q on the right of the lower one.
  expect_close(got, t.transpose() * k * t, 1e-14);
  // Rows and columns of the extremity block are untouched.
  for (int i = 6; i < 12; ++i)
    for (int j = 6; j < 12; ++j) EXPECT_EQ(got(i, j), k(i, j));
}
