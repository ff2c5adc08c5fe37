// Models and elements for the co-rotational suites: one-bar elements built
// through validation and the bar records, a straight cantilever, and small
// random 3-D frames with releases, offsets and soil.
#pragma once
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include "analysis/corot/corot_element.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/node_rotations.hpp"
#include "members.hpp"
#include "model/model.hpp"
#include "model/validate.hpp"

namespace vlx_test {

using vlx_analysis::corot::CorotElement;
using vlx_elements::Mat12;
using vlx_elements::Mat3;
using vlx_elements::Vec12;
using vlx_elements::Vec3d;

inline vlx_model::Props frame_props(bool shear = true) {
  vlx_model::Props p;
  p.sx = 0.02;
  p.ix = 3e-5;
  p.iy = 2e-5;
  p.iz = 4e-5;
  if (shear) {
    p.sy = 0.015;
    p.sz = 0.012;
  }
  return p;
}

inline vlx_model::Model base_model(const vlx_model::Props& p) {
  vlx_model::Model m = vlx_members::one_section(p, 2.1e8, 0.3);
  m.option = vlx_model::AnalysisOption::Spatiale;
  return m;
}

using vlx_members::bar;
using vlx_members::clamp;

// The element of the model's first bar (the model must validate).
inline CorotElement element_of(const vlx_model::Model& m) {
  auto index = vlx_model::validate(m);
  EXPECT_TRUE(index.ok()) << (index ? "" : index.error().message());
  const auto rot = vlx_assembly::node_rotations(m, *index);
  auto kin = vlx_assembly::bar_kinematics(m, *index, rot);
  EXPECT_TRUE(kin.ok());
  auto el = vlx_analysis::corot::build_element(m, m.bars[0], (*kin)[0]);
  EXPECT_TRUE(el.ok());
  return std::move(el).value();
}

// One bar between two given points with the given record edits.
template <class Edit>
inline CorotElement one_bar(const vlx_model::Vec3& a, const vlx_model::Vec3& b, double beta, Edit edit,
                            bool shear = true) {
  vlx_model::Model m = base_model(frame_props(shear));
  m.nodes.push_back({1, a});
  m.nodes.push_back({2, b});
  m.bars.push_back(bar(1, 1, 2, beta));
  edit(m.bars[0]);
  m.supports.push_back(clamp(1));
  return element_of(m);
}

// Cantilever along global x from the origin: n bars of length len / n,
// node ids 1..n+1, clamped at node 1, one load case with a tip force.
inline vlx_model::Model cantilever(int n, double len, const vlx_model::Props& p) {
  vlx_model::Model m = base_model(p);
  vlx_members::line_along_x(m, n, len);
  m.supports.push_back(clamp(1));
  m.load_cases.push_back({1, std::nullopt, {}});
  return m;
}

// A small random space frame: a chain of nodes zig-zagging in 3-D plus a
// few cross bars, clamped at its first node and pinned at its last, with
// releases, end offsets (equal on one bar, at one end of another) and
// Winkler beds on some bars, and random
// nodal forces on the free nodes.  Bar and node ids are negative and
// scattered, as decks may give them.
inline vlx_model::Model random_frame(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  vlx_model::Model m = base_model(frame_props(false));
  const int n = 7;
  vlx_model::Vec3 at{0.0, 0.0, 0.0};
  for (int i = 0; i < n; ++i) {
    m.nodes.push_back({-100 - 3 * i, at});
    at = {at.x + 2.0 + 0.3 * u(rng), at.y + 0.8 * u(rng), at.z + 0.8 * u(rng)};
  }
  vlx_model::Id next = -7;
  for (int i = 0; i + 1 < n; ++i) m.bars.push_back(bar(next--, m.nodes[i].id, m.nodes[i + 1].id, 0.4 * u(rng)));
  m.bars.push_back(bar(next--, m.nodes[0].id, m.nodes[2].id, 0.0));
  m.bars.push_back(bar(next--, m.nodes[3].id, m.nodes[6].id, 0.0));
  m.bars[1].releases.rz_ex = true;
  m.bars[6].releases.ry_or = true;
  m.bars[6].releases.rz_ex = true;
  const vlx_model::Vec3 off{0.05 * u(rng), 0.1 * u(rng), 0.1 * u(rng)};
  m.bars[3].ecc_or = off;
  m.bars[3].ecc_ex = off;
  m.bars[5].ecc_ex = vlx_model::Vec3{0.1 * u(rng), 0.1 * u(rng), 0.05 * u(rng)};
  m.bars[2].soil = vlx_model::SoilProps{300.0, 500.0, 800.0, 20.0};
  const vlx_model::Vec3 p4 = m.nodes[4].pos, p5 = m.nodes[5].pos;
  const double len4 = std::hypot(p5.x - p4.x, p5.y - p4.y, p5.z - p4.z);
  m.bars[4].soil_zones = {{{0.0, 400.0, 600.0, 0.0}, 0.4 * len4}, {{100.0, 0.0, 900.0, 10.0}, len4}};
  m.supports.push_back(clamp(m.nodes[0].id));
  vlx_model::Support pin;
  pin.node = m.nodes[n - 1].id;
  pin.blocked = {true, true, true, false, false, false};
  pin.kind = vlx_model::SupportRigid{};
  m.supports.push_back(pin);
  vlx_model::LoadCase lc{5, std::nullopt, {}};
  for (int i = 1; i + 1 < n; ++i)
    lc.loads.push_back(vlx_model::NodalForce{m.nodes[i].id, 10.0 * u(rng), 10.0 * u(rng), 10.0 * u(rng),
                                             2.0 * u(rng), 2.0 * u(rng), 2.0 * u(rng)});
  m.load_cases.push_back(lc);
  return m;
}

inline Mat3 rotation_matrix(const Vec3d& w) {
  const double t = w.norm();
  if (t == 0.0) return Mat3::Identity();
  return Eigen::AngleAxisd(t, w / t).toRotationMatrix();
}

}  // namespace vlx_test
