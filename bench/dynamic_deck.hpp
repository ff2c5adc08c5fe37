// The deck of the dynamics benchmarks: a 3-D grillage of about 10,000 free
// DOFs (girders along X, cross beams along Y, end lines pinned, piers every
// 40 m holding dz), consistent mass.
#pragma once
#include <optional>

#include "model/model.hpp"

namespace bench::dynamic_deck {

constexpr int kNx = 167, kNy = 10;
constexpr double kDx = 1.2, kDy = 1.5;
constexpr double kE = 3.5e10, kNu = 0.2, kRho = 2500.0;
constexpr double kA = 0.6, kIx = 0.02, kIy = 0.05, kIz = 0.08;

inline vlx_model::Id node_id(int i, int j) { return 1 + i + kNx * j; }

// Girders along X, cross beams along Y; end lines pinned, piers every 40 m
// holding dz.
inline vlx_model::Model deck() {
  vlx_model::Model m;
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = kE;
  mat.nu = kNu;
  mat.rho = kRho;
  m.materials.push_back(mat);
  vlx_model::Props p;
  p.sx = kA;
  p.ix = kIx;
  p.iy = kIy;
  p.iz = kIz;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{p}});
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i < kNx; ++i) m.nodes.push_back({node_id(i, j), {kDx * i, kDy * j, 0.0}});
  vlx_model::Id bar = 1;
  auto add = [&](vlx_model::Id a, vlx_model::Id b) {
    vlx_model::Bar x;
    x.id = bar++;
    x.n1 = a;
    x.n2 = b;
    x.section = 1;
    x.material = 1;
    m.bars.push_back(x);
  };
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i + 1 < kNx; ++i) add(node_id(i, j), node_id(i + 1, j));
  for (int i = 0; i < kNx; ++i)
    for (int j = 0; j + 1 < kNy; ++j) add(node_id(i, j), node_id(i, j + 1));
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i < kNx; i += 33) {
      vlx_model::Support s;
      s.node = node_id(i, j);
      s.blocked[2] = true;
      if (i == 0 || i + 33 >= kNx) s.blocked[0] = s.blocked[1] = true;
      s.kind = vlx_model::SupportRigid{};
      m.supports.push_back(s);
    }
  return m;
}

}  // namespace bench::dynamic_deck
