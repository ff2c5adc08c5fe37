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

// The compass search from position k for the largest sign * effect.
double climb(const ScanPositions& p, size_t k, double sign, const std::function<double(double, double)>& effect,
             double start) {
  const double x0 = p.x_start, x1 = p.x(p.nx - 1), y0 = p.y_start, y1 = p.y(p.ny - 1);
  double x = p.x(k / p.ny), y = p.y(k % p.ny), best = sign * start;
  // A quarter of a scan step first: each start climbs the peak beside it
  // (the best move of a longer step can leap over a node's kink into the
  // basin of the next start, a tandem over a pier 0.3 % short).
  double sx = 0.25 * std::fabs(p.hx), sy = 0.25 * std::fabs(p.hy);
  const double ex = std::fabs(x1 - x0), ey = std::fabs(y1 - y0);
  const double end_x = 1e-7 * std::max(ex, ey), end_y = end_x;
  // The axes, the diagonals and the directions between them.
  static constexpr double kDir[16][2] = {{1, 0},    {-1, 0},    {0, 1},    {0, -1},   {1, 1},     {-1, -1},
                                         {1, -1},   {-1, 1},    {1, 0.5},  {-1, -0.5}, {0.5, 1},  {-0.5, -1},
                                         {1, -0.5}, {-1, 0.5},  {0.5, -1}, {-0.5, 1}};
  for (int round = 0; round < kMaxRounds && (sx > end_x || sy > end_y); ++round) {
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
  }
  return sign * best;
}

}  // namespace

std::optional<Extremes> refined_extremes(const ScanPositions& p, const std::vector<double>& slots,
                                         const std::function<double(double, double)>& effect,
                                         vlx_base::StopCheck& stop) {
  ExtremeAccumulator acc;
  for (double v : slots) acc.add(v);
  if (stop.requested()) return std::nullopt;
  std::vector<size_t> up = starts(p, slots, 1.0), down = starts(p, slots, -1.0);
  const size_t n = up.size() + down.size();
  std::vector<double> found(n);
  vlx_pool::parallel_for(n, [&](size_t i) {
    const bool hi = i < up.size();
    const size_t k = hi ? up[i] : down[i - up.size()];
    found[i] = climb(p, k, hi ? 1.0 : -1.0, effect, slots[k]);
  });
  if (stop.requested()) return std::nullopt;
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(found[i])) continue;
    if (i < up.size()) acc.e.max = std::fmax(acc.e.max, found[i]);
    else acc.e.min = std::fmin(acc.e.min, found[i]);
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
