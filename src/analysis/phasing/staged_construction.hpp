// The stage-by-stage construction driver: a list of stages, each switching
// bars and supports on and off and applying one set of incremental loads,
// solved as one linear increment on the substructure active after its
// switches.  The increments accumulate; the accumulated state after every
// stage is returned.  No creep, prestress, hinges or factorisation cache.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

struct Stage {
  std::vector<int64_t> activate_bars;
  std::vector<int64_t> deactivate_bars;
  std::vector<int64_t> activate_supports;
  std::vector<int64_t> deactivate_supports;
  std::vector<vlx_model::Load> loads;
};

// One full-layout, non-superposable accumulated state per stage, in stage
// order.  The first error ends the call.  `stop` is asked before every stage
// and inside each stage's solve (an interrupted call returns nothing).
vlx_base::Result<std::vector<statics::CaseResult>, PhasingError> solve_staged_construction(
    const vlx_model::Model& model, const std::vector<Stage>& stages,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::phasing
