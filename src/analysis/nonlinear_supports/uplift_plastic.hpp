// Static driver for supports that are not plain restraints: DECOL
// unilateral supports (a blocked DOF carries a reaction of one sign only,
// otherwise it lifts off) and support yield caps (a blocked DOF carries at
// most +-f_y, beyond which it yields and keeps a plastic offset).  One
// active-set loop around the linear pipeline: every iteration solves a fresh
// working model in which each managed DOF is blocked at its offset,
// released, or released and loaded with its yield force.  With caps the
// load cases form a loading history: each case starts from the offsets the
// previous one left.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::nonlinear_supports {

struct SupportYieldCap {
  int64_t node = 0;
  uint64_t dof = 0;  // 0..5, dx..rz
  double f_y = 0.0;
};

// The results and one final plastic offset per input cap, in input order.
using UpliftPlasticResult = std::pair<statics::StaticResults, std::vector<double>>;

// max_iterations: linear solves allowed per load case (none: 2 x managed
// DOFs + 10).  `stop` is asked between iterations; true ends the call with
// an error the caller discards in favour of its own interruption.
vlx_base::Result<UpliftPlasticResult, AnalysisError> solve_static_uplift_plastic_capped(
    const vlx_model::Model& model, const std::vector<SupportYieldCap>& caps, std::optional<uint64_t> max_iterations,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::nonlinear_supports
