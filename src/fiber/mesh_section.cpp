// FiberMesh::build_section: a convex polygon is meshed whole; any other
// simple polygon is cut into triangles by ear clipping, each triangle
// meshed apart from its own grid germs, and the pieces concatenated with
// their seams left adiabatic (no link and no boundary facet across them).
#include <algorithm>
#include <array>
#include <cmath>

#include "fiber/mesh.hpp"
#include "fiber/mesh_steps.hpp"

namespace vlx_fiber::mesh {

using vlx_base::Err;
using K = MeshError::Kind;

namespace {

// Twice the signed area of triangle o, a, b: positive for a left turn at a, zero when collinear.
// (0,0), (1,0), (0,1) gives 1.
double cross(const Point& o, const Point& a, const Point& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

using Tri = std::array<size_t, 3>;

// Ear clipping on the remaining vertex indices; the rest is fanned from the
// first remaining vertex when a full scan finds no ear.
std::vector<Tri> ear_clip(const std::vector<Point>& p) {
  const size_t n = p.size();
  std::vector<size_t> rem(n);
  for (size_t i = 0; i < n; ++i) rem[i] = i;
  std::vector<Tri> tris;
  // Each pass clips one ear, so this stops at n - 3 triangles with three vertices left for the
  // last push. A pentagon gives two ears plus that one.
  while (tris.size() + 3 < n) {
    bool cut = false;
    for (size_t l = 0; l < rem.size() && !cut; ++l) {
      const size_t prev = rem[(l + rem.size() - 1) % rem.size()], cur = rem[l], next = rem[(l + 1) % rem.size()];
      const Point &u = p[prev], &v = p[cur], &w = p[next];
      if (!(cross(u, v, w) > 0.0)) continue;
      bool ear = true;
      for (size_t r : rem) {
        if (r == prev || r == cur || r == next) continue;
        // The >= makes a vertex lying on the candidate's border block it as well, so an ear never
        // touches another remaining vertex.
        if (cross(u, v, p[r]) >= 0.0 && cross(v, w, p[r]) >= 0.0 && cross(w, u, p[r]) >= 0.0) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      tris.push_back({prev, cur, next});
      rem.erase(rem.begin() + static_cast<std::ptrdiff_t>(l));
      cut = true;
    }
    if (!cut) {
      // The fan also brings the count to n - 2, but its triangles may run clockwise; the caller
      // reorients them, and its area check refuses a fan that overlaps itself.
      for (size_t m = 2; m < rem.size(); ++m) tris.push_back({rem[0], rem[m - 1], rem[m]});
      return tris;
    }
  }
  if (rem.size() == 3) tris.push_back({rem[0], rem[1], rem[2]});
  return tris;
}

// A piece too small or thin to hold a strictly inside cell centre still gets one fibre, at the
// mean of its vertices, which is the centroid for a triangle.
vlx_base::Result<std::vector<Point>, MeshError> germs_or_centre(const std::vector<Point>& poly, double spacing) {
  auto g = grid_germs(poly, spacing);
  if (!g) return g;
  if (g->empty()) {
    double y = 0.0, z = 0.0;
    for (const auto& v : poly) {
      y += v.first;
      z += v.second;
    }
    g->push_back({y / static_cast<double>(poly.size()), z / static_cast<double>(poly.size())});
  }
  return g;
}

}  // namespace

vlx_base::Result<FiberMesh, MeshError> FiberMesh::build_section(const std::vector<Point>& polygon, double spacing,
                                                                double min_facet) {
  auto err = [](K k) { return Err{MeshError{k, 0, 0, 0.0}}; };
  if (!(std::isfinite(spacing) && spacing > 0.0)) return err(K::NonFinite);
  for (const auto& v : polygon)
    if (!std::isfinite(v.first) || !std::isfinite(v.second)) return err(K::NonFinite);
  const size_t n = polygon.size();
  if (n < 3) return err(K::Degenerate);
  double s = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const Point &a = polygon[k], &b = polygon[(k + 1) % n];
    s += a.first * b.second - a.second * b.first;
  }
  // s is twice the signed area. Comparing it with the squared diagonal makes the test independent
  // of scale: with d = 1 m, |s| up to 1e-12 m2 is degenerate.
  const double d = steps::box_diagonal(polygon);
  // Collinear vertices enclose no area: degenerate, whichever way they run.
  if (!(d > 0.0) || std::fabs(s) / d <= 1e-12 * d) return err(K::Degenerate);
  if (s < 0.0) return err(K::Clockwise);
  bool convex = true;
  // Running k up to n also tests the corner at vertex 0. The small negative tolerance lets
  // collinear vertices, and rounding around them, still count as convex.
  for (size_t k = 1; k <= n && convex; ++k)
    convex = cross(polygon[(k - 1) % n], polygon[k % n], polygon[(k + 1) % n]) >= -1e-12 * d * d;

  if (convex) {
    auto germs = germs_or_centre(polygon, spacing);
    if (!germs) return Err{std::move(germs).error()};
    return build(polygon, *germs, min_facet);
  }

  FiberMesh out;
  out.polygon = polygon;
  for (Tri t : ear_clip(polygon)) {
    // The swap acts on t itself, not just on the points, because the facet loop below maps local
    // edges back to polygon vertices through t.
    if (cross(polygon[t[0]], polygon[t[1]], polygon[t[2]]) < 0.0) std::swap(t[1], t[2]);
    const std::vector<Point> tri = {polygon[t[0]], polygon[t[1]], polygon[t[2]]};
    auto germs = germs_or_centre(tri, spacing);
    if (!germs) return Err{std::move(germs).error()};
    auto piece = build(tri, *germs, min_facet);
    if (!piece) {
      // Only a sliver may be dropped on failure: with d = 1 m, an area up to 1e-9 m2. Any larger
      // piece makes the whole build fail.
      if (0.5 * std::fabs(cross(tri[0], tri[1], tri[2])) <= 1e-9 * d * d) continue;
      return Err{std::move(piece).error()};
    }
    // Taken before the insertion, so local indices shift past the earlier pieces: with four germs
    // already stored, link (0, 1) becomes (4, 5).
    const size_t o = out.germs.size();
    out.germs.insert(out.germs.end(), piece->germs.begin(), piece->germs.end());
    out.areas.insert(out.areas.end(), piece->areas.begin(), piece->areas.end());
    for (MeshLink l : piece->links) {
      l.i += o;
      l.j += o;
      out.links.push_back(l);
    }
    for (auto list : piece->neighbours) {
      for (auto& e : list) e.first += o;
      out.neighbours.push_back(std::move(list));
    }
    for (BoundaryFacet f : piece->boundary_facets) {
      // A triangle side lies on the polygon only if its end vertices are consecutive there, in
      // either direction. With n = 6, a side from 5 to 0 is polygon edge 5.
      const size_t p = t[f.edge], q = t[(f.edge + 1) % 3];
      if (q == (p + 1) % n)
        f.edge = p;
      else if (p == (q + 1) % n)
        f.edge = q;
      else
        continue;  // a seam between pieces
      f.fibre += o;
      out.boundary_facets.push_back(f);
    }
  }
  if (out.germs.empty()) return err(K::NoGerm);
  const double area = s / 2.0;
  // Dropped slivers and overlapping triangles both show up here as a difference in area.
  if (std::fabs(out.total_area() - area) > 1e-4 * area) return err(K::TilingInvariant);
  // Rebuilt from the facets kept above, so a fibre that touches only seams stays false.
  out.on_boundary.assign(out.germs.size(), false);
  for (const auto& f : out.boundary_facets) out.on_boundary[f.fibre] = true;
  out.min_facet = std::max(min_facet, 1e-12 * d);
  return out;
}

}  // namespace vlx_fiber::mesh
