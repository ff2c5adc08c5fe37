// Result records of a static analysis: per case the full displacements,
// reactions and one BarForces record per bar (kept compactly), from which internal forces and
// displacements anywhere along the bar are recovered.  Shared by every
// analysis, the snapshots and the Python layer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/statics/bar_results.hpp"
#include "analysis/statics/span_actions.hpp"

namespace vlx_analysis::statics {

struct CaseResult {
  int64_t case_id = -1;  // -1: belongs to no load case (combinations, envelopes)
  std::vector<double> u_full;     // 6 per node, node order, global axes
  std::vector<double> reactions;  // same layout
  BarResults bar_forces;  // model bar order
  bool non_superposable = false;
  // The minimum or the maximum of an envelope: its bar records hold extremes
  // of the end values only, read at the bar ends alone (analysis/bar_reads).
  bool envelope_extreme = false;
  // Loads, imposed strains, jumps, beds and varying sections of the bars
  // whose values between the ends need more than their end record.
  SpanActions spans;
  // Bar positions (ascending) whose values between the ends this case does
  // not know: a state summed from increments solved on different sections,
  // or restored from a file that did not keep what acts along them.  Such a
  // bar is read at its ends only (analysis/bar_reads).
  std::vector<size_t> ends_only;

  CaseResult clone() const { return *this; }
  bool operator==(const CaseResult&) const = default;
};

// Factor-weighted sum of cases of equal shape; absent for no term, a
// non-superposable term or a shape mismatch.  Bar id, length and rigidities
// come from the first term.
std::optional<CaseResult> combine_caseresults(const std::vector<std::pair<const CaseResult*, double>>& terms);

struct StaticResults {
  std::vector<CaseResult> cases;
  std::unordered_map<int64_t, size_t> node_index;  // node id -> node position
  // Bar id -> position in case 0's bar list (the first of a repeated id),
  // filled by index_bars.
  std::unordered_map<int64_t, size_t> bar_index;
  size_t dofs_per_node = 6;

  // Fills bar_index from case 0; whoever makes the results calls it once.
  void index_bars();
  // The record of a bar in a case: at the indexed position when the case
  // holds that bar there (every case of one analysis has case 0's bar
  // list), otherwise the first with that id in a scan of the case.  Absent
  // for no such case or bar.
  std::optional<BarForces> bar_forces(size_t case_index, int64_t bar) const;
  // The position of that record in the case's bar list.
  std::optional<size_t> bar_position(size_t case_index, int64_t bar) const;

  // The stored component of a node in a case; absent for an unknown node, a
  // case out of range or a component of 6 or more.
  std::optional<double> node_disp(size_t case_index, int64_t node, size_t component) const;
  std::optional<double> reaction(size_t case_index, int64_t node, size_t component) const;

  StaticResults clone() const { return *this; }
};

}  // namespace vlx_analysis::statics
