// Assembly of the global stiffness from the bar records and the springs.
#include "assembly/stiffness_assembly.hpp"

#include "assembly/sparse_build.hpp"
#include "base/panic.hpp"
#include "pool/pool.hpp"

namespace vlx_assembly {

void bar_triplets(const vlx_elements::Mat12& m, size_t n1, size_t n2, const DofMap& map,
                  std::vector<vlx_solver::Triplet>& out) {
  size_t eq[12];
  for (int i = 0; i < 6; ++i) {
    eq[i] = map.entries[6 * n1 + i];
    eq[6 + i] = map.entries[6 * n2 + i];
  }
  for (int i = 0; i < 12; ++i) {
    if (eq[i] == DofMap::kFixed) continue;
    for (int j = 0; j < 12; ++j) {
      if (eq[j] == DofMap::kFixed) continue;
      const double v = m(i, j);
      if (!(v == 0.0)) out.push_back({eq[i], eq[j], v});
    }
  }
}

std::vector<vlx_solver::Triplet> gather_bar_triplets(
    const std::vector<BarKinematics>& bars, const DofMap& map,
    const std::function<vlx_elements::Mat12(const BarKinematics&)>& matrix_of) {
  std::vector<std::vector<vlx_solver::Triplet>> per_bar(bars.size());
  vlx_pool::parallel_for(bars.size(), [&](size_t b) {
    std::vector<vlx_solver::Triplet>& list = per_bar[b];
    list.reserve(144);
    bar_triplets(matrix_of(bars[b]), bars[b].n1, bars[b].n2, map, list);
  });
  size_t total = 0;
  for (const auto& l : per_bar) total += l.size();
  std::vector<vlx_solver::Triplet> out;
  out.reserve(total);
  for (const auto& l : per_bar) out.insert(out.end(), l.begin(), l.end());
  return out;
}

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_stiffness(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs) {
  std::vector<vlx_solver::Triplet> trips =
      gather_bar_triplets(bars, map, [](const BarKinematics& k) -> const vlx_elements::Mat12& { return k.k_global; });
  for (const vlx_solver::Triplet& s : springs) {
    if (s.row >= map.n_full() || s.col >= map.n_full())
      vlx_base::panic("spring triplet outside the DOF map");
    if (s.value == 0.0) continue;
    const size_t r = map.entries[s.row], c = map.entries[s.col];
    if (r == DofMap::kFixed || c == DofMap::kFixed) continue;
    trips.push_back({r, c, s.value});
  }
  return build_square(map.n_free, trips);
}

}  // namespace vlx_assembly
