#include "analysis/traffic/sweeps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/traffic/node_sweep.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::traffic {

namespace {

using vlx_base::Err;
using Axles = std::vector<std::pair<double, double>>;

constexpr size_t kAxleChunk = 512;
constexpr size_t kZoneChunk = 256;

double axle_sum(const statics::InfluenceLine& line, const Axles& axles, double r) {
  double e = 0.0;
  for (const auto& [offset, load] : axles) e += load * il_at(line, r + offset);
  return e;
}

// The same sum read through one cursor per axle.
double axle_sum(std::vector<IlCursor>& cursors, const Axles& axles, double r) {
  double e = 0.0;
  for (size_t a = 0; a < axles.size(); ++a) e += axles[a].second * cursors[a].il_at(r + axles[a].first);
  return e;
}

// Cursors for a chunk of positions: one per axle, then two per block.
std::vector<IlCursor> chunk_cursors(const statics::InfluenceLine& line, bool ordered, size_t count) {
  return std::vector<IlCursor>(count, IlCursor(line, ordered));
}

// Front and rear extents of the axles (NaN offsets ignored), both including 0.
void axle_extents(const Axles& axles, double& front, double& rear) {
  front = 0.0;
  rear = 0.0;
  for (const auto& a : axles) {
    if (a.first > front) front = a.first;
    if (a.first < rear) rear = a.first;
  }
}

// One effect per position into slot k, then (max, min) in index order.  Each
// chunk reads the line through its own `cursors` reads at forward-moving
// abscissae.
template <class F>
vlx_base::Result<Extremes, SweepError> scan_positions(const SweepPositions& pos, size_t min_chunk,
                                                      const statics::InfluenceLine& line, size_t cursors,
                                                      vlx_base::StopCheck& stop, F&& effect) {
  std::vector<double> slots(pos.count);
  const bool ordered = !abscissa_order_error(line).has_value();
  if (!for_blocks(pos.count, min_chunk, stop, [&](size_t begin, size_t end) {
        std::vector<IlCursor> c = chunk_cursors(line, ordered, cursors);
        for (size_t k = begin; k < end; ++k) slots[k] = effect(pos.at(k), c);
      }))
    return Err{SweepError{0, true}};
  Extremes e{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (double v : slots) {
    if (v > e.max) e.max = v;
    if (v < e.min) e.min = v;
  }
  return e;
}

// The more extreme of each bound.
Extremes merged(const Extremes& a, const Extremes& b) {
  return Extremes{b.max > a.max ? b.max : a.max, b.min < a.min ? b.min : a.min};
}

// The zeros of the polynomial q (power coefficients) strictly inside (lo,
// hi): its stationary points split it into monotone pieces, each bisected
// where it changes sign, down to the last representable split.
std::vector<double> poly_zeros(const std::vector<double>& q, double lo, double hi) {
  size_t m = q.size();
  while (m > 0 && q[m - 1] == 0.0) --m;
  if (m <= 1) return {};
  auto at = [&](double t) {
    double y = 0.0;
    for (size_t i = m; i-- > 0;) y = y * t + q[i];
    return y;
  };
  if (m == 2) {
    const double z = -q[0] / q[1];
    return z > lo && z < hi ? std::vector<double>{z} : std::vector<double>{};
  }
  std::vector<double> dq(m - 1);
  for (size_t i = 1; i < m; ++i) dq[i - 1] = static_cast<double>(i) * q[i];
  std::vector<double> knots{lo};
  for (double c : poly_zeros(dq, lo, hi)) knots.push_back(c);
  knots.push_back(hi);
  std::vector<double> zeros;
  for (size_t i = 0; i + 1 < knots.size(); ++i) {
    double u = knots[i], v = knots[i + 1];
    if (i > 0 && at(u) == 0.0) zeros.push_back(u);
    double pu = at(u);
    const double pv = at(v);
    if (!((pu > 0.0 && pv < 0.0) || (pu < 0.0 && pv > 0.0))) continue;
    for (int it = 0; it < 200; ++it) {
      const double mid = 0.5 * (u + v);
      if (!(mid > u && mid < v)) break;
      const double pm = at(mid);
      if ((pm > 0.0) == (pu > 0.0)) {
        u = mid;
        pu = pm;
      } else {
        v = mid;
      }
    }
    zeros.push_back(0.5 * (u + v));
  }
  return zeros;
}

// Between two places where a load point (an axle, a block's edge) stands on
// a point of the line the effect of the pattern is a polynomial in the
// position, of degree 3 for axles on a curved line, 4 with blocks: it is
// fitted through deg + 1 positions inside the interval, and evaluated at the
// zeros of its derivative there, which are its extremes inside.  `cuts` are
// those places, ascending and distinct.  One slot per interval, merged in
// order: the result does not depend on the number of workers.
template <class F>
vlx_base::Result<Extremes, SweepError> between_cuts(const std::vector<double>& cuts, size_t deg, uint64_t steps,
                                                    vlx_base::StopCheck& stop, F&& effect) {
  const Extremes none{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  const size_t n = cuts.size() < 2 ? 0 : cuts.size() - 1;
  std::vector<Extremes> slots(n, none);
  if (!for_blocks(n, 64, stop, [&](size_t begin, size_t end) {
        std::vector<double> y(deg + 1), coef(deg + 1), basis, next;
        for (size_t i = begin; i < end; ++i) {
          const double r0 = cuts[i], h = cuts[i + 1] - cuts[i];
          if (!(h > 0.0)) continue;
          // Samples at sigma = 0 .. deg, position r0 + h (sigma + 1/2) / (deg + 1).
          auto pos = [&](double sigma) { return r0 + h * (sigma + 0.5) / static_cast<double>(deg + 1); };
          for (size_t j = 0; j <= deg; ++j) y[j] = effect(pos(static_cast<double>(j)));
          // Newton's forward differences into power coefficients in sigma.
          std::fill(coef.begin(), coef.end(), 0.0);
          basis.assign(1, 1.0);
          std::vector<double> diff = y;
          double fact = 1.0;
          for (size_t k = 0; k <= deg; ++k) {
            if (k > 0) fact *= static_cast<double>(k);
            for (size_t j = 0; j < basis.size(); ++j) coef[j] += diff[0] / fact * basis[j];
            for (size_t j = 0; j + 1 < diff.size(); ++j) diff[j] = diff[j + 1] - diff[j];
            diff.pop_back();
            next.assign(basis.size() + 1, 0.0);
            for (size_t j = 0; j < basis.size(); ++j) {
              next[j + 1] += basis[j];
              next[j] -= static_cast<double>(k) * basis[j];
            }
            basis.swap(next);
          }
          std::vector<double> slope(deg);
          for (size_t j = 1; j <= deg; ++j) slope[j - 1] = static_cast<double>(j) * coef[j];
          Extremes acc = none;
          for (double sigma : poly_zeros(slope, -0.5, static_cast<double>(deg) + 0.5)) {
            const double r = pos(sigma);
            if (!(r > r0 && r < cuts[i + 1])) continue;
            const double e = effect(r);
            acc = merged(acc, Extremes{e, e});
          }
          slots[i] = acc;
        }
      }))
    return Err{SweepError{steps, true}};
  Extremes out = none;
  for (const Extremes& e : slots) out = merged(out, e);
  return out;
}

// The places where one of the load points at `offsets` stands on a point of
// the line, inside [first, last], with both ends, ascending and distinct.
std::vector<double> point_cuts(const statics::InfluenceLine& line, const std::vector<double>& offsets, double first,
                               double last) {
  std::vector<double> cuts{first, last};
  for (double d : offsets) {
    if (!std::isfinite(d)) continue;
    for (double x : line.x) {
      const double r = x - d;
      if (r > first && r < last) cuts.push_back(r);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

}  // namespace

std::string SweepError::message() const {
  if (stopped) return "sweep interrupted";
  return vlx_text::format("steps = {} is too large: a sweep evaluates steps + 1 positions", steps);
}

vlx_base::Result<SweepPositions, SweepError> sweep_positions(const statics::InfluenceLine& line, double front,
                                                             double rear, uint64_t steps, bool slots) {
  const uint64_t s = steps == 0 ? 1 : steps;
  uint64_t count = 0;
  // One slot of 8 bytes per position: a count whose slots the machine's
  // memory cannot hold is refused here, before any work.
  if (__builtin_add_overflow(s, uint64_t{1}, &count) || count > std::vector<double>().max_size() / 2 ||
      (slots && !positions_fit(count)))
    return Err{SweepError{steps}};
  SweepPositions p;
  p.start = line.x.front() - front;
  const double end = line.x.back() - rear;
  p.step = (end - p.start) / static_cast<double>(s);
  p.count = static_cast<size_t>(count);
  return p;
}

vlx_base::Result<Extremes, SweepError> moving_load_extreme(const statics::InfluenceLine& line, const Axles& axles,
                                                           uint64_t steps, vlx_base::StopCheck& stop) {
  if (axles.empty() || line.x.empty()) return Extremes{};
  double front, rear;
  axle_extents(axles, front, rear);
  auto pos = sweep_positions(line, front, rear, steps);
  if (!pos) return Err{std::move(pos).error()};
  VLX_TRY(sampled, scan_positions(*pos, kAxleChunk, line, axles.size(), stop,
                                  [&](double r, std::vector<IlCursor>& c) { return axle_sum(c, axles, r); }));
  const SideReader reader(line);
  VLX_TRY(nodes, node_extremes(line, reader, axle_offsets(axles), front, rear, kAxleChunk, axles.size(), steps, stop,
                               [&](double r, int side, std::vector<IlCursor>& c) {
                                 const double e = axle_sum_at(reader, axles, r, side, c);
                                 return Extremes{e, e};
                               }));
  // On a straight line the effect is linear between node positions: the
  // nodes hold its extremes.  A curved segment can hold one inside.
  if (!has_curved_segments(line)) return merged(sampled, nodes);
  const std::vector<double> cuts =
      point_cuts(line, axle_offsets(axles), line.x.front() - front, line.x.back() - rear);
  VLX_TRY(inside, between_cuts(cuts, 3, steps, stop, [&](double r) { return axle_sum(line, axles, r); }));
  return merged(merged(sampled, nodes), inside);
}

vlx_base::Result<Extremes, SweepError> pattern_extreme(const statics::InfluenceLine& line, const ConvoyPattern& pattern,
                                                       uint64_t steps, vlx_base::StopCheck& stop) {
  if (pattern.segments.empty()) return moving_load_extreme(line, pattern.axles, steps, stop);
  if (line.x.empty()) return Extremes{};
  double front, rear;
  axle_extents(pattern.axles, front, rear);
  for (const LoadBlock& b : pattern.segments) {
    if (b.start + b.length > front) front = b.start + b.length;
    if (b.start < rear) rear = b.start;
  }
  auto pos = sweep_positions(line, front, rear, steps);
  if (!pos) return Err{std::move(pos).error()};
  const IlPrefix prefix(line);
  const size_t n_axles = pattern.axles.size();
  const size_t n_cursors = n_axles + 2 * pattern.segments.size();
  // The blocks' exact integrals over the line, read through the cursors
  // after the axles'.
  auto blocks = [&](double r, std::vector<IlCursor>& c) {
    double e = 0.0;
    for (size_t i = 0; i < pattern.segments.size(); ++i) {
      const LoadBlock& b = pattern.segments[i];
      if (!(b.length > 0.0)) continue;
      const double w = b.start + r;
      const double w2 = w + b.length;
      if (w2 == w) continue;
      e += (b.total / b.length) *
           (prefix.prefix_at(w2, c[n_axles + 2 * i + 1]).signed_area - prefix.prefix_at(w, c[n_axles + 2 * i]).signed_area);
    }
    return e;
  };
  VLX_TRY(sampled, scan_positions(*pos, kZoneChunk, line, n_cursors, stop, [&](double r, std::vector<IlCursor>& c) {
            double e = axle_sum(c, pattern.axles, r);
            return e + blocks(r, c);
          }));
  const SideReader reader(line);
  // Where the line jumps the slope of a block's effect jumps as an edge
  // crosses it, so an extreme can stand there, between two steps: every
  // position with a block edge on a jump is evaluated too.
  std::vector<double> edges;
  for (const LoadBlock& b : pattern.segments)
    if (b.length > 0.0) {
      edges.push_back(b.start);
      edges.push_back(b.start + b.length);
    }
  const double first = line.x.front() - front, last = line.x.back() - rear;
  Extremes at_jumps{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  const bool ordered = !abscissa_order_error(line).has_value();
  for (double r : reader.jump_positions(edges)) {
    if (!(r >= first && r <= last)) continue;
    if (stop.requested()) return Err{SweepError{steps, true}};
    std::vector<IlCursor> c = chunk_cursors(line, ordered, n_cursors);
    const double e = axle_sum(c, pattern.axles, r) + blocks(r, c);
    at_jumps = merged(at_jumps, Extremes{e, e});
  }
  sampled = merged(sampled, at_jumps);
  // Between places where an axle or a block's edge stands on a point of the
  // line the effect is a polynomial of the position: its extremes inside.
  {
    std::vector<double> offsets = axle_offsets(pattern.axles);
    offsets.insert(offsets.end(), edges.begin(), edges.end());
    const std::vector<double> cuts = point_cuts(line, offsets, first, last);
    VLX_TRY(inside, between_cuts(cuts, 4, steps, stop, [&](double r) {
              double e = axle_sum(line, pattern.axles, r);
              for (const LoadBlock& b : pattern.segments) {
                if (!(b.length > 0.0)) continue;
                const double w = b.start + r, w2 = w + b.length;
                if (w2 == w) continue;
                e += (b.total / b.length) * (prefix.prefix_at(w2).signed_area - prefix.prefix_at(w).signed_area);
              }
              return e;
            }));
    sampled = merged(sampled, inside);
  }
  if (pattern.axles.empty()) return sampled;
  VLX_TRY(nodes, node_extremes(line, reader, axle_offsets(pattern.axles), front, rear, kZoneChunk, n_cursors, steps, stop,
                               [&](double r, int side, std::vector<IlCursor>& c) {
                                 const double e = axle_sum_at(reader, pattern.axles, r, side, c) + blocks(r, c);
                                 return Extremes{e, e};
                               }));
  return merged(sampled, nodes);
}

vlx_base::Result<Extremes, SweepError> lm3_with_lm1(const statics::InfluenceLine& line, const Axles& axles,
                                                    uint64_t steps, double clearance, double lm1_q_freq,
                                                    vlx_base::StopCheck& stop) {
  if (axles.empty() || line.x.empty()) return Extremes{};
  double front, rear;
  axle_extents(axles, front, rear);
  auto pos_r = sweep_positions(line, front, rear, steps);
  if (!pos_r) return Err{std::move(pos_r).error()};
  const SweepPositions pos = *pos_r;
  const double half = clearance * 0.5;
  const IlPrefix prefix(line);
  std::vector<std::pair<double, double>> slots(pos.count);
  if (!for_blocks(pos.count, kZoneChunk, stop, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
          const double r = pos.at(k);
          const double e = axle_sum(line, axles, r);
          const AreaPair out = prefix.signed_integrals_excluding(r + rear - half, r + front + half);
          slots[k] = {e + lm1_q_freq * out.positive, e + lm1_q_freq * out.negative};
        }
      }))
    return Err{SweepError{steps, true}};
  Extremes ex{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (const auto& [hi, lo] : slots) {
    if (hi > ex.max) ex.max = hi;
    if (lo < ex.min) ex.min = lo;
  }
  const SideReader reader(line);
  VLX_TRY(nodes, node_extremes(line, reader, axle_offsets(axles), front, rear, kZoneChunk, axles.size() + 2, steps, stop,
                               [&](double r, int side, std::vector<IlCursor>& c) {
                                 const double e = axle_sum_at(reader, axles, r, side, c);
                                 const AreaPair out = prefix.signed_integrals_excluding(
                                     r + rear - half, r + front + half, c[axles.size()], c[axles.size() + 1]);
                                 return Extremes{e + lm1_q_freq * out.positive, e + lm1_q_freq * out.negative};
                               }));
  return merged(ex, nodes);
}

double pattern_effect_at(const statics::InfluenceLine& line, const ConvoyPattern& pattern, double r) {
  double e = axle_sum(line, pattern.axles, r);
  for (const LoadBlock& b : pattern.segments) {
    if (!(b.length > 0.0)) continue;
    e += (b.total / b.length) * il_integral_between(line, r + b.start, r + b.start + b.length);
  }
  return e;
}

}  // namespace vlx_analysis::traffic
