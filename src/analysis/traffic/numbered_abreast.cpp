// Front abreast over every numbering of different lane loads: the loads with
// axles or blocks (and the uniform loads outside the most common one) are
// tried on every weight in turn, or off; the loads of the most common uniform
// load then fill the positions left, the r most adverse for each count r.
#include "analysis/traffic/numbered_abreast.hpp"

#include <algorithm>
#include <functional>

#include "analysis/traffic/sweeps.hpp"

namespace vlx_analysis::traffic {

namespace {

using vlx_base::Err;

// Positions of one weight: which of them hold a load does not change the effect.
struct WeightGroup {
  double w = 0.0;
  size_t free = 0;
};

}  // namespace

vlx_base::Result<std::vector<std::optional<Extremes>>, SweepError> numbered_abreast(
    const statics::InfluenceLine& line, const std::vector<LaneLoad>& loads, const std::vector<double>& w,
    const std::vector<double>& by_files, uint64_t steps, vlx_base::StopCheck& stop) {
  const size_t n = w.size();
  const bool exact = !by_files.empty();
  std::vector<std::optional<Extremes>> best(exact ? n : 1);
  const AreaPair area = signed_integrals(line);

  std::vector<double> sorted = w;
  std::sort(sorted.begin(), sorted.end());
  std::vector<WeightGroup> groups;
  for (double v : sorted) {
    if (groups.empty() || groups.back().w != v) groups.push_back({v, 0});
    ++groups.back().free;
  }

  // The most common uniform load among the loads without axles or blocks
  // (the first met on a tie) is laid greedily; every other load is tried.
  std::optional<double> common;
  size_t common_count = 0;
  {
    std::vector<std::pair<double, size_t>> counts;
    for (const LaneLoad& l : loads) {
      if (!l.axles.empty() || !l.segments.empty()) continue;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == l.udl; });
      if (it == counts.end())
        counts.emplace_back(l.udl, 1);
      else
        ++it->second;
    }
    for (const auto& [udl, count] : counts)
      if (count > common_count) {
        common = udl;
        common_count = count;
      }
  }
  std::vector<size_t> items;
  for (size_t i = 0; i < loads.size(); ++i)
    if (!loads[i].axles.empty() || !loads[i].segments.empty() || !common || loads[i].udl != *common)
      items.push_back(i);
  const double u = common.value_or(0.0);

  std::vector<std::optional<size_t>> on(items.size());  // the weight group of each tried load
  auto take = [&](size_t slot, double mx, double mn) {
    auto& b = best[slot];
    if (!b) {
      b = Extremes{mx, mn};
      return;
    }
    if (mx > b->max) b->max = mx;
    if (mn < b->min) b->min = mn;
  };
  // One set of tried loads on their weights, the common loads on the best of the rest.
  auto evaluate = [&]() -> vlx_base::Status<SweepError> {
    if (stop.requested()) return Err{SweepError{steps, true}};
    ConvoyPattern merged;
    double tried_udl = 0.0;
    size_t placed = 0;
    for (size_t t = 0; t < items.size(); ++t) {
      if (!on[t]) continue;
      const LaneLoad& l = loads[items[t]];
      const double wk = groups[*on[t]].w;
      for (const auto& [off, load] : l.axles) merged.axles.emplace_back(off, load * wk);
      for (const LoadBlock& b : l.segments) merged.segments.push_back({b.start, b.length, b.total * wk});
      tried_udl += wk * l.udl;
      ++placed;
    }
    Extremes c;
    if (!merged.axles.empty() || !merged.segments.empty()) {
      auto r = pattern_extreme(line, merged, steps, stop);
      if (!r) return Err{std::move(r).error()};
      c = *r;
    }
    // The common load's products with the weights left, largest first.
    std::vector<std::pair<double, size_t>> rest;
    size_t left = 0;
    for (const WeightGroup& g : groups)
      if (g.free > 0) {
        rest.emplace_back(u * g.w, g.free);
        left += g.free;
      }
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const size_t most = std::min(common_count, left);
    // The sums of the r largest and of the r smallest products.
    double top = 0.0, bottom = 0.0;
    size_t hi_group = 0, hi_used = 0, lo_group = rest.size(), lo_used = 0;
    for (size_t r = 0; r <= most; ++r) {
      if (r > 0) {
        if (hi_used == rest[hi_group].second) {
          ++hi_group;
          hi_used = 0;
        }
        top += rest[hi_group].first;
        ++hi_used;
        if (lo_used == 0 || lo_used == rest[lo_group].second) {
          --lo_group;
          lo_used = 0;
        }
        bottom += rest[lo_group].first;
        ++lo_used;
      }
      const size_t k = placed + r;
      if (k == 0) continue;
      // A weighted uniform load takes the area of the sign that serves each bound.
      const double umax = tried_udl + top, umin = tried_udl + bottom;
      const double mx = c.max + std::max(area.positive * umax, area.negative * umin);
      const double mn = c.min + std::min(area.positive * umin, area.negative * umax);
      if (exact)
        take(k - 1, by_files[k - 1] * mx, by_files[k - 1] * mn);
      else
        take(0, mx, mn);
    }
    return vlx_base::Unit{};
  };
  std::function<vlx_base::Status<SweepError>(size_t)> place = [&](size_t t) -> vlx_base::Status<SweepError> {
    if (t == items.size()) return evaluate();
    on[t].reset();
    if (auto s = place(t + 1); !s.ok()) return s;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].free == 0) continue;
      --groups[g].free;
      on[t] = g;
      auto s = place(t + 1);
      ++groups[g].free;
      on[t].reset();
      if (!s.ok()) return s;
    }
    return vlx_base::Unit{};
  };
  if (auto s = place(0); !s.ok()) return Err{std::move(s).error()};
  return best;
}

}  // namespace vlx_analysis::traffic
