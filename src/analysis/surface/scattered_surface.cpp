#include "analysis/surface/scattered_surface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "geometry/delaunay.hpp"
#include "text/format.hpp"

namespace vlx_analysis::surface {

ScatteredInfluenceSurface ScatteredInfluenceSurface::from_samples(std::vector<Point2> points,
                                                                  std::vector<double> values) {
  ScatteredInfluenceSurface s;
  s.points_ = std::move(points);
  s.values_ = std::move(values);
  std::vector<size_t> order(s.points_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  s.triangles_ = vlx_geometry::delaunay_core(s.points_, order);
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

double ScatteredInfluenceSurface::at(double x, double y) const {
  for (uint32_t id : grid_.candidates(x, y))
    if (auto v = eval_tri(triangles_[id], x, y)) return *v;
  return 0.0;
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
  for (const auto& [x, y] : points_) {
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
    for (const Wheel& w : wheels) e += w.load * at(x + w.dx, y + w.dy);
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
    size_t load_comp, vlx_base::StopCheck& stop) {
  auto line = statics::influence_line(model, effect, node_ids, load_comp, stop);
  if (!line) return vlx_base::Err{std::move(line).error()};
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
  auto surface = ScatteredInfluenceSurface::from_samples(std::move(points), std::move(values));
  if (surface.triangles().empty())
    return vlx_base::Err{AnalysisError::invalid_input(vlx_text::format(
        "scattered_influence_surface: the {} node_ids make no triangle (fewer than three distinct points, or all "
        "on one line)",
        n_points))};
  return surface;
}

}  // namespace vlx_analysis::surface
