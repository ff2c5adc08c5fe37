#include "analysis/traffic/node_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace vlx_analysis::traffic {

namespace {

// Within rounding of a node: a few units in the last place of its abscissa.
double node_tolerance(double x) { return 8.0 * 2.220446049250313e-16 * std::max(1.0, std::abs(x)); }

}  // namespace

NodePositions node_positions(const statics::InfluenceLine& line, const std::vector<double>& offsets) {
  NodePositions p;
  p.x = &line.x;
  if (line.x.empty() || abscissa_order_error(line)) return p;
  for (double v : offsets)
    if (std::isfinite(v)) p.offsets.push_back(v);
  std::sort(p.offsets.begin(), p.offsets.end());
  p.offsets.erase(std::unique(p.offsets.begin(), p.offsets.end()), p.offsets.end());
  // A count that cannot be indexed fails before any work.
  if (__builtin_mul_overflow(p.offsets.size(), line.x.size(), &p.count)) throw std::bad_alloc();
  return p;
}

bool has_jumps(const statics::InfluenceLine& line) {
  const size_t n = line.x.size();
  if (n == 0) return false;
  if (line.values[0] != 0.0 || line.values[n - 1] != 0.0) return true;
  for (size_t k = 0; k + 1 < n; ++k)
    if (!(std::abs(line.x[k + 1] - line.x[k]) >= kTinySegment) && line.values[k + 1] != line.values[k]) return true;
  return false;
}

double il_side(const statics::InfluenceLine& line, double x, int side) {
  const std::vector<double>& xs = line.x;
  const size_t n = xs.size();
  if (n == 0) return 0.0;
  // The node nearest x: the first at or above it, or the one before.
  size_t j = static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
  if (j == n || (j > 0 && x - xs[j - 1] < xs[j] - x)) j = j == 0 ? 0 : j - 1;
  const double tol = node_tolerance(xs[j]);
  if (!(std::abs(x - xs[j]) <= tol)) return il_at(line, x);
  // The run of nodes at that abscissa (and within a degenerate segment of it).
  size_t first = j, last = j;
  while (first > 0 && !(std::abs(xs[first] - xs[first - 1]) >= kTinySegment)) --first;
  while (last + 1 < n && !(std::abs(xs[last + 1] - xs[last]) >= kTinySegment)) ++last;
  if (side < 0) return first == 0 ? 0.0 : il_at(line, xs[first]);
  return last + 1 == n ? 0.0 : line.values[last];
}

SideReader::SideReader(const statics::InfluenceLine& line) : line_(line) {
  const size_t n = line.x.size();
  if (n == 0) return;
  if (line.values[0] != 0.0) jumps_.push_back(line.x[0]);
  for (size_t k = 0; k + 1 < n; ++k)
    if (!(std::abs(line.x[k + 1] - line.x[k]) >= kTinySegment) && line.values[k + 1] != line.values[k])
      jumps_.push_back(line.x[k]);
  if (line.values[n - 1] != 0.0) jumps_.push_back(line.x[n - 1]);
}

bool SideReader::near_jump(double x) const {
  if (jumps_.empty()) return false;
  const size_t j = static_cast<size_t>(std::lower_bound(jumps_.begin(), jumps_.end(), x) - jumps_.begin());
  if (j < jumps_.size() && std::abs(jumps_[j] - x) <= node_tolerance(jumps_[j])) return true;
  return j > 0 && std::abs(x - jumps_[j - 1]) <= node_tolerance(jumps_[j - 1]);
}

std::vector<double> SideReader::jump_positions(const std::vector<double>& offsets) const {
  std::vector<double> out;
  for (double x : jumps_)
    for (double o : offsets)
      if (std::isfinite(o)) out.push_back(x - o);
  std::sort(out.begin(), out.end());
  return out;
}

bool SideReader::near_any(const std::vector<double>& positions, double r) {
  if (positions.empty()) return false;
  // Both are differences of an abscissa and an offset: a few units in the
  // last place of the larger apart at most.
  const size_t j = static_cast<size_t>(std::lower_bound(positions.begin(), positions.end(), r) - positions.begin());
  const double tol = 4.0 * node_tolerance(r);
  if (j < positions.size() && std::abs(positions[j] - r) <= tol) return true;
  return j > 0 && std::abs(r - positions[j - 1]) <= tol;
}

double axle_sum_at(const SideReader& line, const std::vector<std::pair<double, double>>& axles, double r, int side,
                   std::vector<IlCursor>& cursors) {
  double e = 0.0;
  for (size_t a = 0; a < axles.size(); ++a) e += axles[a].second * line.at(cursors[a], r + axles[a].first, side);
  return e;
}

std::vector<double> axle_offsets(const std::vector<std::pair<double, double>>& axles) {
  std::vector<double> o;
  o.reserve(axles.size());
  for (const auto& a : axles) o.push_back(a.first);
  return o;
}

}  // namespace vlx_analysis::traffic
