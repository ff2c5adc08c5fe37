// Influence lines by unit-load sweep against direct solves with the unit load
// placed by hand, Maxwell-Betti reciprocity, run-to-run identity, a skew
// support, and every refusal text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/statics/influence_line.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/beam_models.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using vlx_test::plane_beam;
using vlx_test::unit_case;

namespace {

// The effect read from a direct solve with a unit load at `node`.
double direct(const vlx_model::Model& base, int64_t node, size_t comp, const InfluenceEffect& effect) {
  vlx_model::Model m = base.clone_without_cases();
  m.load_cases.push_back(unit_case(1, node, comp));
  auto r = solve_static(m);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  if (auto e = std::get_if<ReactionEffect>(&effect)) return *r->reaction(0, e->node, e->component);
  if (auto e = std::get_if<DisplacementEffect>(&effect)) return *r->node_disp(0, e->node, e->component);
  const auto& e = std::get<BarForceEffect>(effect);
  for (const auto& bf : r->cases[0].bar_forces)
    if (bf.bar == e.bar) return bf.force_at(e.component, e.xi);
  ADD_FAILURE() << "bar not in results";
  return 0.0;
}

void expect_close(double a, double b, double scale) { EXPECT_NEAR(a, b, 1e-10 * scale) << a << " vs " << b; }

}  // namespace

TEST(InfluenceLine, OrdinatesEqualDirectSolves) {
  // Two spans of 4 m: nodes 1..5, supports at 1, 3, 5.
  const vlx_model::Model m = plane_beam(4, {1, 3, 5});
  const std::vector<int64_t> nodes{1, 2, 3, 4, 5, 2};
  const std::vector<InfluenceEffect> effects{
      ReactionEffect{3, 1}, DisplacementEffect{2, 1}, DisplacementEffect{4, 5},
      BarForceEffect{2, 1.0, 5}, BarForceEffect{3, 0.25, 1},
  };
  for (const InfluenceEffect& eff : effects) {
    auto line = influence_line(m, eff, nodes, 1);
    ASSERT_TRUE(line.ok()) << line.error().message();
    EXPECT_EQ(line->load_nodes, nodes);
    // The distance along the load nodes from the first one's X, back to node 2 at the end: a path that
    // turns back, readable but named as a list out of order.
    EXPECT_EQ(line->x, (std::vector<double>{0.0, 2.0, 4.0, 6.0, 8.0, 14.0}));
    EXPECT_NE(line->path_fault.find("turns back at load node 5 (position 4) towards load node 2 (position 5)"),
              std::string::npos)
        << line->path_fault;
    ASSERT_EQ(line->values.size(), nodes.size());
    double scale = 0.0;
    for (double v : line->values) scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < nodes.size(); ++i) expect_close(line->values[i], direct(m, nodes[i], 1, eff), scale);
    EXPECT_EQ(line->values[5], line->values[1]);  // a repeated load node reads the same
  }
  // Closed forms: the interior reaction under a unit load at mid-span 1 is
  // 11/16 (upward, positive); a load on the support goes straight into it.
  auto r = influence_line(m, ReactionEffect{3, 1}, {2, 3}, 1);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(r->values[0], -11.0 / 16.0, 1e-12);
  EXPECT_NEAR(r->values[1], -1.0, 1e-12);
}

TEST(InfluenceLine, ReciprocityAndRunToRunIdentity) {
  const vlx_model::Model m = plane_beam(5, {1, 4, 6});
  const std::vector<int64_t> nodes{1, 2, 3, 4, 5, 6};
  std::vector<std::vector<double>> flex;
  for (int64_t j : nodes) {
    auto line = influence_line(m, DisplacementEffect{j, 1}, nodes, 1);
    ASSERT_TRUE(line.ok());
    flex.push_back(line->values);
    auto again = influence_line(m, DisplacementEffect{j, 1}, nodes, 1);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->values, line->values);  // bit-identical
  }
  double scale = 0.0;
  for (auto& row : flex)
    for (double v : row) scale = std::max(scale, std::fabs(v));
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (size_t j = 0; j < nodes.size(); ++j) expect_close(flex[i][j], flex[j][i], scale);
    // A flexibility coefficient of a free node is positive.
    if (nodes[i] == 2 || nodes[i] == 3 || nodes[i] == 5) {
      EXPECT_GT(flex[i][i], 0.0);
    }
  }
}

