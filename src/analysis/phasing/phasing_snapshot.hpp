// The resumable state of a phasing run at a save point.  The fields here are
// those a tangent about a save point reads; they keep the relative order of
// the snapshot's keys.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/phase_hinge.hpp"
#include "analysis/static_results.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

struct PhasingSnapshot {
  std::string label;               // the save point's label
  uint64_t model_fingerprint = 0;  // of the run's model
  std::vector<int64_t> active_bars;      // strictly ascending
  std::vector<int64_t> active_supports;  // node ids, strictly ascending
  std::vector<PhaseHinge> hinges;        // open and closed, ascending by (bar, end)
  CaseResult acc;                        // the accumulated state over the full model
  std::vector<std::pair<int64_t, vlx_model::Support>> support_overrides;  // by node, ascending
  std::vector<std::pair<int64_t, int64_t>> section_overrides;            // (bar, section), ascending by bar
  std::vector<std::pair<int64_t, double>> active_cables;                 // (cable, l0), ascending by cable
};

}  // namespace vlx_analysis::phasing
