// Front abreast over every numbering of different lane loads: the loads with
// axles or blocks (and the uniform loads outside the most common one) are
// tried on every weight in turn, or off; the loads of the most common uniform
// load then fill the positions left, the r most adverse for each count r,
// each lane's uniform load on the zones adverse for its own weighted load,
// and the axles of a lane with a uniform load of its own (an LM1 tandem)
// tried in and out apart from it.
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

Extremes AbreastUdl::on(const AreaPair& a) const {
  // A part of zero adds nothing: loads of one sign read as their sum did.
  Extremes out{0.0, 0.0};
  if (above != 0.0 || below == 0.0) {
    out.max = a.positive * above;
    out.min = a.negative * above;
  }
  if (below != 0.0) {
    out.max = above != 0.0 ? out.max + a.negative * below : a.negative * below;
    out.min = above != 0.0 ? out.min + a.positive * below : a.positive * below;
  }
  return out;
}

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
    AbreastUdl tried;
    size_t placed = 0;
    // The placed loads with axles or blocks: those with a uniform load of
    // their own (optional, tried in and out), and those without (always in:
    // leaving such a load off the lanes is the same).
    std::vector<size_t> optional, always;
    for (size_t t = 0; t < items.size(); ++t) {
      if (!on[t]) continue;
      const LaneLoad& l = loads[items[t]];
      tried.add(groups[*on[t]].w * l.udl);
      ++placed;
      if (l.axles.empty() && l.segments.empty()) continue;
      (l.udl != 0.0 ? optional : always).push_back(t);
    }
    // A lane's axles (a tandem) count completely or not at all, whatever its
    // uniform load does: every lane placed keeps its uniform load on the
    // zones adverse for it, and each set of the placed axle systems is tried
    // for each extreme (none of them too).
    Extremes c;
    bool first = true;
    for (uint64_t mask = 0; mask < (uint64_t{1} << optional.size()); ++mask) {
      ConvoyPattern merged;
      auto add = [&](size_t t) {
        const LaneLoad& l = loads[items[t]];
        const double wk = groups[*on[t]].w;
        for (const auto& [off, load] : l.axles) merged.axles.emplace_back(off, load * wk);
        for (const LoadBlock& b : l.segments) merged.segments.push_back({b.start, b.length, b.total * wk});
      };
      for (size_t t : always) add(t);
      for (size_t q = 0; q < optional.size(); ++q)
        if (mask >> q & 1) add(optional[q]);
      Extremes e{0.0, 0.0};
      if (!merged.axles.empty() || !merged.segments.empty()) {
        auto r = pattern_extreme(line, merged, steps, stop);
        if (!r) return Err{std::move(r).error()};
        e = *r;
      }
      if (first || e.max > c.max) c.max = e.max;
      if (first || e.min < c.min) c.min = e.min;
      first = false;
    }
    // The common load's products with the weights left, one per free
    // position, largest first.  What a product adds to the maximum falls
    // from the first to zero and rises again to the last (a positive one on
    // the positive area, a negative one on the negative area), what it adds
    // to the minimum the other way: the r most adverse are taken from both
    // ends, the larger (smaller) share first.
    std::vector<double> rest;
    for (const WeightGroup& g : groups) rest.insert(rest.end(), g.free, u * g.w);
    std::sort(rest.begin(), rest.end(), [](double a, double b) { return a > b; });
    const size_t most = std::min(common_count, rest.size());
    const double P = area.positive, N = area.negative;
    AbreastUdl hi, lo;  // the common loads laid for the maximum, for the minimum
    size_t hi_front = 0, hi_back = rest.size(), lo_front = 0, lo_back = rest.size();
    for (size_t r = 0; r <= most; ++r) {
      if (r > 0) {
        const double f = rest[hi_front], b = rest[hi_back - 1];
        if (std::max(P * b, N * b) > std::max(P * f, N * f)) {
          hi.add(b);
          --hi_back;
        } else {
          hi.add(f);
          ++hi_front;
        }
        const double g = rest[lo_front], e = rest[lo_back - 1];
        if (std::min(P * e, N * e) < std::min(P * g, N * g)) {
          lo.add(e);
          --lo_back;
        } else {
          lo.add(g);
          ++lo_front;
        }
      }
      const size_t k = placed + r;
      if (k == 0) continue;
      // The tried loads' products first, the common ones after them.
      const AbreastUdl for_max{tried.above + hi.above, tried.below + hi.below};
      const AbreastUdl for_min{tried.above + lo.above, tried.below + lo.below};
      const double mx = c.max + for_max.on(area).max;
      const double mn = c.min + for_min.on(area).min;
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
