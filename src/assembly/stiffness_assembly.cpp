// Assembly of the global stiffness from the bar records and the springs.
#include "assembly/stiffness_assembly.hpp"

#include <algorithm>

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

std::vector<std::vector<vlx_solver::Triplet>> gather_bar_triplet_blocks(
    const std::vector<BarKinematics>& bars, const DofMap& map,
    const std::function<vlx_elements::Mat12(const BarKinematics&)>& matrix_of) {
  // One list per fixed block of bars rather than per bar: threads allocating
  // thousands of small lists at once contend on the heap.  The blocks do not
  // depend on the worker count, so their concatenation in block order is the
  // bar-order list in every run.
  constexpr size_t kBlock = 512;
  const size_t blocks = (bars.size() + kBlock - 1) / kBlock;
  std::vector<std::vector<vlx_solver::Triplet>> per_block(blocks);
  vlx_pool::parallel_for(blocks, [&](size_t k) {
    std::vector<vlx_solver::Triplet>& list = per_block[k];
    const size_t end = std::min(bars.size(), (k + 1) * kBlock);
    // Room for the free-by-free entries of each bar, not all 144: a plane
    // model or a grillage has half its DOFs fixed.
    size_t room = 0;
    for (size_t b = k * kBlock; b < end; ++b) {
      size_t free = 0;
      for (size_t i = 0; i < 6; ++i)
        free += (map.entries[6 * bars[b].n1 + i] != DofMap::kFixed) + (map.entries[6 * bars[b].n2 + i] != DofMap::kFixed);
      room += free * free;
    }
    list.reserve(room);
    for (size_t b = k * kBlock; b < end; ++b)
      bar_triplets(matrix_of(bars[b]), bars[b].n1, bars[b].n2, map, list);
  });
  return per_block;
}

std::vector<vlx_solver::Triplet> gather_bar_triplets(
    const std::vector<BarKinematics>& bars, const DofMap& map,
    const std::function<vlx_elements::Mat12(const BarKinematics&)>& matrix_of) {
  std::vector<std::vector<vlx_solver::Triplet>> per_block = gather_bar_triplet_blocks(bars, map, matrix_of);
  const size_t blocks = per_block.size();
  std::vector<size_t> offset(blocks + 1, 0);
  for (size_t k = 0; k < blocks; ++k) offset[k + 1] = offset[k] + per_block[k].size();
  std::vector<vlx_solver::Triplet> out(offset.back());
  vlx_pool::parallel_for(blocks, [&](size_t k) {
    std::copy(per_block[k].begin(), per_block[k].end(), out.begin() + static_cast<std::ptrdiff_t>(offset[k]));
    std::vector<vlx_solver::Triplet>().swap(per_block[k]);
  });
  return out;
}

namespace {

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble(const std::vector<BarKinematics>& bars,
                                                               const DofMap& map,
                                                               std::span<const vlx_solver::Triplet> springs,
                                                               std::vector<double>* rounding) {
  // The bars' blocks and the springs after them, read in that order without
  // being copied into one list.
  std::vector<std::vector<vlx_solver::Triplet>> trips =
      gather_bar_triplet_blocks(bars, map, [](const BarKinematics& k) { return k.global_stiffness(); });
  std::vector<vlx_solver::Triplet> spring_trips;
  for (const vlx_solver::Triplet& s : springs) {
    if (s.row >= map.n_full() || s.col >= map.n_full())
      vlx_base::panic("spring triplet outside the DOF map");
    if (s.value == 0.0) continue;
    const size_t r = map.entries[s.row], c = map.entries[s.col];
    if (r == DofMap::kFixed || c == DofMap::kFixed) continue;
    spring_trips.push_back({r, c, s.value});
  }
  std::vector<std::span<const vlx_solver::Triplet>> blocks;
  blocks.reserve(trips.size() + 1);
  for (const auto& t : trips) blocks.emplace_back(t);
  blocks.emplace_back(spring_trips);
  return build_square_blocks(map.n_free, blocks, rounding);
}

}  // namespace

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_stiffness(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs) {
  return assemble(bars, map, springs, nullptr);
}

vlx_base::Result<std::vector<double>, AssemblyError> stiffness_rounding(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs) {
  std::vector<double> rounding;
  auto k = assemble(bars, map, springs, &rounding);
  if (!k) return vlx_base::Err{std::move(k).error()};
  return rounding;
}

}  // namespace vlx_assembly
