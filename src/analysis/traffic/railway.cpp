/*
 * Builds the railway load models LM71, HSLM-A and HSLM-B of EN 1991-2 and the dynamic factors that
 * go with them. Tables fixed at compile time supply the axle spacings and loads; the functions
 * check their input, then turn a table row into a convoy pattern, a parameter set or a typed error
 * that RailwayError::message words for the user. lm71_extreme instead runs LM71 directly over an
 * influence line, first at regular positions and then with axles on the line's nodes, and merges
 * both passes into one maximum and minimum. The functions share no mutable state.
 */
#include "analysis/traffic/railway.hpp"

#include <array>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "analysis/traffic/node_sweep.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::traffic {

namespace {

using vlx_base::Err;

constexpr std::array<double, 8> kAlphaClasses{0.75, 0.83, 0.91, 1.00, 1.10, 1.21, 1.33, 1.46};
// The last offset and the 0.8 m clearance beside the axle group are repeated as literals below:
// 4.8 in the sweeps and 5.6 = 4.8 + 0.8 in lm71_pattern. A changed offset must be carried there
// too.
constexpr std::array<double, 4> kLm71Offsets{0.0, 1.6, 3.2, 4.8};

struct HslmARow {
  double p, d, big_d;
  uint64_t m;  // stored count: intermediate coaches + 2
};
constexpr std::array<HslmARow, 10> kHslmA{{{170, 2.0, 18, 20},
                                           {200, 3.5, 19, 19},
                                           {180, 2.0, 20, 18},
                                           {190, 3.0, 21, 17},
                                           {170, 2.0, 22, 16},
                                           {180, 2.0, 23, 15},
                                           {190, 2.0, 24, 15},
                                           {190, 2.5, 25, 14},
                                           {210, 2.0, 26, 13},
                                           {210, 2.0, 27, 13}}};

struct HslmBRow {
  double span;
  uint64_t n;
  double d;
};
constexpr std::array<HslmBRow, 26> kHslmB{{{1.0, 10, 3.5},  {1.3, 10, 3.5},  {1.6, 10, 3.0},  {2.05, 10, 3.0},
                                           {2.5, 10, 3.0},  {2.65, 10, 3.0}, {2.8, 15, 3.0},  {3.0, 15, 3.0},
                                           {3.2, 15, 3.0},  {3.35, 20, 3.0}, {3.5, 20, 3.0},  {3.65, 15, 3.25},
                                           {3.8, 20, 3.25}, {4.0, 20, 3.25}, {4.2, 20, 3.25}, {4.35, 15, 3.5},
                                           {4.5, 15, 3.5},  {4.65, 20, 2.5}, {4.8, 20, 2.5},  {5.15, 10, 2.5},
                                           {5.5, 10, 2.5},  {5.65, 15, 2.5}, {5.8, 15, 3.5},  {6.15, 10, 3.5},
                                           {6.5, 10, 3.5},  {6.75, 10, 3.5}}};

constexpr size_t kLm71Chunk = 256;

}  // namespace

std::string RailwayError::message() const {
  if (auto a = std::get_if<InvalidAlpha>(&kind))
    return vlx_text::format(
        "LM71/SW0 classification factor alpha = {} is not one of the EN 1991-2 §6.3.2(3)P values "
        "0.75/0.83/0.91/1.00/1.10/1.21/1.33/1.46 (alpha is required, there is no default)",
        a->alpha);
  if (auto l = std::get_if<NonPositiveLength>(&kind))
    return vlx_text::format(
        std::isfinite(l->length) ? "length must be > 0 (got {})" : "length must be finite and > 0 (got {})", l->length);
  if (auto s = std::get_if<HslmBSpan>(&kind))
    return vlx_text::format(
        "HSLM-B is defined for spans 1 m <= L < 7 m (EN 1991-2 Figure 6.14, Table 6.4); got L = {} m - for L >= 7 m "
        "use HSLM-A (hslm_a)",
        s->span);
  if (auto w = std::get_if<UnknownTrackMaintenance>(&kind))
    return vlx_text::format("maintenance must be 'standard' or 'careful', got '{}'", w->word);
  // std::get throws if kind holds another alternative, so a new error kind needs its own branch
  // before this line.
  const auto& m = std::get<ModelFreeHslmSweep>(kind);
  return vlx_text::format(
      "{}: a model-free HSLM resonance/dynamic sweep cannot define the dynamic system (M, C, K); use the model-aware "
      "time-history sweep hslm_resonance_sweep_dynamic, or static HSLM placement (hslm_a / "
      "hslm_b + pattern_extreme)",
      m.operation);
}

