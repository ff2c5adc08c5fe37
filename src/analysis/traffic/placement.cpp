#include "analysis/traffic/placement.hpp"

#include <algorithm>
#include <array>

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

PlacementError traffic(TrafficError e) { return PlacementError{std::move(e)}; }

vlx_base::Result<std::vector<double>, PlacementError> weights_or_unit(
    const std::optional<std::vector<double>>& weights, size_t n) {
  if (!weights) return std::vector<double>(n, 1.0);
  if (weights->size() != n) return Err{traffic(TrafficError{WeightCountMismatch{n, weights->size()}})};
  return *weights;
}

vlx_base::Result<std::vector<Extremes>, PlacementError> lane_extremes(const InfluenceLine& line,
                                                                      const std::vector<LaneLoad>& loads,
                                                                      uint64_t steps) {
  std::vector<Extremes> out;
  out.reserve(loads.size());
  for (const LaneLoad& l : loads) {
    auto e = l.worst_on(line, steps);
    if (!e) return Err{PlacementError{std::move(e).error()}};
    out.push_back(*e);
  }
  return out;
}

void rec(const std::vector<std::vector<double>>& m, size_t positions, size_t depth, std::vector<bool>& used,
         bool maximise, LaneAssignment& out) {
  const size_t items = m.size();
  if (depth == items) {
    out.value = 0.0;
    out.position.assign(items, std::nullopt);
    return;
  }
  rec(m, positions, depth + 1, used, maximise, out);
  for (size_t j = 0; j < positions; ++j) {
    if (used[j]) continue;
    used[j] = true;
    LaneAssignment deeper;
    rec(m, positions, depth + 1, used, maximise, deeper);
    used[j] = false;
    const double cand = deeper.value + m[depth][j];
    if (maximise ? cand > out.value : cand < out.value) {
      out.value = cand;
      out.position = std::move(deeper.position);
      out.position[depth] = j;
    }
  }
}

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
      for (uint64_t k = 0; k < files; ++k) w.push_back(k == 0 ? a->aq1 : a->aqi);
      return w;
    }
  }
  return std::vector<double>{};
}

LaneAssignment best_lane_assignment(const std::vector<std::vector<double>>& value, size_t positions, bool maximise) {
  std::vector<bool> used(positions, false);
  LaneAssignment out;
  rec(value, positions, 0, used, maximise, out);
  return out;
}

Extremes weighted_extreme(const Extremes& e, double w) {
  const double a = w * e.max, b = w * e.min;
  return Extremes{a > b ? a : b, a > b ? b : a};
}

Placed worst_lane_placement_per_lane(const InfluenceLine& line, const Carriageway& cw,
                                     const std::vector<LaneLoad>& loads,
                                     const std::optional<std::vector<double>>& weights, uint64_t steps) {
  const size_t n = cw.lanes.size();
  if (loads.size() != n) return Err{traffic(TrafficError{WeightCountMismatch{n, loads.size()}})};
  VLX_TRY(w, weights_or_unit(weights, n));
  VLX_TRY(per, lane_extremes(line, loads, steps));
  GoverningPlacement g;
  for (size_t i = 0; i < n; ++i) {
    const Extremes e = weighted_extreme(per[i], w[i]);
    if (e.max > 0.0) g.max += e.max;
    if (e.min < 0.0) g.min += e.min;
  }
  g.lane_weights = std::move(w);
  g.per_lane = std::move(per);
  return g;
}

Placed worst_lane_placement(const InfluenceLine& line, const Carriageway& cw, const LaneLoad& load,
                            const std::optional<std::vector<double>>& weights, uint64_t steps) {
  return worst_lane_placement_per_lane(line, cw, std::vector<LaneLoad>(cw.lanes.size(), load), weights, steps);
}

Placed place_lanes(const InfluenceLine& line, const Carriageway& cw, const std::vector<LaneLoad>& loads,
                   LaneMode mode, const std::optional<std::vector<double>>& weights, uint64_t steps) {
  const size_t n = cw.lanes.size();
  if (loads.size() != n) return Err{traffic(TrafficError{WeightCountMismatch{n, loads.size()}})};
  switch (mode) {
    case LaneMode::ConvoyFileCumul:
    case LaneMode::DistributedVoieCumul: return worst_lane_placement_per_lane(line, cw, loads, weights, steps);
    case LaneMode::ConvoyLongitudinal:
    case LaneMode::DistributedLongitudinal: {
      VLX_TRY(per, lane_extremes(line, loads, steps));
      GoverningPlacement g;
      for (const Extremes& e : per) {
        if (e.max > g.max) g.max = e.max;
        if (e.min < g.min) g.min = e.min;
      }
      g.lane_weights.assign(n, 1.0);
      g.per_lane = std::move(per);
      return g;
    }
    case LaneMode::ConvoyFileNumbering: {
      VLX_TRY(w, weights_or_unit(weights, n));
      VLX_TRY(per, lane_extremes(line, loads, steps));
      std::vector<std::vector<double>> adverse(n, std::vector<double>(n, 0.0)), relieving = adverse;
      for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k) {
          const Extremes e = weighted_extreme(per[i], w[k]);
          if (e.max > 0.0) adverse[i][k] = e.max;
          if (e.min < 0.0) relieving[i][k] = e.min;
        }
      GoverningPlacement g;
      g.max = best_lane_assignment(adverse, n, true).value;
      g.min = best_lane_assignment(relieving, n, false).value;
      g.lane_weights = std::move(w);
      g.per_lane = std::move(per);
      return g;
    }
    case LaneMode::ConvoyFrontAbreast: {
      VLX_TRY(w, weights_or_unit(weights, n));
      VLX_TRY(per, lane_extremes(line, loads, steps));
      ConvoyPattern merged;
      double u = 0.0;
      for (size_t i = 0; i < n; ++i) {
        for (const auto& [off, load] : loads[i].axles) merged.axles.emplace_back(off, load * w[i]);
        for (const Block& b : loads[i].segments) merged.segments.push_back({b.start, b.length, b.total * w[i]});
        u += w[i] * loads[i].udl;
      }
      Extremes c;
      if (!merged.axles.empty() || !merged.segments.empty()) {
        auto r = pattern_extreme(line, merged, steps);
        if (!r) return Err{PlacementError{std::move(r).error()}};
        c = *r;
      }
      // The weighted uniform load takes the sign-matching area that is
      // adverse for each bound: with U < 0 the negative area feeds the
      // maximum (and the positive area the minimum).
      const AreaPair a = signed_integrals(line);
      const double pu = a.positive * u, nu = a.negative * u;
      GoverningPlacement g;
      g.max = c.max + (pu > nu ? pu : nu);
      g.min = c.min + (pu < nu ? pu : nu);
      g.lane_weights = std::move(w);
      g.per_lane = std::move(per);
      return g;
    }
    case LaneMode::ConvoyDamier:
      return Err{traffic(TrafficError{
          LaneModeNeeds2d{"ConvoyDamier", "chargement en damier, GRILL/SPATIALE torsion study (legacy reference)"}})};
    case LaneMode::DistributedDamier:
      return Err{traffic(TrafficError{LaneModeNeeds2d{
          "DistributedDamier", "chargement en damier de A(l), GRILL/SPATIALE torsion (legacy reference)"}})};
  }
  return GoverningPlacement{};
}

}  // namespace vlx_analysis::traffic
