// What the moving-load sweeps of `traffic` and the wheel scans of `surface`
// share: the (max, min) pair of a search, the check that a count of
// position slots can be held, and the blocked pool loop that asks for a stop
// between blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/stop.hpp"

namespace vlx_analysis {

// (max, min) of a search; neither is clamped to zero.
struct Extremes {
  double max = 0.0;
  double min = 0.0;
};

// Whether a count of positions, one 8-byte slot each, fits in the
// machine's memory (and in what a vector can address).
bool positions_fit(uint64_t count);

// Runs body(begin, end) over [0, count) on the pool in blocks, asking `stop`
// on the calling thread between blocks; false when it asked to stop.
bool for_blocks(size_t count, size_t min_chunk, vlx_base::StopCheck& stop,
                const std::function<void(size_t, size_t)>& body);

}  // namespace vlx_analysis
