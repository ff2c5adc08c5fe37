// The bars a path of load nodes runs along (see path_over_bar.hpp).  The
// chain over the bar e1-e2 between two load nodes a and b is the shortest
// that passes the bar, d1(a) + |e1 e2| + d2(b) or d2(a) + |e1 e2| + d1(b)
// (d1, d2 the distances along the bars from e1 and e2, one sweep each for
// the whole path).  The path runs over the bar between a and b when every
// chain that avoids it is longer: a search from a towards b, guided by the
// straight distance to b (no chain is shorter) and never beyond the chain
// over the bar, so a segment costs the nodes about its own chain.  Lengths
// rather than bar counts: a girder's chain is the shortest whatever crosses
// beside it (a stay to a pylon, a brace across a cell, two bars each).
#include "analysis/statics/path_over_bar.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace vlx_analysis::statics {

namespace {

constexpr double kFar = std::numeric_limits<double>::infinity();

// Two chains count as equally long within this many roundings of the
// largest coordinate (or of the chain's length, if longer): the coordinates
// of a deck at a bearing, or far from the origin, carry a few of them.
constexpr double kTieUlps = 1024.0;

double distance(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Each node's neighbours through bars, ascending, once each (parallel bars
// are one link, a bar from a node to itself none), with the link's length.
struct Links {
  std::vector<size_t> start;  // node_count + 1 offsets into `to`
  std::vector<size_t> to;
  std::vector<double> length;

  Links(const std::vector<std::array<double, 3>>& at, const std::vector<std::pair<size_t, size_t>>& bar_ends)
      : start(at.size() + 1, 0) {
    const size_t n = at.size();
    std::vector<std::pair<size_t, size_t>> arcs;
    arcs.reserve(2 * bar_ends.size());
    for (const auto& [a, b] : bar_ends) {
      if (a == b || a >= n || b >= n) continue;
      arcs.emplace_back(a, b);
      arcs.emplace_back(b, a);
    }
    std::sort(arcs.begin(), arcs.end());
    arcs.erase(std::unique(arcs.begin(), arcs.end()), arcs.end());
    for (const auto& arc : arcs) ++start[arc.first + 1];
    for (size_t v = 0; v < n; ++v) start[v + 1] += start[v];
    to.reserve(arcs.size());
    length.reserve(arcs.size());
    for (const auto& arc : arcs) {
      to.push_back(arc.second);
      length.push_back(distance(at[arc.first], at[arc.second]));
    }
  }
  size_t nodes() const { return start.size() - 1; }
  bool joined(size_t a, size_t b) const {
    return std::binary_search(to.begin() + static_cast<std::ptrdiff_t>(start[a]),
                              to.begin() + static_cast<std::ptrdiff_t>(start[a + 1]), b);
  }
};

using Entry = std::pair<double, size_t>;  // (key, node), the smallest key first
using Queue = std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>;

// Distances along the bars from node s to every node (kFar where no chain
// links them).
std::vector<double> distances_from(const Links& g, size_t s) {
  std::vector<double> d(g.nodes(), kFar);
  Queue queue;
  d[s] = 0.0;
  queue.emplace(0.0, s);
  while (!queue.empty()) {
    const auto [dv, v] = queue.top();
    queue.pop();
    if (dv > d[v]) continue;
    for (size_t k = g.start[v]; k < g.start[v + 1]; ++k) {
      const double dw = dv + g.length[k];
      if (dw < d[g.to[k]]) {
        d[g.to[k]] = dw;
        queue.emplace(dw, g.to[k]);
      }
    }
  }
  return d;
}

// One search at a time, its marks kept between searches and cleared node by
// node.
class Search {
 public:
  explicit Search(size_t n) : reached_(n, kFar) {}

  // Whether a chain from a to b no longer than `bound` avoids the link
  // e1-e2 (both ways).
  bool chain_avoiding(const Links& g, const std::vector<std::array<double, 3>>& at, size_t a, size_t b, size_t e1,
                      size_t e2, double bound) {
    bool found = false;
    Queue queue;
    reach(a, 0.0);
    queue.emplace(distance(at[a], at[b]), a);
    while (!queue.empty()) {
      const size_t v = queue.top().second;
      queue.pop();
      if (v == b) {
        found = true;
        break;
      }
      const double dv = reached_[v];
      for (size_t k = g.start[v]; k < g.start[v + 1]; ++k) {
        const size_t w = g.to[k];
        if ((v == e1 && w == e2) || (v == e2 && w == e1)) continue;
        const double dw = dv + g.length[k];
        const double key = dw + distance(at[w], at[b]);
        if (dw < reached_[w] && key <= bound) {
          reach(w, dw);
          queue.emplace(key, w);
        }
      }
    }
    for (size_t v : touched_) reached_[v] = kFar;
    touched_.clear();
    return found;
  }

 private:
  void reach(size_t v, double d) {
    if (reached_[v] == kFar) touched_.push_back(v);
    reached_[v] = d;
  }
  std::vector<double> reached_;  // the shortest chain from the search's start found so far
  std::vector<size_t> touched_;
};

}  // namespace

std::optional<size_t> segment_over_bar(const std::vector<std::array<double, 3>>& at,
                                       const std::vector<std::pair<size_t, size_t>>& bar_ends,
                                       const std::vector<size_t>& path, size_t e1, size_t e2) {
  const size_t n = at.size();
  if (e1 >= n || e2 >= n || e1 == e2 || path.size() < 2) return std::nullopt;
  const Links g(at, bar_ends);
  const std::vector<double> d1 = distances_from(g, e1), d2 = distances_from(g, e2);
  const double link = distance(at[e1], at[e2]);
  double reach = 0.0;
  for (const auto& p : at) reach = std::max({reach, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
  Search search(n);
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const size_t a = path[k], b = path[k + 1];
    if (a >= n || b >= n || a == b || g.joined(a, b)) continue;
    const double over = std::min(d1[a] + link + d2[b], d2[a] + link + d1[b]);
    if (!(over < kFar)) continue;
    const double tie = kTieUlps * std::numeric_limits<double>::epsilon() * std::max(reach, over);
    if (!search.chain_avoiding(g, at, a, b, e1, e2, over + tie)) return k;
  }
  return std::nullopt;
}

}  // namespace vlx_analysis::statics
