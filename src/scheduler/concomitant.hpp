// Concomitant-source scheduling: at one node or bar end, choose the state that
// maximises and the state that minimises a privileged component, keeping all
// six components of each chosen state.  Two rules: factored sums of all terms
// (ENV COMB) and a pick among candidate states (ENV).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vlx_scheduler {

using Vec6 = std::array<double, 6>;

// One extreme state.
struct Concomitant {
  Vec6 values{};        // the six components of the state
  int64_t source = -1;  // winning candidate index, -1 for a sum over all terms
  double value = 0.0;   // the privileged component in that state
  bool operator==(const Concomitant&) const = default;
};

struct Extremes {
  Concomitant min;
  Concomitant max;
  bool operator==(const Extremes&) const = default;
};

// A source vector with its factor range [cfmin, cfmax].
struct FactoredSource {
  Vec6 x{};
  double cfmin = 0.0;
  double cfmax = 0.0;
};

// Combination rule: every term enters both sums, each at whichever of its two
// factors pushes the privileged component k up (max) or down (min).  Equal
// products pick cfmax; a NaN privileged value picks cfmin.  Absent for no term
// or k >= 6.
std::optional<Extremes> combine_extremes(const std::vector<FactoredSource>& terms, size_t k);

// Candidate rule: the first candidate seeds both extremes; a later one replaces
// an extreme only when strictly beyond it in component k, so ties keep the
// earlier candidate and NaN never wins.  Absent for no candidate or k >= 6.
std::optional<Extremes> candidate_extremes(const std::vector<Vec6>& candidates, size_t k);

}  // namespace vlx_scheduler
