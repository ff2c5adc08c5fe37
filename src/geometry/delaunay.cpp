// Incremental Delaunay insertion.  Each point is located by a walk from the
// newest triangle, its cavity grown through the edge map from the located
// triangle (or, when the walk fails, found by testing every triangle), and
// the cavity replaced by a fan to the point.  The predicates are plain f64
// with no tolerance, evaluated in one fixed grouping, so the result is a
// pure function of the input bits.
#include "geometry/delaunay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "geometry/edge_map.hpp"

namespace vlx_geometry {

namespace {

using detail::EdgeMap;
using Tri = std::array<uint32_t, 3>;

// The reversed infinities let the first usable coordinate set both limits. With no usable
// coordinate the extent comes out as minus infinity, which callers treat as no extent.
struct Box {
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -std::numeric_limits<double>::infinity();
  double ymin = std::numeric_limits<double>::infinity();
  double ymax = -std::numeric_limits<double>::infinity();
};

// Bounding box with NaN coordinates skipped.
Box bounding_box(const std::vector<Point2>& points) {
  Box b;
  for (const auto& [x, y] : points) {
    if (!std::isnan(x)) {
      b.xmin = std::min(b.xmin, x);
      b.xmax = std::max(b.xmax, x);
    }
    if (!std::isnan(y)) {
      b.ymin = std::min(b.ymin, y);
      b.ymax = std::max(b.ymax, y);
    }
  }
  return b;
}

// Floor, then clamped into [0, 65535]; NaN reads as 0.
uint32_t quantize(double t) {
  const double f = std::floor(t);
  if (!(f > 0.0)) return 0;
  // The largest coordinate scales to exactly 65536 and lands here, in the last cell. Both limits
  // precede the cast, which is undefined for values out of range.
  if (f > 65535.0) return 65535;
  return static_cast<uint32_t>(f);
}

// p strictly to the right of the directed edge u -> v.
inline bool right_of(const Point2& p, const Point2& u, const Point2& v) {
  // For the edge (0,0) -> (1,0) and p = (0,-1) this reads 0 > -1, so p is on the right. A point on
  // the line gives equality and counts as not right.
  return (p.first - u.first) * (v.second - u.second) > (p.second - u.second) * (v.first - u.first);
}

// p strictly inside the circumcircle of the counter-clockwise a, b, c.
inline bool in_circle(const Point2& a, const Point2& b, const Point2& c, const Point2& p) {
  const double dax = a.first - p.first, day = a.second - p.second;
  const double dbx = b.first - p.first, dby = b.second - p.second;
  const double dcx = c.first - p.first, dcy = c.second - p.second;
  const double la = dax * dax + day * day;
  const double lb = dbx * dbx + dby * dby;
  const double lc = dcx * dcx + dcy * dcy;
  // The determinant is taken with p as origin. For a = (1,0), b = (0,1), c = (-1,0) and p = (0,0)
  // it is 1 + (1 - 0) = 2, inside. A point on the circle, or equal to a corner, gives 0 in exact
  // arithmetic and counts as outside.
  const double det = lc * (dax * dby - day * dbx) + (la * (dbx * dcy - dby * dcx) - lb * (dax * dcy - day * dcx));
  return det > 0.0;
}

// Keeps the triangles in a dense array and maps each directed edge to the triangle that has it.
// Corners run counter-clockwise, so the neighbour across u -> v is found under v -> u. Array and
// map must change together, which add_triangle and the removal in insert see to. Use is:
// construct, insert each point index, then finish.
class Triangulation {
 public:
  explicit Triangulation(const std::vector<Point2>& points) : n_(points.size()), edges_(8 * points.size()) {
    const Box b = bounding_box(points);
    const double w = std::max(b.xmax - b.xmin, b.ymax - b.ymin);
    // The three extra corners lie at distance r from the centre of the box. For an extent of 10, r
    // is 1e7, so the starting triangle encloses the points with a wide margin.
    const double r = std::max(w, 1.0) * 1000000.0;
    const double cx = (b.xmax + b.xmin) * 0.5, cy = (b.ymax + b.ymin) * 0.5;
    pts_.reserve(n_ + 3);
    pts_.assign(points.begin(), points.end());
    pts_.push_back({cx, cy + r});
    pts_.push_back({cx - r * 0.8660254037844386, cy - r * 0.5});
    pts_.push_back({cx + r * 0.8660254037844386, cy - r * 0.5});
    const uint32_t s0 = static_cast<uint32_t>(n_), s1 = s0 + 1, s2 = s0 + 2;
    const Point2 &p0 = pts_[s0], &p1 = pts_[s1], &p2 = pts_[s2];
    // True when s0, s1, s2 run counter-clockwise, the order both predicates depend on.
    const bool left = (p2.first - p0.first) * (p1.second - p0.second) < (p2.second - p0.second) * (p1.first - p0.first);
    tris_.reserve(2 * n_ + 8);
    add_triangle(left ? Tri{s0, s1, s2} : Tri{s0, s2, s1});
    stamps_.assign(1, 0);
    cavity_mark_.assign(1, 0);
  }

