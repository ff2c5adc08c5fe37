// The two identities every state a run writes satisfies, checked on the
// states of a save point.
#include "analysis/phasing/snapshot_balance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "analysis/phasing/rounding_scale.hpp"
#include "elements/span_deformation.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

namespace {

// The share of its kind's largest value a sum of increments may be off by
// from rounding alone.  A run's rounding leaves some 1e-15 of it, times the
// number of increments; a number changed by hand or by damage is off by a
// share of itself.
constexpr double kRoundingShare = 1e-9;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

const char* const kEndForces[6] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};
const char* const kEndDisps[6] = {"u", "v", "w", "thx", "thy", "thz"};

AnalysisError not_together(const std::string& what) {
  return AnalysisError::invalid_input(vlx_text::format(
      "phasing snapshot: {} — the save point's numbers do not hold together, so they were edited or damaged after "
      "the run wrote them: resume from the text the run wrote, or run the timeline again up to this save point",
      what));
}

// The largest magnitude of each kind (0: translations or forces, 1:
// rotations or moments) of a six-per-node or six-per-end list.
void widen(std::array<double, 2>& scale, const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i) scale[i % 6 < 3 ? 0 : 1] = std::max(scale[i % 6 < 3 ? 0 : 1], std::abs(v[i]));
}

// The shortest and the longest bar of a state.
std::pair<double, double> bar_length_range(const statics::BarResults& bars) {
  double lo = kInfinity, hi = 0.0;
  for (size_t b = 0; b < bars.size(); ++b)
    if (const double L = bars.length(b); L > 0.0 && std::isfinite(L)) {
      lo = std::min(lo, L);
      hi = std::max(hi, L);
    }
  return {lo, hi};
}

// Each kind's scale no smaller than the rounding the other kind leaves in it
// (`per_length`: the second kind is the first per unit length, as rotations
// are of translations; else the first times a length, as moments are of
// forces).  A kind can be rounding alone in every state where a load was put
// on and taken off again (a bar left in pure tension or compression): its
// sums then keep the last bits of the load that came and went.
void couple(std::array<double, 2>& scale, std::pair<double, double> lengths, bool per_length) {
  const auto [lo, hi] = lengths;
  if (!(hi > 0.0)) return;
  const std::array<double, 2> raw = scale;
  if (per_length) {
    scale[0] = std::max(raw[0], raw[1] * hi);
    scale[1] = std::max(raw[1], raw[0] / lo);
  } else {
    scale[0] = std::max(raw[0], raw[1] / lo);
    scale[1] = std::max(raw[1], raw[0] * hi);
  }
}

// The position of the first entry of a six-per-node or six-per-end list
// that is off its ledger sum by more than the rounding share of its kind.
template <class Get>
std::optional<size_t> first_off(size_t n, const std::array<double, 2>& scale, Get&& get) {
  for (size_t i = 0; i < n; ++i) {
    const auto [a, g, po, dp] = get(i);
    const double sum = (g + po) + dp;
    if (!(std::abs(a - sum) <= kRoundingShare * scale[i % 6 < 3 ? 0 : 1])) return i;
  }
  return std::nullopt;
}

}  // namespace

Status<AnalysisError> check_ledger_sum(const vlx_model::Model& model, const statics::CaseResult& acc,
                                       const statics::CaseResult& g, const statics::CaseResult& po,
                                       const statics::CaseResult& dp) {
  const statics::CaseResult* states[] = {&acc, &g, &po, &dp};
  const char* const names[] = {"acc", "ledger_g", "ledger_po", "ledger_dp"};
  for (size_t k = 1; k < 4; ++k) {
    const statics::CaseResult& c = *states[k];
    const std::string name = names[k];
    if (c.u_full.size() != acc.u_full.size())
      return Err{AnalysisError::snapshot_layout_mismatch(name + ".u_full", c.u_full.size(), acc.u_full.size())};
    if (c.reactions.size() != acc.reactions.size())
      return Err{
          AnalysisError::snapshot_layout_mismatch(name + ".reactions", c.reactions.size(), acc.reactions.size())};
    if (c.bar_forces.size() != acc.bar_forces.size())
      return Err{
          AnalysisError::snapshot_layout_mismatch(name + ".bar_forces", c.bar_forces.size(), acc.bar_forces.size())};
  }
  const std::pair<double, double> lengths = bar_length_range(acc.bar_forces);
  // The node lists.
  for (const auto field : {&statics::CaseResult::u_full, &statics::CaseResult::reactions}) {
    const size_t n = (acc.*field).size();
    std::array<double, 2> scale{};
    for (const statics::CaseResult* c : states) widen(scale, (c->*field).data(), n);
    couple(scale, lengths, field == &statics::CaseResult::u_full);
    auto off = first_off(n, scale, [&](size_t i) {
      return std::array<double, 4>{(acc.*field)[i], (g.*field)[i], (po.*field)[i], (dp.*field)[i]};
    });
    if (!off) continue;
    const bool u = field == &statics::CaseResult::u_full;
    const size_t p = *off / 6;
    const std::array<double, 3> parts{(g.*field)[*off], (po.*field)[*off], (dp.*field)[*off]};
    return Err{not_together(vlx_text::format(
        "acc.{}[{}] (node {}, {}) = {}, but the origin ledgers sum to {} (ledger_g {} + ledger_po {} + ledger_dp {}), "
        "as a run books every increment to the accumulated state and to one ledger",
        u ? "u_full" : "reactions", *off, p < model.nodes.size() ? model.nodes[p].id : -1,
        vlx_model::kDofNames[*off % 6], (acc.*field)[*off], (parts[0] + parts[1]) + parts[2], parts[0], parts[1],
        parts[2]))};
  }
  // The bar records, end forces then end displacements.
  const size_t bars = acc.bar_forces.size();
  for (const bool forces : {true, false}) {
    auto block = [&](const statics::CaseResult& c, size_t b) {
      return forces ? c.bar_forces.f_local(b) : c.bar_forces.d_local(b);
    };
    std::array<double, 2> scale{};
    for (const statics::CaseResult* c : states)
      for (size_t b = 0; b < bars; ++b) widen(scale, block(*c, b).data(), 12);
    couple(scale, lengths, !forces);
    for (size_t b = 0; b < bars; ++b) {
      const auto a = block(acc, b), x = block(g, b), y = block(po, b), z = block(dp, b);
      auto off = first_off(12, scale, [&](size_t i) { return std::array<double, 4>{a[i], x[i], y[i], z[i]}; });
      if (!off) continue;
      return Err{not_together(vlx_text::format(
          "acc.bar_forces[{}].{}[{}] (bar {}, {} at the {}) = {}, but the origin ledgers sum to {} (ledger_g {} + "
          "ledger_po {} + ledger_dp {}), as a run books every increment to the accumulated state and to one "
          "ledger",
          b, forces ? "f_local" : "d_local", *off, acc.bar_forces.bar(b),
          forces ? kEndForces[*off % 6] : kEndDisps[*off % 6], *off < 6 ? "origin" : "extremity", a[*off],
          (x[*off] + y[*off]) + z[*off], x[*off], y[*off], z[*off]))};
    }
  }
  return Unit{};
}

