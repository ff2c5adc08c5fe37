// Modes of equal frequency.  An eigen-solve returns any basis of the space
// that modes of one frequency share (a symmetric pier's two sways, turned as
// the rounding of that solve turns them), so every rule that reads modes one
// by one takes such a group as one: their responses to one excitation are
// summed before any square (the sum is the group's response, whatever its
// basis), and a count of leading modes never ends inside a group.
#pragma once
#include <cstddef>
#include <vector>

#include "analysis/dynamics/modal.hpp"

namespace vlx_analysis::dynamics {

// Two angular frequencies are one when they differ by at most this share of
// the higher.  The rounding of K alone parts a truly double frequency by
// some 1e-10 in an ordinary model, but by up to a few 1e-5 where a stiff part
// (a head drawn as bars a million times as stiff) holds the low modes to the
// four or five digits the modal solve accepts; modes that close still move
// as one through any ground motion (CQC correlates them to 1 - 1e-4 at 0.5 %
// damping).  The texts and docstrings that state it say 1e-4.
inline constexpr double kEqualFrequencyTolerance = 1e-4;

struct FrequencyGroups {
  // The group of each mode, numbered in the order of the modes' first
  // members; modes chain into one group when, sorted by frequency, each is
  // within the tolerance of the next.
  std::vector<size_t> of;
  size_t count = 0;
  // Every group holds a single mode.
  bool all_single() const { return count == of.size(); }
};

// The angular frequency of each mode, in mode order.
std::vector<double> mode_omegas(const ModalResult& result);

FrequencyGroups equal_frequency_groups(const std::vector<double>& omegas);

// sqrt(sum over groups of (sum of the group's values)^2), the groups in
// order, each sum and the total started from 0: with single groups only,
// sqrt(sum v_i^2) in the values' order.  `sums` is scratch of count entries.
double srss_by_groups(const double* vals, const FrequencyGroups& groups, double* sums);

// A count of leading modes carried on to the end of the group of its last
// mode (modes in ascending frequency).
size_t whole_groups(size_t count, const std::vector<double>& omegas);

}  // namespace vlx_analysis::dynamics
