// Assembly of the global stiffness from the bar records and the springs.
#include "assembly/stiffness_assembly.hpp"

#include <algorithm>
#include <array>
#include <cstring>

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

// The triplet road: every bar's entries listed, then bucketed by column,
// ordered and summed (build_square_blocks).  Kept for springs that join two
// nodes, which the candidate pattern below does not foresee.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_by_triplets(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs,
    std::vector<double>* rounding) {
  // The bars' blocks and the springs after them, read in that order without
  // being copied into one list.
  std::vector<std::vector<vlx_solver::Triplet>> trips =
      gather_bar_triplet_blocks(bars, map, [](const BarKinematics& k) { return k.global_stiffness(); });
  std::vector<vlx_solver::Triplet> spring_trips;
  for (const vlx_solver::Triplet& s : springs) {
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

// Where K's stored entries can be: in the columns of node p, the rows of
// every node a bar joins to p, p itself included, in ascending node order,
// so ascending equations (DofMap numbers them node after node).  Each
// column of p has the same candidate rows.
class Candidates {
 public:
  Candidates(const std::vector<BarKinematics>& bars, const DofMap& map) {
    const size_t nodes = map.n_nodes;
    first_eq_.assign(nodes, DofMap::kFixed);
    free_.assign(nodes, 0);
    for (size_t p = 0; p < nodes; ++p)
      for (size_t c = 0; c < 6; ++c)
        if (const size_t e = map.entries[6 * p + c]; e != DofMap::kFixed) {
          if (free_[p] == 0) first_eq_[p] = e;
          ++free_[p];
        }
    // Neighbours by counting: each bar joins its ends both ways, each node
    // with a free DOF joins itself.
    ptr_.assign(nodes + 1, 0);
    for (size_t p = 0; p < nodes; ++p) ptr_[p + 1] += free_[p] > 0;
    for (const BarKinematics& b : bars) {
      ++ptr_[b.n1 + 1];
      ++ptr_[b.n2 + 1];
    }
    for (size_t p = 0; p < nodes; ++p) ptr_[p + 1] += ptr_[p];
    adj_.resize(ptr_[nodes]);
    std::vector<size_t> fill(ptr_.begin(), ptr_.end() - 1);
    for (size_t p = 0; p < nodes; ++p)
      if (free_[p] > 0) adj_[fill[p]++] = p;
    for (const BarKinematics& b : bars) {
      adj_[fill[b.n1]++] = b.n2;
      adj_[fill[b.n2]++] = b.n1;
    }
    // Each list ordered and its repeats dropped, in place.
    size_t kept = 0;
    for (size_t p = 0; p < nodes; ++p) {
      const auto first = adj_.begin() + static_cast<std::ptrdiff_t>(ptr_[p]);
      const auto last = adj_.begin() + static_cast<std::ptrdiff_t>(ptr_[p + 1]);
      std::sort(first, last);
      const auto end = std::unique(first, last);
      ptr_[p] = kept;
      for (auto it = first; it != end; ++it) adj_[kept++] = *it;
    }
    ptr_[nodes] = kept;
    adj_.resize(kept);
    // Rows before each neighbour in its node's columns, and the candidate
    // slots of every column.
    before_.resize(kept);
    col_start_.assign(map.n_free + 1, 0);
    size_t slot = 0;
    for (size_t p = 0; p < nodes; ++p) {
      size_t rows = 0;
      for (size_t k = ptr_[p]; k < ptr_[p + 1]; ++k) {
        before_[k] = rows;
        rows += free_[adj_[k]];
      }
      for (size_t r = 0; r < free_[p]; ++r) {
        col_start_[first_eq_[p] + r] = slot;
        slot += rows;
      }
    }
    col_start_[map.n_free] = slot;
  }

  size_t slots() const { return col_start_.back(); }
  // Where node q's rows start in the columns of node p (q joined to p).
  size_t rows_before(size_t p, size_t q) const {
    const auto first = adj_.begin() + static_cast<std::ptrdiff_t>(ptr_[p]);
    const auto last = adj_.begin() + static_cast<std::ptrdiff_t>(ptr_[p + 1]);
    return before_[static_cast<size_t>(std::lower_bound(first, last, q) - adj_.begin())];
  }
  // The slot of row equation `row` (of node q) in column equation `col` (of
  // node p), given rows_before(p, q).
  size_t slot(size_t col, size_t before, size_t row, size_t q) const {
    return col_start_[col] + before + (row - first_eq_[q]);
  }
  // f(row equation) for every candidate slot of a column of node p, in
  // order.
  template <class F>
  void each_row(size_t p, F&& f) const {
    for (size_t k = ptr_[p]; k < ptr_[p + 1]; ++k)
      for (size_t r = 0; r < free_[adj_[k]]; ++r) f(first_eq_[adj_[k]] + r);
  }
  size_t free_count(size_t p) const { return free_[p]; }
  size_t first_eq(size_t p) const { return first_eq_[p]; }
  size_t col_start(size_t col) const { return col_start_[col]; }

 private:
  std::vector<size_t> first_eq_, free_;
  std::vector<size_t> ptr_, adj_, before_;
  std::vector<size_t> col_start_;
};

// The global matrices of the last few bars that shared a local stiffness,
// axes, offsets and node axes (a deck's girders and cross-girders in turn):
// the same bits as forming each again.
class GlobalMatrices {
 public:
  const vlx_elements::Mat12& of(const BarKinematics& b) {
    if (!b.ecc_transform && !b.q1 && !b.q2 && b.k_shared)
      for (Entry& e : kept_)
        if (e.k == b.k_shared.get() && std::memcmp(e.frame.data(), b.frame.data(), sizeof(double) * 9) == 0)
          return e.g;
    Entry& e = kept_[next_++ % kept_.size()];
    e.k = (!b.ecc_transform && !b.q1 && !b.q2) ? b.k_shared.get() : nullptr;
    e.frame = b.frame;
    e.g = b.global_stiffness();
    return e.g;
  }

 private:
  struct Entry {
    const vlx_elements::Mat12* k = nullptr;
    vlx_elements::Mat3 frame = vlx_elements::Mat3::Zero();
    vlx_elements::Mat12 g;
  };
  std::array<Entry, 4> kept_{};
  size_t next_ = 0;
};

// K summed in place on its candidate pattern: each entry takes the same
// additions in the same order as the triplet road (bars in order, each bar's
// entries row by row, then the springs), so the same bits, without listing
// the triplets; the entries no triplet reached are dropped.  Columns are
// shared out among tasks by node, each task walking its nodes' bars in bar
// order.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_on_pattern(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs,
    std::vector<double>* rounding, bool rounding_only) {
  const Candidates cand(bars, map);
  const size_t nodes = map.n_nodes, n = map.n_free;
  std::vector<double> value(cand.slots(), 0.0);
  std::vector<unsigned char> reached(cand.slots(), 0);
  std::vector<double> lost(rounding ? cand.slots() : 0, 0.0);
  // Node blocks fixed by the sizes alone, each with its bars in bar order.
  constexpr size_t kNodeBlock = 4096;
  const size_t blocks = std::max<size_t>(1, (nodes + kNodeBlock - 1) / kNodeBlock);
  std::vector<size_t> block_ptr(blocks + 1, 0);
  for (const BarKinematics& b : bars) {
    const size_t k1 = b.n1 / kNodeBlock, k2 = b.n2 / kNodeBlock;
    ++block_ptr[k1 + 1];
    if (k2 != k1) ++block_ptr[k2 + 1];
  }
  for (size_t k = 0; k < blocks; ++k) block_ptr[k + 1] += block_ptr[k];
  std::vector<size_t> block_bars(block_ptr[blocks]);
  {
    std::vector<size_t> fill(block_ptr.begin(), block_ptr.end() - 1);
    for (size_t i = 0; i < bars.size(); ++i) {
      const size_t k1 = bars[i].n1 / kNodeBlock, k2 = bars[i].n2 / kNodeBlock;
      block_bars[fill[k1]++] = i;
      if (k2 != k1) block_bars[fill[k2]++] = i;
    }
  }
  const auto add = [&](size_t at, double v) {
    if (rounding && reached[at]) {
      const double a = value[at], sum = a + v, back = sum - a;
      lost[at] += (a - (sum - back)) + (v - back);
      value[at] = sum;
    } else {
      value[at] += v;
    }
    reached[at] = 1;
  };
  vlx_pool::parallel_for(blocks, [&](size_t blk) {
    const size_t lo = blk * kNodeBlock, hi = std::min(nodes, lo + kNodeBlock);
    GlobalMatrices matrices;
    for (size_t k = block_ptr[blk]; k < block_ptr[blk + 1]; ++k) {
      const BarKinematics& b = bars[block_bars[k]];
      const size_t node[2] = {b.n1, b.n2};
      size_t eq[12];
      for (int i = 0; i < 6; ++i) {
        eq[i] = map.entries[6 * b.n1 + i];
        eq[6 + i] = map.entries[6 * b.n2 + i];
      }
      // Rows of end r in the columns of end c, for the ends in this block.
      size_t before[2][2];
      bool mine[2];
      for (int c = 0; c < 2; ++c) {
        // An end with no free DOF has no columns (and is not among its own
        // candidate rows).
        mine[c] = node[c] >= lo && node[c] < hi && cand.free_count(node[c]) > 0;
        if (mine[c])
          for (int r = 0; r < 2; ++r) before[c][r] = cand.rows_before(node[c], node[r]);
      }
      const vlx_elements::Mat12& g = matrices.of(b);
      for (int i = 0; i < 12; ++i) {
        if (eq[i] == DofMap::kFixed) continue;
        for (int j = 0; j < 12; ++j) {
          if (eq[j] == DofMap::kFixed || !mine[j / 6]) continue;
          const double v = g(i, j);
          if (v == 0.0) continue;
          add(cand.slot(eq[j], before[j / 6][i / 6], eq[i], node[i / 6]), v);
        }
      }
    }
  });
  for (const vlx_solver::Triplet& s : springs) {
    if (s.value == 0.0) continue;
    const size_t r = map.entries[s.row], c = map.entries[s.col];
    if (r == DofMap::kFixed || c == DofMap::kFixed) continue;
    const size_t p = s.row / 6;
    add(cand.slot(c, cand.rows_before(p, p), r, p), s.value);
  }
  // The reached slots, column by column.
  std::vector<uint64_t> col_ptr(n + 1, 0);
  for (size_t col = 0; col < n; ++col) {
    size_t count = 0;
    for (size_t at = cand.col_start(col); at < cand.col_start(col + 1); ++at) count += reached[at];
    col_ptr[col + 1] = col_ptr[col] + count;
  }
  // Where only the rounding is asked for, K itself is not formed again.
  std::vector<uint64_t> row_idx(rounding_only ? 0 : col_ptr[n]);
  std::vector<double> values(rounding_only ? 0 : col_ptr[n]);
  if (rounding) rounding->assign(col_ptr[n], 0.0);
  vlx_pool::parallel_for(blocks, [&](size_t blk) {
    const size_t lo = blk * kNodeBlock, hi = std::min(nodes, lo + kNodeBlock);
    for (size_t p = lo; p < hi; ++p)
      for (size_t r = 0; r < cand.free_count(p); ++r) {
        const size_t col = cand.first_eq(p) + r;
        size_t at = cand.col_start(col);
        uint64_t out = col_ptr[col];
        cand.each_row(p, [&](size_t row) {
          if (reached[at]) {
            if (!rounding_only) {
              row_idx[out] = row;
              values[out] = value[at];
            }
            if (rounding) (*rounding)[out] = lost[at];
            ++out;
          }
          ++at;
        });
      }
  });
  if (rounding_only) return vlx_solver::CscMatrix();
  return vlx_solver::CscMatrix::from_parts(n, n, std::move(col_ptr), std::move(row_idx), std::move(values));
}

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble(const std::vector<BarKinematics>& bars,
                                                               const DofMap& map,
                                                               std::span<const vlx_solver::Triplet> springs,
                                                               std::vector<double>* rounding,
                                                               bool rounding_only = false) {
  bool joined = false;
  for (const vlx_solver::Triplet& s : springs) {
    if (s.row >= map.n_full() || s.col >= map.n_full())
      vlx_base::panic("spring triplet outside the DOF map");
    joined = joined || s.row / 6 != s.col / 6;
  }
  if (joined) return assemble_by_triplets(bars, map, springs, rounding);
  // Running out of memory here is the caller's MemoryError, as it is while
  // the triplets are listed.
  return assemble_on_pattern(bars, map, springs, rounding, rounding_only);
}

}  // namespace

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_stiffness(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs) {
  return assemble(bars, map, springs, nullptr);
}

vlx_base::Result<std::vector<double>, AssemblyError> stiffness_rounding(
    const std::vector<BarKinematics>& bars, const DofMap& map, std::span<const vlx_solver::Triplet> springs) {
  std::vector<double> rounding;
  auto k = assemble(bars, map, springs, &rounding, true);
  if (!k) return vlx_base::Err{std::move(k).error()};
  return rounding;
}

}  // namespace vlx_assembly
