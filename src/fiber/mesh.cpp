/*
 * Divides a convex, counter-clockwise section polygon into one Voronoi cell per germ and records
 * how the cells touch each other and the outline. Germs may come from a regular grid laid over the
 * polygon or from the caller. The build validates its input first, because the later steps divide
 * by edge lengths and rely on the winding. It then finds candidate neighbours by Delaunay
 * triangulation, clips the polygon into cells, compares the summed cell areas with the polygon
 * area, and finally turns the cells into links and boundary facets. A stop request is polled
 * between and inside the long steps and surfaces as an Interrupted error.
 */
#include "fiber/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/panic.hpp"
#include "fiber/mesh_steps.hpp"
#include "geometry/delaunay.hpp"
#include "text/format.hpp"

namespace vlx_fiber::mesh {

using vlx_base::Err;
using K = MeshError::Kind;

namespace {

double cross(double ay, double az, double by, double bz) { return ay * bz - az * by; }

// p strictly left of edge k (no tolerance).
bool strictly_inside(const std::vector<Point>& poly, const Point& p) {
  // Needs a convex polygon in counter-clockwise order; with clockwise order an interior point
  // fails too. A point on an edge gives a cross product of 0 and counts as outside, as does a NaN
  // coordinate, because the comparison is negated.
  const size_t n = poly.size();
  for (size_t k = 0; k < n; ++k) {
    const Point &a = poly[k], &b = poly[(k + 1) % n];
    if (!(cross(b.first - a.first, b.second - a.second, p.first - a.first, p.second - a.second) > 0.0)) return false;
  }
  return true;
}

// Twice the signed area.
double shoelace(const std::vector<Point>& poly) {
  // Positive for counter-clockwise order: the unit square gives 2, and -2 when reversed.
  double s = 0.0;
  for (size_t k = 0; k < poly.size(); ++k) {
    const Point &a = poly[k], &b = poly[(k + 1) % poly.size()];
    s += cross(a.first, a.second, b.first, b.second);
  }
  return s;
}

// Cross product of the edges entering and leaving vertex k, positive for a left turn: (0,0),
// (1,0), (1,1) gives 1 at the middle vertex. k may equal n, which wraps to vertex 0, and adding n
// before subtracting 1 keeps the unsigned index from underflowing at k = 0.
double turn(const std::vector<Point>& poly, size_t k) {
  const size_t n = poly.size();
  const Point &p = poly[(k + n - 1) % n], &c = poly[k % n], &q = poly[(k + 1) % n];
  return cross(c.first - p.first, c.second - p.second, q.first - p.first, q.second - p.second);
}

bool finite(const Point& p) { return std::isfinite(p.first) && std::isfinite(p.second); }

MeshError error(K k, size_t a = 0, size_t b = 0) { return MeshError{k, a, b, 0.0}; }

}  // namespace

// first and second are read as germ indices for GermOutside and Coincident, and spacing for
// TooManyCells; the other kinds use none of them.
std::string MeshError::message() const {
  switch (kind) {
    case K::NoGerm:
      return "fiber mesh needs at least one germ";
    case K::NonFinite:
      return "non-finite coordinate or parameter";
    case K::Degenerate:
      return "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)";
    case K::Clockwise:
      return "section polygon must be counter-clockwise";
    case K::NonConvex:
      return "section polygon must be convex (decompose non-convex sections)";
    case K::GermOutside:
      return vlx_text::format("germ {} is outside or on the boundary of the section polygon", first);
    case K::Coincident:
      return vlx_text::format("germs {} and {} (nearly) coincide", first, second);
    case K::TilingInvariant:
      return "Voronoi tiling invariant violated: Σ fiber areas ≠ section area (geometry bug)";
    case K::Interrupted:
      return "interrupted";
    case K::TooManyCells:
      // The limit in this text is a literal, so a change to kMaxGridCells has to be repeated here.
      return vlx_text::format(
          "germ spacing {} asks for more than 10000000 grid cells over the section polygon (increase the spacing)",
          spacing);
  }
  return {};
}

// Returns the centres of a regular grid over the bounding box that fall strictly inside the
// polygon, row by row in z and by rising y within a row. A bad spacing panics instead of returning
// an error.
vlx_base::Result<std::vector<Point>, MeshError> grid_germs(const std::vector<Point>& polygon, double spacing) {
  if (!(std::isfinite(spacing) && spacing > 0.0))
    vlx_base::panic(vlx_text::format("germ spacing must be finite and > 0, got {}", spacing));
  if (polygon.empty()) return std::vector<Point>{};
  double y0 = polygon[0].first, y1 = y0, z0 = polygon[0].second, z1 = z0;
  for (const auto& [y, z] : polygon) {
    y0 = std::fmin(y0, y);
    y1 = std::fmax(y1, y);
    z0 = std::fmin(z0, z);
    z1 = std::fmax(z1, z);
  }
  const double ey = y1 - y0, ez = z1 - z0;
  // A flat or non-finite box gives an empty list, not an error.
  if (!(std::isfinite(ey) && ey > 0.0 && std::isfinite(ez) && ez > 0.0)) return std::vector<Point>{};
  // Rounding up makes the spacing an upper bound: an extent of 1.0 with spacing 0.3 gives 4 cells
  // of 0.25.
  const double fy = std::max(std::ceil(ey / spacing), 1.0), fz = std::max(std::ceil(ez / spacing), 1.0);
  // The cell count in floating point first: a tiny spacing must not hang
  // the call, exhaust memory or wrap the product.
  if (!(fy * fz <= kMaxGridCells)) return Err{MeshError{K::TooManyCells, 0, 0, spacing}};
  // Both factors are at least 1, so the bound on their product also bounds each one and the casts
  // cannot overflow.
  const size_t ny = static_cast<size_t>(fy), nz = static_cast<size_t>(fz);
  const double dy = ey / static_cast<double>(ny), dz = ez / static_cast<double>(nz);
  std::vector<Point> out;
  for (size_t r = 0; r < nz; ++r) {
    const double z = z0 + (static_cast<double>(r) + 0.5) * dz;
    for (size_t c = 0; c < ny; ++c) {
      const Point p{y0 + (static_cast<double>(c) + 0.5) * dy, z};
      if (strictly_inside(polygon, p)) out.push_back(p);
    }
  }
  return out;
}

vlx_base::Result<FiberMesh, MeshError> FiberMesh::build(const std::vector<Point>& polygon,
                                                        const std::vector<Point>& germs, double min_facet,
                                                        vlx_base::StopCheck& stop) {
  // Must come first: NaN makes the comparisons below false, so it would slip past several of them.
  if (!std::all_of(polygon.begin(), polygon.end(), finite) || !std::all_of(germs.begin(), germs.end(), finite) ||
      !std::isfinite(min_facet))
    return Err{error(K::NonFinite)};
  const size_t n = polygon.size();
  if (n < 3) return Err{error(K::Degenerate)};
  const double h = steps::box_diagonal(polygon);
  if (h == 0.0) return Err{error(K::Degenerate)};
  const double s = shoelace(polygon);
  // Tolerances scale with the box diagonal h, lengths by h and areas by h squared, so the verdict
  // does not depend on the units used.
  if (std::fabs(s) <= 1e-12 * h * h) return Err{error(K::Degenerate)};
  if (s < 0.0) return Err{error(K::Clockwise)};
  for (size_t k = 1; k <= n; ++k) {
    const Point &p = polygon[k - 1], &c = polygon[k % n];
    const double dy = c.first - p.first, dz = c.second - p.second;
    if (std::sqrt(dy * dy + dz * dz) <= 1e-12 * h) return Err{error(K::Degenerate)};
    // The small negative allowance lets collinear vertices through, along with round-off on
    // straight runs.
    if (turn(polygon, k) < -1e-12 * h * h) return Err{error(K::NonConvex)};
  }
  if (germs.empty()) return Err{error(K::NoGerm)};
  for (size_t i = 0; i < germs.size(); ++i)
    if (!strictly_inside(polygon, germs[i])) return Err{error(K::GermOutside, i)};
  {
    std::vector<size_t> order(germs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting by y lets the sweep below stop at the first germ more than tol away in y, instead of
    // testing every pair. The index tie-break gives exact duplicates a fixed order.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return germs[a] != germs[b] ? germs[a] < germs[b] : a < b;
    });
    const double tol = 1e-9 * h;
    for (size_t p = 0; p < order.size(); ++p)
      for (size_t q = p + 1; q < order.size() && germs[order[q]].first - germs[order[p]].first <= tol; ++q) {
        const double dy = germs[order[q]].first - germs[order[p]].first;
        const double dz = germs[order[q]].second - germs[order[p]].second;
        if (dy * dy + dz * dz <= tol * tol)
          return Err{error(K::Coincident, std::min(order[p], order[q]), std::max(order[p], order[q]))};
      }
  }

