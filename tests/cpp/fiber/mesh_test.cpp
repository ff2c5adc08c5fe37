// Voronoi fibre meshes: a rectangle meshed from its own grid germs is the
// grid (links, facets, half-pitch boundary distances), one and two germs,
// random convex polygons against an all-pairs clip written here, the error
// table in its order with the grid cap, and non-convex sections cut into
// pieces whose links never cross a seam and whose boundary facets cover
// exactly the true polygon edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>

#include "fiber/mesh.hpp"

namespace {

using vlx_fiber::mesh::FiberMesh;
using vlx_fiber::mesh::grid_germs;
using vlx_fiber::mesh::MeshError;
using vlx_fiber::mesh::Point;
using Poly = std::vector<Point>;

// Shoelace sum, positive for counter-clockwise vertices and negative for clockwise ones. The
// modulo closes the polygon from the last vertex back to the first.
double poly_area(const Poly& p) {
  double s = 0.0;
  for (size_t k = 0; k < p.size(); ++k) {
    const Point &a = p[k], &b = p[(k + 1) % p.size()];
    s += a.first * b.second - a.second * b.first;
  }
  return 0.5 * s;
}

// Edge k runs from vertex k to the next, wrapping at the end. Boundary facets number their edges
// the same way, which lets the tests compare by index.
double edge_len(const Poly& p, size_t k) {
  const Point &a = p[k], &b = p[(k + 1) % p.size()];
  return std::hypot(b.first - a.first, b.second - a.second);
}

// For a regular grid the Voronoi cells are the grid squares, so areas, links and facets are all
// known in advance.
TEST(FiberMesh, GridGermsInARectangleGiveTheGridCells) {
  const Poly rect = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
  const auto germs = grid_germs(rect, 0.5);
  ASSERT_TRUE(germs);
  ASSERT_EQ(germs->size(), 32u);
  // Germs sit at cell centres with y running fastest, so germ i is in column i % 8 and row i / 8.
  // The link test below depends on this numbering.
  EXPECT_EQ((*germs)[0], Point(0.25, 0.25));
  EXPECT_EQ((*germs)[8], Point(0.25, 0.75));  // rows of increasing z
  const auto m = FiberMesh::build(rect, *germs, 0.0);
  ASSERT_TRUE(m) << m.error().message();
  for (double a : m->areas) EXPECT_NEAR(a, 0.25, 1e-14);
  // 4-neighbour links only: 7 x 4 along y plus 8 x 3 along z.
  ASSERT_EQ(m->links.size(), 7u * 4 + 8u * 3);
  for (const auto& l : m->links) {
    EXPECT_NEAR(l.facet, 0.5, 1e-14);
    EXPECT_NEAR(l.distance, 0.5, 1e-14);
    // A y link joins i and i + 1 unless i ends a row: 7 and 8 are consecutive but lie at opposite
    // sides of the rectangle. Both patterns also require i < j.
    const bool along_y = l.j == l.i + 1 && l.i % 8 != 7, along_z = l.j == l.i + 8;
    EXPECT_TRUE(along_y || along_z) << l.i << " " << l.j;
  }
  // 8 + 8 + 4 + 4 boundary facets of half a pitch from their germ.
  ASSERT_EQ(m->boundary_facets.size(), 24u);
  for (const auto& f : m->boundary_facets) {
    EXPECT_NEAR(f.facet, 0.5, 1e-14);
    EXPECT_NEAR(f.distance, 0.25, 1e-14);
  }
  // 20 cells carry the 24 facets, because each of the four corner cells has two. Equivalently, 32
  // cells less the 6 by 2 interior ones.
  EXPECT_EQ(std::count(m->on_boundary.begin(), m->on_boundary.end(), true), 20);
  // grid_germs: a unit square at 0.3 is a 4 x 4 grid of step 0.25; a spacing
  // larger than the polygon gives its box centre when it is inside.
  const auto sq = grid_germs({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.3);
  ASSERT_EQ(sq->size(), 16u);
  EXPECT_EQ((*sq)[5], Point(0.375, 0.375));
  EXPECT_EQ(grid_germs({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 7.0)->size(), 1u);
  // Points on an edge do not count as inside. The result is a successful empty list and not an
  // error, so a caller has to handle having no germs.
  EXPECT_TRUE(grid_germs({{0, 0}, {1, 0}, {0, 1}}, 2.0)->empty());  // the centre is on the hypotenuse
}

// The smallest meshes, with values that can be checked by hand: one germ owns the whole polygon,
// and two germs share it along their bisector.
TEST(FiberMesh, OneAndTwoGerms) {
  const Poly tri = {{0, 0}, {3, 0}, {0, 3}};
  const auto one = FiberMesh::build(tri, {{0.5, 0.5}}, 0.0);
  ASSERT_TRUE(one);
  // With no other germ there is nothing to clip against, so the cell is the triangle itself, 3 * 3
  // / 2 = 4.5.
  EXPECT_DOUBLE_EQ(one->areas[0], 4.5);
  EXPECT_TRUE(one->links.empty());
  ASSERT_EQ(one->boundary_facets.size(), 3u);
  // Each edge gives one uncut facet, listed in edge order.
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(one->boundary_facets[k].facet, edge_len(tri, k), 1e-14);
  // Edge 1 is the hypotenuse y + z = 3; the germ (0.5, 0.5) is (3 - 1) / sqrt(2) away from it,
  // measured perpendicular to the edge.
  EXPECT_NEAR(one->boundary_facets[1].distance, 2.0 / std::sqrt(2.0), 1e-14);

  const Poly sq = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const auto two = FiberMesh::build(sq, {{0.5, 1.0}, {1.5, 1.0}}, 0.0);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->links.size(), 1u);
  EXPECT_DOUBLE_EQ(two->links[0].facet, 2.0);  // the bisector chord x = 1
  EXPECT_DOUBLE_EQ(two->links[0].distance, 1.0);
  EXPECT_DOUBLE_EQ(two->areas[0], 2.0);
  // A neighbour entry holds the other germ's index and the length of the shared facet, 2, not the
  // germ distance, 1.
  EXPECT_EQ(two->neighbours[0], (std::vector<std::pair<size_t, double>>{{1, 2.0}}));
}

// The cell of germ i clipped by every other germ's bisector.
double all_pairs_area(const Poly& poly, const Poly& g, size_t i) {
  // An independent reference that starts from the full polygon and cuts it by one half-plane per
  // other germ. It costs more than a neighbour search but cannot miss a neighbour.
  Poly cell = poly;
  // Stops once fewer than three vertices are left, since an empty cell cannot grow back.
  for (size_t j = 0; j < g.size() && cell.size() > 2; ++j) {
    if (j == i) continue;
    const double dy = g[j].first - g[i].first, dz = g[j].second - g[i].second;
    // A point x is nearer to germ i when x . d <= c, with d the vector from i to j. For germs
    // (0.5, 1) and (1.5, 1), d = (1, 0) and c = (3.25 - 1.25) / 2 = 1, which is the side y <= 1.
    const double c = 0.5 * ((g[j].first * g[j].first + g[j].second * g[j].second) -
                            (g[i].first * g[i].first + g[i].second * g[i].second));
    Poly out;
    for (size_t t = 0; t < cell.size(); ++t) {
      const Point &a = cell[t], &b = cell[(t + 1) % cell.size()];
      // Signed values of both edge ends: zero or negative is on germ i's side and is kept.
      const double sa = a.first * dy + a.second * dz - c, sb = b.first * dy + b.second * dz - c;
      if (sa <= 0) out.push_back(a);
      // Uses the same <= 0 rule as the vertex test, so a vertex exactly on the bisector is
      // classified the same way in both. When the sides differ sa - sb cannot be zero, so the
      // division below is defined.
      if ((sa <= 0) != (sb <= 0)) {
        // Fraction of the edge up to the crossing: sa = -1 and sb = 3 give 1 / 4.
        const double f = sa / (sa - sb);
        out.push_back({a.first + f * (b.first - a.first), a.second + f * (b.second - a.second)});
      }
    }
    cell = out;
  }
  return cell.size() > 2 ? poly_area(cell) : 0.0;
}

TEST(FiberMesh, RandomConvexPolygonsMatchAnAllPairsClip) {
  // The fixed seed makes the ten trials repeat from run to run with the same standard library.
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 10; ++trial) {
    // A convex polygon: sorted random angles on an ellipse.
    std::vector<double> ang(7 + trial);
    for (double& a : ang) a = 6.283185307179586 * u(rng);
    // Sorting the angles orders the vertices counter-clockwise. Points on an ellipse taken in that
    // order form a convex polygon, as build requires.
    std::sort(ang.begin(), ang.end());
    Poly poly;
    for (double a : ang) poly.push_back({3.0 * std::cos(a) + 1.0, 1.5 * std::sin(a) - 2.0});
    Poly germs;
    while (germs.size() < 40) {
      // Candidates are drawn from the ellipse's bounding box and rejected when they fall outside
      // the polygon.
      const Point p{1.0 + 3.0 * (2 * u(rng) - 1), -2.0 + 1.5 * (2 * u(rng) - 1)};
      bool inside = true;
      for (size_t k = 0; k < poly.size() && inside; ++k) {
        const Point &a = poly[k], &b = poly[(k + 1) % poly.size()];
        // The cross product is positive to the left of a counter-clockwise edge. The 1e-6 margin
        // keeps germs off the edges, where build would refuse them.
        inside = (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first) > 1e-6;
      }
      if (inside) germs.push_back(p);
    }
    const auto m = FiberMesh::build(poly, germs, 0.0);
    ASSERT_TRUE(m) << m.error().message();
    // Cells neither overlap nor leave gaps, so their areas must sum to the polygon's.
    EXPECT_NEAR(m->total_area(), poly_area(poly), 1e-12 * poly_area(poly));
    for (size_t i = 0; i < germs.size(); ++i)
      ASSERT_NEAR(m->areas[i], all_pairs_area(poly, germs, i), 1e-12 * poly_area(poly)) << trial << " " << i;
    // Repeated builds are identical.
    const auto again = FiberMesh::build(poly, germs, 0.0);
    // Compared without tolerance: equal input must give bitwise equal areas and facets, in the
    // same link order.
    EXPECT_EQ(again->areas, m->areas);
    EXPECT_EQ(again->links.size(), m->links.size());
    for (size_t k = 0; k < m->links.size(); ++k) EXPECT_EQ(again->links[k].facet, m->links[k].facet);
  }
}

// Each case is refused with one exact message. Where a case has two faults, the earlier check
// wins: the first has both an infinite vertex and no germs, and the coordinate is reported.
TEST(FiberMesh, ErrorsInTheirOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const Poly sq = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Case {
    Poly poly, germs;
    double min_facet;
    std::string text;
  } cases[] = {
      {{{0, 0}, {1, 0}, {inf, 1}}, {}, 0.0, "non-finite coordinate or parameter"},
      {sq, {{0.5, NAN}}, 0.0, "non-finite coordinate or parameter"},
      {sq, {{0.5, 0.5}}, inf, "non-finite coordinate or parameter"},
      {{{0, 0}, {1, 0}}, {{0.5, 0.5}}, 0.0,
       "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)"},
      {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0.5, 0.5}}, 0.0,
       "section polygon is degenerate (fewer than 3 vertices, zero area, or a zero-length edge)"},
      {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{0.5, 0.5}}, 0.0, "section polygon must be counter-clockwise"},
      {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, {{0.5, 0.5}}, 0.0,
       "section polygon must be convex (decompose non-convex sections)"},
      {sq, {}, 0.0, "fiber mesh needs at least one germ"},
      {sq, {{0.5, 0.5}, {1.0, 0.5}}, 0.0, "germ 1 is outside or on the boundary of the section polygon"},
      {sq, {{0.5, 0.5}, {0.0, 0.0}}, 0.0, "germ 1 is outside or on the boundary of the section polygon"},
      {sq, {{0.7, 0.5}, {0.2, 0.2}, {0.7, 0.5 + 1e-12}}, 0.0, "germs 0 and 2 (nearly) coincide"},
      {sq, {{0.7, 0.5 + 1e-12}, {0.2, 0.2}, {0.7, 0.5}}, 0.0, "germs 0 and 2 (nearly) coincide"},
  };
  // The coincident pair is named by ascending germ index, whichever of the two comes first in
  // position; the last two cases swap the points and expect the same text.
  for (const Case& c : cases) {
    const auto r = FiberMesh::build(c.poly, c.germs, c.min_facet);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  const auto big = grid_germs(sq, 1e-4);  // 10^8 cells
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(),
            "germ spacing 0.0001 asks for more than 10000000 grid cells over the section polygon (increase the "
            "spacing)");
  // The cap bounds the product of the two counts, not each of them.
  EXPECT_EQ(grid_germs({{0, 0}, {1, 0}, {1, 1e-3}, {0, 1e-3}}, 1e-4)->size(), 100000u);
  // 1e300 / 1e-300 overflows to infinity, and so does the polygon's area. The cap must therefore
  // be tested in floating point, before a count becomes an integer.
  const auto huge = FiberMesh::build_section({{0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}}, 1e-300, 0.0);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, MeshError::Kind::TooManyCells);
  EXPECT_EQ(huge.error().message().rfind("germ spacing 1e-300 asks", 0), 0u);
  // Collinear vertices enclose no area: degenerate, not clockwise.
  const auto flat = FiberMesh::build_section({{0, 0}, {1, 0}, {2, 0}}, 0.5, 0.0);
  EXPECT_EQ(flat.error().kind, MeshError::Kind::Degenerate);
  const auto cw = FiberMesh::build_section({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0.5, 0.0);
  // build_section reports a clockwise polygon just as build does and does not reverse it.
  EXPECT_EQ(cw.error().kind, MeshError::Kind::Clockwise);
}

