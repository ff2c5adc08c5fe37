// Station actions of a bar, the recording of their changes and the Kelvin
// bank's window update.
#include "analysis/phasing/hereditary_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "analysis/span_recovery.hpp"
#include "base/panic.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::phasing {

StationActions end_station_actions(const std::array<double, 12>& f, double L) {
  StationActions s;
  for (size_t k = 0; k < 3; ++k) {
    const double xi = 0.5 * static_cast<double>(k);
    // BarForces::force_at of N, My and Mz without span load.
    s[3 * k] = xi * f[6] - (1.0 - xi) * f[0];
    s[3 * k + 1] = xi * f[10] - (1.0 - xi) * f[4] - 0.5 * L * xi * (1.0 - xi) * (f[2] + f[8]);
    s[3 * k + 2] = xi * f[11] - (1.0 - xi) * f[5] + 0.5 * L * xi * (1.0 - xi) * (f[1] + f[7]);
  }
  return s;
}

StationActions station_actions(const CaseResult& c, size_t b) {
  const BarForces bf = c.bar_forces[b];
  // Read by equilibrium whatever the bar's marks: the forces between the ends
  // follow from the end forces and the loads, which the state sums exactly
  // even where its displacements along the bar are not known.
  const SpanBar* span = c.spans.find(b);
  StationActions s;
  if (!span || !span->has_loads()) {
    for (size_t k = 0; k < 3; ++k) {
      const double xi = 0.5 * static_cast<double>(k);
      s[3 * k] = bf.force_at(0, xi);
      s[3 * k + 1] = bf.force_at(4, xi);
      s[3 * k + 2] = bf.force_at(5, xi);
    }
    return s;
  }
  for (size_t k = 0; k < 3; ++k) {
    const auto f = span_forces_at(bf, span, 0.5 * static_cast<double>(k));
    s[3 * k] = f[0];
    s[3 * k + 1] = f[4];
    s[3 * k + 2] = f[5];
  }
  return s;
}

namespace {

// What the station actions of bar b hold beyond those of its end forces:
// exactly zero unless something acts between its ends.
StationActions inner_actions(const CaseResult& c, size_t b) {
  const BarResults& bars = c.bar_forces;
  if (!bars.has_span_load(b) && !c.spans.find(b)) return {};
  StationActions s = station_actions(c, b);
  const StationActions e = end_station_actions(bars.f_local(b), bars.length(b));
  for (size_t k = 0; k < 9; ++k) s[k] -= e[k];
  return s;
}

bool any_inner(const StationActions& s) {
  for (double v : s)
    if (!(v == 0.0)) return true;
  return false;
}

}  // namespace

HereditaryState HereditaryState::make(size_t bar_count, bool with_bank, size_t unit_count) {
  HereditaryState h;
  h.records.resize(bar_count);
  h.last_forces.assign(bar_count, std::array<double, 12>{});
  h.last_inner.assign(bar_count, StationActions{});
  if (with_bank) {
    KelvinBank b;
    b.units = unit_count;
    b.unit_state.assign(bar_count * unit_count, StationActions{});
    b.unit_target.assign(bar_count * unit_count, StationActions{});
    b.folded.assign(bar_count, 0);
    h.bank = std::move(b);
  }
  return h;
}

void HereditaryState::record_diffs(const CaseResult& state, double date) {
  const BarResults& bars = state.bar_forces;
  const size_t n = std::min(bars.size(), records.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& f = bars.f_local(i);
    auto& last = last_forces[i];
    const StationActions inner = inner_actions(state, i);
    bool same = true;
    for (size_t c = 0; c < 12; ++c) same = same && f[c] == last[c];
    for (size_t c = 0; c < 9; ++c) same = same && inner[c] == last_inner[i][c];
    if (same) continue;
    std::array<double, 12> df;
    for (size_t c = 0; c < 12; ++c) df[c] = f[c] - last[c];
    HistoryRecord r;
    r.ds = end_station_actions(df, bars.length(i));
    if (any_inner(inner) || any_inner(last_inner[i]))
      for (size_t c = 0; c < 9; ++c) r.ds[c] += inner[c] - last_inner[i][c];
    r.date = date;
    records[i].push_back(r);
    last = f;
    last_inner[i] = inner;
  }
}

void HereditaryState::restart(size_t p) {
  records[p].clear();
  last_forces[p].fill(0.0);
  last_inner[p].fill(0.0);
  if (bank) {
    for (size_t j = 0; j < bank->units; ++j) {
      bank->unit_state[p * bank->units + j].fill(0.0);
      bank->unit_target[p * bank->units + j].fill(0.0);
    }
    bank->folded[p] = 0;
  }
}

std::vector<StationActions> KelvinBank::advance_window(const vlx_model::hereditary::KelvinChain& chain,
                                                       const std::vector<std::vector<HistoryRecord>>& records,
                                                       double t_from, double t_to) {
  const size_t bars = folded.size();
  std::vector<StationActions> out(bars, StationActions{});
  const size_t nu = std::min(chain.taus.size(), units);
  std::vector<double> m(nu);
  for (size_t j = 0; j < nu; ++j) m[j] = std::exp(-(t_to - t_from) / chain.taus[j]);
  const size_t n = std::min(bars, records.size());
  // Bars are independent: each chunk writes only its own bars' units, so the
  // result is the same for any number of workers.
  vlx_pool::parallel_for_chunked(n, 64, [&](size_t begin, size_t end) {
    // The chain's row of a record date, read once per chunk and date: every
    // bar's new records share the few dates of the Dates since the last window.
    std::vector<std::pair<uint64_t, std::vector<double>>> rows;
    auto row_of = [&](double date) -> const std::vector<double>& {
      const uint64_t bits = std::bit_cast<uint64_t>(date);
      for (const auto& [b, r] : rows)
        if (b == bits) return r;
      auto a = chain.coeffs_at(date);
      if (!a) vlx_base::panic("Kelvin bank: a record date the chain refuses: " + a.error().message());
      rows.emplace_back(bits, std::move(*a));
      return rows.back().second;
    };
    for (size_t i = begin; i < end; ++i) {
      const auto& recs = records[i];
      for (size_t k = folded[i]; k < recs.size(); ++k) {
        const std::vector<double>& a = row_of(recs[k].date);
        const size_t na = std::min(a.size(), units);
        for (size_t j = 0; j < na; ++j)
          for (size_t c = 0; c < 9; ++c) unit_target[i * units + j][c] += a[j] * recs[k].ds[c];
      }
      folded[i] = recs.size();
      for (size_t j = 0; j < nu; ++j) {
        auto& s = unit_state[i * units + j];
        const auto& tg = unit_target[i * units + j];
        for (size_t c = 0; c < 9; ++c) {
          const double s2 = (s[c] - tg[c]) * m[j] + tg[c];
          out[i][c] += s2 - s[c];
          s[c] = s2;
        }
      }
    }
  });
  return out;
}

}  // namespace vlx_analysis::phasing
