// Small solved structures for the result-algebra suites: a plane continuous
// beam along X on pinned and roller supports, 2 m bars, EI = 4.2e6.
#pragma once
#include <vector>

#include "model/model.hpp"

namespace vlx_test {

inline constexpr double kE = 2.1e11;
inline constexpr double kIz = 2e-5;

// Nodes 1..n_bars+1 at x = 2 (i - 1); bars 1..n_bars; the listed node ids
// carry rollers (dy), the first of them is pinned (dx dy).
inline vlx_model::Model plane_beam(int n_bars, const std::vector<vlx_model::Id>& supported) {
  vlx_model::Model m;
  m.option = vlx_model::AnalysisOption::Plane;
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = kE;
  m.materials.push_back(mat);
  vlx_model::Props p;
  p.sx = 0.01;
  p.ix = 1e-5;
  p.iy = 1e-5;
  p.iz = kIz;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{p}});
  for (int i = 0; i <= n_bars; ++i) m.nodes.push_back({i + 1, {2.0 * i, 0.0, 0.0}});
  for (int i = 0; i < n_bars; ++i) {
    vlx_model::Bar b;
    b.id = i + 1;
    b.n1 = i + 1;
    b.n2 = i + 2;
    b.section = 1;
    b.material = 1;
    m.bars.push_back(b);
  }
  for (size_t k = 0; k < supported.size(); ++k) {
    vlx_model::Support s;
    s.node = supported[k];
    s.blocked[1] = true;
    if (k == 0) s.blocked[0] = true;
    s.kind = vlx_model::SupportRigid{};
    m.supports.push_back(s);
  }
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
