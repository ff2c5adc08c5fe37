// Influence surfaces without a model: the bilinear grid surface and its
// scans on hand-made ordinates, the scattered surface from samples (a linear
// field reproduced inside the hull and 0 outside, shared edges, tolerance,
// degenerate sets, cells on one circle cut along the deck), its cell index
// bound, and the refused scan counts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <limits>
#include <random>

#include "analysis/surface/grid_surface.hpp"
#include "analysis/surface/scattered_surface.hpp"

namespace {

using vlx_analysis::surface::floor_to_int;
using vlx_analysis::surface::InfluenceSurface;
using vlx_analysis::surface::Point2;
using vlx_analysis::surface::ScatteredInfluenceSurface;
using vlx_analysis::surface::WheelPattern;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(GridSurface, BilinearOrdinatesAndGridLines) {
  // xs 0, 1, 3; ys 0, 2; v = x + 10 y is bilinear, so reproduced exactly.
  const InfluenceSurface s({0, 1, 3}, {0, 2}, {0, 1, 3, 20, 21, 23});
  struct Q {
    double x, y, v;
  } qs[] = {{0, 0, 0}, {1, 0, 1}, {3, 2, 23}, {2, 1, 12}, {0.5, 1.5, 15.5}, {1, 2, 21}, {3.0001, 1, 0},
            {-1e-12, 1, 0}, {1, -1, 0}, {1, 2.5, 0}};
  for (const Q& q : qs) EXPECT_DOUBLE_EQ(s.at(q.x, q.y), q.v) << q.x << ", " << q.y;

  // One row: a line along X at that Y only; one column: a line along Y.
  const InfluenceSurface row({0, 2}, {5}, {1, 3});
  EXPECT_DOUBLE_EQ(row.at(1, 5), 2.0);
  EXPECT_DOUBLE_EQ(row.at(1, 5.1), 0.0);
  const InfluenceSurface col({4}, {0, 2}, {1, 3});
  EXPECT_DOUBLE_EQ(col.at(4, 1), 2.0);
  EXPECT_DOUBLE_EQ(col.at(4.1, 1), 0.0);
  // Two columns at the same X: that X reads the node before the step.
  const InfluenceSurface twin({0, 1, 1, 2}, {0}, {0, 5, 7, 9});
  EXPECT_DOUBLE_EQ(twin.at(1, 0), 5.0);
  EXPECT_DOUBLE_EQ(twin.at(1.5, 0), 8.0);
}

TEST(GridSurface, ScansCoverTheDeckAndMirror) {
  const InfluenceSurface s({0, 1, 2, 3, 4}, {0, 1}, {0, 1, 4, 1, 0, 0, -1, -2, -1, 0});
  // A single unit wheel on positions that fall on the nodes reads the
  // largest and the smallest ordinate.
  const auto one = s.place_pattern_extreme({{0, 0, 1}}, 4, 1);
  ASSERT_TRUE(one);
  EXPECT_DOUBLE_EQ(one->max, 4.0);
  EXPECT_DOUBLE_EQ(one->min, -2.0);
  // An asymmetric pair: forwards, then both ways, is at least as onerous.
  const WheelPattern pair = {{0, 0, 2}, {1, 0, 1}};
  const auto fwd = s.convoy_extreme(pair, 8, 2, false);
  const auto both = s.convoy_extreme(pair, 8, 2, true);
  ASSERT_TRUE(fwd && both);
  EXPECT_EQ(fwd->max, s.place_pattern_extreme(pair, 8, 2)->max);
  EXPECT_GE(both->max, fwd->max);
  EXPECT_LE(both->min, fwd->min);
  // 0 steps read as 1: the two ends of each axis.
  EXPECT_EQ(s.place_pattern_extreme(pair, 0, 0)->max, s.place_pattern_extreme(pair, 1, 1)->max);
  // Empty pattern or surface.
  EXPECT_EQ(s.place_pattern_extreme({}, 10, 10)->max, 0.0);
  EXPECT_EQ(InfluenceSurface().place_pattern_extreme(pair, 10, 10)->min, 0.0);
}

TEST(GridSurface, PositionCountsThatWrapAreRefused) {
  const InfluenceSurface s({0, 1}, {0, 1}, {1, 2, 3, 4});
  const std::pair<uint64_t, uint64_t> bad[] = {{kMax, 1}, {1, kMax}, {uint64_t{1} << 32, uint64_t{1} << 32}};
  for (auto [sx, sy] : bad) {
    const auto r = s.convoy_extreme({{0, 0, 1}}, sx, sy, true);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("steps_x = " + std::to_string(sx) + " and steps_y = " + std::to_string(sy)),
              std::string::npos);
    const auto sc = ScatteredInfluenceSurface::from_samples({{0, 0}, {1, 0}, {0, 1}}, {1, 2, 3});
    EXPECT_FALSE(sc.place_pattern_extreme({{0, 0, 1}}, sx, sy));
  }
}

