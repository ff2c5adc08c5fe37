#include "analysis/traffic/placement.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>

#include "analysis/position_scan.hpp"
#include "analysis/traffic/numbered_abreast.hpp"
#include "base/out_of_memory.hpp"
#include "text/format.hpp"

namespace vlx_analysis::traffic {

namespace {

using vlx_base::Err;
using Placed = vlx_base::Result<GoverningPlacement, PlacementError>;

// Coefficients per loaded files 0..5 (5 stands for 5 or more); < 0 is an
// empty cell.
constexpr double kEmpty = -1.0;
constexpr std::array<std::array<double, 6>, 3> kA1{{
    {kEmpty, 1.0, 1.0, 0.9, 0.75, 0.7},
    {kEmpty, 1.0, 0.9, kEmpty, kEmpty, kEmpty},
    {kEmpty, 0.9, 0.8, kEmpty, kEmpty, kEmpty},
}};
constexpr std::array<std::array<double, 6>, 3> kBc{{
    {kEmpty, 1.2, 1.1, 0.95, 0.8, 0.7},
    {kEmpty, 1.0, 1.0, kEmpty, kEmpty, kEmpty},
    {kEmpty, 1.0, 0.8, kEmpty, kEmpty, kEmpty},
}};

vlx_base::Result<std::vector<double>, PlacementError> weights_or_unit(
    const std::optional<std::vector<double>>& weights, size_t n) {
  if (!weights) return std::vector<double>(n, 1.0);
  if (weights->size() != n) return Err{placement_error(TrafficError{WeightCountMismatch{n, weights->size()}})};
  return *weights;
}

bool same_load(const LaneLoad& a, const LaneLoad& b) {
  if (a.udl != b.udl || a.axles != b.axles || a.segments.size() != b.segments.size()) return false;
  for (size_t j = 0; j < a.segments.size(); ++j) {
    const LoadBlock &p = a.segments[j], &q = b.segments[j];
    if (p.start != q.start || p.length != q.length || p.total != q.total) return false;
  }
  return true;
}

vlx_base::Result<std::vector<Extremes>, PlacementError> lane_extremes(const statics::InfluenceLine& line,
                                                                      const std::vector<LaneLoad>& loads,
                                                                      uint64_t steps, vlx_base::StopCheck& stop) {
  std::vector<Extremes> out;
  out.reserve(loads.size());
  for (size_t i = 0; i < loads.size(); ++i) {
    const LaneLoad& l = loads[i];
    if (stop.requested()) return Err{PlacementError{SweepError{steps, true}}};
    // A lane with its neighbour's load has its neighbour's extremes.
    if (i > 0 && same_load(l, loads[i - 1])) {
      out.push_back(out.back());
      continue;
    }
    auto e = l.worst_on(line, steps, stop);
    if (!e) return Err{PlacementError{std::move(e).error()}};
    out.push_back(*e);
  }
  return out;
}

// The lane extremes without repeats, in lane order: many lanes carry the
// same load (LM1 beyond lane 3), and each distinct pair is tried once.
std::vector<Extremes> distinct_extremes(const std::vector<Extremes>& per) {
  std::vector<Extremes> out;
  for (const Extremes& e : per)
    if (std::none_of(out.begin(), out.end(), [&](const Extremes& o) { return o.max == e.max && o.min == e.min; }))
      out.push_back(e);
  return out;
}

// The numbering search tables a value for every lane load on every lane
// position, twice: a lane count whose tables exceed the machine's memory is
// refused before any is laid (a width typed in mm gives thousands of lanes).
void numbering_fits(size_t n) {
  const double slots = 2.0 * static_cast<double>(n) * static_cast<double>(n);
  if (slots < 9.0e18 && positions_fit(static_cast<uint64_t>(slots))) return;
  throw vlx_base::OutOfMemory(vlx_text::format(
      "the lane numbering of {} lanes does not fit in memory: its tables of every lane load on every lane position "
      "need {} (2 x 8 n² bytes); check the carriageway's width and its unit (m)",
      n, vlx_base::bytes_text(8.0 * slots)));
}

// The taken positions, one bit each.
using Taken = std::vector<uint64_t>;

// The best found for one level and set of taken positions, with its first
// choice (-1 for the item off).
struct Entry {
  double value = 0.0;
  int64_t choice = -1;
};

// The entries of one level of the search, keyed by the set of positions
// taken: the sets side by side in one array, an open-addressed index beside
// them.  A long search stores millions of sets; held in a few arrays they
// are dropped at once when a stop ends it, where a node per set would keep
// it freeing them for about half as long as it ran.
class LevelMemo {
 public:
  explicit LevelMemo(size_t words) : words_(words) {}

