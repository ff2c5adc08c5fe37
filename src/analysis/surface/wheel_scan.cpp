#include "analysis/surface/wheel_scan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/position_scan.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::surface {

std::string ScanError::message() const {
  if (stopped) return "scan interrupted";
  return vlx_text::format(
      "steps_x = {} and steps_y = {} are too large: a scan evaluates (steps_x + 1) * (steps_y + 1) positions",
      steps_x, steps_y);
}

vlx_base::Result<ScanPositions, ScanError> scan_positions(const WheelPattern& wheels, double x_lo, double x_hi,
                                                          double y_lo, double y_hi, uint64_t steps_x,
                                                          uint64_t steps_y) {
  double dx_min = 0.0, dx_max = 0.0, dy_min = 0.0, dy_max = 0.0;
  for (const Wheel& w : wheels) {
    if (w.dx < dx_min) dx_min = w.dx;
    if (w.dx > dx_max) dx_max = w.dx;
    if (w.dy < dy_min) dy_min = w.dy;
    if (w.dy > dy_max) dy_max = w.dy;
  }
  const uint64_t sx = steps_x == 0 ? 1 : steps_x;
  const uint64_t sy = steps_y == 0 ? 1 : steps_y;
  ScanPositions p;
  uint64_t count = 0;
  if (__builtin_add_overflow(sx, uint64_t{1}, &p.nx) || __builtin_add_overflow(sy, uint64_t{1}, &p.ny) ||
      __builtin_mul_overflow(p.nx, p.ny, &count) || !positions_fit(count))
    return vlx_base::Err{ScanError{steps_x, steps_y}};
  p.count = static_cast<size_t>(count);
  p.x_start = x_lo - dx_max;
  p.hx = ((x_hi - dx_min) - p.x_start) / static_cast<double>(sx);
  p.y_start = y_lo - dy_max;
  p.hy = ((y_hi - dy_min) - p.y_start) / static_cast<double>(sy);
  return p;
}

namespace {

// Starts per sense: enough to catch a peak that a neighbouring bump tops on
// the sampled positions.
constexpr size_t kStarts = 16;
// Moves of a search before it stops climbing, whatever its step.
constexpr int kMaxRounds = 2000;

// The positions that top (sign +1) or bottom (-1) each of their sampled
// neighbours, at most kStarts, and the kStarts best positions whatever
// their neighbours (a peak beside a node whose sample is topped by the
// sample of the next peak), the best first (ties in position order).
std::vector<size_t> starts(const ScanPositions& p, const std::vector<double>& slots, double sign) {
  auto better = [&](size_t a, size_t b) { return sign * slots[a] > sign * slots[b]; };
  std::vector<size_t> best;
  for (size_t k = 0; k < slots.size(); ++k)
    if (!std::isnan(slots[k])) best.push_back(k);
  const size_t keep = std::min(best.size(), kStarts);
  std::partial_sort(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(keep), best.end(),
                    [&](size_t a, size_t b) { return better(a, b) || (!better(b, a) && a < b); });
  best.resize(keep);
  std::vector<size_t> out;
  for (uint64_t ix = 0; ix < p.nx; ++ix)
    for (uint64_t iy = 0; iy < p.ny; ++iy) {
      const double v = sign * slots[ix * p.ny + iy];
      if (std::isnan(v)) continue;
      bool top = true;
      for (int ax = -1; ax <= 1 && top; ++ax)
        for (int ay = -1; ay <= 1 && top; ++ay) {
          if (ax == 0 && ay == 0) continue;
          const int64_t jx = static_cast<int64_t>(ix) + ax, jy = static_cast<int64_t>(iy) + ay;
          if (jx < 0 || jy < 0 || jx >= static_cast<int64_t>(p.nx) || jy >= static_cast<int64_t>(p.ny)) continue;
          const double w = sign * slots[static_cast<uint64_t>(jx) * p.ny + static_cast<uint64_t>(jy)];
          if (w > v) top = false;
        }
      if (top) out.push_back(ix * p.ny + iy);
    }
  std::stable_sort(out.begin(), out.end(), better);
  if (out.size() > kStarts) out.resize(kStarts);
  for (size_t k : best)
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  return out;
}

// The compass search from position k for the largest sign * effect, kept
// between rounds so that it can be run a few rounds at a time.
struct Climb {
  double sign = 1.0;
  double x = 0.0, y = 0.0, best = 0.0;
  double sx = 0.0, sy = 0.0, end = 0.0;
  int rounds = 0;