TEST(ScatteredSurface, LinearFieldInsideTheHullAndZeroOutside) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  std::vector<Point2> pts;
  std::vector<double> vals;
  auto field = [](double x, double y) { return 3.0 - 2.0 * x + 0.5 * y; };
  for (int i = 0; i < 400; ++i) {
    const double x = u(rng), y = 0.3 * u(rng);
    pts.push_back({x, y});
    vals.push_back(field(x, y));
  }
  // The corners make the hull the rectangle [0, 10] x [0, 3].
  for (Point2 c : {Point2{0, 0}, Point2{10, 0}, Point2{10, 3}, Point2{0, 3}}) {
    pts.push_back(c);
    vals.push_back(field(c.first, c.second));
  }
  const auto s = ScatteredInfluenceSurface::from_samples(pts, vals);
  ASSERT_FALSE(s.triangles().empty());
  for (int i = 0; i < 2000; ++i) {
    const double x = u(rng), y = 0.3 * u(rng);
    ASSERT_NEAR(s.at(x, y), field(x, y), 1e-11) << x << ", " << y;
  }
  for (Point2 q : {Point2{-0.1, 1}, Point2{10.1, 1}, Point2{5, 3.01}, Point2{5, -1}, Point2{1e9, -1e9}})
    EXPECT_EQ(s.at(q.first, q.second), 0.0);
  // Each sample reads its own value back.
  for (size_t i = 0; i < pts.size(); i += 37) EXPECT_NEAR(s.at(pts[i].first, pts[i].second), vals[i], 1e-12);
}

TEST(ScatteredSurface, SharedEdgesToleranceAndDegenerateSets) {
  const auto sq = ScatteredInfluenceSurface::from_samples({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 1});
  ASSERT_EQ(sq.triangles().size(), 2u);
  for (double t : {0.0, 0.25, 0.5, 1.0}) EXPECT_NEAR(sq.at(t, t), 2.0 * t, 1e-15);
  // Just outside a hull triangle in barycentric terms still reads it.
  EXPECT_NEAR(sq.at(0.5, -1e-10), 0.5, 1e-9);
  EXPECT_EQ(sq.at(0.5, -1e-6), 0.0);
  EXPECT_DOUBLE_EQ(sq.median_edge(), std::sqrt(2.0));
  const auto& t = sq.triangles()[0];
  EXPECT_FALSE(sq.eval_tri(t, 5, 5));

  // A duplicate sample is in no triangle; its value is never read.
  const auto dup = ScatteredInfluenceSurface::from_samples({{0, 0}, {1, 0}, {0, 1}, {1, 0}}, {0, 1, 1, 99});
  ASSERT_EQ(dup.triangles().size(), 1u);
  EXPECT_NEAR(dup.at(1, 0), 1.0, 1e-15);

  for (const auto& pts : {std::vector<Point2>{{0, 0}, {1, 1}}, std::vector<Point2>{{0, 0}, {1, 1}, {2, 2}},
                          std::vector<Point2>{{1, 1}, {1, 1}, {1, 1}}}) {
    const auto s = ScatteredInfluenceSurface::from_samples(pts, std::vector<double>(pts.size(), 5.0));
    EXPECT_TRUE(s.triangles().empty());
    EXPECT_EQ(s.grid().nx * s.grid().ny, 1u);
    EXPECT_TRUE(s.grid().cells[0].empty());
    EXPECT_EQ(s.at(1, 1), 0.0);
    EXPECT_EQ(s.median_edge(), 0.0);
    EXPECT_EQ(s.convoy_extreme({{0, 0, 1}}, 3, 3, true)->max, 0.0);
  }
}

