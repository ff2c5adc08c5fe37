// Delaunay triangulation in Hilbert order: the small fixed cases as one
// table, the Hilbert keys at the corners and first cells, and random sets
// checked in exact integer arithmetic (orientation, empty circumcircles,
// 2n - 2 - h triangles, every point used).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>

#include "geometry/delaunay.hpp"

namespace {

using vlx_geometry::delaunay_core;
using vlx_geometry::delaunay_hilbert;
using vlx_geometry::hilbert_insertion_order;
using vlx_geometry::hilbert_key;
using vlx_geometry::Point2;
using vlx_geometry::Triangle;

// Checks the triangulator in two ways: small inputs against literal answers, and larger sets
// against properties that a Delaunay triangulation must have. The random and clustered points are
// whole numbers stored as doubles, so the helpers can turn them back into integers and evaluate
// orientation and circumcircle signs in 128 bits without rounding. The expected triangle count
// comes from a hull computed here by a separate algorithm, not from the triangulator.
struct Case {
  const char* name;
  std::vector<Point2> points;
  std::vector<Triangle> expected;
};

// Triangles come back counter-clockwise with the smallest index first, so the clockwise input
// gives 0, 2, 1. Input without area gives an empty list. The unit square is cocircular and either
// diagonal would be Delaunay; the table fixes the one from 0 to 2.
TEST(Delaunay, SmallCases) {
  const std::vector<Case> cases = {
      {"ccw input", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}}},
      {"cw input", {{0, 0}, {0, 1}, {1, 0}}, {{0, 2, 1}}},
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, 3}}},
      {"coincident fourth point", {{0, 0}, {1, 0}, {0, 1}, {1, 0}}, {{0, 1, 2}}},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, {}},
      {"collinear four", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}},
      {"identical", {{2, 3}, {2, 3}, {2, 3}}, {}},
      {"two points", {{0, 0}, {1, 0}}, {}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(delaunay_hilbert(c.points), c.expected) << c.name;
}

double signed_area(const std::vector<Point2>& p, const Triangle& t) {
  const auto &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
  return 0.5 * ((b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first));
}

TEST(Delaunay, RegularGridIsCoveredByItsTriangles) {
  std::vector<Point2> pts;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 8; ++i) pts.push_back({1.5 * i, 2.0 * j});
  const auto tris = delaunay_hilbert(pts);
  // 8 by 5 points make 7 by 4 cells, so 56 triangles. hull_size would not serve here: it drops
  // collinear boundary points and returns 4, while 2n - 2 - h needs all 22 (80 - 2 - 22 = 56).
  ASSERT_EQ(tris.size(), 56u);
  double area = 0.0;
  for (const auto& t : tris) {
    const double a = signed_area(pts, t);
    EXPECT_NEAR(a, 0.5 * 1.5 * 2.0, 1e-12);  // every cell split in two right triangles
    area += a;
  }
  EXPECT_NEAR(area, 10.5 * 8.0, 1e-9);
  EXPECT_TRUE(std::is_sorted(tris.begin(), tris.end()));
  for (const auto& t : tris) EXPECT_LT(t[0], std::min(t[1], t[2]));
}

// The curve starts at (0, 0) and ends at (65535, 0), the last of 2^32 cells; the other two corners
// lie one third and two thirds of the way along.
TEST(Delaunay, HilbertKeys) {
  EXPECT_EQ(hilbert_key(0, 0), 0u);
  EXPECT_EQ(hilbert_key(0, 65535), 1431655765u);
  EXPECT_EQ(hilbert_key(65535, 65535), 2863311530u);
  EXPECT_EQ(hilbert_key(65535, 0), 4294967295u);
  EXPECT_EQ(hilbert_key(1, 0), 1u);
  EXPECT_EQ(hilbert_key(1, 1), 2u);
  EXPECT_EQ(hilbert_key(0, 1), 3u);
  // The key is a bijection on a small corner of the grid, and consecutive
  // keys are neighbouring cells.
  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> cells;
  for (uint32_t x = 0; x < 4; ++x)
    for (uint32_t y = 0; y < 4; ++y) cells.push_back({hilbert_key(x, y), {x, y}});
  std::sort(cells.begin(), cells.end());
  for (size_t k = 0; k < cells.size(); ++k) EXPECT_EQ(cells[k].first, k);
  for (size_t k = 1; k < cells.size(); ++k) {
    const auto [x0, y0] = cells[k - 1].second;
    const auto [x1, y1] = cells[k].second;
    EXPECT_EQ((x0 > x1 ? x0 - x1 : x1 - x0) + (y0 > y1 ? y0 - y1 : y1 - y0), 1u);
  }
}

TEST(Delaunay, InsertionOrderFollowsTheCurveAndKeepsTies) {
  // Square box [0, 4]: the far corner quantizes to 65535.
  const std::vector<Point2> pts = {{4, 0}, {0, 4}, {0, 0}, {4, 4}, {0, 0}, {1e-9, 0}};
  // Points 2 and 4 coincide and point 5 is 1e-9 away, in the same grid cell, so the three share a
  // key and keep their input order.
  EXPECT_EQ(hilbert_insertion_order(pts), (std::vector<size_t>{2, 4, 5, 1, 3, 0}));
  EXPECT_TRUE(hilbert_insertion_order({}).empty());
  EXPECT_EQ(hilbert_insertion_order({{3, 3}, {3, 3}}), (std::vector<size_t>{0, 1}));
}

