/*
 * Buckets triangles into a uniform grid of cells so that a point lookup tests a few triangles
 * instead of the whole list. TriGrid::build sizes the cells from the median triangle box, coarsens
 * them to a memory budget, then files each triangle id under the cells its box touches; candidates
 * maps a point to one cell and returns its ids. Ids are filed in ascending order, which is what
 * makes "first triangle holding the point" in at_triangles mean the lowest index. Both sides turn
 * coordinates into cells through floor_to_int, so they agree on cell borders.
 */
#include "analysis/surface/tri_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_analysis::surface {

namespace {

// Caps nx * ny at 2^40, so the product cannot overflow before the budget loop in build shrinks it.
constexpr uint64_t kMaxCellsPerAxis = uint64_t{1} << 20;

struct BoxRec {
  double min_x, max_x, min_y, max_y;
  bool finite() const {
    return std::isfinite(min_x) && std::isfinite(max_x) && std::isfinite(min_y) && std::isfinite(max_y);
  }
};

// Maps a double to an integer that sorts in IEEE total order: for negatives the low 63 bits are
// flipped, so -2.0 comes before -1.0, and -0.0 comes just before 0.0.
int64_t total_order_key(double v) {
  const int64_t b = std::bit_cast<int64_t>(v);
  return b ^ static_cast<int64_t>(static_cast<uint64_t>(b >> 63) >> 1);
}

// ceil(ext / cell), raised to 1 and lowered to 2^20.
uint64_t cell_count(double ext, double cell) {
  const double n = std::ceil(ext / cell);
  // Written negated so that a NaN quotient and a zero extent both give one cell.
  if (!(n >= 1.0)) return 1;
  if (n >= static_cast<double>(kMaxCellsPerAxis)) return kMaxCellsPerAxis;
  return static_cast<uint64_t>(n);
}

// The cell size from the sizes of the boxes: their upper median when it is
// finite and positive, else the extent spread over sqrt(T) cells.
double median_size(std::vector<double> sizes, double ext) {
  sort_total_order(sizes);
  const double med = sizes[sizes.size() / 2];
  if (std::isfinite(med) && med > 0.0) return med;
  // The floor is the smallest normal double; it keeps the divisor above zero when the extent is 0.
  return std::max(ext / std::sqrt(static_cast<double>(sizes.size())), 2.2250738585072014e-308);
}

// First and last index of the block a box [lo, hi] touches, widened by one
// cell each side and clipped to 0 .. n - 1.
std::pair<uint64_t, uint64_t> block(double lo, double hi, double origin, double cell, uint64_t n) {
  const int64_t a = floor_to_int((lo - origin) / cell);
  const int64_t b = floor_to_int((hi - origin) / cell);
  const int64_t last_cell = static_cast<int64_t>(n) - 1;
  // Clamping comes before the step of one, so a saturated index cannot overflow. With n = 10, a =
  // 3 and b = 4 the block is 2 to 5.
  const int64_t first = a < 0 ? 0 : std::max<int64_t>(std::min(a, last_cell) - 1, 0);
  const int64_t last = std::min<int64_t>(b < 0 ? 1 : std::min(b, last_cell) + 1, last_cell);
  return {static_cast<uint64_t>(first), static_cast<uint64_t>(last)};
}

uint64_t clamp_cell(double v, double origin, double cell, uint64_t n) {
  const int64_t k = floor_to_int((v - origin) / cell);
  if (k < 0) return 0;
  if (static_cast<uint64_t>(k) > n - 1) return n - 1;
  return static_cast<uint64_t>(k);
}

}  // namespace

