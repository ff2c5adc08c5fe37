#include "analysis/surface/grid_surface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <map>
#include <set>
#include <unordered_map>

#include "analysis/position_scan.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::surface {

namespace {

using vlx_assembly::AssemblyError;
using vlx_base::Err;

constexpr size_t kScanChunk = 256;

AnalysisError grid_refusal(const std::string& what) {
  return AnalysisError(AssemblyError::unsupported("influence_surface: " + what));
}

// How far a node may stand off its grid place, in units of the rounding of
// the largest coordinate of the grid: coordinates computed at a bearing
// (cos, sin, sums) carry a few of them, the frame's direction a few more.
constexpr double kOffGridUlps = 1024.0;

// The frame of a grid from its first node, the last node of its first row
// and the last node of its first column: the direction of the longer of the
// two (a direction taken from the shorter would carry the rounding of the
// coordinates further across the grid), the column's turned back a right
// angle.  A grid along X gets the site's axes, and one collapsed to a point
// keeps them.
GridFrame grid_frame(std::pair<double, double> o, std::pair<double, double> row_end,
                     std::pair<double, double> col_end) {
  const double rx = row_end.first - o.first, ry = row_end.second - o.second;
  const double cx = col_end.first - o.first, cy = col_end.second - o.second;
  const double lr = std::hypot(rx, ry), lc = std::hypot(cx, cy);
  GridFrame f;
  if (lr >= lc && lr > 0.0) {
    f.c = rx / lr;
    f.s = ry / lr;
  } else if (lc > 0.0) {
    f.c = cy / lc;
    f.s = -cx / lc;
  }
  if (f.c == 1.0 && f.s == 0.0) return GridFrame{};
  f.ox = o.first;
  f.oy = o.second;
  return f;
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
  const auto [a, b] = frame_.to_grid(x, y);
  return at_grid(a, b);
}

double InfluenceSurface::at_grid(double x, double y) const {
  const size_t nx = xs_.size(), ny = ys_.size();
  if (nx == 0 || ny == 0) return 0.0;
  // A point beyond an edge by no more than the rounding of the grid's
  // coordinates stands on it: a node of that edge asked for at its own
  // coordinates, a wheel that a scan puts on the edge.
  const double r = frame_.rounding;
  auto snap = [r](double& v, double lo, double hi) {
    if (v < lo && v >= lo - r) v = lo;
    if (v > hi && v <= hi + r) v = hi;
  };
  snap(x, xs_.front(), xs_.back());
  snap(y, ys_.front(), ys_.back());
  if (!(xs_.front() <= x && x <= xs_.back()) || !(ys_.front() <= y && y <= ys_.back())) return 0.0;
  // With bars' shapes the surface may jump across a grid line (a force at a
  // bar end, the section's jump inside the bar but not on the bar beside
  // it): a point on a line by no more than the rounding of the grid's
  // coordinates reads the bar on the line, not the cell beside it (at a
  // bearing a point of a bar lands a few roundings off its line).
  if (r > 0.0 && (!along_.empty() || !across_.empty())) {
    auto onto_line = [r](const std::vector<double>& g, double& v) {
      const auto k = std::lower_bound(g.begin(), g.end(), v) - g.begin();
      if (k < static_cast<std::ptrdiff_t>(g.size()) && g[static_cast<size_t>(k)] - v <= r)
        v = g[static_cast<size_t>(k)];
      else if (k > 0 && v - g[static_cast<size_t>(k - 1)] <= r)
        v = g[static_cast<size_t>(k - 1)];
    };
    onto_line(xs_, x);
    onto_line(ys_, y);
  }
  size_t i, j;
  double tx, ty;
  locate(xs_, x, i, tx);
  locate(ys_, y, j, ty);
  const size_t i1 = std::min(i + 1, nx - 1), j1 = std::min(j + 1, ny - 1);
  auto v = [&](size_t r, size_t c) { return values_[r * nx + c]; };
  const double bilinear =
      (1.0 - ty) * ((1.0 - tx) * v(j, i) + tx * v(j, i1)) + ty * ((1.0 - tx) * v(j1, i) + tx * v(j1, i1));
  double shape = 0.0;
  if (!along_.empty() && nx > 1)
    shape += (1.0 - ty) * along_[j * (nx - 1) + i].departure(tx) + ty * along_[j1 * (nx - 1) + i].departure(tx);
  if (!across_.empty() && ny > 1) shape += beams_departure(j, x, ty);
  return shape == 0.0 ? bilinear : bilinear + shape;
}

double InfluenceSurface::beams_departure(size_t j, double x, double ty) const {
  // As the scattered surface reads it: the nearest cross beam at or before x
  // and the nearest at or after it, linearly between them; one alone beyond
  // the others.  Between two beams on neighbouring columns this is the
  // blend of the cell's two sides.
  const std::vector<size_t>& cols = beams_[j];
  const auto after = std::upper_bound(cols.begin(), cols.end(), x, [&](double v, size_t c) { return v < xs_[c]; });
  const auto from = std::lower_bound(cols.begin(), cols.end(), x, [&](size_t c, double v) { return xs_[c] < v; });
  const size_t nx = xs_.size();
  const bool has_left = after != cols.begin(), has_right = from != cols.end();
  if (!has_left && !has_right) return 0.0;
  if (!has_right) return across_[j * nx + *(after - 1)].departure(ty);
  if (!has_left) return across_[j * nx + *from].departure(ty);
  const size_t cl = *(after - 1), cr = *from;
  const double dl = across_[j * nx + cl].departure(ty);
  if (cl == cr) return dl;
  const double h = xs_[cr] - xs_[cl];
  const double t = std::fabs(h) < 2.220446049250313e-16 ? 0.0 : (x - xs_[cl]) / h;
  return (1.0 - t) * dl + t * across_[j * nx + cr].departure(ty);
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
          for (const Wheel& w : wheels) e += w.load * at_grid(x + w.dx, y + w.dy);
          slots[k] = e;
        }
      }))
    return Err{ScanError{steps_x, steps_y, true}};
  auto refined = refined_extremes(
      p, slots,
      [&](double x, double y) {
        double e = 0.0;
        for (const Wheel& w : wheels) e += w.load * at_grid(x + w.dx, y + w.dy);
        return e;
      },
      stop);
  if (!refined) return Err{ScanError{steps_x, steps_y, true}};
  return *refined;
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
  auto surface_line = statics::influence_surface_line(model, effect, load_nodes, load_comp, stop);
  if (!surface_line) return Err{std::move(surface_line).error()};
  const statics::InfluenceLine* line = &surface_line->line;

  std::unordered_map<int64_t, std::pair<double, double>> where;
  for (const auto& n : model.nodes) where[n.id] = {n.pos.x, n.pos.y};
  bool known = true;
  for (const auto& row : node_grid)
    for (int64_t id : row) known = known && where.count(id) != 0;
  auto site = [&](size_t r, size_t c) { return where.at(node_grid[r][c]); };

  // The grid read in its own axes (the sweep has refused a node the model
  // lacks: the test only guards).
  GridFrame frame;
  std::vector<double> xs(nx), ys(ny), values(nx * ny);
  if (known) {
    frame = grid_frame(site(0, 0), site(0, nx - 1), site(ny - 1, 0));
    for (size_t c = 0; c < nx; ++c) xs[c] = frame.to_grid(site(0, c).first, site(0, c).second).first;
    for (size_t r = 0; r < ny; ++r) ys[r] = frame.to_grid(site(r, 0).first, site(r, 0).second).second;
    // A grid whose lines run backwards would read as outside everywhere.
    if (!non_decreasing(xs) || !non_decreasing(ys))
      return Err{grid_refusal(
          "node grid must run forward along its first row, and its rows must follow each other to the left of it "
          "(counter-clockwise in plan, as rows of increasing Y follow a first row along X)")};
    // Every node where its column along and its row across put it, to the
    // rounding of coordinates of the grid's size and distance from the origin.
    double reach = 0.0;
    for (size_t r = 0; r < ny; ++r)
      for (size_t c = 0; c < nx; ++c)
        reach = std::max({reach, std::fabs(site(r, c).first), std::fabs(site(r, c).second)});
    const double tolerance = kOffGridUlps * std::numeric_limits<double>::epsilon() * reach;
    double worst = 0.0;
    size_t wr = 0, wc = 0;
    for (size_t r = 0; r < ny; ++r)
      for (size_t c = 0; c < nx; ++c) {
        const auto [a, b] = frame.to_grid(site(r, c).first, site(r, c).second);
        const double off = std::hypot(a - xs[c], b - ys[r]);
        if (off > worst) {
          worst = off;
          wr = r;
          wc = c;
        }
      }
    frame.rounding = tolerance;
    if (worst > tolerance)
      return Err{grid_refusal(vlx_text::format(
          "node {} (row {}, column {}) stands {} off the place the grid's first row and first column give it: a "
          "grid surface needs straight rows and columns square to each other (at any bearing); for a skew, uneven "
          "or curved grid use Model.scattered_influence_surface",
          node_grid[wr][wc], wr, wc, worst))};
  }

  std::unordered_map<int64_t, double> ordinate;
  const size_t m = std::min(line->load_nodes.size(), line->values.size());
  for (size_t k = 0; k < m; ++k) ordinate[line->load_nodes[k]] = line->values[k];
  for (size_t r = 0; r < ny; ++r)
    for (size_t c = 0; c < nx; ++c) {
      auto it = ordinate.find(node_grid[r][c]);
      values[r * nx + c] = it == ordinate.end() ? 0.0 : it->second;
    }
  // The bars along the grid's lines, each pair of nodes joined by one bar.
  std::map<std::pair<int64_t, int64_t>, const statics::BarShape*> shape_of;
  std::set<std::pair<int64_t, int64_t>> twice;
  for (const auto& b : surface_line->bars) {
    const auto key = std::minmax(b.origin, b.extremity);
    if (!shape_of.emplace(key, &b).second) twice.insert(key);
  }
  for (const auto& key : twice) shape_of.erase(key);
  std::vector<EdgeShape> along, across;
  bool any = false;
  auto edge = [&](int64_t a, int64_t b, double va, double vb) {
    EdgeShape e;
    e.v0 = va;
    e.v1 = vb;
    auto it = shape_of.find(std::minmax(a, b));
    if (it != shape_of.end()) e = EdgeShape::of_bar(*it->second, a, va, vb);
    any = any || e.shaped;
    return e;
  };
  if (nx > 1)
    for (size_t r = 0; r < ny; ++r)
      for (size_t c = 0; c + 1 < nx; ++c)
        along.push_back(edge(node_grid[r][c], node_grid[r][c + 1], values[r * nx + c], values[r * nx + c + 1]));
  std::vector<std::vector<size_t>> beams(ny > 1 ? ny - 1 : 0);
  if (ny > 1)
    for (size_t r = 0; r + 1 < ny; ++r)
      for (size_t c = 0; c < nx; ++c) {
        across.push_back(edge(node_grid[r][c], node_grid[r + 1][c], values[r * nx + c], values[(r + 1) * nx + c]));
        if (shape_of.count(std::minmax(node_grid[r][c], node_grid[r + 1][c]))) beams[r].push_back(c);
      }
  InfluenceSurface out(std::move(xs), std::move(ys), std::move(values), frame);
  if (any) out.set_shapes(std::move(along), std::move(across), std::move(beams));
  return out;
}

}  // namespace vlx_analysis::surface
