// The two concomitant scheduling rules.
#include "scheduler/concomitant.hpp"

namespace vlx_scheduler {

// Both rules build the two extremes in one pass over their input, and return nullopt before
// reading component k when the input is empty or k lies outside the six. A sum keeps source -1, a
// pick the index of its candidate.
std::optional<Extremes> combine_extremes(const std::vector<FactoredSource>& terms, size_t k) {
  if (terms.empty() || k >= 6) return std::nullopt;
  Vec6 max_sum{}, min_sum{};
  double max_value = 0.0, min_value = 0.0;
  for (const FactoredSource& t : terms) {
    const double v = t.x[k];
    // A negative v swaps the factors: with v = -2, cfmin = 0.9 and cfmax = 1.5, lo is -1.8 and hi
    // is -3, so max_sum takes 0.9 and min_sum 1.5.
    const double lo = t.cfmin * v;
    const double hi = t.cfmax * v;
    // Written as the comparisons themselves so that a NaN (neither holds)
    // falls to cfmin on both sides.
    const double f_max = (lo <= hi) ? t.cfmax : t.cfmin;
    const double f_min = (hi <= lo) ? t.cfmax : t.cfmin;
    // The factor chosen on component k scales all six, so they stay one consistent state.
    for (size_t c = 0; c < 6; ++c) {
      max_sum[c] = max_sum[c] + f_max * t.x[c];
      min_sum[c] = min_sum[c] + f_min * t.x[c];
    }
    max_value = max_value + v * f_max;
    min_value = min_value + v * f_min;
  }
  Extremes e;
  e.max = Concomitant{max_sum, -1, max_value};
  e.min = Concomitant{min_sum, -1, min_value};
  return e;
}

std::optional<Extremes> candidate_extremes(const std::vector<Vec6>& candidates, size_t k) {
  if (candidates.empty() || k >= 6) return std::nullopt;
  size_t imax = 0, imin = 0;
  for (size_t i = 1; i < candidates.size(); ++i) {
    const double v = candidates[i][k];
    if (v > candidates[imax][k]) imax = i;
    if (v < candidates[imin][k]) imin = i;
  }
  Extremes e;
  e.max = Concomitant{candidates[imax], static_cast<int64_t>(imax), candidates[imax][k]};
  e.min = Concomitant{candidates[imin], static_cast<int64_t>(imin), candidates[imin][k]};
  return e;
}

}  // namespace vlx_scheduler