// ---- random sets in exact arithmetic ----------------------------------------

using i128 = __int128;

// Coordinates must be whole numbers, or the casts would cut them. One factor of each product is
// widened first so that the multiplication runs in 128 bits.
i128 orient(const Point2& a, const Point2& b, const Point2& c) {
  const auto ax = static_cast<int64_t>(a.first), ay = static_cast<int64_t>(a.second);
  const auto bx = static_cast<int64_t>(b.first), by = static_cast<int64_t>(b.second);
  const auto cx = static_cast<int64_t>(c.first), cy = static_cast<int64_t>(c.second);
  return i128(bx - ax) * (cy - ay) - i128(by - ay) * (cx - ax);
}

// Positive when p is strictly inside, but only for a, b, c counter-clockwise; a clockwise triangle
// flips the sign. Coordinates below 2^24 give products near 2^98, too large for 64 bits. If p is a
// corner the result is exactly 0, so callers need not skip the corners.
i128 in_circle_exact(const Point2& a, const Point2& b, const Point2& c, const Point2& p) {
  auto d = [&](const Point2& q) {
    return std::pair<i128, i128>{static_cast<int64_t>(q.first) - static_cast<int64_t>(p.first),
                                 static_cast<int64_t>(q.second) - static_cast<int64_t>(p.second)};
  };
  const auto [ax, ay] = d(a);
  const auto [bx, by] = d(b);
  const auto [cx, cy] = d(c);
  const i128 la = ax * ax + ay * ay, lb = bx * bx + by * by, lc = cx * cx + cy * cy;
  return la * (bx * cy - by * cx) - lb * (ax * cy - ay * cx) + lc * (ax * by - ay * bx);
}

// Monotone chain: lower hull left to right, then upper hull back. Needs at least one point, and
// leaves out points lying on a hull edge.
size_t hull_size(std::vector<Point2> p) {
  std::sort(p.begin(), p.end());
  std::vector<Point2> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The bound t stops the backward pass from popping the finished lower chain.
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The backward pass ends on the starting point again, so one entry is counted twice.
  return k - 1;
}

std::vector<Point2> random_lattice(size_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> coord(0, (int64_t{1} << 24) - 1);
  std::set<Point2> seen;
  std::vector<Point2> pts;
  while (pts.size() < n) {
    Point2 p{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
    if (seen.insert(p).second) pts.push_back(p);
  }
  return pts;
}

// Rotation keeps the orientation: 2, 0, 1 becomes 0, 1, 2, but 0, 2, 1 stays different. The set
// then removes the order of the list.
std::set<Triangle> canonical(std::vector<Triangle> tris) {
  std::set<Triangle> out;
  for (auto t : tris) {
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.insert(t);
  }
  return out;
}

TEST(Delaunay, RandomSetsAreDelaunayInExactArithmetic) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const auto pts = random_lattice(2000, seed);
    const auto tris = delaunay_hilbert(pts);
    ASSERT_EQ(tris.size(), 2 * pts.size() - 2 - hull_size(pts)) << seed;
    std::vector<bool> used(pts.size(), false);
    for (const auto& t : tris) {
      // Must hold before the circumcircle check, whose sign depends on it.
      ASSERT_GT(orient(pts[t[0]], pts[t[1]], pts[t[2]]), 0);
      for (size_t v : t) used[v] = true;
    }
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
    // Empty circumcircles: no point strictly inside (all pairs).
    size_t violations = 0;
    for (const auto& t : tris)
      for (size_t q = 0; q < pts.size(); ++q)
        if (in_circle_exact(pts[t[0]], pts[t[1]], pts[t[2]], pts[q]) > 0) ++violations;
    EXPECT_EQ(violations, 0u) << seed;
    // Another insertion order gives the same triangle set (the triangulation
    // of points in general position is unique); repeated runs are identical.
    std::vector<size_t> identity(pts.size());
    for (size_t i = 0; i < identity.size(); ++i) identity[i] = i;
    EXPECT_EQ(canonical(delaunay_core(pts, identity)), canonical(tris));
    EXPECT_EQ(delaunay_hilbert(pts), tris);
  }
}

TEST(Delaunay, ClusteredAndSeparatedScalesStillTriangulate) {
  // A dense cluster far from a sparse frame: the walk and the local cavity
  // must cope with very unequal triangles.
  std::vector<Point2> pts = {{0, 0}, {1 << 20, 0}, {1 << 20, 1 << 20}, {0, 1 << 20}};
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> c(500000, 500999);
  std::set<Point2> seen(pts.begin(), pts.end());
  while (pts.size() < 800) {
    Point2 p{static_cast<double>(c(rng)), static_cast<double>(c(rng))};
    if (seen.insert(p).second) pts.push_back(p);
  }
  const auto tris = delaunay_hilbert(pts);
  EXPECT_EQ(tris.size(), 2 * pts.size() - 2 - hull_size(pts));
  // Integer points packed this closely can be cocircular, so 0 is accepted and no unique triangle
  // set is expected.
  for (const auto& t : tris)
    for (size_t q = 0; q < pts.size(); ++q) ASSERT_LE(in_circle_exact(pts[t[0]], pts[t[1]], pts[t[2]], pts[q]), 0);
}

}  // namespace