TEST(InfluenceLine, SkewSupportDisplacementsAreGlobal) {
  // A spatial frame of three bars in the XY plane, kinked at node 2, with a
  // skew roller at node 4 turned by 0.4 rad about Z.
  vlx_model::Model m = plane_beam(3, {1, 4});
  m.option = vlx_model::AnalysisOption::Spatiale;
  m.supports[0].blocked = {true, true, true, true, false, false};
  m.supports[1].blocked = {false, true, true, false, false, false};
  m.supports[1].rot_alpha = 0.4;
  m.nodes[1].pos.y = 0.7;  // kink the deck so the skew direction carries load
  const std::vector<int64_t> nodes{2, 3, 4};
  for (size_t comp : {0u, 1u}) {
    auto line = influence_line(m, DisplacementEffect{4, comp}, nodes, 2);
    ASSERT_TRUE(line.ok()) << line.error().message();
    auto line_x = influence_line(m, DisplacementEffect{4, comp}, nodes, 0);
    ASSERT_TRUE(line_x.ok());
    for (size_t i = 0; i < nodes.size(); ++i) {
      expect_close(line->values[i], direct(m, nodes[i], 2, DisplacementEffect{4, comp}), 1e-3);
      const double d = direct(m, nodes[i], 0, DisplacementEffect{4, comp});
      expect_close(line_x->values[i], d, std::max(1e-9, std::fabs(d)));
    }
  }
  // The skew roller lets node 4 slide along the turned x axis only: its
  // global dy / dx ratio is tan(0.4).
  auto ux = influence_line(m, DisplacementEffect{4, 0}, {3}, 0);
  auto uy = influence_line(m, DisplacementEffect{4, 1}, {3}, 0);
  ASSERT_TRUE(ux.ok() && uy.ok());
  ASSERT_NE(ux->values[0], 0.0);
  EXPECT_NEAR(uy->values[0] / ux->values[0], std::tan(0.4), 1e-9);
}

TEST(InfluenceLine, RefusalTexts) {
  const vlx_model::Model m = plane_beam(2, {1, 3});
  struct Case {
    InfluenceEffect effect;
    std::vector<int64_t> nodes;
    size_t comp;
    const char* text;
  };
  const Case cases[] = {
      {DisplacementEffect{2, 1}, {2}, 6,
       "assembly error: unsupported: influence_line load_comp=6 must be a SPATIALE DOF index in 0..6"},
      {DisplacementEffect{9, 1}, {2}, 1, "assembly error: bad reference: influence-line displacement node 9"},
      {ReactionEffect{-4, 1}, {2}, 1, "assembly error: bad reference: influence-line reaction node -4"},
      {BarForceEffect{7, 0.5, 5}, {2}, 1, "assembly error: bad reference: influence-line bar 7"},
      {DisplacementEffect{2, 6}, {2}, 1,
       "assembly error: unsupported: influence_line displacement component=6 must be a DOF index in 0..6"},
      {BarForceEffect{1, 0.5, 6}, {2}, 1,
       "assembly error: unsupported: influence_line bar force component=6 must be an internal-force index in 0..6"},
  };
  for (const Case& c : cases) {
    auto r = influence_line(m, c.effect, c.nodes, c.comp);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  // A load node outside the model and an inactive load component are named
  // as the caller gave them, not as the working model's unit-load cases.
  auto bad_node = influence_line(m, DisplacementEffect{2, 1}, {2, 42}, 1);
  ASSERT_FALSE(bad_node.ok());
  EXPECT_EQ(bad_node.error().message(), "load node 42 (position 1 of the load nodes) is not a node of the model");
  auto inactive = influence_line(m, DisplacementEffect{2, 1}, {2}, 2);
  ASSERT_FALSE(inactive.ok());
  EXPECT_EQ(inactive.error().message().find("load_comp=2 (dz) is inactive under"), 0u);

  vlx_model::Model cabled = m;
  cabled.cable_elements.push_back({1, 1, 3, 4.1, 1e8, 0.0});
  auto cab = influence_line(cabled, DisplacementEffect{2, 1}, {2}, 7);
  ASSERT_FALSE(cab.ok());
  EXPECT_EQ(cab.error().message(),
            "model carries cable elements, which the influence-line/moving-load unit sweep cannot represent (an exact "
            "catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need "
            "influence products about a converged solve_cable_static state (cable_influence_about)");

  auto empty = influence_line(m, DisplacementEffect{2, 1}, {}, 1);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->values.empty() && empty->x.empty() && empty->load_nodes.empty());
}

