// Planar Delaunay triangulation by incremental insertion (Bowyer-Watson
// cavities on a map of directed edges), the points inserted along a Hilbert
// curve laid over their bounding box.  A pure function of its input: equal
// points give equal triangles, bit for bit.  The scattered influence surface
// and the fibre mesher of the section tools both triangulate through it, so
// it depends on nothing but the standard library.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vlx_geometry {

using Point2 = std::pair<double, double>;
// Three point indices, counter-clockwise.
using Triangle = std::array<size_t, 3>;

// The order in which delaunay_hilbert inserts the points: ascending key along
// a Hilbert curve of order 16 over the square box anchored at the smallest
// coordinates, equal keys by ascending index.  Empty for no points.
std::vector<size_t> hilbert_insertion_order(const std::vector<Point2>& points);

// The Hilbert key of cell (qx, qy) of a 65536 x 65536 grid: (0, 0) -> 0,
// (1, 0) -> 1, (1, 1) -> 2, (0, 1) -> 3, ..., (65535, 0) -> 2^32 - 1.
uint32_t hilbert_key(uint32_t qx, uint32_t qy);

// Triangulates `points`, inserting them in the order of `order` (each index
// below points.size()).  The triangles come in the order of the working list
// at the end, each in its stored counter-clockwise vertex order.  Fewer than
// three points give no triangle; a point equal to an earlier-inserted one is
// left out of every triangle, and so are points where nothing is cut.
std::vector<Triangle> delaunay_core(const std::vector<Point2>& points, const std::vector<size_t>& order);

// delaunay_core in Hilbert order, each triangle rotated (cyclic order kept)
// to put its smallest index first, the list sorted ascending.
std::vector<Triangle> delaunay_hilbert(const std::vector<Point2>& points);

}  // namespace vlx_geometry
