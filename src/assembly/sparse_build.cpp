// Square CSC construction behind an error value; large inputs are bucketed,
// ordered and compressed on the pool.
#include "assembly/sparse_build.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "pool/pool.hpp"

namespace vlx_assembly {
namespace {

using vlx_solver::Triplet;

// Below this many triplets the pool costs more than it saves.
constexpr size_t kParallelFrom = size_t{1} << 16;
// Triplet chunks and column blocks depend on the sizes only, never on the
// worker count, so every run cuts the work the same way.  A chunk holds at
// least as many triplets as there are columns, which bounds the per-chunk
// column counters by the triplet list itself.
constexpr size_t kMinChunk = size_t{1} << 18;
constexpr size_t kMaxChunks = 16;
constexpr size_t kColBlock = 2048;
constexpr std::ptrdiff_t kInsertionLimit = 64;

struct Entry {
  uint64_t row;
  double value;
};

size_t blocks_of(size_t n, size_t size) { return (n + size - 1) / size; }

// The same result, bit for bit, as CscMatrix::from_triplets: each column
// receives its entries in input order (chunks in order, each chunk in
// order), is stably ordered by row, and runs of one row are summed left to
// right.
// The triplets of consecutive blocks seen as one list.
class Blocks {
 public:
  explicit Blocks(const std::vector<std::span<const Triplet>>& blocks) : blocks_(blocks), start_(blocks.size() + 1, 0) {
    for (size_t b = 0; b < blocks.size(); ++b) start_[b + 1] = start_[b] + blocks[b].size();
  }
  size_t size() const { return start_.back(); }
  // f(triplet) for the indices [begin, end), in order.
  template <class F>
  void each(size_t begin, size_t end, F&& f) const {
    if (begin >= end) return;
    size_t b = static_cast<size_t>(std::upper_bound(start_.begin(), start_.end(), begin) - start_.begin()) - 1;
    for (size_t i = begin; i < end; ++b) {
      const size_t stop = std::min(end, start_[b + 1]);
      for (; i < stop; ++i) f(blocks_[b][i - start_[b]]);
    }
  }

