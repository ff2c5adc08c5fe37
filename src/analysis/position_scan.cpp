// The blocked pool loop and the slot-count check of position scans.
#include "analysis/position_scan.hpp"

#include <unistd.h>

#include <vector>

#include "pool/pool.hpp"

namespace vlx_analysis {

namespace {

// Positions between two stop checks.
constexpr size_t kStopBlock = size_t{1} << 14;

}  // namespace

bool for_blocks(size_t count, size_t min_chunk, vlx_base::StopCheck& stop,
                const std::function<void(size_t, size_t)>& body) {
  for (size_t first = 0; first < count; first += kStopBlock) {
    if (stop.requested()) return false;
    // The last block is cut to what remains: a count of 40000 runs as 16384, 16384 and 7232. Each
    // pool loop numbers from 0, so body receives its range shifted by first.
    const size_t n = count - first < kStopBlock ? count - first : kStopBlock;
    vlx_pool::parallel_for_chunked(n, min_chunk, [&](size_t begin, size_t end) { body(first + begin, first + end); });
  }
  // A stop raised during the last block still gives false, so true means that every block ran and
  // no stop was seen.
  return !stop.requested();
}

bool positions_fit(uint64_t count) {
  if (count > std::vector<double>().max_size() / 2) return false;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  // When the system does not report its memory, the vector limit alone decides.
  if (pages <= 0 || page <= 0) return true;
  const double memory = static_cast<double>(pages) * static_cast<double>(page);
  return static_cast<double>(count) * sizeof(double) <= memory;
}

}  // namespace vlx_analysis
