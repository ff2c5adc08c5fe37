// The grillage deck of the solve benchmarks (girders x cross lines, "grill"
// option): bench/solve_grillage_bench.py builds the same deck through the
// Python API, and the printed displacement sums let it check bit for bit.
// Beside it, the same girders and cross-girders in space (six DOFs a node),
// in the layouts that decide how many digits a solve keeps.
#pragma once
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace bench {

using vlx_model::Id;

// Each case: self weight plus an axle pair on two nodes of one girder and a
// patch load on one girder bar, placed by the case number.
inline void add_axle_cases(vlx_model::Model& m, int girders, int lines, int cases,
                           const std::vector<Id>& longitudinal) {
  auto node = [&](int i, int j) { return static_cast<Id>(i) * girders + j + 1; };
  for (int k = 0; k < cases; ++k) {
    vlx_model::LoadCase lc;
    lc.id = k + 1;
    lc.name = "axles " + std::to_string(k);
    lc.loads.push_back(vlx_model::SelfWeight{});
    const int i = 1 + (k * 7) % (lines - 2);
    const int j = k % girders;
    for (int di = 0; di < 2; ++di) {
      vlx_model::NodalForce f;
      f.node = node(i + di, j);
      f.fz = -150.0e3;
      lc.loads.push_back(f);
    }
    vlx_model::BarUniform w;
    w.bar = longitudinal[static_cast<size_t>(k) * 13 % longitudinal.size()];
    w.wz = -9.0e3;
    lc.loads.push_back(w);
    m.load_cases.push_back(std::move(lc));
  }
}

// Concrete (material 1) and the girder and cross-girder sections (1, 2);
// when the cross-girders' modulus is another, their own material (2).
// Returns the cross-girders' material.
inline Id add_members(vlx_model::Model& m, double cross_modulus_factor) {
  vlx_model::Material concrete;
  concrete.id = 1;
  concrete.e = 35.0e9;
  concrete.nu = 0.2;
  concrete.rho = 2500.0;
  m.materials.push_back(concrete);
  Id cross_material = 1;
  if (cross_modulus_factor != 1.0) {
    vlx_model::Material stiff = concrete;
    stiff.id = cross_material = 2;
    stiff.e *= cross_modulus_factor;
    m.materials.push_back(stiff);
  }
  vlx_model::Props girder, cross;
  girder.sx = 0.9, girder.ix = 0.05, girder.iy = 0.35, girder.iz = 0.02;
  cross.sx = 0.4, cross.ix = 0.01, cross.iy = 0.08, cross.iz = 0.01;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{girder}});
  m.sections.push_back({2, std::nullopt, vlx_model::SectionConstant{cross}});
  return cross_material;
}

// The bars of the grid, line after line, at each node the girder bar to the
// next line then the cross-girder bar to the next girder.  Returns the girder
// bars.
inline std::vector<Id> add_grid(vlx_model::Model& m, int girders, int lines, Id cross_material) {
  auto node = [&](int i, int j) { return static_cast<Id>(i) * girders + j + 1; };
  std::vector<Id> longitudinal;
  auto add_bar = [&](Id a, Id b, Id section, Id material) {
    vlx_model::Bar bar;
    bar.id = static_cast<Id>(m.bars.size()) + 1;
    bar.n1 = a;
    bar.n2 = b;
    bar.section = section;
    bar.material = material;
    m.bars.push_back(bar);
    return bar.id;
  };
  for (int i = 0; i < lines; ++i)
    for (int j = 0; j < girders; ++j) {
      if (i + 1 < lines) longitudinal.push_back(add_bar(node(i, j), node(i + 1, j), 1, 1));
      if (j + 1 < girders) add_bar(node(i, j), node(i, j + 1), 2, cross_material);
    }
  return longitudinal;
}

// Bearings under every girder of every tenth cross line, blocking what
// blocks(line) gives.
template <class Blocks>
void add_bearings(vlx_model::Model& m, int girders, int lines, Blocks&& blocks) {
  for (int i = 0; i < lines; i += 10)
    for (int j = 0; j < girders; ++j) {
      vlx_model::Support s;
      s.node = static_cast<Id>(i) * girders + j + 1;
      s.blocked = blocks(i);
      s.kind = vlx_model::SupportRigid{};
      m.supports.push_back(s);
    }
}

// Girders run along the span (x), cross lines across it (y); the grid is
// skewed, bearings carry every tenth cross line, each case is self weight
// plus an axle pair and a patch load on one girder bar.
inline vlx_model::Model grillage_deck(int girders, int lines, int cases) {
  vlx_model::Model m;
  m.option = vlx_model::AnalysisOption::Grill;
  add_members(m, 1.0);
  for (int i = 0; i < lines; ++i)
    for (int j = 0; j < girders; ++j)
      m.nodes.push_back({static_cast<Id>(i) * girders + j + 1, {i * 2.5 + 0.2 * j, j * 3.0, 0.0}});
  const std::vector<Id> longitudinal = add_grid(m, girders, lines, 1);
  add_bearings(m, girders, lines, [](int) { return std::array<bool, 6>{false, false, true}; });
  add_axle_cases(m, girders, lines, cases, longitudinal);
  return m;
}

// The spatial decks: straight, girders 2.5 m apart along x, cross-girders
// every 2 m, bearings on every tenth cross line, vertical loads only.
enum class SpatialLayout {
  Held,    // bearings dz, the first line dx dy dz: the in-plane sway held at one abutment
  Guided,  // bearings dy dz, the first line dx dy dz
  Uneven,  // held, the cross lines alternately 0.05 m and 3 m apart
  Stiff,   // held, cross-girders of a material 1,000 times stiffer than the girders' concrete
};

inline SpatialLayout spatial_layout(const std::string& word) {
  if (word == "held") return SpatialLayout::Held;
  if (word == "guided") return SpatialLayout::Guided;
  if (word == "uneven") return SpatialLayout::Uneven;
  if (word == "stiff") return SpatialLayout::Stiff;
  throw std::invalid_argument("unknown deck " + word);
}

inline vlx_model::Model spatial_deck(int girders, int lines, int cases, SpatialLayout layout) {
  vlx_model::Model m;
  m.option = vlx_model::AnalysisOption::Spatiale;
  const Id cross_material = add_members(m, layout == SpatialLayout::Stiff ? 1000.0 : 1.0);
  double x = 0.0;
  for (int i = 0; i < lines; ++i) {
    for (int j = 0; j < girders; ++j) m.nodes.push_back({static_cast<Id>(i) * girders + j + 1, {x, j * 2.5, 0.0}});
    x += layout == SpatialLayout::Uneven ? (i % 2 == 0 ? 0.05 : 3.0) : 2.0;
  }
  const std::vector<Id> longitudinal = add_grid(m, girders, lines, cross_material);
  add_bearings(m, girders, lines, [&](int line) {
    return std::array<bool, 6>{line == 0, line == 0 || layout == SpatialLayout::Guided, true};
  });
  add_axle_cases(m, girders, lines, cases, longitudinal);
  return m;
}

}  // namespace bench