TEST(InfluenceLine, AbscissaeRunAlongTheLoadNodes) {
  using vlx_model::Vec3;
  // Along +X at uneven steps, far from the origin: the X of every node, bit for bit.
  std::vector<Vec3> along;
  double x = 1.0e5;
  for (int k = 0; k < 50; ++k, x += 0.1 + 0.37 * std::fmod(k * 0.618, 1.0)) along.push_back({x, 7.0, -3.0});
  std::vector<int64_t> ids(along.size());
  for (size_t k = 0; k < ids.size(); ++k) ids[k] = static_cast<int64_t>(k + 1);
  const LoadPath straight = load_path(along, ids);
  ASSERT_EQ(straight.x.size(), along.size());
  for (size_t k = 0; k < along.size(); ++k) EXPECT_EQ(straight.x[k], along[k].x) << k;
  EXPECT_TRUE(straight.fault.empty());
  // Steps of 5 m along (3, 4, 0), up a column and across (a right angle), a repeated node: the distance
  // travelled from the first node's X.
  const LoadPath turned = load_path({{2, 0, 0}, {5, 4, 0}, {8, 8, 0}, {8, 8, 0}, {8, 8, 6}, {8, 0, 6}}, {1, 2, 3, 3, 4, 5});
  EXPECT_EQ(turned.x, (std::vector<double>{2.0, 7.0, 12.0, 12.0, 18.0, 26.0}));
  EXPECT_TRUE(turned.fault.empty()) << turned.fault;
  // A joint far from the origin whose two nodes were placed by two routes, one unit in the last place
  // apart and the second behind the first: rounding, not a turn back; a millimetre behind is one.
  const double joint = 6.0e5 + 20.0;
  for (const double behind : {joint - std::nextafter(joint, 0.0), 1e-3}) {
    const LoadPath far = load_path({{6.0e5, 1.0e5, 0}, {6.0e5 + 10.0, 1.0e5, 0}, {joint, 1.0e5, 0},
                                    {joint - behind, 1.0e5, 0}, {joint + 10.0, 1.0e5, 0}},
                                   {1, 2, 3, 4, 5});
    EXPECT_EQ(far.fault.empty(), behind < 1e-6) << behind << ": " << far.fault;
  }
  // Two neighbours swapped: the path turns back, named at the node where it does.
  const LoadPath swapped = load_path({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {10, 12, 11, 13});
  EXPECT_EQ(swapped.x, (std::vector<double>{0.0, 2.0, 3.0, 5.0}));
  EXPECT_EQ(swapped.fault,
            "influence line load nodes must follow each other along the deck: the path turns back at load node 12 "
            "(position 1) towards load node 11 (position 2)");
}
