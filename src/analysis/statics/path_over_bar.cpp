// The bars a path of load nodes runs along (see path_over_bar.hpp): a chain
// counts by its number of bars, and the chain over the bar e1-e2 between
// two load nodes a and b is the shortest that passes the bar, d1(a) + 1 +
// d2(b) or d2(a) + 1 + d1(b) bars (d1, d2 the bar counts from e1 and e2).
// The path runs over the bar between a and b when that chain is the only
// shortest one: a breadth-first sweep from a counts the shortest chains to
// each node (one, or more) and stops at b's level, never beyond the chain
// over the bar, so a segment costs the nodes within its own reach.
#include "analysis/statics/path_over_bar.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vlx_analysis::statics {

namespace {

constexpr size_t kFar = std::numeric_limits<size_t>::max();

// Each node's neighbours through bars, ascending, once each (parallel bars
// are one link, a bar from a node to itself none).
struct Links {
  std::vector<size_t> start;  // node_count + 1 offsets into `to`
  std::vector<size_t> to;

  Links(size_t n, const std::vector<std::pair<size_t, size_t>>& bar_ends) : start(n + 1, 0) {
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
    for (const auto& arc : arcs) to.push_back(arc.second);
  }
  const size_t* begin(size_t v) const { return to.data() + start[v]; }
  const size_t* end(size_t v) const { return to.data() + start[v + 1]; }
  bool joined(size_t a, size_t b) const { return std::binary_search(begin(a), end(a), b); }
};

// Bar counts from node s to every node (kFar where none links them).
std::vector<size_t> counts_from(const Links& g, size_t s) {
  std::vector<size_t> d(g.start.size() - 1, kFar);
  std::vector<size_t> queue{s};
  d[s] = 0;
  for (size_t h = 0; h < queue.size(); ++h) {
    const size_t v = queue[h];
    for (const size_t* w = g.begin(v); w != g.end(v); ++w)
      if (d[*w] == kFar) {
        d[*w] = d[v] + 1;
        queue.push_back(*w);
      }
  }
  return d;
}

size_t plus(size_t a, size_t b) { return a == kFar || b == kFar ? kFar : a + b; }

// One breadth-first sweep from a node at a time, its marks kept between
// sweeps and cleared node by node.
class Sweep {
 public:
  explicit Sweep(size_t n) : level_(n, kFar), chains_(n, 0) {}

  // Whether b lies `bars` bars from a along exactly one chain of that
  // length and along none shorter.
  bool only_chain(const Links& g, size_t a, size_t b, size_t bars) {
    bool only = false;
    std::vector<size_t> frontier{a}, next;
    mark(a, 0, 1);
    for (size_t d = 0; d < bars && !frontier.empty(); ++d) {
      next.clear();
      for (size_t v : frontier)
        for (const size_t* w = g.begin(v); w != g.end(v); ++w) {
          if (level_[*w] == kFar) {
            mark(*w, d + 1, chains_[v]);
            next.push_back(*w);
          } else if (level_[*w] == d + 1) {
            chains_[*w] = std::min<uint8_t>(2, static_cast<uint8_t>(chains_[*w] + chains_[v]));
          }
        }
      if (level_[b] != kFar) {
        only = level_[b] == bars && chains_[b] == 1;
        break;
      }
      frontier.swap(next);
    }
    for (size_t v : touched_) {
      level_[v] = kFar;
      chains_[v] = 0;
    }
    touched_.clear();
    return only;
  }

 private:
  void mark(size_t v, size_t level, uint8_t chains) {
    level_[v] = level;
    chains_[v] = chains;
    touched_.push_back(v);
  }
  std::vector<size_t> level_;
  std::vector<uint8_t> chains_;  // shortest chains from the sweep's start, 2 standing for more than one
  std::vector<size_t> touched_;
};

}  // namespace

std::optional<size_t> segment_over_bar(size_t node_count, const std::vector<std::pair<size_t, size_t>>& bar_ends,
                                       const std::vector<size_t>& path, size_t e1, size_t e2) {
  if (e1 >= node_count || e2 >= node_count || e1 == e2 || path.size() < 2) return std::nullopt;
  const Links g(node_count, bar_ends);
  const std::vector<size_t> d1 = counts_from(g, e1), d2 = counts_from(g, e2);
  Sweep sweep(node_count);
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const size_t a = path[k], b = path[k + 1];
    if (a >= node_count || b >= node_count || a == b || g.joined(a, b)) continue;
    const size_t over = std::min(plus(plus(d1[a], 1), d2[b]), plus(plus(d2[a], 1), d1[b]));
    if (over != kFar && sweep.only_chain(g, a, b, over)) return k;
  }
  return std::nullopt;
}

}  // namespace vlx_analysis::statics