// Saturates instead of casting directly, since converting NaN or an out-of-range double to int64_t
// is undefined; the upper literal rounds to 2^63.
int64_t floor_to_int(double v) {
  const double f = std::floor(v);
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

// A plain < is no strict weak ordering once NaN is present, and std::sort requires one.
void sort_total_order(std::vector<double>& v) {
  std::sort(v.begin(), v.end(), [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

TriGrid TriGrid::build(const std::vector<Point2>& points, const std::vector<TriIds>& triangles) {
  TriGrid g;
  const size_t t_count = triangles.size();
  if (t_count == 0) {
    g.cells.assign(1, {});
    return g;
  }
  if (t_count > std::numeric_limits<uint32_t>::max())
    vlx_base::panic(vlx_text::format("C10 grid index stores triangle ids as u32; got {}", t_count));

  std::vector<BoxRec> boxes(t_count);
  double gx0 = std::numeric_limits<double>::infinity(), gx1 = -gx0, gy0 = gx0, gy1 = -gx0;
  for (size_t k = 0; k < t_count; ++k) {
    const auto& t = triangles[k];
    const Point2 &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
    BoxRec r{std::min(std::min(a.first, b.first), c.first), std::max(std::max(a.first, b.first), c.first),
             std::min(std::min(a.second, b.second), c.second), std::max(std::max(a.second, b.second), c.second)};
    boxes[k] = r;
    if (r.finite()) {
      gx0 = std::min(gx0, r.min_x);
      gx1 = std::max(gx1, r.max_x);
      gy0 = std::min(gy0, r.min_y);
      gy1 = std::max(gy1, r.max_y);
    }
  }
  if (!(std::isfinite(gx0) && std::isfinite(gx1) && std::isfinite(gy0) && std::isfinite(gy1))) {
    // The dimensions keep their defaults here, so those must describe a single cell for candidates
    // to index this one.
    g.cells.assign(1, {});
    for (size_t k = 0; k < t_count; ++k) g.cells[0].push_back(static_cast<uint32_t>(k));
    return g;
  }

  g.x0 = gx0;
  g.y0 = gy0;
  const double ext_x = gx1 - gx0, ext_y = gy1 - gy0;
  std::vector<double> widths(t_count), heights(t_count);
  for (size_t k = 0; k < t_count; ++k) {
    widths[k] = boxes[k].max_x - boxes[k].min_x;
    heights[k] = boxes[k].max_y - boxes[k].min_y;
  }
  g.cell_w = median_size(std::move(widths), ext_x);
  g.cell_h = median_size(std::move(heights), ext_y);
  g.nx = cell_count(ext_x, g.cell_w);
  g.ny = cell_count(ext_y, g.cell_h);
  const double budget = static_cast<double>(std::max<uint64_t>(4 * static_cast<uint64_t>(t_count), 64));
  while (static_cast<double>(g.nx * g.ny) > budget) {
    // With 10 triangles the budget is 64, so a 16 by 16 grid gives f = 2 and ends at 8 by 8. The
    // minimum of 1.05 guarantees progress when rounding up holds the counts.
    const double f = std::max(std::sqrt(static_cast<double>(g.nx * g.ny) / budget), 1.05);
    g.cell_w *= f;
    g.cell_h *= f;
    g.nx = cell_count(ext_x, g.cell_w);
    g.ny = cell_count(ext_y, g.cell_h);
  }
  g.cells.assign(g.nx * g.ny, {});

  const double tol = std::max(ext_x, ext_y) * 1e-9;
  for (size_t k = 0; k < t_count; ++k) {
    const BoxRec& r = boxes[k];
    const uint32_t id = static_cast<uint32_t>(k);
    // Triangles tiny against the whole extent, or without a finite box, go into every cell rather
    // than rely on rounded cell indices.
    if (!r.finite() || tol > std::max(r.max_x - r.min_x, r.max_y - r.min_y)) {
      for (auto& cell : g.cells) cell.push_back(id);
      continue;
    }
    const auto [c0, c1] = block(r.min_x, r.max_x, g.x0, g.cell_w, g.nx);
    const auto [r0, r1] = block(r.min_y, r.max_y, g.y0, g.cell_h, g.ny);
    for (uint64_t row = r0; row <= r1; ++row)
      for (uint64_t col = c0; col <= c1; ++col) g.cells[row * g.nx + col].push_back(id);
  }
  return g;
}

// A point outside the extent reads the nearest border cell, so callers must still test each id for
// containment.
const std::vector<uint32_t>& TriGrid::candidates(double x, double y) const {
  const uint64_t col = clamp_cell(x, x0, cell_w, nx);
  const uint64_t row = clamp_cell(y, y0, cell_h, ny);
  return cells[row * nx + col];
}

}  // namespace vlx_analysis::surface
