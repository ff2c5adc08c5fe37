#include "analysis/surface/wheel_scan.hpp"

#include <cmath>
#include <limits>

#include "analysis/position_scan.hpp"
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

WheelPattern mirrored(const WheelPattern& wheels) {
  WheelPattern out = wheels;
  for (Wheel& w : out) w.dx = -w.dx;
  return out;
}

Extremes more_onerous(const Extremes& a, const Extremes& b) { return {std::fmax(a.max, b.max), std::fmin(a.min, b.min)}; }

}  // namespace vlx_analysis::surface