  void insert(uint32_t q) {
    const size_t t_count = tris_.size();
    if (stamps_.size() < t_count) {
      stamps_.resize(t_count, 0);
      cavity_mark_.resize(t_count, 0);
    }
    // A new counter value voids the marks of earlier insertions without clearing the arrays. Marks
    // start at 0, so the counter has to be raised before its first use.
    ++counter_;
    const Point2 p = pts_[q];

    find_cavity(p, t_count);
    // No circumcircle strictly holds the point, as with a NaN coordinate; the point is then left
    // out of the triangulation.
    if (cavity_.empty()) return;

    // Boundary edges: an edge whose twin belongs to no cavity triangle.
    for (uint32_t t : cavity_) cavity_mark_[t] = counter_;
    boundary_.clear();
    for (uint32_t t : cavity_) {
      const Tri& tr = tris_[t];
      for (int k = 0; k < 3; ++k) {
        const uint32_t u = tr[k], v = tr[(k + 1) % 3];
        const uint32_t o = edges_.find(EdgeMap::key(v, u));
        if (o == EdgeMap::kNone || cavity_mark_[o] != counter_) boundary_.push_back({u, v});
      }
    }
    // This has to follow the boundary search, which still needs these edges, and precede the fan,
    // which registers the boundary edges again for its own triangles.
    for (uint32_t t : cavity_) {
      const Tri& tr = tris_[t];
      for (int k = 0; k < 3; ++k) edges_.erase(EdgeMap::key(tr[k], tr[(k + 1) % 3]));
    }
    // Highest index first, so the triangle moved into the gap is never one still to be removed.
    // With triangles 0 to 5 and cavity {1, 4}, triangle 5 moves to slot 4 and then on to slot 1.
    // Its edges must be pointed at each new slot.
    for (auto it = cavity_.rbegin(); it != cavity_.rend(); ++it) {
      const uint32_t t = *it;
      const uint32_t last = static_cast<uint32_t>(tris_.size() - 1);
      if (t != last) {
        tris_[t] = tris_[last];
        const Tri& tr = tris_[t];
        for (int k = 0; k < 3; ++k) edges_.set(EdgeMap::key(tr[k], tr[(k + 1) % 3]), t);
      }
      tris_.pop_back();
    }
    // Boundary edges keep their direction, with the cavity on their left, so u, v, q is
    // counter-clockwise.
    for (const auto& [u, v] : boundary_) add_triangle(Tri{u, v, q});
  }

  std::vector<Triangle> finish() const {
    std::vector<Triangle> out;
    // Indices from n_ upwards are the three added corners, so triangles touching them are dropped.
    for (const Tri& t : tris_)
      if (t[0] < n_ && t[1] < n_ && t[2] < n_) out.push_back({t[0], t[1], t[2]});
    return out;
  }

 private:
  static constexpr uint32_t kNone = EdgeMap::kNone;

  void add_triangle(const Tri& t) {
    const uint32_t id = static_cast<uint32_t>(tris_.size());
    tris_.push_back(t);
    for (int k = 0; k < 3; ++k) edges_.set(EdgeMap::key(t[k], t[(k + 1) % 3]), id);
  }

  bool circle_holds(uint32_t t, const Point2& p) const {
    const Tri& tr = tris_[t];
    return in_circle(pts_[tr[0]], pts_[tr[1]], pts_[tr[2]], p);
  }

  // The triangle holding p (inside or on its boundary), or kNone when the
  // walk leaves the triangulation, turns back or exceeds its bound.
  uint32_t walk(const Point2& p, size_t t_count) const {
    // Rounded predicates could send the walk round in a loop, so the number of moves is capped.
    const size_t bound = 4 * t_count + 63;
    uint32_t cur = static_cast<uint32_t>(t_count - 1), prev = kNone;
    size_t moves = 0;
    for (;;) {
      const Tri& tr = tris_[cur];
      bool any_right = false;
      uint32_t next = kNone;
      for (int k = 0; k < 3 && next == kNone; ++k) {
        const uint32_t u = tr[k], v = tr[(k + 1) % 3];
        if (!right_of(p, pts_[u], pts_[v])) continue;
        any_right = true;
        const uint32_t o = edges_.find(EdgeMap::key(v, u));
        // Refusing prev stops the walk from stepping straight back; another edge with p on its
        // right may still be taken.
        if (o != kNone && o != prev) next = o;
      }
      // If p is right of no edge, cur holds it. Otherwise the walk is stuck, and kNone sends
      // find_cavity to its full scan.
      if (next == kNone) return any_right ? kNone : cur;
      if (moves >= bound) return kNone;
      ++moves;
      prev = cur;
      cur = next;
    }
  }