Status<AnalysisError> check_bar_balance(const vlx_model::Model& model, const std::string& name,
                                        const statics::CaseResult& c) {
  const statics::BarResults& bars = c.bar_forces;
  size_t next = 0;
  for (size_t b = 0; b < bars.size(); ++b) {
    const statics::SpanBar* span = c.spans.find(b, next);
    if (std::binary_search(c.ends_only.begin(), c.ends_only.end(), b)) continue;
    // A bed's reaction depends on the deflection along the bar, which the
    // record does not keep.
    if (span && !span->bed.empty()) continue;
    if (b < model.bars.size() && (model.bars[b].soil || !model.bars[b].soil_zones.empty())) continue;
    const double L = bars.length(b);
    if (!(L > 0.0)) continue;
    const auto& f = bars.f_local(b);
    const statics::BarResults::SpanLoad q = bars.span_load(b);
    vlx_elements::SpanStatics loads(L, {});
    bool loaded = false;
    for (double v : q) loaded = loaded || v != 0.0;
    if (loaded) {
      vlx_elements::SpanPiece p;
      p.whole_line = true;
      for (size_t k = 0; k < 3; ++k)
        for (size_t j = 0; j < 3; ++j) p.c[k][j] = q[3 * k + j];
      loads.add(p);
    }
    if (span) loads.add_loads(span->actions, span->varying ? &*span->varying : nullptr);
    // The mid-span forces of the loads alone, from either side: their size.
    const std::array<double, 6> lo = loads.at(0.5, vlx_elements::SpanStatics::Side::Origin);
    const std::array<double, 6> hi = loads.at(0.5, vlx_elements::SpanStatics::Side::Extremity);
    loads.end_forces() = f;
    const std::array<double, 6> from_origin = loads.at(0.5, vlx_elements::SpanStatics::Side::Origin);
    const std::array<double, 6> from_extremity = loads.at(0.5, vlx_elements::SpanStatics::Side::Extremity);
    // Moments: what the bar carries in bending and torsion, the bending
    // terms its end moments are sums of, and the loads' moments; forces: its
    // end forces, the loads, and the moments over its length.
    double moment = std::max({bar_moment_scale(bars, b), std::abs(f[3]), std::abs(f[9])});
    double force = 0.0;
    for (size_t k = 0; k < 3; ++k) {
      force = std::max({force, std::abs(f[k]), std::abs(f[6 + k]), std::abs(lo[k]) + std::abs(hi[k])});
      moment = std::max(moment, std::abs(lo[3 + k]) + std::abs(hi[3 + k]));
    }
    // A bar left in tension or compression alone, its moments rounding
    // (a load on it taken off again), keeps moments of the rounding of its
    // forces over its length.
    force = std::max(force, moment / L);
    moment = std::max(moment, force * L);
    for (size_t k = 0; k < 6; ++k) {
      const double off = from_origin[k] - from_extremity[k];
      if (std::abs(off) <= kRoundingShare * (k < 3 ? force : moment)) continue;
      return Err{not_together(vlx_text::format(
          "{}.bar_forces[{}] (bar {}) is not in equilibrium with the loads along it: its end forces give {} = {} "
          "at mid-span from the origin and {} from the extremity (the bar carries {} {})",
          name, b, bars.bar(b), kEndForces[k], from_origin[k], from_extremity[k], k < 3 ? "forces of" : "moments of",
          k < 3 ? force : moment))};
    }
  }
  return Unit{};
}

}  // namespace vlx_analysis::phasing
