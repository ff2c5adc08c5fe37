/*
 * Finds the largest and smallest influence-line effects of road traffic on a carriageway. The
 * width is first split into notional lanes, which receive axle and uniform loads according to the
 * Eurocode class. For LM1, each load set is swept along the line once, the results are scaled by
 * transverse lane weights, and an assignment search decides which physical lane takes which lane
 * number. For LM3, a special vehicle is swept together with the uniform load around it in one
 * lane, while the other lanes carry reduced LM1 loads. The same StopCheck is handed to the sweeps
 * and searches, and a requested stop comes back as an error.
 */
#include "analysis/traffic/en_lanes.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "analysis/traffic/node_sweep.hpp"

namespace vlx_analysis::traffic {

namespace {

using vlx_base::Err;

// 2.5 * aqi: the uniform load (kN/m2) of a notional lane without a number.
constexpr std::array<double, 6> kOtherLaneDensity{3.0, 2.5, 0.0, 5.225, 3.25, 1.9};

// Both products are tried because a negative weight swaps the roles of the extremes: with max 5,
// min -2 and weight -1 the products are -5 and 2, so this gives 2 and `relieving` gives -5.
// Starting from zero means a load that cannot worsen the effect counts as absent.
double adverse(const Extremes& e, double w) {
  const double a = w * e.max, b = w * e.min;
  double v = 0.0;
  if (a > v) v = a;
  if (b > v) v = b;
  return v;
}
double relieving(const Extremes& e, double w) {
  const double a = w * e.max, b = w * e.min;
  double v = 0.0;
  if (a < v) v = a;
  if (b < v) v = b;
  return v;
}

vlx_base::Result<Extremes, PlacementError> worst(const LaneLoad& l, const statics::InfluenceLine& line, uint64_t steps,
                                                 vlx_base::StopCheck& stop) {
  auto e = l.worst_on(line, steps, stop);
  if (!e) return Err{PlacementError{std::move(e).error()}};
  return *e;
}

// The (positive, negative) area outside [lo, hi], each half-line taken on
// its own (an inverted window counts [hi, lo] twice).
AreaPair outside(const IlPrefix& p, const AreaPair& total, double lo, double hi, IlCursor& at_lo, IlCursor& at_hi) {
  // The prefix at `lo` is the area to its left, and the total less the prefix at `hi` is the area
  // to its right. Each end has its own cursor because the two abscissae advance separately.
  const IlPrefix::Prefix a = p.prefix_at(lo, at_lo), b = p.prefix_at(hi, at_hi);
  return AreaPair{a.positive + (total.positive - b.positive), a.negative + (total.negative - b.negative)};
}

}  // namespace

// A width of 5 gives one lane of 3 with 2 left over; 5.6 gives two lanes of 2.8 and no remainder;
// 7 gives two lanes of 3 and 1 left over. NaN and infinite widths are refused along with those
// below 3.
vlx_base::Result<EnNotionalLanes, TrafficError> en_notional_lanes(double w) {
  if (!std::isfinite(w) || w < 3.0) return Err{TrafficError{RoulableWidthTooSmall{w, 3.0}}};
  EnNotionalLanes l;
  l.width = w;
  if (w < 5.4) {
    l.n_lanes = 1;
    l.lane_width = 3.0;
  } else if (w < 6.0) {
    l.n_lanes = 2;
    l.lane_width = w / 2.0;
  } else {
    const double q = std::floor(w / 3.0);
    // The bound is tested while the count is still a double, because converting a value too large
    // for the integer type is undefined.
    if (q > static_cast<double>(kMostLanes)) return Err{TrafficError{TooManyLanes{w, kMostLanes}}};
    l.n_lanes = static_cast<uint64_t>(q);
    l.lane_width = 3.0;
  }
  l.residual_width = w - l.lane_width * static_cast<double>(l.n_lanes);
  return l;
}

vlx_base::Result<EnLm1Loads, TrafficError> en_lm1_loads(const EnNotionalLanes& lanes, EurocodeClass c) {
  VLX_TRY(alpha, class_alphas(c));
  // Lanes counted elsewhere are held to the same bound before any is laid.
  if (lanes.n_lanes > kMostLanes) return Err{TrafficError{TooManyLanes{lanes.width, kMostLanes}}};
  EnLm1Loads out;
  out.lanes = lm1_lane_loads_from_alphas(alpha, std::vector<double>(lanes.n_lanes, lanes.lane_width), 1.0);
  // Surface load times strip width gives a load per metre of lane: a 1 m strip with a factor of 1
  // carries 2.5 kN/m.
  out.residual.udl = alpha.aqr * 2.5 * lanes.residual_width;
  return out;
}

// Each bound is a baseline plus gains. The baseline loads every lane as an unnumbered one and adds
// the residual strip once; giving a number to a lane then replaces its share, and the search picks
// the placement with the best sum of gains. If two lanes contribute 2 and 1 as unnumbered, and
// number 1 would yield 10 on the first, that placement gains 8 and lifts 3 to 11, before the
// residual.
vlx_base::Result<EnLm1Placement, PlacementError> en_lm1_worst_placement(
    const statics::InfluenceLine& line, const EnNotionalLanes& lanes, EurocodeClass c,
    const std::optional<std::vector<double>>& weights, uint64_t steps, vlx_base::StopCheck& stop) {
  const size_t n = lanes.n_lanes;
  if (weights && weights->size() != n) return Err{placement_error(TrafficError{WeightCountMismatch{n, weights->size()}})};
  auto loads_r = en_lm1_loads(lanes, c);
  if (!loads_r) return Err{placement_error(std::move(loads_r).error())};
  const EnLm1Loads loads = std::move(loads_r).value();
  const std::vector<double> w = weights ? *weights : std::vector<double>(n, 1.0);

  // At most three lanes have a load set of their own; a carriageway with two lanes uses just the
  // first two.
  const size_t numbered = n < 3 ? n : 3;
  std::vector<Extremes> lane_ext;
  // The sweeps run on unweighted loads, so their number does not grow with the lane count beyond
  // three; the weights enter afterwards through `adverse` and `relieving`.
  for (size_t l = 0; l < numbered; ++l) {
    VLX_TRY(e, worst(loads.lanes[l], line, steps, stop));
    lane_ext.push_back(e);
  }
  LaneLoad other;
  // The density is picked by the enumerator's numeric value, so the table order has to follow
  // EurocodeClass. Multiplying by the lane width turns it into a load per metre.
  other.udl = kOtherLaneDensity[static_cast<size_t>(c)] * lanes.lane_width;
  VLX_TRY(o, worst(other, line, steps, stop));
  VLX_TRY(r, worst(loads.residual, line, steps, stop));

  double max_base = 0.0, min_base = 0.0;
  double r_adv = 0.0, r_rel = 0.0;
  for (size_t k = 0; k < n; ++k) {
    max_base += adverse(o, w[k]);
    min_base += relieving(o, w[k]);
    const double ra = adverse(r, w[k]), rr = relieving(r, w[k]);
    // The residual strip is counted once, at the weight of the lane where it acts worst, and not
    // summed over lanes. With a maximum of 4 and weights 0.5 and 1 it adds 4, not 6. The two
    // directions may pick different lanes.
    if (k == 0 || ra > r_adv) r_adv = ra;
    if (k == 0 || rr < r_rel) r_rel = rr;
  }
  max_base += r_adv;
  min_base += r_rel;

  std::vector<std::vector<double>> g_max(numbered, std::vector<double>(n)), g_min = g_max;
  for (size_t l = 0; l < numbered; ++l)
    for (size_t k = 0; k < n; ++k) {
      // The unnumbered share is subtracted because `max_base` already contains it for every lane;
      // without this a numbered lane would be loaded twice.
      g_max[l][k] = adverse(lane_ext[l], w[k]) - adverse(o, w[k]);
      g_min[l][k] = relieving(lane_ext[l], w[k]) - relieving(o, w[k]);
    }
  const LaneAssignment amax = best_lane_assignment(g_max, n, true, stop);
  // A stopped first search is copied into `amin`, so the single test below catches a stop in
  // either search.
  const LaneAssignment amin = amax.stopped ? amax : best_lane_assignment(g_min, n, false, stop);
  if (amin.stopped) return Err{PlacementError{SweepError{steps, true}}};

  EnLm1Placement p;
  p.max = max_base + amax.value;
  p.min = min_base + amin.value;
  p.residual = Extremes{r_adv, r_rel};
  p.max_numbering.assign(n, 0);
  p.min_numbering.assign(n, 0);
  for (size_t l = 0; l < numbered; ++l) {
    // Numbers are stored from 1, leaving 0 for a lane without one: if row 0 lands on lane 2,
    // `max_numbering[2]` becomes 1. The two numberings are independent and may differ.
    if (amax.position[l]) p.max_numbering[*amax.position[l]] = l + 1;
    if (amin.position[l]) p.min_numbering[*amin.position[l]] = l + 1;
  }
  p.lane_weights = w;
  return p;
}

vlx_base::Result<Extremes, SweepError> lm3_vehicle_lane_extreme(const statics::InfluenceLine& line,
                                                                const ConvoyPattern& v, uint64_t steps,
                                                                double clearance, double acc_udl,
                                                                vlx_base::StopCheck& stop) {
  // Returning here keeps the infinite seeds used below from reaching the caller when there is
  // nothing to sweep.
  if (line.x.empty() || (v.axles.empty() && v.segments.empty())) return Extremes{};
  // Both ends start at zero, so the reference point always lies within the vehicle's extent.
  // Blocks from 0 to 9.3 and from 24 to 33.3 give a front of 33.3 and a rear of 0.
  double front = 0.0, rear = 0.0;
  for (const auto& a : v.axles) {
    if (a.first > front) front = a.first;
    if (a.first < rear) rear = a.first;
  }
  for (const LoadBlock& b : v.segments) {
    if (b.start + b.length > front) front = b.start + b.length;
    if (b.start < rear) rear = b.start;
  }
  auto pos_r = sweep_positions(line, front, rear, steps, /*slots=*/false);
  if (!pos_r) return Err{std::move(pos_r).error()};
  const SweepPositions pos = *pos_r;
  const IlPrefix prefix(line);
  const AreaPair total = signed_integrals(line);
  const double half = clearance / 2.0;
  // One forward cursor per stream of abscissae (each axle, each block end,
  // each window end): the positions only move forward.
  const bool ordered = !abscissa_order_error(line);
  // The layout is axles, then two cursors per block, then two for the window: three axles and one
  // block use 0 to 2, 3 to 4 and 5 to 6. `blocks` and `window` point into this vector, so it must
  // not be resized afterwards.
  std::vector<IlCursor> cur(v.axles.size() + 2 * v.segments.size() + 2, IlCursor(line, ordered));
  IlCursor* blocks = cur.data() + v.axles.size();
  IlCursor* window = blocks + 2 * v.segments.size();
  Extremes ex{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (size_t k = 0; k < pos.count; ++k) {
    if (k % 4096 == 0 && stop.requested()) return Err{SweepError{steps, true}};
    const double r = pos.at(k);
    double e = 0.0;
    for (size_t i = 0; i < v.axles.size(); ++i) e += v.axles[i].second * cur[i].il_at(r + v.axles[i].first);
    for (size_t i = 0; i < v.segments.size(); ++i) {
      const LoadBlock& b = v.segments[i];
      if (!(b.length > 0.0)) continue;
      const double a = r + b.start, z = r + b.start + b.length;
      // Besides a line with a single point, which encloses no area, this skips a block so short
      // that its two ends round to the same abscissa.
      if (!(a < z) || line.x.size() < 2) continue;
      e += (b.total / b.length) *
           (prefix.prefix_at(z, blocks[2 * i + 1]).signed_area - prefix.prefix_at(a, blocks[2 * i]).signed_area);
    }
    // The uniform load is kept off the vehicle and half the clearance beyond each end: a vehicle
    // from 0 to 17.05 with a clearance of 25 clears -12.5 to 29.55 around the reference.
    const AreaPair out = outside(prefix, total, r + rear - half, r + front + half, window[0], window[1]);
    // Both bounds share the same vehicle effect, but the accompanying load covers only positive
    // areas for the maximum and only negative ones for the minimum.
    const double hi = e + acc_udl * out.positive, lo = e + acc_udl * out.negative;
    if (hi > ex.max) ex.max = hi;
    if (lo < ex.min) ex.min = lo;
  }
  if (v.axles.empty()) return ex;
  // An axle on each node: the blocks' integrals and the window read at the
  // same place, each through its own function.
  const size_t na = v.axles.size();
  const SideReader reader(line);
  const size_t nb = v.segments.size();
  // The cursor order differs from the sweep above: here the window pair follows the axles and the
  // blocks come last, so three axles and one block put the window at 3 and 4 and the block at 5
  // and 6. The count passed in has to match these indices.
  VLX_TRY(nodes, node_extremes(line, reader, axle_offsets(v.axles), front, rear, 256, na + 2 + 2 * nb, steps, stop,
                               [&](double r, int side, std::vector<IlCursor>& c) {
                                 double e = axle_sum_at(reader, v.axles, r, side, c);
                                 for (size_t i = 0; i < nb; ++i) {
                                   const LoadBlock& b = v.segments[i];
                                   if (!(b.length > 0.0)) continue;
                                   const double a = r + b.start, z = r + b.start + b.length;
                                   if (!(a < z) || line.x.size() < 2) continue;
                                   e += (b.total / b.length) * (prefix.prefix_at(z, c[na + 3 + 2 * i]).signed_area -
                                                                prefix.prefix_at(a, c[na + 2 + 2 * i]).signed_area);
                                 }
                                 const AreaPair out =
                                     outside(prefix, total, r + rear - half, r + front + half, c[na], c[na + 1]);
                                 return Extremes{e + acc_udl * out.positive, e + acc_udl * out.negative};
                               }));
  // The node pass can only widen the range found by the sweep.
  if (nodes.max > ex.max) ex.max = nodes.max;
  if (nodes.min < ex.min) ex.min = nodes.min;
  return ex;
}

vlx_base::Result<Lm3Placement, PlacementError> lm3_custom(const statics::InfluenceLine& line, const Carriageway& cw,
                                                          const ConvoyPattern& vehicle,
                                                          const std::vector<uint64_t>& vs_lanes, double clearance,
                                                          EurocodeClass c,
                                                          const std::optional<std::vector<double>>& weights,
                                                          uint64_t steps, vlx_base::StopCheck& stop) {
  const size_t n = cw.lanes.size();
  if (vs_lanes.empty())
    return Err{placement_error(TrafficError{NoBundledData{
        "EN 1991-2 LM3",
        "at least one designated VS lane (vs_lanes is empty); the special vehicle must run on a named carriageway "
        "lane"}})};
  // Every index is checked before the number of designated lanes, so an index out of range is
  // reported first even when several lanes are named. The error carries `v + 1`, the smallest lane
  // count that would contain it.
  for (uint64_t v : vs_lanes)
    if (v >= n) return Err{placement_error(TrafficError{LaneCountMismatch{cw.chargeable_width, n, v + 1}})};
  if (vs_lanes.size() > 1) return Err{placement_error(TrafficError{Lm3VsLaneCount{vs_lanes.size()}})};
  if (weights && weights->size() != n) return Err{placement_error(TrafficError{WeightCountMismatch{n, weights->size()}})};
  auto alpha = class_alphas(c);
  if (!alpha) return Err{placement_error(std::move(alpha).error())};
  // For classes other than C1 and C2 the factor is the width of n lanes of 3 m over the chargeable
  // width: two lanes on 7 m give 6/7, about 0.857. A width of zero keeps the factor at 1 and
  // avoids the division.
  double factor = 1.0;
  if (c != EurocodeClass::C1 && c != EurocodeClass::C2 && cw.chargeable_width > 0.0)
    factor = 3.0 * static_cast<double>(n) / cw.chargeable_width;
  std::vector<double> widths;
  for (const Lane& l : cw.lanes) widths.push_back(l.width);
  std::vector<LaneLoad> loads = lm1_lane_loads_from_alphas(*alpha, widths, factor);
  // The reduction covers all lanes and must precede the reading of `acc`, so the load accompanying
  // the vehicle is the reduced one too.
  for (LaneLoad& l : loads) {
    l.udl *= 0.4;
    for (auto& a : l.axles) a.second *= 0.75;
  }
  const size_t vs = static_cast<size_t>(vs_lanes[0]);
  // The vehicle's lane keeps only its uniform load, and its LM1 axles are dropped. A negative or
  // NaN value becomes zero.
  const double acc = loads[vs].udl > 0.0 ? loads[vs].udl : 0.0;
  Lm3Placement p;
  auto vt = lm3_vehicle_lane_extreme(line, vehicle, steps, clearance, acc, stop);
  if (!vt) return Err{PlacementError{std::move(vt).error()}};
  p.vehicle_term = *vt;
  p.lane_weights = weights ? *weights : std::vector<double>(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    // The vehicle term stands in for this lane's LM1 sweep but still takes a slot, so `per_lane`
    // stays aligned with the lane weights.
    if (i == vs) {
      p.per_lane.push_back(p.vehicle_term);
      continue;
    }
    VLX_TRY(e, worst(loads[i], line, steps, stop));
    p.per_lane.push_back(e);
  }
  for (size_t i = 0; i < n; ++i) {
    const Extremes e = weighted_extreme(p.per_lane[i], p.lane_weights[i]);
    // A lane adds to a bound only when it pushes that way: weighted extremes of (5, 1) and (3, -2)
    // add 5 and 3 to the maximum and only -2 to the minimum.
    if (e.max > 0.0) p.max += e.max;
    if (e.min < 0.0) p.min += e.min;
  }
  return p;
}

}  // namespace vlx_analysis::traffic