 private:
  const std::vector<std::span<const Triplet>>& blocks_;
  std::vector<size_t> start_;
};

// Absent when a triplet is out of range.  `rounding`, when given, receives
// what each entry's sum rounded away: each addition's error, found exactly
// (Knuth's two-sum), summed beside the value.  Those of a column wait in the
// slots its duplicates free (a sum that rounds has taken at least one), so
// the entries keep their size.
std::optional<vlx_solver::CscMatrix> build_parallel(uint64_t n, const Blocks& triplets,
                                                    std::vector<double>* rounding = nullptr) {
  const size_t total = triplets.size();
  const size_t cols = static_cast<size_t>(n);
  const size_t chunks = std::clamp<size_t>(total / std::max(kMinChunk, cols), 1, kMaxChunks);
  const size_t chunk = blocks_of(total, chunks);
  const size_t col_blocks = blocks_of(cols, kColBlock);

  // An index out of range is left to the sequential builder, which names
  // the first such triplet.
  std::atomic<bool> out_of_range{false};
  // counts[t * cols + j]: entries of column j in chunk t, then their first
  // slot in the bucketed list.
  std::vector<uint64_t> counts(chunks * cols, 0);
  vlx_pool::parallel_for(chunks, [&](size_t t) {
    uint64_t* c = counts.data() + t * cols;
    const size_t end = std::min(total, (t + 1) * chunk);
    bool bad = false;
    triplets.each(t * chunk, end, [&](const Triplet& x) {
      if (x.row >= n || x.col >= n) {
        bad = true;
        return;
      }
      ++c[x.col];
    });
    if (bad) out_of_range.store(true, std::memory_order_relaxed);
  });
  if (out_of_range.load()) return std::nullopt;

  std::vector<uint64_t> start(cols + 1, 0);
  vlx_pool::parallel_for(col_blocks, [&](size_t b) {
    const size_t end = std::min(cols, (b + 1) * kColBlock);
    for (size_t j = b * kColBlock; j < end; ++j) {
      uint64_t s = 0;
      for (size_t t = 0; t < chunks; ++t) s += counts[t * cols + j];
      start[j + 1] = s;
    }
  });
  for (size_t j = 0; j < cols; ++j) start[j + 1] += start[j];
  vlx_pool::parallel_for(col_blocks, [&](size_t b) {
    const size_t end = std::min(cols, (b + 1) * kColBlock);
    for (size_t j = b * kColBlock; j < end; ++j) {
      uint64_t at = start[j];
      for (size_t t = 0; t < chunks; ++t) {
        const uint64_t c = counts[t * cols + j];
        counts[t * cols + j] = at;
        at += c;
      }
    }
  });

  std::vector<Entry> entries(total);
  vlx_pool::parallel_for(chunks, [&](size_t t) {
    uint64_t* next = counts.data() + t * cols;
    const size_t end = std::min(total, (t + 1) * chunk);
    triplets.each(t * chunk, end, [&](const Triplet& x) { entries[next[x.col]++] = {x.row, x.value}; });
  });
  std::vector<uint64_t>().swap(counts);

  // Each column ordered and compressed in place; kept[j] entries remain,
  // then, with `rounding`, waiting[j] pairs (offset in the column, rounding).
  std::vector<uint64_t> col_ptr(cols + 1, 0);
  std::vector<uint32_t> waiting(rounding ? cols : 0, 0);
  vlx_pool::parallel_for(col_blocks, [&](size_t b) {
    const size_t end = std::min(cols, (b + 1) * kColBlock);
    std::vector<Entry> errors;
    for (size_t j = b * kColBlock; j < end; ++j) {
      Entry* first = entries.data() + start[j];
      Entry* last = entries.data() + start[j + 1];
      if (last - first > kInsertionLimit) {
        std::stable_sort(first, last, [](const Entry& x, const Entry& y) { return x.row < y.row; });
      } else {
        for (Entry* e = first + 1; e < last; ++e) {
          const Entry moving = *e;
          Entry* hole = e;
          for (; hole > first && (hole - 1)->row > moving.row; --hole) *hole = *(hole - 1);
          *hole = moving;
        }
      }
      Entry* kept = first;
      double lost = 0.0;
      const auto settle = [&] {
        if (lost != 0.0) errors.push_back({static_cast<uint64_t>(kept - 1 - first), lost});
        lost = 0.0;
      };
      for (const Entry* e = first; e != last; ++e) {
        if (kept > first && (kept - 1)->row == e->row) {
          const double a = (kept - 1)->value, sum = a + e->value;
          if (rounding) {
            const double back = sum - a;
            lost += (a - (sum - back)) + (e->value - back);
          }
          (kept - 1)->value = sum;
        } else {
          if (rounding) settle();
          *kept++ = *e;
        }
      }
      col_ptr[j + 1] = static_cast<uint64_t>(kept - first);
      if (rounding) {
        settle();
        std::copy(errors.begin(), errors.end(), kept);
        waiting[j] = static_cast<uint32_t>(errors.size());
        errors.clear();
      }
    }
  });
  for (size_t j = 0; j < cols; ++j) col_ptr[j + 1] += col_ptr[j];

  std::vector<uint64_t> row_idx(col_ptr.back());
  std::vector<double> values(col_ptr.back());
  if (rounding) rounding->assign(col_ptr.back(), 0.0);
  vlx_pool::parallel_for(col_blocks, [&](size_t b) {
    const size_t end = std::min(cols, (b + 1) * kColBlock);
    for (size_t j = b * kColBlock; j < end; ++j) {
      const Entry* from = entries.data() + start[j];
      for (uint64_t k = col_ptr[j]; k < col_ptr[j + 1]; ++k, ++from) {
        row_idx[k] = from->row;
        values[k] = from->value;
      }
      if (rounding)
        for (uint32_t w = 0; w < waiting[j]; ++w, ++from) (*rounding)[col_ptr[j] + from->row] = from->value;
    }
  });
  return vlx_solver::CscMatrix::from_parts(n, n, std::move(col_ptr), std::move(row_idx), std::move(values));
}

}  // namespace

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> build_square(uint64_t n,
                                                                    std::span<const vlx_solver::Triplet> triplets) {
  return build_square_blocks(n, {triplets});
}

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> build_square_blocks(
    uint64_t n, const std::vector<std::span<const vlx_solver::Triplet>>& blocks, std::vector<double>* rounding) {
  try {
    if (rounding) {
      // The bucketed build at every size: the sequential one sums each
      // entry in the same order, so the values are those of either.
      auto built = build_parallel(n, Blocks(blocks), rounding);
      if (built) return std::move(*built);
      rounding->clear();  // the sequential builder names the triplet out of range
    }
    const Blocks all(blocks);
    // The sequential builder, on the list made whole, below the size the
    // pool pays for, and to name the first triplet out of range.
    auto sequential = [&] {
      if (blocks.size() == 1) return vlx_solver::CscMatrix::from_triplets(n, n, blocks.front());
      std::vector<Triplet> whole;
      whole.reserve(all.size());
      for (const auto& b : blocks) whole.insert(whole.end(), b.begin(), b.end());
      return vlx_solver::CscMatrix::from_triplets(n, n, whole);
    };
    if (all.size() < kParallelFrom) return sequential();
    auto built = build_parallel(n, all);
    if (!built) return sequential();
    return std::move(*built);
  } catch (const std::bad_alloc& e) {
    return vlx_base::Err{AssemblyError::sparse_build_failed(e.what())};
  } catch (const std::length_error& e) {
    return vlx_base::Err{AssemblyError::sparse_build_failed(e.what())};
  }
}

}  // namespace vlx_assembly
