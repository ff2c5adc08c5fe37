// Recording of bar force changes and the Kelvin bank's window update.
#include "analysis/phasing/hereditary_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "base/panic.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::phasing {

HereditaryState HereditaryState::make(size_t bar_count, bool with_bank, size_t unit_count) {
  HereditaryState h;
  h.records.resize(bar_count);
  h.last_forces.assign(bar_count, std::array<double, 12>{});
  if (with_bank) {
    KelvinBank b;
    b.units = unit_count;
    b.unit_state.assign(bar_count * unit_count, std::array<double, 12>{});
    b.unit_target.assign(bar_count * unit_count, std::array<double, 12>{});
    b.folded.assign(bar_count, 0);
    h.bank = std::move(b);
  }
  return h;
}

void HereditaryState::record_diffs(const BarResults& bars, double date) {
  const size_t n = std::min(bars.size(), records.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& f = bars.f_local(i);
    auto& last = last_forces[i];
    bool same = true;
    for (size_t c = 0; c < 12; ++c) same = same && f[c] == last[c];
    if (same) continue;
    HistoryRecord r;
    for (size_t c = 0; c < 12; ++c) r.df[c] = f[c] - last[c];
    r.date = date;
    records[i].push_back(r);
    last = f;
  }
}

std::vector<std::array<double, 12>> KelvinBank::advance_window(const vlx_model::hereditary::KelvinChain& chain,
                                                               const std::vector<std::vector<HistoryRecord>>& records,
                                                               double t_from, double t_to) {
  const size_t bars = folded.size();
  std::vector<std::array<double, 12>> out(bars, std::array<double, 12>{});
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
          for (size_t c = 0; c < 12; ++c) unit_target[i * units + j][c] += a[j] * recs[k].df[c];
      }
      folded[i] = recs.size();
      for (size_t j = 0; j < nu; ++j) {
        auto& s = unit_state[i * units + j];
        const auto& tg = unit_target[i * units + j];
        for (size_t c = 0; c < 12; ++c) {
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
