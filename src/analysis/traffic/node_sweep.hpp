// The exact side of a moving-load sweep: on a piecewise-linear influence line
// the effect of point loads is linear in the position between two places
// where a load point stands on a node, so its extremes are reached there (or
// approached there, where the line jumps: a non-zero end ordinate, two
// ordinates at one abscissa).  Every sweep of point axles evaluates these
// node positions besides its equal steps, each from both sides where the line
// jumps, so the extreme of its point loads does not depend on `steps`.  The
// positions run on the pool in blocks, each writing its own slot, and are
// merged in index order: the result does not depend on the number of workers.
#pragma once
#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "analysis/traffic/il_queries.hpp"
#include "analysis/traffic/sweeps.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::traffic {

// The reference positions x_k - offset for every node k and every distinct
// finite offset: one run per offset (ascending offsets), each ascending with
// the nodes.  Position p is run p / n, node p % n of an n-node line.  No
// position for a line whose abscissae are not non-decreasing (the sweeps
// that read such a line are refused above).
struct NodePositions {
  const std::vector<double>* x = nullptr;
  std::vector<double> offsets;
  size_t count = 0;
  double at(size_t p) const { return (*x)[p % x->size()] - offsets[p / x->size()]; }
};
NodePositions node_positions(const statics::InfluenceLine& line, const std::vector<double>& offsets);

// Whether the line jumps: a non-zero ordinate at either end (the line is 0
// beyond them), or one abscissa listed with two different ordinates.
bool has_jumps(const statics::InfluenceLine& line);

// The ordinate approached from below (side < 0) or from above (side > 0) at
// x; a point within rounding of a node (a few units in the last place) is
// read at that node.  Needs non-decreasing abscissae.
double il_side(const statics::InfluenceLine& line, double x, int side);

// Reads of a line at side 0 or from one side: through a cursor except
// within rounding of an abscissa where the line jumps (an end whose ordinate
// is not 0, an abscissa listed with two ordinates), where il_side reads it.
// Shared read-only by the workers of a sweep.
class SideReader {
 public:
  explicit SideReader(const statics::InfluenceLine& line);
  double at(IlCursor& cursor, double x, int side) const {
    if (side == 0 || !near_jump(x)) return cursor.il_at(x);
    return il_side(line_, x, side);
  }
  // Whether a load point at one of the offsets stands within rounding of a
  // jump when the reference is at r: only there does a side read differ.
  // `jump_positions` (x_jump - offset, ascending) is made once per sweep.
  std::vector<double> jump_positions(const std::vector<double>& offsets) const;
  static bool near_any(const std::vector<double>& positions, double r);

 private:
  bool near_jump(double x) const;
  const statics::InfluenceLine& line_;
  std::vector<double> jumps_;  // ascending
};

// (hi, lo) over the node positions of `offsets`: effect(r, side, cursors)
// gives the (hi, lo) of the pattern with its reference at r, its point loads
// read at r (side 0, through the chunk's forward cursors) or approached from
// below or above (side -1, +1, through the reader).  The two sides are read
// only where a load point stands at a jump, and only inside the sweep: the reference runs from
// x_first - front to x_last - rear (its extents, both including 0), so at
// its first position nothing is approached from below and at its last
// nothing from above.  (-inf, +inf) when there is no position.
template <class F>
vlx_base::Result<Extremes, SweepError> node_extremes(const statics::InfluenceLine& line, const SideReader& reader,
                                                     const std::vector<double>& offsets, double front, double rear,
                                                     size_t min_chunk, size_t cursors, uint64_t steps,
                                                     vlx_base::StopCheck& stop, F&& effect) {
  const NodePositions at = node_positions(line, offsets);
  const std::vector<double> jumps = reader.jump_positions(offsets);
  const double first = line.x.empty() ? 0.0 : line.x.front() - front;
  const double last = line.x.empty() ? 0.0 : line.x.back() - rear;
  // Fixed blocks of positions, each keeping its own extremes in its slot:
  // merged in block order they are those of the positions in order.
  constexpr size_t kBlock = 16;
  const size_t blocks = (at.count + kBlock - 1) / kBlock;
  const Extremes none{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  std::vector<Extremes> slots(blocks, none);
  const size_t chunk = std::max<size_t>(1, min_chunk / kBlock);
  if (!for_blocks(blocks, chunk, stop, [&](size_t first_block, size_t end_block) {
        std::vector<IlCursor> c(cursors, IlCursor(line, true));
        for (size_t b = first_block; b < end_block; ++b) {
          Extremes acc = none;
          const size_t end = std::min(at.count, (b + 1) * kBlock);
          for (size_t k = b * kBlock; k < end; ++k) {
            const double r = at.at(k);
            Extremes e = effect(r, 0, c);
            if (SideReader::near_any(jumps, r))
              for (int side : {-1, 1}) {
                if (side < 0 ? !(r > first) : !(r < last)) continue;
                const Extremes s = effect(r, side, c);
                if (s.max > e.max) e.max = s.max;
                if (s.min < e.min) e.min = s.min;
              }
            if (e.max > acc.max) acc.max = e.max;
            if (e.min < acc.min) acc.min = e.min;
          }
          slots[b] = acc;
        }
      }))
    return vlx_base::Err{SweepError{steps, true}};
  Extremes out = none;
  for (const Extremes& e : slots) {
    if (e.max > out.max) out.max = e.max;
    if (e.min < out.min) out.min = e.min;
  }
  return out;
}

// The sum of load * ordinate over the axles at reference r, axle a read
// through cursors[a] at side 0, else approached from that side.
double axle_sum_at(const SideReader& line, const std::vector<std::pair<double, double>>& axles, double r, int side,
                   std::vector<IlCursor>& cursors);

// The offsets of the axles.
std::vector<double> axle_offsets(const std::vector<std::pair<double, double>>& axles);

}  // namespace vlx_analysis::traffic
