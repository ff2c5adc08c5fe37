#include "analysis/surface/grid_surface.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "analysis/position_scan.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::surface {

namespace {

using vlx_assembly::AssemblyError;
using vlx_base::Err;

constexpr size_t kScanChunk = 256;

AnalysisError grid_refusal(const char* what) {
  return AnalysisError(AssemblyError::unsupported(std::string("influence_surface: ") + what));
}

// Cell index and fraction along one axis (the axis is not empty).
void locate(const std::vector<double>& g, double v, size_t& i, double& t) {
  if (g.size() == 1) {
    i = 0;
    t = 0.0;
    return;
  }
  const size_t k = static_cast<size_t>(std::lower_bound(g.begin(), g.end(), v) - g.begin());
  i = k == 0 ? 0 : k - 1;
  if (i > g.size() - 2) i = g.size() - 2;
  const double h = g[i + 1] - g[i];
  t = std::fabs(h) < 2.220446049250313e-16 ? 0.0 : (v - g[i]) / h;
}

bool non_decreasing(const std::vector<double>& g) {
  for (size_t k = 1; k < g.size(); ++k)
    if (!(g[k] >= g[k - 1])) return false;
  return true;
}

}  // namespace

double InfluenceSurface::at(double x, double y) const {
  const size_t nx = xs_.size(), ny = ys_.size();
  if (nx == 0 || ny == 0) return 0.0;
  if (!(xs_.front() <= x && x <= xs_.back()) || !(ys_.front() <= y && y <= ys_.back())) return 0.0;
  size_t i, j;
  double tx, ty;
  locate(xs_, x, i, tx);
  locate(ys_, y, j, ty);
  const size_t i1 = std::min(i + 1, nx - 1), j1 = std::min(j + 1, ny - 1);
  auto v = [&](size_t r, size_t c) { return values_[r * nx + c]; };
  return (1.0 - ty) * ((1.0 - tx) * v(j, i) + tx * v(j, i1)) + ty * ((1.0 - tx) * v(j1, i) + tx * v(j1, i1));
}

vlx_base::Result<Extremes, ScanError> InfluenceSurface::place_pattern_extreme(
    const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y, vlx_base::StopCheck& stop) const {
  if (xs_.empty() || wheels.empty() || ys_.empty()) return Extremes{};
  auto pos = scan_positions(wheels, xs_.front(), xs_.back(), ys_.front(), ys_.back(), steps_x, steps_y);
  if (!pos) return Err{std::move(pos).error()};
  const ScanPositions& p = *pos;
  std::vector<double> slots(p.count);
  if (!for_blocks(p.count, kScanChunk, stop, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
          const double x = p.x(k / p.ny), y = p.y(k % p.ny);
          double e = 0.0;
          for (const Wheel& w : wheels) e += w.load * at(x + w.dx, y + w.dy);
          slots[k] = e;
        }
      }))
    return Err{ScanError{steps_x, steps_y, true}};
  ExtremeAccumulator acc;
  for (double v : slots) acc.add(v);
  return acc.e;
}

vlx_base::Result<Extremes, ScanError> InfluenceSurface::convoy_extreme(
    const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y, bool both_sens,
    vlx_base::StopCheck& stop) const {
  return extremes_both_senses(*this, wheels, steps_x, steps_y, both_sens, stop);
}

vlx_base::Result<InfluenceSurface, AnalysisError> influence_surface(const vlx_model::Model& model,
                                                                    const statics::InfluenceEffect& effect,
                                                                    const std::vector<std::vector<int64_t>>& node_grid,
                                                                    size_t load_comp, vlx_base::StopCheck& stop) {
  if (node_grid.empty() || node_grid.front().empty()) return Err{grid_refusal("empty node grid")};
  const size_t nx = node_grid.front().size(), ny = node_grid.size();
  for (const auto& row : node_grid)
    if (row.size() != nx) return Err{grid_refusal("node grid must be rectangular")};

  std::vector<int64_t> load_nodes;
  load_nodes.reserve(nx * ny);
  for (const auto& row : node_grid) load_nodes.insert(load_nodes.end(), row.begin(), row.end());
  auto line = statics::influence_line(model, effect, load_nodes, load_comp, stop);
  if (!line) return Err{std::move(line).error()};

  std::unordered_map<int64_t, double> ordinate;
  const size_t m = std::min(line->load_nodes.size(), line->values.size());
  for (size_t k = 0; k < m; ++k) ordinate[line->load_nodes[k]] = line->values[k];
  std::unordered_map<int64_t, std::pair<double, double>> where;
  for (const auto& n : model.nodes) where[n.id] = {n.pos.x, n.pos.y};

  // The sweep has refused unknown ids, so the fallbacks below only guard.
  std::vector<double> xs(nx), ys(ny), values(nx * ny);
  for (size_t c = 0; c < nx; ++c) {
    auto it = where.find(node_grid[0][c]);
    xs[c] = it == where.end() ? 0.0 : it->second.first;
  }
  for (size_t r = 0; r < ny; ++r) {
    auto it = where.find(node_grid[r][0]);
    ys[r] = it == where.end() ? 0.0 : it->second.second;
  }
  // A grid laid against the axes would read as outside everywhere.
  if (!non_decreasing(xs) || !non_decreasing(ys))
    return Err{grid_refusal(
        "node grid must run in increasing X along its first row and increasing Y down its first column")};
  for (size_t r = 0; r < ny; ++r)
    for (size_t c = 0; c < nx; ++c) {
      auto it = ordinate.find(node_grid[r][c]);
      values[r * nx + c] = it == ordinate.end() ? 0.0 : it->second;
    }
  return InfluenceSurface(std::move(xs), std::move(ys), std::move(values));
}

}  // namespace vlx_analysis::surface
