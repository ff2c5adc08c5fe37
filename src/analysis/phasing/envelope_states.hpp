// The envelope of a phasage over chosen ETAT states: per-component extremes
// of states of one shape.
#pragma once
#include <span>
#include <utility>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"

namespace vlx_analysis::phasing {

// Per-component (minimum, maximum) over states of one shape.  NaN never wins;
// on equal values the later state's value is taken.  Both are marked as
// envelope extremes: their bars read at the ends only.  Errors: no state, or
// states that differ in DOF count or bar list.
vlx_base::Result<std::pair<statics::CaseResult, statics::CaseResult>, AnalysisError> envelope_states(
    std::span<const statics::CaseResult> states);

}  // namespace vlx_analysis::phasing