// Connected groups of fibres along the links.
std::vector<std::vector<size_t>> link_groups(const FiberMesh& m) {
  // Union-find over the fibres: every fibre starts as its own root, and each link merges two
  // trees. A fibre without links ends up as a group of one.
  std::vector<size_t> parent(m.germs.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  auto find = [&](size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  // Attaches one root to the other. The order of attachment affects only which fibre represents
  // the group, not who belongs to it.
  for (const auto& l : m.links) parent[find(l.i)] = find(l.j);
  std::map<size_t, std::vector<size_t>> groups;
  // Collects members by root in ascending fibre order.
  for (size_t i = 0; i < m.germs.size(); ++i) groups[find(i)].push_back(i);
  std::vector<std::vector<size_t>> out;
  for (auto& [r, g] : groups) out.push_back(g);
  return out;
}

// Strict test, so a point on an edge is outside. It accepts either vertex orientation.
bool in_triangle(const Point& a, const Point& b, const Point& c, const Point& p) {
  auto cr = [](const Point& o, const Point& u, const Point& v) {
    return (u.first - o.first) * (v.second - o.second) - (u.second - o.second) * (v.first - o.first);
  };
  // s makes the three edge tests agree for clockwise triples too. For collinear vertices the three
  // products sum to zero and cannot all share a strict sign, so such a triple contains nothing.
  const double s = cr(a, b, c) > 0 ? 1.0 : -1.0;
  return s * cr(a, b, p) > 0 && s * cr(b, c, p) > 0 && s * cr(c, a, p) > 0;
}

// Checks the decomposition from outside, through areas, boundary facets and link connectivity,
// without relying on which cuts were made.
TEST(FiberMesh, NonConvexSectionsAreMeshedPieceByPiece) {
  const Poly l_shape = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
  const Poly i_shape = {{0, 0}, {2, 0}, {2, 0.3}, {1.1, 0.3}, {1.1, 1.7}, {2, 1.7},
                        {2, 2}, {0, 2}, {0, 1.7}, {0.9, 1.7}, {0.9, 0.3}, {0, 0.3}};
  for (const Poly& poly : {l_shape, i_shape}) {
    // build takes convex polygons only; cutting into pieces is the job of build_section.
    EXPECT_EQ(FiberMesh::build(poly, {{0.5, 0.5}}, 0.0).error().kind, MeshError::Kind::NonConvex);
    const auto m = FiberMesh::build_section(poly, 0.05, 0.0);
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_NEAR(m->total_area(), poly_area(poly), 1e-9 * poly_area(poly));
    // Boundary facets lie on true edges and cover each of them exactly.
    std::vector<double> cover(poly.size(), 0.0);
    for (const auto& f : m->boundary_facets) {
      // Facet edges refer to the original polygon, not to a piece. The check is fatal because the
      // next line uses the index.
      ASSERT_LT(f.edge, poly.size());
      // Sums the facet lengths on each edge. A seam reported as boundary would push a sum too
      // high, and a lost facet would leave it too low.
      cover[f.edge] += f.facet;
      const Point &a = poly[f.edge], &b = poly[(f.edge + 1) % poly.size()];
      const Point& g = m->germs[f.fibre];
      // Perpendicular distance from the edge line, positive inside a counter-clockwise polygon. It
      // fails if a facet names the wrong edge or the wrong fibre.
      const double d = ((b.first - a.first) * (g.second - a.second) - (b.second - a.second) * (g.first - a.first)) /
                       edge_len(poly, f.edge);
      EXPECT_NEAR(f.distance, d, 1e-12);
    }
    for (size_t k = 0; k < poly.size(); ++k) EXPECT_NEAR(cover[k], edge_len(poly, k), 1e-9) << k;
    // No link crosses a seam: the link groups are the n - 2 pieces, each
    // inside one triangle of polygon vertices.
    const auto groups = link_groups(*m);
    // 4 groups for the six-vertex L and 10 for the twelve-vertex I. More groups would mean a piece
    // is split internally, fewer that a link joins two pieces.
    EXPECT_EQ(groups.size(), poly.size() - 2);
    for (const auto& g : groups) {
      bool found = false;
      for (size_t a = 0; a < poly.size() && !found; ++a)
        for (size_t b = a + 1; b < poly.size() && !found; ++b)
          for (size_t c = b + 1; c < poly.size() && !found; ++c)
            found = std::all_of(g.begin(), g.end(),
                                [&](size_t i) { return in_triangle(poly[a], poly[b], poly[c], m->germs[i]); });
      EXPECT_TRUE(found);
    }
    const auto again = FiberMesh::build_section(poly, 0.05, 0.0);
    // Germ placement must repeat as well as the areas, since fibre indices are only meaningful
    // when the order is stable.
    EXPECT_EQ(again->germs, m->germs);
    EXPECT_EQ(again->areas, m->areas);
  }
  // A triangle whose only grid candidate lies on its hypotenuse: one germ at
  // the vertex mean.
  const auto t = FiberMesh::build_section({{0, 0}, {1, 0}, {0, 1}}, 2.0, 0.0);
  // The grid alone would give no germ here, and a mesh needs at least one, so the build succeeds
  // only through the fallback.
  ASSERT_TRUE(t);
  ASSERT_EQ(t->germs.size(), 1u);
  EXPECT_DOUBLE_EQ(t->germs[0].first, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(t->germs[0].second, 1.0 / 3.0);
  // The single germ owns the whole triangle.
  EXPECT_DOUBLE_EQ(t->areas[0], 0.5);
}

TEST(FiberMesh, MinFacetCullsFacetsButNotAreas) {
  const Poly sq = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Irregular positions give facets of different lengths, some of them under the 0.3 threshold
  // used below.
  const Poly germs = {{0.2, 0.2}, {0.8, 0.25}, {0.5, 0.7}, {0.45, 0.4}};
  const auto all = FiberMesh::build(sq, germs, 0.0);
  const auto few = FiberMesh::build(sq, germs, 0.3);
  ASSERT_TRUE(all && few);
  // Culling happens after the cells are formed, so the areas are equal to the last bit.
  EXPECT_EQ(all->areas, few->areas);
  EXPECT_LT(few->links.size() + few->boundary_facets.size(), all->links.size() + all->boundary_facets.size());
  for (const auto& l : few->links) EXPECT_GE(l.facet, 0.3);
  for (const auto& f : few->boundary_facets) EXPECT_GE(f.facet, 0.3);
  // The mesh keeps the threshold it applied. A requested 0 becomes 1e-12 times sqrt(2), the
  // diagonal of this unit square, so slivers from rounding are dropped even then.
  EXPECT_EQ(few->min_facet, 0.3);
  EXPECT_EQ(all->min_facet, 1e-12 * std::sqrt(2.0));
  // Neighbour lists are not thinned, so with a threshold set they can hold pairs that have no
  // entry in links.
  EXPECT_EQ(all->neighbours, few->neighbours);
}

}  // namespace
