// What the influence-surface scans share: the wheel pattern, the counted
// grid of reference positions and the refusal of a count that cannot be
// held.  A scan puts the pattern's reference point at (steps_x + 1) x
// (steps_y + 1) positions, both ends included (0 steps read as 1), from where
// the foremost wheel stands on the first grid line to where the rearmost one
// stands on the last, along and across the deck, and then refines the best
// of them between the positions (refined_extremes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/position_scan.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::surface {

// One wheel: offsets from the reference point along and across the deck
// (global X and Y for a deck read in the site's axes), and load.
struct Wheel {
  double dx = 0.0;
  double dy = 0.0;
  double load = 0.0;
};
using WheelPattern = std::vector<Wheel>;

// A scan whose position count (steps_x + 1)(steps_y + 1) overflows or
// cannot be addressed, or a scan stopped on request.
struct ScanError {
  uint64_t steps_x = 0;
  uint64_t steps_y = 0;
  bool stopped = false;
  std::string message() const;
};

struct ScanPositions {
  double x_start = 0.0, hx = 0.0;
  double y_start = 0.0, hy = 0.0;
  uint64_t nx = 0, ny = 0;  // positions along X (outer) and Y (inner)
  size_t count = 0;         // nx * ny
  double x(uint64_t ix) const { return static_cast<double>(ix) * hx + x_start; }
  double y(uint64_t iy) const { return static_cast<double>(iy) * hy + y_start; }
};

// The positions over the reference box [x_lo, x_hi] x [y_lo, y_hi] for the
// pattern (NaN offsets skipped; the extents include 0).
vlx_base::Result<ScanPositions, ScanError> scan_positions(const WheelPattern& wheels, double x_lo, double x_hi,
                                                          double y_lo, double y_hi, uint64_t steps_x,
                                                          uint64_t steps_y);

// The pattern with every dx negated: the same vehicle travelling the other way.
WheelPattern mirrored(const WheelPattern& wheels);

// (max, min) of effects in order, NaN skipped; -inf / +inf when none counts.
struct ExtremeAccumulator {
  Extremes e{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  void add(double v) {
    if (v > e.max) e.max = v;
    if (v < e.min) e.min = v;
  }
};

// The extremes of a scan refined between its positions: the effect of a
// pattern peaks where a wheel stands on a node, a bar or the section, which
// the counted positions step over (a tandem at a pier, 15 % under its peak
// at 100 x 20 steps).  From the best few positions that top (or bottom)
// their neighbours, a compass search (eight directions, the steps halved
// when none improves) climbs inside the scanned box to where no move of a
// ten-millionth of the box improves the effect; the sampled extremes are
// kept where nothing beats them.  Each start is searched on its own (on
// the pool, one slot each, a few rounds at a time with the stop check
// asked between them) and the starts are taken in a fixed order, so
// the result does not depend on the number of workers.  `effect(x, y)` is
// the pattern's effect with its reference point at (x, y); `slots` the
// sampled effects, position ix * ny + iy.  Nothing when stopped.
std::optional<Extremes> refined_extremes(const ScanPositions& p, const std::vector<double>& slots,
                                         const std::function<double(double, double)>& effect,
                                         vlx_base::StopCheck& stop);

// The more onerous of each of two extreme pairs, a NaN operand skipped.
Extremes more_onerous(const Extremes& a, const Extremes& b);

// A surface's extremes of the pattern, and when both_sens the more onerous of
// those and the mirrored pattern's: Surface::place_pattern_extreme does the
// scanning.
template <class Surface>
vlx_base::Result<Extremes, ScanError> extremes_both_senses(const Surface& surface, const WheelPattern& wheels,
                                                           uint64_t steps_x, uint64_t steps_y, bool both_sens,
                                                           vlx_base::StopCheck& stop) {
  auto first = surface.place_pattern_extreme(wheels, steps_x, steps_y, stop);
  if (!first || !both_sens) return first;
  auto second = surface.place_pattern_extreme(mirrored(wheels), steps_x, steps_y, stop);
  if (!second) return second;
  return more_onerous(*first, *second);
}

}  // namespace vlx_analysis::surface