  const Entry* find(const Taken& t) const {
    if (slots_.empty()) return nullptr;
    const uint64_t h = hash(t.data());
    const auto tag = static_cast<uint32_t>(h >> 32);
    for (size_t s = static_cast<size_t>(h) & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[s];
      if (slot.index == 0) return nullptr;
      if (slot.tag == tag && same(t.data(), slot.index - 1)) return &entries_[slot.index - 1];
    }
  }

  // A set not stored yet.
  void insert(const Taken& t, const Entry& e) {
    if (entries_.size() + 1 >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    keys_.insert(keys_.end(), t.begin(), t.end());
    entries_.push_back(e);
    place(hash(t.data()), static_cast<uint32_t>(entries_.size()));
  }

 private:
  // A stored set: its index + 1 (0 for an empty slot) and the high half of
  // its hash, which settles most mismatches without reading the set.
  struct Slot {
    uint32_t index = 0;
    uint32_t tag = 0;
  };

  uint64_t hash(const uint64_t* t) const {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (size_t k = 0; k < words_; ++k) {
      h ^= t[k];
      h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
      h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
      h ^= h >> 31;
    }
    return h;
  }

  bool same(const uint64_t* t, size_t i) const {
    const uint64_t* k = keys_.data() + i * words_;
    for (size_t w = 0; w < words_; ++w)
      if (t[w] != k[w]) return false;
    return true;
  }

  void place(uint64_t h, uint32_t index) {
    size_t s = static_cast<size_t>(h) & (slots_.size() - 1);
    while (slots_[s].index != 0) s = (s + 1) & (slots_.size() - 1);
    slots_[s] = Slot{index, static_cast<uint32_t>(h >> 32)};
  }

  void grow() {
    slots_.assign(std::max<size_t>(16, 2 * slots_.size()), Slot{});
    for (size_t i = 0; i < entries_.size(); ++i) place(hash(keys_.data() + i * words_), static_cast<uint32_t>(i + 1));
  }

  size_t words_;
  std::vector<uint64_t> keys_;   // words_ per set, in the order stored
  std::vector<Entry> entries_;   // one per set
  std::vector<Slot> slots_;      // a power of two long, at most half full
};

// The search of best_lane_assignment: best(depth, taken) is the best of
// items depth.. on the positions not taken, with its first choice (-1 for
// the item off) kept for the walk that reads the assignment back.
class AssignmentSearch {
 public:
  AssignmentSearch(const std::vector<std::vector<double>>& m, size_t positions, bool maximise,
                   vlx_base::StopCheck& stop, size_t max_items)
      : m_(m), positions_(positions), maximise_(maximise), stop_(stop), cap_(max_items),
        memo_(m.size(), LevelMemo((positions + 63) / 64)) {}

  LaneAssignment run() {
    Taken taken((positions_ + 63) / 64, 0);
    LaneAssignment out;
    out.value = best(0, taken);
    out.position.assign(m_.size(), std::nullopt);
    if (stopped_) {
      out.stopped = true;
      return out;
    }
    for (size_t depth = 0; depth < m_.size() && placed(taken) < cap_; ++depth) {
      const int64_t c = find(depth, taken)->choice;
      if (c < 0) continue;
      out.position[depth] = static_cast<size_t>(c);
      set(taken, static_cast<size_t>(c));
    }
    return out;
  }

 private:
  static size_t placed(const Taken& t) {
    size_t c = 0;
    for (uint64_t w : t) c += static_cast<size_t>(__builtin_popcountll(w));
    return c;
  }
  static bool has(const Taken& t, size_t j) { return (t[j / 64] >> (j % 64)) & 1u; }
  static void set(Taken& t, size_t j) { t[j / 64] |= uint64_t{1} << (j % 64); }
  static void clear(Taken& t, size_t j) { t[j / 64] &= ~(uint64_t{1} << (j % 64)); }

  bool better(double a, double b) const { return maximise_ ? a > b : a < b; }

  // A bound on best(depth, taken) summed in the same order: each item's most
  // favourable value on the free positions where it beats leaving the item
  // off.  Rounding is monotone, so no assignment's sum passes it.
  double bound(size_t depth, const Taken& taken) const {
    double acc = 0.0;
    for (size_t i = m_.size(); i-- > depth;) {
      double top = 0.0;
      for (size_t j = 0; j < positions_; ++j)
        if (!has(taken, j) && better(m_[i][j], top)) top = m_[i][j];
      if (top != 0.0) acc += top;
    }
    return acc;
  }

