#include "analysis/surface/scattered_surface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "geometry/delaunay.hpp"
#include "text/format.hpp"

namespace vlx_analysis::surface {

namespace {

// Four points on one circle leave the Delaunay diagonal of their quad to
// the rounding of the in-circle test, which changes with the deck's bearing
// and place (a rectangular cell read 0.46 at a bearing of 0 and 0.87 at 90
// degrees at its centre), and the order the nodes are listed in.  Such a
// pair of triangles gets the diagonal that runs nearest the bisector of the
// deck's axes: on a rectangular cell square to the deck, the one from its
// lower-left to its upper-right corner in the deck's axes (along, across);
// of two diagonals equally near it (a cell turned 45 degrees to the deck),
// the one nearer the deck's direction.  Both are read on the diagonals'
// directions in the deck's axes, "equally" within 1e-9 of their cosines, so
// the choice is the same at any bearing and place when the deck's direction
// turns with it, and in any numbering.  A quad is on one circle when the
// in-circle determinant, taken about the tested point, is within 1e-10 of
// its terms' size (the rounding of coordinates far from the origin is 1e-13
// of a cell).
void settle_ties(const std::vector<Point2>& pts, std::vector<TriIds>& tris, const GridFrame& frame) {
  // How near the line from i to j runs to the bisector of the deck's axes,
  // and to the deck's direction: |cos| of the angles between them.
  const auto nearness = [&](size_t i, size_t j) {
    const double dx = pts[j].first - pts[i].first, dy = pts[j].second - pts[i].second;
    const double u = dx * frame.c + dy * frame.s, v = dy * frame.c - dx * frame.s;
    const double len = std::hypot(u, v);
    return std::pair<double, double>{std::fabs(u + v) / (std::sqrt(2.0) * len), std::fabs(u) / len};
  };
  // Whether the diagonal c-d is to replace a-b.
  const auto other_is_nearer = [&](size_t a, size_t b, size_t c, size_t d) {
    constexpr double kEqual = 1e-9;
    const auto [bis_ab, along_ab] = nearness(a, b);
    const auto [bis_cd, along_cd] = nearness(c, d);
    if (std::fabs(bis_cd - bis_ab) > kEqual) return bis_cd > bis_ab;
    return along_cd > along_ab + kEqual;
  };
  std::map<std::pair<size_t, size_t>, std::pair<size_t, int>> owner;  // directed edge -> (triangle, corner)
  for (size_t k = 0; k < tris.size(); ++k)
    for (int e = 0; e < 3; ++e) owner[{tris[k][e], tris[k][(e + 1) % 3]}] = {k, e};
  std::vector<bool> touched(tris.size(), false);
  for (size_t k = 0; k < tris.size(); ++k) {
    if (touched[k]) continue;
    for (int e = 0; e < 3 && !touched[k]; ++e) {
      const size_t a = tris[k][e], b = tris[k][(e + 1) % 3], c = tris[k][(e + 2) % 3];
      auto it = owner.find({b, a});
      if (it == owner.end()) continue;
      const size_t j = it->second.first;
      if (j == k || touched[j]) continue;
      const size_t d = tris[j][(it->second.second + 2) % 3];
      // Diagonal a-b now; the other is c-d.
      const double ax = pts[a].first - pts[d].first, ay = pts[a].second - pts[d].second;
      const double bx = pts[b].first - pts[d].first, by = pts[b].second - pts[d].second;
      const double cx = pts[c].first - pts[d].first, cy = pts[c].second - pts[d].second;
      const double la = ax * ax + ay * ay, lb = bx * bx + by * by, lc = cx * cx + cy * cy;
      const double t1 = lc * (ax * by - ay * bx), t2 = la * (bx * cy - by * cx), t3 = lb * (ax * cy - ay * cx);
      const double det = t1 + (t2 - t3);
      const double size = std::fabs(t1) + std::fabs(t2) + std::fabs(t3);
      if (!(std::fabs(det) <= 1e-10 * size)) continue;
      if (!other_is_nearer(a, b, c, d)) continue;
      // Triangles (a, b, c) and (b, a, d), counter-clockwise: the quad runs
      // a, d, b, c; its other diagonal gives (a, d, c) and (d, b, c).
      tris[k] = {a, d, c};
      tris[j] = {d, b, c};
      touched[k] = touched[j] = true;
    }
  }
}

}  // namespace

ScatteredInfluenceSurface ScatteredInfluenceSurface::from_samples(std::vector<Point2> points,
                                                                  std::vector<double> values,
                                                                  const GridFrame& deck) {
  ScatteredInfluenceSurface s;
  s.points_ = std::move(points);
  s.values_ = std::move(values);
  std::vector<size_t> order(s.points_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  s.triangles_ = vlx_geometry::delaunay_core(s.points_, order);
  settle_ties(s.points_, s.triangles_, deck);
  s.grid_ = TriGrid::build(s.points_, s.triangles_);
  return s;
}

std::optional<double> ScatteredInfluenceSurface::eval_tri(const TriIds& t, double x, double y) const {
  const Point2 &a = points_[t[0]], &b = points_[t[1]], &c = points_[t[2]];
  const double det = (b.first - a.first) * (c.second - a.second) - (c.first - a.first) * (b.second - a.second);
  if (std::fabs(det) < 1e-300) return std::nullopt;
  const double px = x - a.first, py = y - a.second;
  const double lb = ((c.second - a.second) * px - (c.first - a.first) * py) / det;
  const double lc = ((b.first - a.first) * py - (b.second - a.second) * px) / det;
  const double la = (1.0 - lb) - lc;
  if (!(lc >= -1e-9 && lb >= -1e-9 && la >= -1e-9)) return std::nullopt;
  return lc * values_[t[2]] + (la * values_[t[0]] + lb * values_[t[1]]);
}

double ScatteredInfluenceSurface::at_triangles(double x, double y) const {
  for (uint32_t id : grid_.candidates(x, y))
    if (auto v = eval_tri(triangles_[id], x, y)) return *v;
  return 0.0;
}

double ScatteredInfluenceSurface::at(double x, double y) const {
  if (bars_.empty()) return at_triangles(x, y);
  const auto [u, v] = frame_.to_grid(x, y);
  const int64_t k = std::clamp<int64_t>(floor_to_int((u - u0_) / stripe_), 0,
                                        static_cast<int64_t>(stripes_.size()) - 1);
  // The nearest crossing of the line across the deck at u on each side of v.
  double below = -std::numeric_limits<double>::infinity(), above = std::numeric_limits<double>::infinity();
  double v_below = 0.0, v_above = 0.0;
  for (uint32_t id : stripes_[static_cast<size_t>(k)]) {
    const DeckBar& b = bars_[id];
    const double du = b.ub - b.ua;
    if (std::fabs(du) <= on_bar_) {
      // A bar square to the deck is met only by the points on it.
      if (std::fabs(u - b.ua) <= on_bar_ && std::fabs(u - b.ub) <= on_bar_) {
        const double dv = b.vb - b.va;
        if (dv == 0.0) continue;
        const double t = (v - b.va) / dv;
        if (t >= 0.0 && t <= 1.0) return b.at(t);
      }
      continue;
    }
    const double t = (u - b.ua) / du;
    if (!(t >= 0.0 && t <= 1.0)) continue;
    const double vc = b.va + t * (b.vb - b.va);
    if (std::fabs(vc - v) <= on_bar_) return b.at(t);
    if (vc < v && vc > below) {
      below = vc;
      v_below = b.at(t);
    } else if (vc > v && vc < above) {
      above = vc;
      v_above = b.at(t);
    }
  }
  if (std::isinf(below) || std::isinf(above)) return at_triangles(x, y);
  const double w = (v - below) / (above - below);
  const double across = v_below + w * (v_above - v_below);
  // Bars square to the deck (cross beams) are met by the line along the
  // deck: the nearest on each side add their departure from their chord,
  // linearly between them, so that the reading is continuous onto them (on a
  // rectangular cell, the girders' shapes blended across and the cross
  // beams' along, less the corners' bilinear blend).
  double left = -std::numeric_limits<double>::infinity(), right = std::numeric_limits<double>::infinity();
  double d_left = 0.0, d_right = 0.0;
  // The square bars in order along the deck: the nearest on each side that
  // the line along the deck through the point meets (a skew deck has none).
  auto meets = [&](const DeckBar& b, double& t) {
    const double dv = b.vb - b.va;
    if (dv == 0.0) return false;
    t = (v - b.va) / dv;
    return t >= 0.0 && t <= 1.0;
  };
  const auto first_after = std::upper_bound(square_.begin(), square_.end(), u,
                                            [&](double a, uint32_t id) { return a < bars_[id].ua; });
  for (auto it = first_after; it != square_.begin();) {
    const DeckBar& b = bars_[*--it];
    double t;
    if (!meets(b, t)) continue;
    left = b.ua;
    d_left = b.shape.departure(t);
    break;
  }
  const auto first_from = std::lower_bound(square_.begin(), square_.end(), u,
                                           [&](uint32_t id, double a) { return bars_[id].ua < a; });
  for (auto it = first_from; it != square_.end(); ++it) {
    const DeckBar& b = bars_[*it];
    double t;
    if (!meets(b, t)) continue;
    right = b.ua;
    d_right = b.shape.departure(t);
    break;
  }
  double along = 0.0;
  if (!std::isinf(left) && !std::isinf(right)) {
    const double r = right > left ? (u - left) / (right - left) : 0.0;
    along = (1.0 - r) * d_left + r * d_right;
  } else if (!std::isinf(left)) {
    along = d_left;
  } else if (!std::isinf(right)) {
    along = d_right;
  }
  return along == 0.0 ? across : across + along;
}

void ScatteredInfluenceSurface::set_deck(GridFrame frame, std::vector<DeckBar> bars) {
  frame_ = frame;
  bars_ = std::move(bars);
  stripes_.clear();
  square_.clear();
  if (bars_.empty()) return;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, extent = 0.0;
  std::vector<double> spans;
  for (const DeckBar& b : bars_) {
    lo = std::min({lo, b.ua, b.ub});
    hi = std::max({hi, b.ua, b.ub});
    spans.push_back(std::fabs(b.ub - b.ua));
    extent = std::max({extent, std::fabs(b.va), std::fabs(b.vb), std::fabs(b.ua), std::fabs(b.ub)});
  }
  // The rounding of coordinates read in the deck's axes: far from the
  // frame's origin (or from the site's), a few thousand units in the last place.
  double reach = 0.0;
  for (const auto& [x, y] : points_) reach = std::max({reach, std::fabs(x), std::fabs(y)});
  on_bar_ = 4096.0 * std::numeric_limits<double>::epsilon() * std::max(reach, extent);
  sort_total_order(spans);
  double width = spans[spans.size() / 2];
  const double length = hi - lo;
  if (!(width > 0.0)) width = length > 0.0 ? length : 1.0;
  size_t n = static_cast<size_t>(std::min(std::ceil(length / width), 4.0 * static_cast<double>(bars_.size()) + 1.0));
  n = std::max<size_t>(n, 1);
  u0_ = lo;
  stripe_ = length > 0.0 ? length / static_cast<double>(n) : 1.0;
  stripes_.assign(n, {});
  square_.clear();
  for (size_t i = 0; i < bars_.size(); ++i)
    if (std::fabs(bars_[i].ub - bars_[i].ua) <= on_bar_) square_.push_back(static_cast<uint32_t>(i));
  std::stable_sort(square_.begin(), square_.end(), [&](uint32_t a, uint32_t b) { return bars_[a].ua < bars_[b].ua; });
  for (size_t i = 0; i < bars_.size(); ++i) {
    const DeckBar& b = bars_[i];
    const int64_t last = static_cast<int64_t>(n) - 1;
    const int64_t a0 = std::clamp<int64_t>(floor_to_int((std::min(b.ua, b.ub) - u0_) / stripe_) - 1, 0, last);
    const int64_t a1 = std::clamp<int64_t>(floor_to_int((std::max(b.ua, b.ub) - u0_) / stripe_) + 1, 0, last);
    for (int64_t k = a0; k <= a1; ++k) stripes_[static_cast<size_t>(k)].push_back(static_cast<uint32_t>(i));
  }
}

double ScatteredInfluenceSurface::tri_longest_edge(const TriIds& t) const {
  auto len = [&](size_t i, size_t j) {
    const double dx = points_[j].first - points_[i].first, dy = points_[j].second - points_[i].second;
    return std::sqrt(dx * dx + dy * dy);
  };
  return std::fmax(std::fmax(len(t[0], t[1]), len(t[1], t[2])), len(t[2], t[0]));
}

double ScatteredInfluenceSurface::median_edge() const {
  if (triangles_.empty()) return 0.0;
  std::vector<double> edges;
  edges.reserve(triangles_.size());
  for (const auto& t : triangles_) edges.push_back(tri_longest_edge(t));
  sort_total_order(edges);
  return edges[edges.size() / 2];
}

vlx_base::Result<Extremes, ScanError> ScatteredInfluenceSurface::place_pattern_extreme(
    const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y, vlx_base::StopCheck& stop) const {
  if (wheels.empty() || points_.empty()) return Extremes{};
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
  for (const auto& [px, py] : points_) {
    const auto [x, y] = frame_.to_grid(px, py);
    if (!std::isnan(x)) {
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
    if (!std::isnan(y)) {
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  auto pos = scan_positions(wheels, x0, x1, y0, y1, steps_x, steps_y);
  if (!pos) return vlx_base::Err{std::move(pos).error()};
  auto effect = [&](double x, double y) {
    double e = 0.0;
    for (const Wheel& w : wheels) {
      const auto [sx, sy] = frame_.to_site(x + w.dx, y + w.dy);
      e += w.load * at(sx, sy);
    }
    return e;
  };
  std::vector<double> slots(pos->count);
  for (uint64_t ix = 0; ix < pos->nx; ++ix) {
    const double x = pos->x(ix);
    for (uint64_t iy = 0; iy < pos->ny; ++iy) {
      if (iy % 4096 == 0 && stop.requested()) return vlx_base::Err{ScanError{steps_x, steps_y, true}};
      slots[ix * pos->ny + iy] = effect(x, pos->y(iy));
    }
  }
  auto refined = refined_extremes(*pos, slots, effect, stop);
  if (!refined) return vlx_base::Err{ScanError{steps_x, steps_y, true}};
  return *refined;
}

vlx_base::Result<Extremes, ScanError> ScatteredInfluenceSurface::convoy_extreme(
    const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y, bool both_sens,
    vlx_base::StopCheck& stop) const {
  return extremes_both_senses(*this, wheels, steps_x, steps_y, both_sens, stop);
}

vlx_base::Result<ScatteredInfluenceSurface, AnalysisError> scattered_influence_surface(
    const vlx_model::Model& model, const statics::InfluenceEffect& effect, const std::vector<int64_t>& node_ids,
    size_t load_comp, vlx_base::StopCheck& stop, std::optional<std::pair<double, double>> along) {
  GridFrame frame;
  if (along) {
    const double len = std::hypot(along->first, along->second);
    if (!std::isfinite(len) || !(len > 0.0))
      return vlx_base::Err{AnalysisError::invalid_input(vlx_text::format(
          "scattered_influence_surface: along = ({}, {}) must be a finite direction in plan of non-zero length",
          along->first, along->second))};
    frame.c = along->first / len;
    frame.s = along->second / len;
  }
  auto surface_line = statics::influence_surface_line(model, effect, node_ids, load_comp, stop);
  if (!surface_line) return vlx_base::Err{std::move(surface_line).error()};
  const statics::InfluenceLine* line = &surface_line->line;
  std::unordered_map<int64_t, Point2> where;
  for (const auto& n : model.nodes) where[n.id] = {n.pos.x, n.pos.y};
  std::vector<Point2> points;
  std::vector<double> values;
  const size_t m = std::min(line->load_nodes.size(), line->values.size());
  for (size_t k = 0; k < m; ++k) {
    auto it = where.find(line->load_nodes[k]);
    if (it == where.end()) continue;
    points.push_back(it->second);
    values.push_back(line->values[k]);
  }
  const size_t n_points = points.size();
  // The frame's origin at the first sample: a deck far from the site's
  // origin reads in coordinates of its own size.
  if (!(frame.c == 1.0 && frame.s == 0.0) && !points.empty()) {
    frame.ox = points.front().first;
    frame.oy = points.front().second;
  } else {
    frame = GridFrame{};
  }
  // Each sample's position by its node (the first listing of a node).
  std::unordered_map<int64_t, size_t> sample;
  {
    size_t q = 0;
    for (size_t k = 0; k < m; ++k) {
      if (!where.count(line->load_nodes[k])) continue;
      sample.emplace(line->load_nodes[k], q++);
    }
  }
  std::vector<DeckBar> bars;
  for (const auto& b : surface_line->bars) {
    auto ia = sample.find(b.origin), ib = sample.find(b.extremity);
    if (ia == sample.end() || ib == sample.end() || ia->second == ib->second) continue;
    DeckBar d;
    d.a = ia->second;
    d.b = ib->second;
    std::tie(d.ua, d.va) = frame.to_grid(points[d.a].first, points[d.a].second);
    std::tie(d.ub, d.vb) = frame.to_grid(points[d.b].first, points[d.b].second);
    // A bar standing (nearly) plumb has no place in plan to read it by.
    if (d.ua == d.ub && d.va == d.vb) continue;
    d.shape = EdgeShape::of_bar(b, b.origin, values[d.a], values[d.b]);
    bars.push_back(d);
  }
  auto surface = ScatteredInfluenceSurface::from_samples(std::move(points), std::move(values), frame);
  surface.set_deck(frame, std::move(bars));
  if (surface.triangles().empty())
    return vlx_base::Err{AnalysisError::invalid_input(vlx_text::format(
        "scattered_influence_surface: the {} node_ids make no triangle (fewer than three distinct points, or all "
        "on one line)",
        n_points))};
  return surface;
}

}  // namespace vlx_analysis::surface