// The comparison is exact, with no tolerance: a computed 1.1 * 1.1 is not the double 1.21 and is
// refused, as is NaN.
bool valid_alpha(double alpha) {
  for (double a : kAlphaClasses)
    if (alpha == a) return true;
  return false;
}

vlx_base::Result<ConvoyPattern, RailwayError> lm71_pattern(double alpha, double tail_length) {
  if (!valid_alpha(alpha)) return Err{RailwayError{InvalidAlpha{alpha}}};
  if (!std::isfinite(tail_length) || !(tail_length > 0.0)) return Err{RailwayError{NonPositiveLength{tail_length}}};
  ConvoyPattern p;
  for (double o : kLm71Offsets) p.axles.emplace_back(o, 250.0 * alpha);
  // The third field of a segment is its total load, not its intensity: with alpha 1 and a 10 m
  // tail it is 800, spread from -10.8 to -0.8 and again from 5.6 to 15.6.
  const double tail = alpha * 80.0 * tail_length;
  p.segments.push_back({-0.8 - tail_length, tail_length, tail});
  p.segments.push_back({5.6, tail_length, tail});
  return p;
}

// Each load counts only towards the extreme it worsens, so the maximum and minimum are separate
// load arrangements. An empty line gives zero for both, but only after alpha has been checked.
vlx_base::Result<Extremes, Lm71Error> lm71_extreme(const statics::InfluenceLine& line, uint64_t steps, double alpha,
                                                   vlx_base::StopCheck& stop) {
  if (!valid_alpha(alpha)) return Err{Lm71Error{RailwayError{InvalidAlpha{alpha}}}};
  if (line.x.empty()) return Extremes{};
  auto pos_r = sweep_positions(line, 4.8, 0.0, steps);
  if (!pos_r) return Err{Lm71Error{std::move(pos_r).error()}};
  const SweepPositions pos = *pos_r;
  const IlPrefix prefix(line);
  const double big_q = 250.0 * alpha, q = 80.0 * alpha;
  // A gap of zero width removes nothing, so this is the integral over the full line. It serves as
  // the starting extreme: the distributed load alone, without axles.
  const AreaPair whole = prefix.signed_integrals_excluding(0.0, 0.0);
  std::vector<std::pair<double, double>> slots(pos.count);
  const bool ordered = !abscissa_order_error(line).has_value();
  // Each block writes only its own slots and keeps its own cursors, so blocks need no locking; the
  // extremes are merged afterwards. When the run is stopped, the partly filled slots are
  // discarded.
  const bool done = for_blocks(pos.count, kLm71Chunk, stop, [&](size_t begin, size_t end) {
    // Cursors: the window's two ends, then one per axle.
    std::vector<IlCursor> c(2 + kLm71Offsets.size(), IlCursor(line, ordered));
    for (size_t k = begin; k < end; ++k) {
      const double r = pos.at(k);
      // The distributed load is left out from 0.8 m before the first axle to 0.8 m after the last;
      // at r = 10 that is 9.2 to 15.6.
      const AreaPair out = prefix.signed_integrals_excluding(r - 0.8, r + 4.8 + 0.8, c[0], c[1]);
      double hi = q * out.positive, lo = q * out.negative;
      for (size_t a = 0; a < kLm71Offsets.size(); ++a) {
        const double term = big_q * c[2 + a].il_at(r + kLm71Offsets[a]);
        // Splitting by sign drops relieving axles: with alpha 1, ordinates 0.5 and -0.2 add 125 to
        // the maximum and -50 to the minimum.
        if (term > 0.0)
          hi += term;
        else
          lo += term;
      }
      slots[k] = {hi, lo};
    }
  });
  if (!done) return Err{Lm71Error{SweepError{steps, true}}};
  Extremes e{q * whole.positive, q * whole.negative};
  for (const auto& [hi, lo] : slots) {
    if (hi > e.max) e.max = hi;
    if (lo < e.min) e.min = lo;
  }
  // The four axles with one of them on a node of the line.
  const std::vector<double> offsets(kLm71Offsets.begin(), kLm71Offsets.end());
  // The regular steps can miss a peak that occurs with an axle exactly on a node. The callback
  // repeats the sum above but reads ordinates on a given side of the node, which matters where the
  // line jumps. Its cursor count must stay 2 + the number of axles, matching the indices used
  // inside.
  const SideReader reader(line);
  auto nodes = node_extremes(line, reader, offsets, 4.8, 0.0, kLm71Chunk, 2 + kLm71Offsets.size(), steps, stop,
                             [&](double r, int side, std::vector<IlCursor>& c) {
                               const AreaPair out = prefix.signed_integrals_excluding(r - 0.8, r + 4.8 + 0.8, c[0], c[1]);
                               double hi = q * out.positive, lo = q * out.negative;
                               for (size_t a = 0; a < kLm71Offsets.size(); ++a) {
                                 const double p = r + kLm71Offsets[a];
                                 const double term = big_q * reader.at(c[2 + a], p, side);
                                 if (term > 0.0)
                                   hi += term;
                                 else
                                   lo += term;
                               }
                               return Extremes{hi, lo};
                             });
  if (!nodes) return Err{Lm71Error{std::move(nodes).error()}};
  if (nodes->max > e.max) e.max = nodes->max;
  if (nodes->min < e.min) e.min = nodes->min;
  return e;
}

