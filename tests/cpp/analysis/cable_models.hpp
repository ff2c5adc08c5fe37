// Small structures with catenary cables for the cable-statics suites.
#pragma once
#include <cmath>
#include <vector>

#include "members.hpp"
#include "model/model.hpp"

namespace vlx_test {

inline double chord(const vlx_model::Model& m, size_t a, size_t b) {
  const auto& p = m.nodes[a].pos;
  const auto& q = m.nodes[b].pos;
  return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
}

// Node 3 hung from the fixed anchors 1 and 2 by cables 1 (1 -> 3) and 2
// (3 -> 2), its rotations blocked, loaded by (fx, 0, fz).
inline vlx_model::Model hung_node(double fx = 1e3, double fz = -2e4) {
  vlx_model::Model m;
  m.option = vlx_model::AnalysisOption::Spatiale;
  m.nodes = {{1, {0.0, 0.0, 10.0}}, {2, {30.0, 4.0, 12.0}}, {3, {13.0, 1.0, 0.0}}};
  m.supports = {vlx_members::support(1, {0, 1, 2, 3, 4, 5}), vlx_members::support(2, {0, 1, 2, 3, 4, 5}),
                vlx_members::support(3, {3, 4, 5})};
  m.cable_elements = {{1, 1, 3, 1.01 * chord(m, 0, 2), 1e7, 50.0}, {2, 3, 2, 1.005 * chord(m, 2, 1), 2e7, 80.0}};
  vlx_model::NodalForce f;
  f.node = 3;
  f.fx = fx;
  f.fz = fz;
  m.load_cases = {{1, std::nullopt, {f}}};
  return m;
}

// A deck 1..5 along X on a pin (node 1) and a skew roller (node 5), a pylon
// bar from deck node 3 up to node 6, and three stays from the pylon top to
// the deck nodes 1, 2 and 4.  Nodal loads on the deck.
inline vlx_model::Model stayed_deck(std::optional<double> skew = 0.3) {
  vlx_model::Model m = vlx_members::one_section(vlx_members::props(0.8, 0.05, 0.06, 0.9), 3.5e10, 0.2);
  m.option = vlx_model::AnalysisOption::Spatiale;
  for (int i = 0; i < 5; ++i) m.nodes.push_back({i + 1, {10.0 * i, 0.0, 0.0}});
  m.nodes.push_back({6, {20.0, 0.6, 25.0}});
  for (int i = 0; i < 4; ++i) m.bars.push_back(vlx_members::bar(i + 1, i + 1, i + 2));
  m.bars.push_back(vlx_members::bar(5, 3, 6));
  m.supports = {vlx_members::support(1, {0, 1, 2, 3}), vlx_members::support(5, {1, 2}, skew)};
  m.cable_elements = {{11, 6, 1, 0.998 * chord(m, 5, 0), 2e9, 500.0},
                      {12, 6, 2, 0.999 * chord(m, 5, 1), 2e9, 500.0},
                      {13, 4, 6, 0.999 * chord(m, 3, 5), 2e9, 500.0}};
  vlx_model::LoadCase lc{1, std::nullopt, {}};
  for (vlx_model::Id n : {2, 3, 4}) {
    vlx_model::NodalForce f;
    f.node = n;
    f.fz = -1e5;
    f.fy = 2e3;
    lc.loads.push_back(f);
  }
  m.load_cases = {lc};
  return m;
}

}  // namespace vlx_test
