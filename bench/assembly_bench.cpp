// Timing of the assembly stages on a square grillage of frame bars: bar
// records, stiffness, one load case, geometric stiffness.  A stand-alone
// program, not part of the test suites; cmake -DVLX_BUILD_BENCH=ON builds it,
// or build it by hand against the static libraries of a build tree:
//   g++ -std=c++20 -O2 -ffp-contract=off -I src -I /usr/include/eigen3
//     bench/assembly_bench.cpp -L BUILD -lvlx_assembly -lvlx_solver -lvlx_elements
//     -lvlx_pool -lvlx_model -lvlx_text -ltbb -lcholmod -lamd -lsuitesparseconfig
// (one command line).
// Usage: assembly_bench [grid side, default 200]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/index.hpp"
#include "pool/pool.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// FNV-1a over the bits of a value list: equal digests for any worker count.
template <class V>
unsigned long long digest(const V& values) {
  unsigned long long h = 1469598103934665603ull;
  for (double v : values) {
    unsigned long long b;
    std::memcpy(&b, &v, sizeof b);
    for (int i = 0; i < 8; ++i) h = (h ^ ((b >> (8 * i)) & 0xff)) * 1099511628211ull;
  }
  return h;
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

vlx_model::Model grid(int side) {
  vlx_model::Model m;
  vlx_model::Props p;
  p.sx = 0.05;
  p.ix = 1e-4;
  p.iy = 2e-4;
  p.iz = 3e-4;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{p}});
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = 3e10;
  mat.rho = 2500.0;
  m.materials.push_back(mat);
  auto id = [side](int i, int j) { return static_cast<vlx_model::Id>(i * side + j + 1); };
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) m.nodes.push_back({id(i, j), {2.0 * i, 2.0 * j, 0.0}});
  vlx_model::Id bar = 1;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      auto add = [&](vlx_model::Id a, vlx_model::Id b) {
        vlx_model::Bar br;
        br.id = bar++;
        br.n1 = a;
        br.n2 = b;
        br.section = 1;
        br.material = 1;
        m.bars.push_back(br);
      };
      if (i + 1 < side) add(id(i, j), id(i + 1, j));
      if (j + 1 < side) add(id(i, j), id(i, j + 1));
    }
  for (int j = 0; j < side; ++j) {
    vlx_model::Support s;
    s.node = id(0, j);
    s.blocked = {true, true, true, true, true, true};
    s.kind = vlx_model::SupportRigid{};
    m.supports.push_back(s);
  }
  vlx_model::LoadCase lc;
  lc.id = 1;
  lc.loads.push_back(vlx_model::SelfWeight{});
  m.load_cases.push_back(lc);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 200;
  const vlx_model::Model m = grid(side);
  std::printf("%d nodes, %zu bars, %zu workers\n", side * side, m.bars.size(), vlx_pool::num_threads());
  const vlx_model::Index index = vlx_model::build_index(m).value();
  auto t = Clock::now();
  const auto map = vlx_assembly::DofMap::build(m, index).value();
  const auto rot = vlx_assembly::node_rotations(m, index);
  std::printf("dof map          %9.2f ms (%zu free)\n", ms_since(t), map.n_free);
  t = Clock::now();
  const auto bars = vlx_assembly::bar_kinematics(m, index, rot).value();
  std::printf("bar records      %9.2f ms\n", ms_since(t));
  t = Clock::now();
  const auto springs = vlx_assembly::elastic_springs(m, index).value();
  const auto k = vlx_assembly::assemble_stiffness(bars, map, springs).value();
  std::printf("stiffness        %9.2f ms (%llu stored)\n", ms_since(t), static_cast<unsigned long long>(k.nnz()));
  t = Clock::now();
  const auto lv = vlx_assembly::assemble_loads(m.load_cases[0], index, bars, map, rot).value();
  std::printf("one load case    %9.2f ms\n", ms_since(t));
  t = Clock::now();
  const std::vector<double> axial(bars.size(), -1e5);
  const auto g = vlx_assembly::assemble_geometric(bars, map, axial, rot).value();
  std::printf("geometric        %9.2f ms (%llu stored)\n", ms_since(t), static_cast<unsigned long long>(g.nnz()));
  std::printf("digests K %016llx  rhs %016llx  G %016llx\n", digest(k.values()), digest(lv.rhs),
              digest(g.values()));
  return lv.rhs.empty() ? 1 : 0;
}
