// Chaining bars into one path of nodes: decks listed in any order and
// direction come out end to end from the end of smaller X; branches, loops,
// disjoint pieces and bars the model lacks are named.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/bar_path.hpp"

using vlx_model::Bar;
using vlx_model::Id;
using vlx_model::Model;

namespace {

// A model of the given nodes (id, x, y) and bars (id, n1, n2).
Model model_of(const std::vector<std::tuple<Id, double, double>>& nodes,
               const std::vector<std::tuple<Id, Id, Id>>& bars) {
  Model m;
  for (auto [id, x, y] : nodes) m.nodes.push_back({id, {x, y, 0}});
  for (auto [id, a, b] : bars) {
    Bar bar;
    bar.id = id, bar.n1 = a, bar.n2 = b;
    m.bars.push_back(bar);
  }
  return m;
}

struct Case {
  const char* name;
  std::vector<std::tuple<Id, double, double>> nodes;
  std::vector<std::tuple<Id, Id, Id>> bars;
  std::vector<Id> listed;
  std::vector<Id> path;  // empty: `fault` expected
  std::string fault;
};

// Five nodes along X, defined out of order; four bars between them, some drawn backwards.
const std::vector<std::tuple<Id, double, double>> kGirder = {{3, 20, 0}, {1, 0, 0}, {5, 40, 0}, {2, 10, 0}, {4, 30, 0}};
const std::vector<std::tuple<Id, Id, Id>> kGirderBars = {{10, 3, 2}, {11, 4, 5}, {12, 1, 2}, {13, 3, 4}};

const std::vector<Case> kCases = {
    {"girder listed out of order", kGirder, kGirderBars, {11, 10, 13, 12}, {1, 2, 3, 4, 5}, ""},
    {"a part of the girder", kGirder, kGirderBars, {13, 10}, {2, 3, 4}, ""},
    {"one bar drawn towards smaller X", kGirder, kGirderBars, {10}, {2, 3}, ""},
    {"girder drawn right to left",
     {{1, 40, 0}, {2, 30, 0}, {3, 20, 0}},
     {{1, 1, 2}, {2, 2, 3}},
     {1, 2},
     {3, 2, 1},
     ""},
    {"a bar listed twice and two bars on one pair of nodes", kGirder,
     {{10, 3, 2}, {11, 2, 3}, {12, 1, 2}},
     {10, 12, 11, 10},
     {1, 2, 3},
     ""},
    // On equal X the first listed bar gives the direction.
    {"along Y", {{1, 5, 0}, {2, 5, 10}, {3, 5, 20}}, {{1, 1, 2}, {2, 2, 3}}, {2, 1}, {1, 2, 3}, ""},
    {"along Y, first bar drawn back", {{1, 5, 0}, {2, 5, 10}, {3, 5, 20}}, {{1, 2, 1}, {2, 2, 3}}, {1, 2}, {3, 2, 1}, ""},
    {"along Y, second bar drawn back and listed first", {{1, 5, 0}, {2, 5, 10}, {3, 5, 20}}, {{1, 1, 2}, {2, 3, 2}}, {2, 1}, {3, 2, 1}, ""},
    // A portal's beam and columns: the ends stand at X 0 and 6.
    {"portal", {{1, 0, 0}, {2, 0, 4}, {3, 6, 4}, {4, 6, 0}}, {{1, 1, 2}, {2, 2, 3}, {3, 4, 3}}, {3, 2, 1}, {1, 2, 3, 4}, ""},
    {"a closed loop", {{1, 0, 0}, {2, 0, 4}, {3, 6, 4}}, {{1, 1, 2}, {2, 2, 3}, {3, 3, 1}}, {1, 2, 3}, {},
     "they close a loop"},
    {"a branch", {{1, 0, 0}, {2, 10, 0}, {3, 20, 0}, {4, 10, -5}}, {{1, 1, 2}, {2, 2, 3}, {3, 2, 4}}, {1, 2, 3}, {},
     "they branch at node 2"},
    {"two continuous spans on three columns",
     {{1, 0, 0}, {2, 10, 0}, {3, 20, 0}, {4, 0, -5}, {5, 10, -5}, {6, 20, -5}},
     {{1, 1, 2}, {2, 2, 3}, {3, 4, 1}, {4, 5, 2}, {5, 6, 3}},
     {1, 2, 3, 4, 5},
     {},
     "they branch at node 2"},
    {"disjoint pieces", kGirder, kGirderBars, {12, 13}, {}, "they fall in disjoint pieces"},
    {"a path and a loop apart",
     {{1, 0, 0}, {2, 10, 0}, {3, 20, 0}, {4, 30, 0}, {5, 20, 5}},
     {{1, 1, 2}, {2, 3, 4}, {3, 4, 5}, {4, 5, 3}},
     {1, 2, 3, 4},
     {},
     "they fall in disjoint pieces"},
    {"a bar on one node", kGirder, {{10, 1, 2}, {11, 2, 2}}, {10, 11}, {}, "bar 11 joins node 2 to itself"},
    {"a bar the model lacks", kGirder, kGirderBars, {10, 99}, {}, "bar 99 is not in the model"},
    {"a node the model lacks", kGirder, {{10, 1, 2}, {11, 2, 7}}, {10, 11}, {}, "node 7 of bar 11 is not in the model"},
    {"no bars", kGirder, kGirderBars, {}, {}, "no bars are given"},
};

TEST(BarPath, ChainsOrNamesWhyNot) {
  for (const Case& c : kCases) {
    const vlx_model::BarPath p = vlx_model::bar_path(model_of(c.nodes, c.bars), c.listed);
    EXPECT_EQ(p.nodes, c.path) << c.name;
    EXPECT_EQ(p.fault, c.fault) << c.name;
  }
}

}  // namespace