TEST(ScatteredSurface, CellIndexStaysWithinItsBudgetOnVeryUnequalPoints) {
  // 10^4 points: a dense cluster in one corner of a huge sparse square.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> small(0.0, 1.0), big(0.0, 1e6);
  std::vector<Point2> pts;
  for (int i = 0; i < 9900; ++i) pts.push_back({small(rng), small(rng)});
  for (int i = 0; i < 100; ++i) pts.push_back({big(rng), big(rng)});
  const auto s = ScatteredInfluenceSurface::from_samples(pts, std::vector<double>(pts.size(), 1.0));
  const size_t t_count = s.triangles().size();
  const auto& g = s.grid();
  EXPECT_LE(g.nx * g.ny, std::max<size_t>(4 * t_count, 64));
  EXPECT_EQ(g.cells.size(), g.nx * g.ny);
  // Every triangle is found from a point inside it.
  for (size_t k = 0; k < t_count; k += 7) {
    const auto& t = s.triangles()[k];
    const double cx = (pts[t[0]].first + pts[t[1]].first + pts[t[2]].first) / 3.0;
    const double cy = (pts[t[0]].second + pts[t[1]].second + pts[t[2]].second) / 3.0;
    ASSERT_NEAR(s.at(cx, cy), 1.0, 1e-9) << k;
  }
}

TEST(ScatteredSurface, CellsOnOneCircleAreCutAlongTheDecksBisector) {
  // A rectangle and a square square to the deck take the diagonal from the
  // lower-left to the upper-right corner in the deck's axes; a square turned
  // 45 degrees to the deck (a diamond, both diagonals as near the bisector)
  // the one along the deck.  The centre reads the mean of that diagonal's
  // ends, in any listing of the corners, at any bearing, near and far from
  // the origin, the frame turned with the cell.
  struct Cell {
    const char* name;
    Point2 corner[4];  // deck axes
    int from, to;      // the diagonal's corners
  } cells[] = {{"rectangle", {{0, 0}, {2, 0}, {2, 1.5}, {0, 1.5}}, 0, 2},
               {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 2},
               {"diamond", {{-1, 0}, {0, -1}, {1, 0}, {0, 1}}, 0, 2}};
  const double values[4] = {1.0, 10.0, 100.0, 1000.0};
  const int orders[][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {3, 2, 1, 0}, {2, 0, 3, 1}};
  for (const Cell& cell : cells)
    for (double bearing : {0.0, 30.0, 90.0, 135.0, 180.0, 271.0})
      for (Point2 place : {Point2{0, 0}, Point2{2000, -700}})
        for (const auto& order : orders) {
          vlx_analysis::surface::GridFrame frame;
          frame.c = std::cos(bearing * M_PI / 180.0);
          frame.s = std::sin(bearing * M_PI / 180.0);
          frame.ox = place.first;
          frame.oy = place.second;
          std::vector<Point2> pts;
          std::vector<double> vals;
          for (int k : order) {
            pts.push_back(frame.to_site(cell.corner[k].first, cell.corner[k].second));
            vals.push_back(values[k]);
          }
          const auto s = ScatteredInfluenceSurface::from_samples(pts, vals, frame);
          const double cu = 0.5 * (cell.corner[0].first + cell.corner[2].first);
          const double cv = 0.5 * (cell.corner[0].second + cell.corner[2].second);
          const auto [x, y] = frame.to_site(cu, cv);
          EXPECT_NEAR(s.at(x, y), 0.5 * (values[cell.from] + values[cell.to]), 1e-9)
              << cell.name << " at " << bearing << " from " << place.first << " listed " << order[0] << order[1]
              << order[2] << order[3];
        }
}

TEST(ScatteredSurface, SaturatingFloor) {
  const std::pair<double, int64_t> cases[] = {
      {2.7, 2},
      {-0.5, -1},
      {std::nan(""), 0},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::max()},
  };
  for (auto [v, want] : cases) EXPECT_EQ(floor_to_int(v), want) << v;
}

}  // namespace
