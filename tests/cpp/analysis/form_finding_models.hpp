// Structures for the form-finding and suspension suites: an earth-anchored
// suspension span in the X-Z plane and a simply supported grillage beam.
#pragma once
#include <vector>

#include "cable_models.hpp"
#include "members.hpp"
#include "model/model.hpp"

namespace vlx_test {

// Anchors 1 (x_left, 0, z_left) and 2 (x_right, 0, z_right) fully fixed;
// cable nodes 11, 12, ... at the hanger abscissae and elevations `node_z`,
// rotations blocked; cables 101, 102, ... from left to right
// (a placeholder L0), the hanger loads as nodal forces -P_i along Z.
inline vlx_model::Model suspension_span(double x_left, double z_left, double x_right, double z_right,
                                        const std::vector<double>& hanger_x, const std::vector<double>& node_z,
                                        const std::vector<double>& load, double ea, double w) {
  vlx_model::Model m;
  m.option = vlx_model::AnalysisOption::Spatiale;
  m.nodes = {{1, {x_left, 0.0, z_left}}, {2, {x_right, 0.0, z_right}}};
  m.supports = {vlx_members::support(1, {0, 1, 2, 3, 4, 5}), vlx_members::support(2, {0, 1, 2, 3, 4, 5})};
  vlx_model::LoadCase lc{1, std::nullopt, {}};
  for (size_t i = 0; i < hanger_x.size(); ++i) {
    const auto id = static_cast<vlx_model::Id>(11 + i);
    m.nodes.push_back({id, {hanger_x[i], 0.0, node_z[i]}});
    m.supports.push_back(vlx_members::support(id, {3, 4, 5}));
    vlx_model::NodalForce f;
    f.node = id;
    f.fz = -load[i];
    lc.loads.push_back(f);
  }
  for (size_t j = 0; j <= hanger_x.size(); ++j) {
    const vlx_model::Id a = j == 0 ? 1 : static_cast<vlx_model::Id>(10 + j);
    const vlx_model::Id b = j == hanger_x.size() ? 2 : static_cast<vlx_model::Id>(11 + j);
    m.cable_elements.push_back({static_cast<vlx_model::Id>(101 + j), a, b, 30.0, ea, w});
  }
  m.load_cases = {lc};
  return m;
}

// A simply supported beam along X in space: nodes 1..n+1 every `step`, a
// pin at node 1 (translations and torsion) and a roller at node n+1 (dy, dz),
// EI = 2.1e11 x 3e-4 about both axes, a uniform load q along -Z.
inline vlx_model::Model simple_beam(int n, double step, double q) {
  vlx_model::Model m = vlx_members::one_section(vlx_members::props(0.02, 1e-4, 3e-4, 3e-4), 2.1e11, 0.3);
  m.option = vlx_model::AnalysisOption::Spatiale;
  vlx_members::line_by_step(m, n, step);
  vlx_model::LoadCase lc{1, std::nullopt, {}};
  for (int i = 0; i < n; ++i)
    lc.loads.push_back(vlx_model::BarUniform{i + 1, 0.0, 0.0, -q, vlx_model::LoadFrame::Global});
  m.supports = {vlx_members::support(1, {0, 1, 2, 3}), vlx_members::support(n + 1, {1, 2})};
  m.load_cases = {lc};
  return m;
}

}  // namespace vlx_test
