// Columns, cantilevers and a small portal for the second-order and stability
// suites, with the closed forms they are checked against.
#pragma once
#include <cmath>
#include <numbers>
#include <vector>

#include "beam_models.hpp"
#include "members.hpp"
#include "model/model.hpp"

namespace vlx_stab {

using vlx_members::support;
using vlx_test::kE;
using vlx_test::kIz;
using vlx_test::plane_column;  // plane bars along X from 0 to length in n equal bars, nodes 1..n+1
inline constexpr double kEI = kE * kIz;
inline constexpr double kPi = std::numbers::pi;

// Fixed at node 1, free at the tip node n+1.
inline vlx_model::Model cantilever(int n, double length) {
  vlx_model::Model m = plane_column(n, length);
  m.supports.push_back(support(1, {0, 1, 2, 3, 4, 5}));
  return m;
}

// Pinned at node 1, roller (dy) at node n+1.
inline vlx_model::Model pinned_column(int n, double length) {
  vlx_model::Model m = plane_column(n, length);
  m.supports.push_back(support(1, {0, 1}));
  m.supports.push_back(support(n + 1, {1}));
  return m;
}

inline vlx_model::LoadCase tip_case(vlx_model::Id id, vlx_model::Id node, double fx, double fy) {
  vlx_model::NodalForce f;
  f.node = node;
  f.fx = fx;
  f.fy = fy;
  return {id, std::nullopt, {f}};
}

// A spatial portal: columns 1-2 and 4-3 (height 4, fixed bases), beam 2-3
// (span 6), each member in `per` bars; case 0 presses both column heads
// down with a small sway force, case 1 pulls them up.
inline vlx_model::Model portal(int per = 2) {
  vlx_model::Model m = vlx_members::one_section(vlx_members::props(0.09, 1.1e-3, 6.75e-4, 8e-4), 3e10, 0.2);
  const double pts[4][3] = {{0, 0, 0}, {0, 0, 4}, {6, 0, 4}, {6, 0, 0}};
  m.nodes = {{1, {0, 0, 0}}, {2, {0, 0, 4}}, {3, {6, 0, 4}}, {4, {6, 0, 0}}};
  vlx_model::Id next_node = 5, next_bar = 1;
  auto member = [&](vlx_model::Id a, vlx_model::Id b, int ia, int ib) {
    vlx_model::Id prev = a;
    for (int k = 1; k <= per; ++k) {
      vlx_model::Id cur = b;
      if (k < per) {
        const double t = static_cast<double>(k) / per;
        cur = next_node++;
        m.nodes.push_back({cur,
                           {pts[ia][0] + t * (pts[ib][0] - pts[ia][0]), pts[ia][1] + t * (pts[ib][1] - pts[ia][1]),
                            pts[ia][2] + t * (pts[ib][2] - pts[ia][2])}});
      }
      m.bars.push_back(vlx_members::bar(next_bar++, prev, cur));
      prev = cur;
    }
  };
  member(1, 2, 0, 1);
  member(2, 3, 1, 2);
  member(4, 3, 3, 2);
  m.supports.push_back(support(1, {0, 1, 2, 3, 4, 5}));
  m.supports.push_back(support(4, {0, 1, 2, 3, 4, 5}));
  m.load_cases.push_back({1, std::nullopt, {vlx_model::NodalForce{2, 5e3, 1e3, -1e6, 0, 0, 0},
                                            vlx_model::NodalForce{3, 0, 0, -1e6, 0, 0, 0}}});
  m.load_cases.push_back({2, std::nullopt, {vlx_model::NodalForce{2, 0, 0, 1e6, 0, 0, 0},
                                            vlx_model::NodalForce{3, 0, 0, 1e6, 0, 0, 0}}});
  return m;
}

}  // namespace vlx_stab
