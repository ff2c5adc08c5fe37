// The check every phasing driver makes after a stage: the accumulated state
// of a linear stage is that of the structure only where no unilateral
// (compression-only) support standing then is pulled on; otherwise the
// stage is refused by name (`unilateral_hold.hpp`).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// The refusal of stage `where` when a unilateral support of the model whose
// node is in `active_supports` (as `overrides` redefines it) takes, in the
// accumulated `reactions` (full layout), a reaction of the sign it cannot
// carry; none otherwise.
std::optional<AnalysisError> unilateral_stage_defect(const vlx_model::Model& model, const vlx_model::IdMap& nodes,
                                                     const std::set<int64_t>& active_supports,
                                                     const std::map<int64_t, vlx_model::Support>& overrides,
                                                     const std::vector<double>& reactions, const std::string& where);

// The same over every support of the model (a driver without activation).
std::optional<AnalysisError> unilateral_stage_defect(const vlx_model::Model& model, const vlx_model::IdMap& nodes,
                                                     const std::vector<double>& reactions, const std::string& where);

}  // namespace vlx_analysis::phasing