  const auto neighbours = steps::delaunay_neighbours(germs, stop);
  if (stop.requested()) return Err{error(K::Interrupted)};
  const auto cells = steps::clip_cells(polygon, germs, neighbours, stop);
  // Has to precede the area check, since an interrupted clip leaves cells unfilled and would be
  // reported as a tiling failure.
  if (stop.requested()) return Err{error(K::Interrupted)};
  double total = 0.0;
  for (const auto& c : cells) total += c.area;
  const double area = s / 2.0;
  // Lost or overlapping cells show up here as a relative area error above 1e-4.
  if (std::fabs(total - area) > 1e-4 * area) return Err{error(K::TilingInvariant)};

  FiberMesh mesh;
  mesh.polygon = polygon;
  mesh.germs = germs;
  // The floor keeps zero-length facets out even when the caller passes zero or a negative value.
  mesh.min_facet = std::max(min_facet, 1e-12 * h);
  // connect reads the polygon and germs from the mesh, so they must be set before this call.
  steps::connect(mesh, cells, mesh.min_facet);
  return mesh;
}

double FiberMesh::total_area() const {
  double a = 0.0;
  for (double x : areas) a += x;
  return a;
}

namespace steps {

// Needs at least one point; build has already rejected shorter polygons.
double box_diagonal(const std::vector<Point>& poly) {
  double y0 = poly[0].first, y1 = y0, z0 = poly[0].second, z1 = z0;
  for (const auto& [y, z] : poly) {
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
    z0 = std::min(z0, z);
    z1 = std::max(z1, z);
  }
  return std::sqrt((y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
}

std::vector<std::set<size_t>> delaunay_neighbours(const std::vector<Point>& germs, vlx_base::StopCheck& stop) {
  std::vector<std::set<size_t>> nb(germs.size());
  const auto tris = vlx_geometry::delaunay_hilbert(germs);
  // Without triangles, as with one or two germs, every other germ becomes a neighbour. Clipping
  // against extra germs does not change a cell, it only costs quadratic time.
  if (tris.empty()) {
    for (size_t i = 0; i < germs.size() && !stop.requested(); ++i)
      for (size_t j = 0; j < germs.size(); ++j)
        if (i != j) nb[i].insert(j);
    return nb;
  }
  for (const auto& t : tris)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        if (a != b) nb[t[a]].insert(t[b]);
  return nb;
}

namespace {

// A cell vertex and the label of the cell edge that starts at it: polygon
// edge k as -(k + 1), neighbour j as j.
struct Vertex {
  double y, z;
  long long label;
};

}  // namespace

// Each cell starts as the whole polygon and is cut by the perpendicular bisector towards each
// neighbour, keeping the side nearer its own germ. Labels travel with the vertices, so each final
// edge still knows which polygon edge or germ made it.
std::vector<Cell> clip_cells(const std::vector<Point>& polygon, const std::vector<Point>& germs,
                             const std::vector<std::set<size_t>>& neighbours, vlx_base::StopCheck& stop) {
  std::vector<Cell> cells(germs.size());
  std::vector<Vertex> cell, next;
  for (size_t i = 0; i < germs.size(); ++i) {
    if (stop.requested()) break;
    cell.clear();
    for (size_t k = 0; k < polygon.size(); ++k)
      cell.push_back({polygon[k].first, polygon[k].second, -static_cast<long long>(k) - 1});
    const Point& gi = germs[i];
    bool abandoned = false;
    for (size_t j : neighbours[i]) {
      const Point& gj = germs[j];
      const double dy = gj.first - gi.first, dz = gj.second - gi.second;
      const double my = (gi.first + gj.first) * 0.5, mz = (gi.second + gj.second) * 0.5;
      next.clear();
      for (size_t t = 0; t < cell.size(); ++t) {
        const Vertex& a = cell[t];
        const Vertex& b = cell[(t + 1) % cell.size()];
        // Signed position relative to the bisector: zero or negative means at least as near to
        // germ i as to germ j.
        const double sa = (a.y - my) * dy + (a.z - mz) * dz;
        const double sb = (b.y - my) * dy + (b.z - mz) * dz;
        if (sa <= 0.0) {
          next.push_back(a);
          if (sb > 0.0) {
            // The signs differ, so the divisor is not zero. With germs at y = 0 and 2, an edge
            // from y = 0 to 3 gives sa = -2, sb = 4, f = 1/3 and a cut at y = 1. The new vertex
            // starts the edge along the bisector, hence label j.
            const double f = sa / (sa - sb);
            next.push_back({a.y + f * (b.y - a.y), a.z + f * (b.z - a.z), static_cast<long long>(j)});
          }
        } else if (sb <= 0.0) {
          const double f = sa / (sa - sb);
          // Coming back in, the remainder still lies on the old edge, so it keeps that label.
          next.push_back({a.y + f * (b.y - a.y), a.z + f * (b.z - a.z), a.label});
        }
      }
      std::swap(cell, next);
      if (cell.size() <= 2) {
        abandoned = true;
        break;
      }
    }
    if (abandoned) continue;
    Cell& c = cells[i];
    double twice = 0.0;
    for (size_t t = 0; t < cell.size(); ++t) {
      const Vertex& a = cell[t];
      const Vertex& b = cell[(t + 1) % cell.size()];
      twice += cross(a.y, a.z, b.y, b.z);
      const double ly = b.y - a.y, lz = b.z - a.z, l2 = ly * ly + lz * lz;
      // A vertex exactly on a bisector is emitted twice, which leaves a zero-length edge to skip.
      if (!(l2 > 0.0)) continue;
      const double len = std::sqrt(l2);
      if (a.label >= 0)
        c.to_germ[static_cast<size_t>(a.label)] += len;
      else
        c.on_edge[static_cast<size_t>(-a.label - 1)] += len;
    }
    c.area = 0.5 * twice;
  }
  return cells;
}

// Neighbour lists keep every clipped length, while links and boundary facets drop those below
// min_facet_eff.
void connect(FiberMesh& mesh, const std::vector<Cell>& cells, double min_facet_eff) {
  const auto& g = mesh.germs;
  const auto& poly = mesh.polygon;
  mesh.areas.resize(cells.size());
  mesh.on_boundary.assign(cells.size(), false);
  mesh.neighbours.assign(cells.size(), {});
  std::map<std::pair<size_t, size_t>, std::pair<double, double>> slots;
  for (size_t i = 0; i < cells.size(); ++i) {
    mesh.areas[i] = cells[i].area;
    for (const auto& [j, len] : cells[i].to_germ) {
      mesh.neighbours[i].push_back({j, len});
      // Both cells measure their shared facet separately, and the pair is keyed with the smaller
      // index first. A side that reports nothing stays 0, so lengths 0.4 and 0 average to 0.2
      // below.
      auto& s = slots[{std::min(i, j), std::max(i, j)}];
      (i < j ? s.first : s.second) = len;
    }
  }
  mesh.links.clear();
  for (const auto& [key, s] : slots) {
    const double facet = (s.first + s.second) * 0.5;
    if (!(facet >= min_facet_eff)) continue;
    const double dy = g[key.second].first - g[key.first].first, dz = g[key.second].second - g[key.first].second;
    mesh.links.push_back({key.first, key.second, facet, std::sqrt(dy * dy + dz * dz)});
  }
  mesh.boundary_facets.clear();
  const size_t n = poly.size();
  for (size_t i = 0; i < cells.size(); ++i)
    for (const auto& [k, len] : cells[i].on_edge) {
      if (!(len >= min_facet_eff)) continue;
      const Point &a = poly[k], &b = poly[(k + 1) % n];
      const double ey = b.first - a.first, ez = b.second - a.second;
      // Perpendicular distance from germ to edge line, positive because the germ is strictly
      // inside: edge (0,0) to (2,0) and germ (1,0.5) give 1 / 2 = 0.5.
      const double dist = cross(ey, ez, g[i].first - a.first, g[i].second - a.second) / std::sqrt(ey * ey + ez * ez);
      mesh.boundary_facets.push_back({i, k, len, dist});
      mesh.on_boundary[i] = true;
    }
}

}  // namespace steps

}  // namespace vlx_fiber::mesh