  double best(size_t depth, Taken& taken) {
    if (depth == m_.size() || placed(taken) >= cap_) return 0.0;
    if (const Entry* known = find(depth, taken)) return known->value;
    if (stopped_ || stop_.requested()) {
      stopped_ = true;
      return 0.0;
    }
    Entry e{best(depth + 1, taken), -1};
    // A stopped search climbs back without its bounds (each a pass over the
    // remaining items and positions, thousands of levels for a width typed
    // in mm); and equal items prune every position, so the climb itself
    // asks for a stop at each level.
    if (stopped_ || stop_.requested()) {
      stopped_ = true;
      return 0.0;
    }
    const double rest = bound(depth + 1, taken);
    for (size_t j = 0; j < positions_ && !stopped_; ++j) {
      if (has(taken, j)) continue;
      const double v = m_[depth][j];
      if (!better(rest + v, e.value)) continue;  // no choice here can be strictly better
      set(taken, j);
      const double cand = best(depth + 1, taken) + v;
      clear(taken, j);
      if (better(cand, e.value)) e = {cand, static_cast<int64_t>(j)};
    }
    if (stopped_) return 0.0;
    memo_[depth].insert(taken, e);
    return e.value;
  }

  // The best of a level already computed for these taken positions, if any.
  const Entry* find(size_t depth, const Taken& taken) const { return memo_[depth].find(taken); }

