// Groups of modes of equal frequency and the SRSS that sums each group first.
#include "analysis/dynamics/equal_modes.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vlx_analysis::dynamics {

namespace {

// lo <= hi: one frequency to the tolerance (two zeros included); a NaN is
// never equal.
bool same_frequency(double lo, double hi) { return hi - lo <= kEqualFrequencyTolerance * std::fabs(hi); }

}  // namespace

std::vector<double> mode_omegas(const ModalResult& result) {
  std::vector<double> w;
  w.reserve(result.modes.size());
  for (const auto& m : result.modes) w.push_back(m.omega);
  return w;
}

FrequencyGroups equal_frequency_groups(const std::vector<double>& omegas) {
  const size_t n = omegas.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  // NaN last, so that the others stay in a strict order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double x = omegas[a], y = omegas[b];
    if (std::isnan(y)) return !std::isnan(x);
    return x < y;
  });
  // The leader of each mode: the lowest of its chain in sorted order.
  std::vector<size_t> leader(n);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = order[k];
    leader[i] = k > 0 && same_frequency(omegas[order[k - 1]], omegas[i]) ? leader[order[k - 1]] : i;
  }
  FrequencyGroups g;
  g.of.assign(n, 0);
  std::vector<size_t> id(n, n);
  for (size_t i = 0; i < n; ++i) {
    size_t& own = id[leader[i]];
    if (own == n) own = g.count++;
    g.of[i] = own;
  }
  return g;
}

double srss_by_groups(const double* vals, const FrequencyGroups& groups, double* sums) {
  std::fill(sums, sums + groups.count, 0.0);
  for (size_t i = 0; i < groups.of.size(); ++i) sums[groups.of[i]] += vals[i];
  double s = 0.0;
  for (size_t k = 0; k < groups.count; ++k) s += sums[k] * sums[k];
  return std::sqrt(s);
}

size_t whole_groups(size_t count, const std::vector<double>& omegas) {
  if (count == 0) return 0;
  while (count < omegas.size() && omegas[count - 1] <= omegas[count] &&
         same_frequency(omegas[count - 1], omegas[count]))
    ++count;
  return count;
}

}  // namespace vlx_analysis::dynamics
