// Plain members several suites build the same way: one material and one
// constant section (both id 1), straight lines of bars along global X, bars
// on that section and material, rigid supports.  Header-only, on the model
// records alone, so any suite can include it.
#pragma once
#include <optional>
#include <vector>

#include "model/model.hpp"

namespace vlx_members {

inline vlx_model::Props props(double sx, double ix, double iy, double iz) {
  vlx_model::Props p;
  p.sx = sx;
  p.ix = ix;
  p.iy = iy;
  p.iz = iz;
  return p;
}

// A model holding material 1 (modulus e; Poisson's ratio nu, the record's
// default when not given) and constant section 1 of properties p.
inline vlx_model::Model one_section(const vlx_model::Props& p, double e, std::optional<double> nu = std::nullopt) {
  vlx_model::Model m;
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = e;
  if (nu) mat.nu = *nu;
  m.materials.push_back(mat);
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{p}});
  return m;
}

// Bar `id` from n1 to n2 on section 1 and material 1.
inline vlx_model::Bar bar(vlx_model::Id id, vlx_model::Id n1, vlx_model::Id n2, double beta = 0.0) {
  vlx_model::Bar b;
  b.id = id;
  b.n1 = n1;
  b.n2 = n2;
  b.section = 1;
  b.material = 1;
  b.beta = beta;
  return b;
}

// A node and a bar numbered after those already in the model (1, 2, ...);
// the new id is returned.
inline vlx_model::Id add_node(vlx_model::Model& m, double x, double y, double z) {
  const auto id = static_cast<vlx_model::Id>(m.nodes.size()) + 1;
  m.nodes.push_back(vlx_model::Node{id, vlx_model::Vec3{x, y, z}});
  return id;
}

inline vlx_model::Id add_bar(vlx_model::Model& m, vlx_model::Id n1, vlx_model::Id n2,
                             const vlx_model::EndReleases& releases = {}) {
  vlx_model::Bar b = bar(static_cast<vlx_model::Id>(m.bars.size()) + 1, n1, n2);
  b.releases = releases;
  m.bars.push_back(b);
  return b.id;
}

// A rigid support blocking the listed components (0..5: dx dy dz rx ry rz).
inline vlx_model::Support support(vlx_model::Id node, const std::vector<int>& comps,
                                  std::optional<double> rot_alpha = std::nullopt) {
  vlx_model::Support s;
  s.node = node;
  for (int c : comps) s.blocked[static_cast<size_t>(c)] = true;
  s.kind = vlx_model::SupportRigid{};
  s.rot_alpha = rot_alpha;
  return s;
}

// A rigid support blocking all six components.
inline vlx_model::Support clamp(vlx_model::Id node) { return support(node, {0, 1, 2, 3, 4, 5}); }

// Appends nodes 1..bars+1 at x = length * i / divisions (y = z = 0) and bars
// first_bar, first_bar + 1, ... joining them in order.  Divisions other than
// the bar count give bars of length / divisions beyond (or short of) length.
inline void line_along_x(vlx_model::Model& m, int bars, double length, int divisions, vlx_model::Id first_bar = 1) {
  for (int i = 0; i <= bars; ++i) m.nodes.push_back({i + 1, {length * i / divisions, 0.0, 0.0}});
  for (int i = 0; i < bars; ++i) m.bars.push_back(bar(first_bar + i, i + 1, i + 2));
}

inline void line_along_x(vlx_model::Model& m, int bars, double length) { line_along_x(m, bars, length, bars); }

// The same line with its nodes at x = step * i.
inline void line_by_step(vlx_model::Model& m, int bars, double step) {
  for (int i = 0; i <= bars; ++i) m.nodes.push_back({i + 1, {step * i, 0.0, 0.0}});
  for (int i = 0; i < bars; ++i) m.bars.push_back(bar(i + 1, i + 1, i + 2));
}

}  // namespace vlx_members