  void find_cavity(const Point2& p, size_t t_count) {
    cavity_.clear();
    const uint32_t located = walk(p, t_count);
    if (located != kNone && circle_holds(located, p)) {
      stamps_[located] = counter_;
      stack_.assign(1, located);
      while (!stack_.empty()) {
        const uint32_t t = stack_.back();
        stack_.pop_back();
        cavity_.push_back(t);
        const Tri tr = tris_[t];
        for (int k = 0; k < 3; ++k) {
          const uint32_t o = edges_.find(EdgeMap::key(tr[(k + 1) % 3], tr[k]));
          if (o == kNone || stamps_[o] == counter_) continue;
          // Stamped before the test, so a neighbour reached from several sides is tested once,
          // even if rejected.
          stamps_[o] = counter_;
          if (circle_holds(o, p)) stack_.push_back(o);
        }
      }
      // insert removes from the back and relies on ascending order; the scan below yields that
      // order by itself.
      std::sort(cavity_.begin(), cavity_.end());
      return;
    }
    for (uint32_t t = 0; t < t_count; ++t)
      if (circle_holds(t, p)) cavity_.push_back(t);
  }

  size_t n_;
  std::vector<Point2> pts_;
  std::vector<Tri> tris_;
  EdgeMap edges_;
  std::vector<uint32_t> stamps_;
  // Separate from stamps_, which also marks triangles that were tested and rejected.
  std::vector<uint32_t> cavity_mark_;
  uint32_t counter_ = 0;
  std::vector<uint32_t> cavity_, stack_;
  std::vector<std::pair<uint32_t, uint32_t>> boundary_;
};

}  // namespace

uint32_t hilbert_key(uint32_t qx, uint32_t qy) {
  uint64_t d = 0;
  for (uint32_t b = 1u << 15; b > 0; b >>= 1) {
    const uint32_t rx = (qx & b) ? 1 : 0;
    const uint32_t ry = (qy & b) ? 1 : 0;
    // Each level adds one base-4 digit: quadrants (0,0), (0,1), (1,1), (1,0) count as 0, 1, 2, 3.
    // Sixteen levels fill exactly 32 bits.
    d += uint64_t{b} * b * ((3 * rx) ^ ry);
    if (ry == 0) {
      // Mirrors and swaps the coordinates into the quadrant's own frame, so the curve runs on
      // unbroken into the next cell.
      if (rx == 1) {
        qx = 65535 - qx;
        qy = 65535 - qy;
      }
      std::swap(qx, qy);
    }
  }
  return static_cast<uint32_t>(d);
}

std::vector<size_t> hilbert_insertion_order(const std::vector<Point2>& points) {
  const Box b = bounding_box(points);
  const double s = std::max(b.xmax - b.xmin, b.ymax - b.ymin);
  std::vector<std::pair<uint32_t, size_t>> keyed(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    uint32_t qx = 0, qy = 0;
    // With no extent all keys are equal and the points keep their input order.
    if (s > 0.0) {
      qx = quantize((points[i].first - b.xmin) / s * 65536.0);
      qy = quantize((points[i].second - b.ymin) / s * 65536.0);
    }
    keyed[i] = {hilbert_key(qx, qy), i};
  }
  // The index is the second sort key, so points sharing a cell have a fixed order.
  std::sort(keyed.begin(), keyed.end());
  std::vector<size_t> order(points.size());
  for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  return order;
}

std::vector<Triangle> delaunay_core(const std::vector<Point2>& points, const std::vector<size_t>& order) {
  if (points.size() < 3) return {};
  // Point and triangle indices are held in 32 bits (twice the points plus
  // the super-triangle fit well below that for any set that fits in memory).
  if (points.size() >= (size_t{1} << 30)) throw std::bad_alloc();
  Triangulation tri(points);
  for (size_t q : order) tri.insert(static_cast<uint32_t>(q));
  return tri.finish();
}

std::vector<Triangle> delaunay_hilbert(const std::vector<Point2>& points) {
  std::vector<Triangle> tris = delaunay_core(points, hilbert_insertion_order(points));
  for (Triangle& t : tris) {
    // Rotates the smallest index to the front without changing the orientation: {5, 2, 7} becomes
    // {2, 7, 5}. After the sort, the list no longer depends on the order in which triangles were
    // made.
    if (t[1] < t[0] && t[1] < t[2])
      t = {t[1], t[2], t[0]};
    else if (t[2] < t[0] && t[2] < t[1])
      t = {t[2], t[0], t[1]};
  }
  std::sort(tris.begin(), tris.end());
  return tris;
}

}  // namespace vlx_geometry
