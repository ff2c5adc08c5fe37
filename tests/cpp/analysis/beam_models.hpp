// Small solved structures for the result-algebra suites: a plane line of
// steel bars along X (EI = 4.2e6), as a continuous beam of equal bars (2 m
// unless told) on pinned and roller supports.
#pragma once
#include <vector>

#include "members.hpp"
#include "model/model.hpp"

namespace vlx_test {

inline constexpr double kE = 2.1e11;
inline constexpr double kIz = 2e-5;

// Plane bars along X from 0 to length in n equal bars, nodes 1..n+1, bars
// 1..n.
inline vlx_model::Model plane_column(int n, double length) {
  vlx_model::Model m = vlx_members::one_section(vlx_members::props(0.01, 1e-5, 1e-5, kIz), kE);
  m.option = vlx_model::AnalysisOption::Plane;
  vlx_members::line_along_x(m, n, length);
  return m;
}

// Nodes 1..n_bars+1 at x = bar_length (i - 1); bars 1..n_bars; the listed
// node ids carry rollers (dy), the first of them is pinned (dx dy).
inline vlx_model::Model plane_beam(int n_bars, const std::vector<vlx_model::Id>& supported, double bar_length = 2.0) {
  vlx_model::Model m = plane_column(n_bars, bar_length * n_bars);
  for (size_t k = 0; k < supported.size(); ++k)
    m.supports.push_back(vlx_members::support(supported[k], k == 0 ? std::vector<int>{0, 1} : std::vector<int>{1}));
  return m;
}

inline vlx_model::LoadCase unit_case(vlx_model::Id id, vlx_model::Id node, size_t comp, double value = 1.0) {
  vlx_model::NodalForce f;
  f.node = node;
  double* c[6] = {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz};
  *c[comp] = value;
  return {id, std::nullopt, {f}};
}

inline vlx_model::LoadCase uniform_case(vlx_model::Id id, const std::vector<vlx_model::Id>& bars, double wy) {
  vlx_model::LoadCase lc{id, std::nullopt, {}};
  for (auto b : bars) lc.loads.push_back(vlx_model::BarUniform{b, 0.0, wy, 0.0, vlx_model::LoadFrame::Global});
  return lc;
}

}  // namespace vlx_test