// The index counts from zero, and at() throws beyond the last row. The train is symmetric: four
// axles, m + 1 pairs at pitch big_d, then four axles again. Index 0 has m = 20, which gives 4 + 42
// + 4 = 50 axles.
ConvoyPattern hslm_a(size_t index) {
  const HslmARow& t = kHslmA.at(index);
  std::vector<double> xs{0.0, 3.0, 14.0, 17.0};
  for (uint64_t i = 0; i <= t.m; ++i) {
    xs.push_back(20.525 + static_cast<double>(i) * t.big_d);
    xs.push_back(20.525 + static_cast<double>(i) * t.big_d + t.d);
  }
  // Origin of the rear group, 3.525 m behind the last axle of the last pair. For index 0: 2 + (20
  // * 18 + 20.525) + 3.525 = 386.05.
  const double c = t.d + (static_cast<double>(t.m) * t.big_d + 20.525) + 3.525;
  for (double o : {0.0, 3.0, 14.0, 17.0}) xs.push_back(c + o);
  ConvoyPattern p;
  for (double x : xs) p.axles.emplace_back(x, t.p);
  return p;
}

HslmAParams hslm_a_params(size_t index) {
  const HslmARow& t = kHslmA.at(index);
  // Undoes the offset of the stored count, so 20 becomes 18 coaches. The subtraction is unsigned
  // and relies on m being at least 2 in each row.
  return {t.m - 2, t.big_d, t.d, t.p};
}

vlx_base::Result<HslmB, RailwayError> hslm_b_nd(double span) {
  // Written as a negated range so that NaN is refused too; 1 is accepted and 7 is not.
  if (!(span >= 1.0 && span < 7.0)) return Err{RailwayError{HslmBSpan{span}}};
  size_t best = 0;
  // Takes the nearest tabulated span without interpolating, the shorter one on a tie. A span of
  // 5.0 is 0.2 from 4.8 and 0.15 from 5.15, so it gets 10 loads at 2.5 m.
  for (size_t i = 1; i < kHslmB.size(); ++i)
    if (std::abs(span - kHslmB[i].span) < std::abs(span - kHslmB[best].span)) best = i;
  return HslmB{kHslmB[best].n, kHslmB[best].d};
}

// Case is ignored for ASCII letters only and blanks are not trimmed. The error carries the lowered
// word, not the text as typed.
vlx_base::Result<TrackMaintenance, RailwayError> track_maintenance(std::string_view text) {
  std::string low(text);
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (low == "careful") return TrackMaintenance::Careful;
  if (low == "standard") return TrackMaintenance::Standard;
  return Err{RailwayError{UnknownTrackMaintenance{std::move(low)}}};
}

// The formula falls from +inf as sqrt(L) comes down to 0.2 m^1/2 and turns
// negative below it (L < 0.04 m): so short a determinant length is the
// shortest of elements, and takes the cap, not the floor.
double phi2(double l_phi) {
  // At 4 m, d = 1.8 and the factor is 0.8 + 0.82 = 1.62; the floor of 1.0 is reached at 67.24 m. A
  // negative length makes the root NaN, and the negated test below then returns the cap.
  const double d = std::sqrt(l_phi) - 0.2;
  if (!(d > 0.0)) return 1.67;
  return std::min(1.67, std::max(1.0, 1.44 / d + 0.82));
}
// Same shape as phi2 with a higher cap: 4 m gives 1.2 + 0.73 = 1.93.
double phi3(double l_phi) {
  const double d = std::sqrt(l_phi) - 0.2;
  if (!(d > 0.0)) return 2.0;
  return std::min(2.0, std::max(1.0, 2.16 / d + 0.73));
}

// phi2 and phi3 return a factor even for a negative or NaN length, so a caller that wants such
// input reported must run this check first.
vlx_base::Status<RailwayError> determinant_length(double l_phi) {
  if (!std::isfinite(l_phi) || !(l_phi > 0.0)) return Err{RailwayError{NonPositiveLength{l_phi}}};
  return vlx_base::Unit{};
}

}  // namespace vlx_analysis::traffic