  const std::vector<std::vector<double>>& m_;
  size_t positions_;
  bool maximise_;
  vlx_base::StopCheck& stop_;
  size_t cap_;
  bool stopped_ = false;
  std::vector<LevelMemo> memo_;
};

}  // namespace

std::optional<double> fascicule61_coefficient(DegressivityTable table, BridgeClass c, uint64_t files) {
  const auto& t = table == DegressivityTable::A1 ? kA1 : kBc;
  const double v = t[static_cast<size_t>(c)][std::min<uint64_t>(files, 5)];
  if (v < 0.0) return std::nullopt;
  return v;
}

vlx_base::Result<std::vector<double>, TrafficError> degressivity_weights(const DegressivityScheme& s,
                                                                         uint64_t files) {
  using K = DegressivityScheme::Kind;
  // One weight per file: a count memory cannot hold fails before any is made.
  if (files > std::vector<double>().max_size()) throw std::bad_alloc();
  switch (s.kind) {
    case K::None:
    case K::Equal: return std::vector<double>(files, 1.0);
    case K::Fascicule61: {
      const auto v = fascicule61_coefficient(s.table, s.bridge_class, files);
      if (!v) {
        if (s.table == DegressivityTable::A1)
          return Err{TrafficError{DegressivityEmptyCell{files, "Fascicule61 System A (a1)",
                                                        "Fascicule 61 Titre II art. 4.21 a1 table"}}};
        return Err{TrafficError{
            DegressivityEmptyCell{files, "Fascicule61 System B (bc)", "Fascicule 61 Titre II art. 5.22 bc table"}}};
      }
      return std::vector<double>(files, *v);
    }
    case K::EnClass: {
      auto a = class_alphas(s.en_class);
      if (!a) return Err{std::move(a).error()};
      std::vector<double> w;
      w.reserve(static_cast<size_t>(files));
      for (uint64_t k = 0; k < files; ++k) w.push_back(k == 0 ? a->aq1 : a->aqi);
      return w;
    }
  }
  return std::vector<double>{};
}

LaneAssignment best_lane_assignment(const std::vector<std::vector<double>>& value, size_t positions, bool maximise,
                                    vlx_base::StopCheck& stop, size_t max_items) {
  return AssignmentSearch(value, positions, maximise, stop, max_items).run();
}

Extremes weighted_extreme(const Extremes& e, double w) {
  const double a = w * e.max, b = w * e.min;
  return Extremes{a > b ? a : b, a > b ? b : a};
}

namespace {

// The weights of the loaded lanes when k files are loaded: each lane's
// weight times the coefficient of k (the weights alone without coefficients).
std::vector<double> loaded_weights(const std::vector<double>& w, const std::vector<double>& by_files, size_t k) {
  if (by_files.empty()) return w;
  std::vector<double> out(w.size());
  for (size_t i = 0; i < w.size(); ++i) out[i] = w[i] * by_files[k - 1];
  return out;
}

// The k lanes of largest `value` (ties: lowest lane first), in lane order.
std::vector<size_t> top_lanes(const std::vector<double>& value, size_t k, bool largest) {
  std::vector<size_t> idx(value.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
    return largest ? value[a] > value[b] : value[a] < value[b];
  });
  idx.resize(k);
  std::sort(idx.begin(), idx.end());
  return idx;
}

vlx_base::Status<PlacementError> check_files(const LaneWeighting& lw, size_t n) {
  if (!lw.by_files.empty() && lw.by_files.size() != n)
    return Err{placement_error(TrafficError{WeightCountMismatch{n, lw.by_files.size()}})};
  return vlx_base::Unit{};
}

// Folds one count of loaded files into the governing extremes: the count
// with every file loaded comes first and sets the weights shown; fewer files
// govern only where they are more onerous.
void fold_count(GoverningPlacement& g, double mx, double mn, bool all_files, const std::vector<double>& wk) {
  if (all_files) {
    g.max = mx;
    g.min = mn;
    g.lane_weights = wk;
    return;
  }
  if (mx > g.max) g.max = mx;
  if (mn < g.min) g.min = mn;
}

// Every lane loaded (k = n) first, then fewer files, a count replacing the
// one in hand only when strictly more onerous.
Placed cumul(const std::vector<Extremes>& per, const std::vector<double>& w, const std::vector<double>& by_files,
             uint64_t steps, vlx_base::StopCheck& stop) {
  const size_t n = per.size();
  GoverningPlacement g;
  const size_t first = by_files.empty() ? 0 : 1;
  for (size_t k = n; k >= first && k > 0; --k) {
    if (stop.requested()) return Err{PlacementError{SweepError{steps, true}}};
    const std::vector<double> wk = loaded_weights(w, by_files, k);
    std::vector<double> adverse(n), relieving(n);
    for (size_t i = 0; i < n; ++i) {
      const Extremes e = weighted_extreme(per[i], wk[i]);
      adverse[i] = e.max;
      relieving[i] = e.min;
    }
    double mx = 0.0, mn = 0.0;
    for (size_t i : top_lanes(adverse, k, true))
      if (adverse[i] > 0.0) mx += adverse[i];
    for (size_t i : top_lanes(relieving, k, false))
      if (relieving[i] < 0.0) mn += relieving[i];
    fold_count(g, mx, mn, k == n, wk);
    if (by_files.empty()) break;
  }
  return g;
}

// Whether every lane carries the same load (then only the weights tell the
// lanes apart).
bool same_loads(const std::vector<LaneLoad>& loads) {
  for (const LaneLoad& l : loads)
    if (!same_load(l, loads[0])) return false;
  return true;
}

// Whether the weights hold both signs.
bool mixed_signs(const std::vector<double>& w) {
  return std::any_of(w.begin(), w.end(), [](double v) { return v > 0.0; }) &&
         std::any_of(w.begin(), w.end(), [](double v) { return v < 0.0; });
}

// The lane sets front abreast tries for k files when every lane carries the
// same load, each set in lane order: the k of largest and the k of smallest
// weight.  With weights of both signs (`alone`: the load's axles' and
// blocks' own extremes), the sets that serve each extreme with each lane's
// uniform load on its own adverse zones instead: the merged axles of a set
// weigh the sum W of its weights, so its maximum is the larger of W Emax
// and W Emin, and with the uniform loads the set's value is, for each of
// the two, a sum over its lanes (w_i E + the lane's uniform-load share): the
// k lanes of largest sum, for either, give the best set of k (and the k of
// smallest the minimum's).
std::vector<std::vector<size_t>> abreast_sets(const std::vector<double>& w, size_t k,
                                              const std::optional<Extremes>& alone, const AreaPair& a, double udl) {
  std::vector<std::vector<size_t>> sets;
  const size_t n = w.size();
  if (!alone || k == n) {
    sets.push_back(top_lanes(w, k, true));
    if (k < n) sets.push_back(top_lanes(w, k, false));
    return sets;
  }
  for (double e : {alone->max, alone->min})
    for (bool largest : {true, false}) {
      std::vector<double> value(n);
      for (size_t i = 0; i < n; ++i) {
        const double p = w[i] * udl;
        const double share =
            largest ? std::max(a.positive * p, a.negative * p) : std::min(a.positive * p, a.negative * p);
        value[i] = w[i] * e + share;
      }
      std::vector<size_t> s = top_lanes(value, k, largest);
      if (std::find(sets.begin(), sets.end(), s) == sets.end()) sets.push_back(std::move(s));
    }
  return sets;
}

}  // namespace

Placed worst_lane_placement_per_lane(const statics::InfluenceLine& line, const Carriageway& cw,
                                     const std::vector<LaneLoad>& loads, const LaneWeighting& lw, uint64_t steps,
                                     vlx_base::StopCheck& stop) {
  const size_t n = cw.lanes.size();
  if (loads.size() != n) return Err{placement_error(TrafficError{WeightCountMismatch{n, loads.size()}})};
  VLX_TRY(w, weights_or_unit(lw.weights, n));
  VLX_TRY(files_ok, check_files(lw, n));
  (void)files_ok;
  VLX_TRY(per, lane_extremes(line, loads, steps, stop));
  VLX_TRY(g, cumul(per, w, lw.by_files, steps, stop));
  g.per_lane = std::move(per);
  return g;
}

Placed worst_lane_placement_per_lane(const statics::InfluenceLine& line, const Carriageway& cw,
                                     const std::vector<LaneLoad>& loads,
                                     const std::optional<std::vector<double>>& weights, uint64_t steps,
                                     vlx_base::StopCheck& stop) {
  return worst_lane_placement_per_lane(line, cw, loads, LaneWeighting{weights, {}}, steps, stop);
}

Placed worst_lane_placement(const statics::InfluenceLine& line, const Carriageway& cw, const LaneLoad& load,
                            const std::optional<std::vector<double>>& weights, uint64_t steps,
                            vlx_base::StopCheck& stop) {
  return worst_lane_placement_per_lane(line, cw, std::vector<LaneLoad>(cw.lanes.size(), load), weights, steps, stop);
}

Placed place_lanes(const statics::InfluenceLine& line, const Carriageway& cw, const std::vector<LaneLoad>& loads,
                   LaneMode mode, const std::optional<std::vector<double>>& weights, uint64_t steps,
                   vlx_base::StopCheck& stop) {
  return place_lanes(line, cw, loads, mode, LaneWeighting{weights, {}}, steps, stop);
}

Placed place_lanes(const statics::InfluenceLine& line, const Carriageway& cw, const std::vector<LaneLoad>& loads,
                   LaneMode mode, const LaneWeighting& lw, uint64_t steps, vlx_base::StopCheck& stop) {
  const size_t n = cw.lanes.size();
  if (loads.size() != n) return Err{placement_error(TrafficError{WeightCountMismatch{n, loads.size()}})};
  VLX_TRY(files_ok, check_files(lw, n));
  (void)files_ok;
  const std::vector<double>& by_files = lw.by_files;
  switch (mode) {
    case LaneMode::ConvoyFileCumul:
    case LaneMode::DistributedVoieCumul: return worst_lane_placement_per_lane(line, cw, loads, lw, steps, stop);
    case LaneMode::ConvoyLongitudinal:
    case LaneMode::DistributedLongitudinal: {
      // One file loaded, on the lane where its weight (times the coefficient
      // of one file, when a degressivity gives one) does most harm: the
      // maximum and the minimum each on its own lane.
      VLX_TRY(w, weights_or_unit(lw.weights, n));
      VLX_TRY(per, lane_extremes(line, loads, steps, stop));
      const std::vector<double> w1 = by_files.empty() ? w : loaded_weights(w, by_files, 1);
      GoverningPlacement g;
      // Any lane's load on any position: with different loads per lane
      // number (LM1) the heaviest goes where its weight does most harm.
      for (const Extremes& load : distinct_extremes(per)) {
        if (stop.requested()) return Err{PlacementError{SweepError{steps, true}}};
        for (size_t i = 0; i < n; ++i) {
          const Extremes e = weighted_extreme(load, w1[i]);
          if (e.max > g.max) g.max = e.max;
          if (e.min < g.min) g.min = e.min;
        }
      }
      g.lane_weights = w1;
      g.per_lane = std::move(per);
      return g;
    }
    case LaneMode::ConvoyFileNumbering: {
      VLX_TRY(w, weights_or_unit(lw.weights, n));
      numbering_fits(n);
      VLX_TRY(per, lane_extremes(line, loads, steps, stop));
      GoverningPlacement g;
      const size_t first = by_files.empty() ? n : 1;
      for (size_t k = n; k >= first && k > 0; --k) {
        if (stop.requested()) return Err{PlacementError{SweepError{steps, true}}};
        const std::vector<double> wk = loaded_weights(w, by_files, k);
        std::vector<std::vector<double>> adverse(n, std::vector<double>(n, 0.0)), relieving = adverse;
        for (size_t i = 0; i < n; ++i)
          for (size_t j = 0; j < n; ++j) {
            const Extremes e = weighted_extreme(per[i], wk[j]);
            if (e.max > 0.0) adverse[i][j] = e.max;
            if (e.min < 0.0) relieving[i][j] = e.min;
          }
        // k = n leaves the count free: at most n loads on n lanes.
        const size_t cap = k == n ? SIZE_MAX : k;
        const LaneAssignment hi = best_lane_assignment(adverse, n, true, stop, cap);
        const LaneAssignment lo = hi.stopped ? hi : best_lane_assignment(relieving, n, false, stop, cap);
        if (lo.stopped) return Err{PlacementError{SweepError{steps, true}}};
        fold_count(g, hi.value, lo.value, k == n, wk);
      }
      g.per_lane = std::move(per);
      return g;
    }
    case LaneMode::ConvoyFrontAbreast: {
      VLX_TRY(w, weights_or_unit(lw.weights, n));
      VLX_TRY(per, lane_extremes(line, loads, steps, stop));
      const AreaPair a = signed_integrals(line);
      GoverningPlacement g;
      if (!same_loads(loads)) {
        // A different load per lane number: every numbering of them abreast.
        auto best = numbered_abreast(line, loads, w, by_files, steps, stop);
        if (!best) return Err{PlacementError{std::move(best).error()}};
        for (size_t k = by_files.empty() ? 1 : n; k > 0; --k) {
          const std::vector<double> wk = loaded_weights(w, by_files, k);
          const std::optional<Extremes>& e = (*best)[by_files.empty() ? 0 : k - 1];
          if (e)
            fold_count(g, e->max, e->min, k == n || by_files.empty(), wk);
          else if (k == n)
            g.lane_weights = wk;
        }
        g.per_lane = std::move(per);
        return g;
      }
      // Every count of lanes side by side, so that the lanes a weight makes
      // relieving for one extreme stay unloaded for it; without a
      // degressivity every count weighs 1.  With weights of both signs the
      // sets where each lane's uniform load goes on its own adverse zones.
      std::optional<Extremes> alone;
      if (mixed_signs(w) && (!loads[0].axles.empty() || !loads[0].segments.empty())) {
        auto r = pattern_extreme(line, ConvoyPattern{loads[0].axles, loads[0].segments}, steps, stop);
        if (!r) return Err{PlacementError{std::move(r).error()}};
        alone = *r;
      } else if (mixed_signs(w)) {
        alone = Extremes{};
      }
      for (size_t k = n; k > 0; --k) {
        const std::vector<double> wk = loaded_weights(w, by_files, k);
        for (const std::vector<size_t>& set : abreast_sets(w, k, alone, a, loads[0].udl)) {
          if (stop.requested()) return Err{PlacementError{SweepError{steps, true}}};
          ConvoyPattern merged;
          AbreastUdl u;
          for (size_t i : set) {
            for (const auto& [off, load] : loads[i].axles) merged.axles.emplace_back(off, load * wk[i]);
            for (const LoadBlock& b : loads[i].segments) merged.segments.push_back({b.start, b.length, b.total * wk[i]});
            u.add(wk[i] * loads[i].udl);
          }
          Extremes c;
          if (!merged.axles.empty() || !merged.segments.empty()) {
            auto r = pattern_extreme(line, merged, steps, stop);
            if (!r) return Err{PlacementError{std::move(r).error()}};
            c = *r;
          }
          // Each lane's weighted uniform load takes the area that is adverse
          // for each bound: with w_i udl < 0 the negative area feeds the
          // maximum (and the positive area the minimum).
          const Extremes share = u.on(a);
          fold_count(g, c.max + share.max, c.min + share.min, k == n, wk);
        }
      }
      g.per_lane = std::move(per);
      return g;
    }
    case LaneMode::ConvoyDamier:
      return Err{placement_error(TrafficError{
          LaneModeNeeds2d{"ConvoyDamier", "chargement en damier, GRILL/SPATIALE torsion study (legacy reference)"}})};
    case LaneMode::DistributedDamier:
      return Err{placement_error(TrafficError{LaneModeNeeds2d{
          "DistributedDamier", "chargement en damier de A(l), GRILL/SPATIALE torsion (legacy reference)"}})};
  }
  return GoverningPlacement{};
}

}  // namespace vlx_analysis::traffic
