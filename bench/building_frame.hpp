// The spatial building frame of the modal and buckling benchmarks, and the
// file both write their matrix pairs to for the Python peers.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <Eigen/Core>

#include "model/model.hpp"

namespace bench {

// Section of every bar of the frame.
constexpr double kFrameA = 0.16, kFrameIx = 3.6e-3, kFrameIy = 2.1e-3, kFrameIz = 2.2e-3;

// Node of column line (i, j) at floor k (0 = the bases).
inline vlx_model::Id frame_node_id(int side, int i, int j, int k) {
  return static_cast<vlx_model::Id>(1 + i + side * (j + side * k));
}

// side x side columns per storey (6 m apart, 3.5 m storeys), beams both
// ways, each member in two bars, fixed bases; one material and one section.
inline vlx_model::Model building_frame(int side, int storeys, const vlx_model::Material& mat) {
  vlx_model::Model m;
  m.materials.push_back(mat);
  vlx_model::Props p;
  p.sx = kFrameA;
  p.ix = kFrameIx;
  p.iy = kFrameIy;
  p.iz = kFrameIz;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{p}});
  auto id = [&](int i, int j, int k) { return frame_node_id(side, i, j, k); };
  for (int k = 0; k <= storeys; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) m.nodes.push_back({id(i, j, k), {6.0 * i, 6.0 * j, 3.5 * k}});
  vlx_model::Id next = static_cast<vlx_model::Id>(m.nodes.size()) + 1, bar = 1;
  auto member = [&](vlx_model::Id a, vlx_model::Id b) {
    const auto& pa = m.nodes[static_cast<size_t>(a - 1)].pos;
    const auto& pb = m.nodes[static_cast<size_t>(b - 1)].pos;
    const vlx_model::Id mid = next++;
    m.nodes.push_back({mid, {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2}});
    for (auto [n1, n2] : {std::pair{a, mid}, std::pair{mid, b}}) {
      vlx_model::Bar x;
      x.id = bar++;
      x.n1 = n1;
      x.n2 = n2;
      x.section = 1;
      x.material = 1;
      m.bars.push_back(x);
    }
  };
  for (int k = 0; k < storeys; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        member(id(i, j, k), id(i, j, k + 1));
        if (i + 1 < side) member(id(i, j, k + 1), id(i + 1, j, k + 1));
        if (j + 1 < side) member(id(i, j, k + 1), id(i, j + 1, k + 1));
      }
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      vlx_model::Support s;
      s.node = id(i, j, 0);
      s.blocked.fill(true);
      s.kind = vlx_model::SupportRigid{};
      m.supports.push_back(s);
    }
  return m;
}

// Raw doubles: n, then a and b column by column.
inline void write_pair(const std::string& path, const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  const double n = static_cast<double>(a.rows());
  std::fwrite(&n, sizeof n, 1, f);
  std::fwrite(a.data(), sizeof(double), static_cast<size_t>(a.size()), f);
  std::fwrite(b.data(), sizeof(double), static_cast<size_t>(b.size()), f);
  std::fclose(f);
}

}  // namespace bench
