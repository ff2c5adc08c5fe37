// Creep over dates on the finished structure: one load case of the model,
// applied at the loading age t0, held while every bar creeps and shrinks over
// a list of observation dates (each step under the forces of the previous
// state); one accumulated state per date.
#pragma once
#include <cstddef>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/creep.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

struct CreepPhasingResult {
  std::vector<double> dates;
  std::vector<statics::CaseResult> states;  // one per date, non-superposable, the held case's id
  statics::CaseResult elastic;              // the held case before any creep
};

enum class DateScheme { Construction, Aging };

// `stop` is asked before every date.
vlx_base::Result<CreepPhasingResult, PhasingError> solve_creep_phasing(
    const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law,
    const std::vector<double>& dates, size_t case_index, double t0,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The dates generated over [t0, t_end] by the scheme (d0 seeds the aging
// scheme), then solve_creep_phasing.
vlx_base::Result<CreepPhasingResult, PhasingError> solve_creep_phasing_auto(
    const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law, DateScheme scheme,
    size_t case_index, double t0, double t_end, double d0,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::phasing
