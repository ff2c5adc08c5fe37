#include "analysis/traffic/node_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace vlx_analysis::traffic {

std::vector<double> node_positions(const InfluenceLine& line, const std::vector<double>& offsets) {
  if (line.x.empty() || abscissa_order_error(line)) return {};
  std::vector<double> o;
  for (double v : offsets)
    if (std::isfinite(v)) o.push_back(v);
  std::sort(o.begin(), o.end());
  o.erase(std::unique(o.begin(), o.end()), o.end());
  size_t count = 0;
  // As many positions as memory holds, or the request fails before any work.
  if (__builtin_mul_overflow(o.size(), line.x.size(), &count) || count > std::vector<double>().max_size())
    throw std::bad_alloc();
  std::vector<double> at;
  at.reserve(count);
  for (double off : o)
    for (double x : line.x) at.push_back(x - off);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

bool has_jumps(const InfluenceLine& line) {
  const size_t n = line.x.size();
  if (n == 0) return false;
  if (line.values[0] != 0.0 || line.values[n - 1] != 0.0) return true;
  for (size_t k = 0; k + 1 < n; ++k)
    if (!(std::abs(line.x[k + 1] - line.x[k]) >= kTinySegment) && line.values[k + 1] != line.values[k]) return true;
  return false;
}

double il_side(const InfluenceLine& line, double x, int side) {
  const std::vector<double>& xs = line.x;
  const size_t n = xs.size();
  if (n == 0) return 0.0;
  // The node nearest x: the first at or above it, or the one before.
  size_t j = static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
  if (j == n || (j > 0 && x - xs[j - 1] < xs[j] - x)) j = j == 0 ? 0 : j - 1;
  const double tol = 8.0 * 2.220446049250313e-16 * std::max(1.0, std::abs(xs[j]));
  if (!(std::abs(x - xs[j]) <= tol)) return il_at(line, x);
  // The run of nodes at that abscissa (and within a degenerate segment of it).
  size_t first = j, last = j;
  while (first > 0 && !(std::abs(xs[first] - xs[first - 1]) >= kTinySegment)) --first;
  while (last + 1 < n && !(std::abs(xs[last + 1] - xs[last]) >= kTinySegment)) ++last;
  if (side < 0) return first == 0 ? 0.0 : il_at(line, xs[first]);
  return last + 1 == n ? 0.0 : line.values[last];
}

double axle_sum_at(const InfluenceLine& line, const std::vector<std::pair<double, double>>& axles, double r, int side,
                   std::vector<IlCursor>& cursors) {
  double e = 0.0;
  if (side == 0) {
    for (size_t a = 0; a < axles.size(); ++a) e += axles[a].second * cursors[a].il_at(r + axles[a].first);
    return e;
  }
  for (const auto& [offset, load] : axles) e += load * il_side(line, r + offset, side);
  return e;
}

std::vector<double> axle_offsets(const std::vector<std::pair<double, double>>& axles) {
  std::vector<double> o;
  o.reserve(axles.size());
  for (const auto& a : axles) o.push_back(a.first);
  return o;
}

}  // namespace vlx_analysis::traffic
