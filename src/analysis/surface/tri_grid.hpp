// A uniform grid of cells over a triangle set, each cell listing (in
// ascending id order) the triangles whose bounding box, widened by one cell
// each side, touches it.  Cells are sized on the median triangle box, and
// their number is held to max(4 T, 64).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vlx_analysis::surface {

using Point2 = std::pair<double, double>;
using TriIds = std::array<size_t, 3>;

struct TriGrid {
  std::vector<std::vector<uint32_t>> cells;  // row r, column c at r * nx + c
  double x0 = 0.0, y0 = 0.0;
  double cell_w = 1.0, cell_h = 1.0;
  uint64_t nx = 1, ny = 1;

  // Indexes `triangles` over `points`.  A triangle count beyond u32 ids is a
  // broken invariant (the panic).
  static TriGrid build(const std::vector<Point2>& points, const std::vector<TriIds>& triangles);

  // The id list of the cell holding (x, y), the point clamped into the grid.
  const std::vector<uint32_t>& candidates(double x, double y) const;
};

// floor(v) as a saturating signed integer, NaN read as 0.
int64_t floor_to_int(double v);

// Sorts ascending in IEEE total order (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN).
void sort_total_order(std::vector<double>& v);

}  // namespace vlx_analysis::surface