  Climb(const ScanPositions& p, size_t k, double sign_, double start) : sign(sign_) {
    x = p.x(k / p.ny);
    y = p.y(k % p.ny);
    best = sign * start;
    // A quarter of a scan step first: each start climbs the peak beside it
    // (the best move of a longer step can leap over a node's kink into the
    // basin of the next start, a tandem over a pier 0.3 % short).
    sx = 0.25 * std::fabs(p.hx);
    sy = 0.25 * std::fabs(p.hy);
    end = 1e-7 * std::max(std::fabs(p.x(p.nx - 1) - p.x_start), std::fabs(p.y(p.ny - 1) - p.y_start));
    if (std::isnan(best)) rounds = kMaxRounds;
  }

  bool done() const { return rounds >= kMaxRounds || !(sx > end || sy > end); }

  // One round: the best of the moves by the current steps, or the steps halved.
  void round(const ScanPositions& p, const std::function<double(double, double)>& effect) {
    const double x0 = p.x_start, x1 = p.x(p.nx - 1), y0 = p.y_start, y1 = p.y(p.ny - 1);
    // The axes, the diagonals and the directions between them.
    static constexpr double kDir[16][2] = {{1, 0},    {-1, 0},    {0, 1},    {0, -1},   {1, 1},     {-1, -1},
                                           {1, -1},   {-1, 1},    {1, 0.5},  {-1, -0.5}, {0.5, 1},  {-0.5, -1},
                                           {1, -0.5}, {-1, 0.5},  {0.5, -1}, {-0.5, 1}};
    double bx = x, by = y, bv = best;
    for (const auto& d : kDir) {
      const double cx = std::clamp(x + d[0] * sx, std::min(x0, x1), std::max(x0, x1));
      const double cy = std::clamp(y + d[1] * sy, std::min(y0, y1), std::max(y0, y1));
      if (cx == x && cy == y) continue;
      const double v = sign * effect(cx, cy);
      if (v > bv) {
        bv = v;
        bx = cx;
        by = cy;
      }
    }
    if (bv > best) {
      best = bv;
      x = bx;
      y = by;
    } else {
      sx *= 0.5;
      sy *= 0.5;
    }
    ++rounds;
  }
};

// Rounds of every search between two looks at the stop check.
constexpr int kRoundsPerWave = 8;

}  // namespace

std::optional<Extremes> refined_extremes(const ScanPositions& p, const std::vector<double>& slots,
                                         const std::function<double(double, double)>& effect,
                                         vlx_base::StopCheck& stop) {
  ExtremeAccumulator acc;
  for (double v : slots) acc.add(v);
  if (stop.requested()) return std::nullopt;
  std::vector<size_t> up = starts(p, slots, 1.0), down = starts(p, slots, -1.0);
  std::vector<Climb> climbs;
  climbs.reserve(up.size() + down.size());
  for (size_t k : up) climbs.emplace_back(p, k, 1.0, slots[k]);
  for (size_t k : down) climbs.emplace_back(p, k, -1.0, slots[k]);
  // Each search runs on its own (one slot each) a few rounds at a time, the
  // stop check asked between the waves: a search's moves do not depend on
  // the waves nor on the number of workers.
  for (;;) {
    std::vector<size_t> running;
    for (size_t i = 0; i < climbs.size(); ++i)
      if (!climbs[i].done()) running.push_back(i);
    if (running.empty()) break;
    if (stop.requested()) return std::nullopt;
    vlx_pool::parallel_for(running.size(), [&](size_t q) {
      Climb& c = climbs[running[q]];
      for (int r = 0; r < kRoundsPerWave && !c.done(); ++r) c.round(p, effect);
    });
  }
  for (const Climb& c : climbs) {
    const double v = c.sign * c.best;
    if (std::isnan(v)) continue;
    if (c.sign > 0.0) acc.e.max = std::fmax(acc.e.max, v);
    else acc.e.min = std::fmin(acc.e.min, v);
  }
  return acc.e;
}

WheelPattern mirrored(const WheelPattern& wheels) {
  WheelPattern out = wheels;
  for (Wheel& w : out) w.dx = -w.dx;
  return out;
}

Extremes more_onerous(const Extremes& a, const Extremes& b) { return {std::fmax(a.max, b.max), std::fmin(a.min, b.min)}; }

}  // namespace vlx_analysis::surface
