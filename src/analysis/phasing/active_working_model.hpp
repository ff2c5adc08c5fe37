// The active working model of a phasing stage: the structure that exists at
// one point of a timeline, its open hinges released.
#pragma once
#include <unordered_set>
#include <vector>

#include "analysis/phasing/phase_hinge.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// `tangent::active_structure` with the releases of every open hinge
// (closed hinges add nothing).
vlx_model::Model active_structure(const vlx_model::Model& model,
                                  const std::unordered_set<vlx_model::Id>& active_bars,
                                  const std::unordered_set<vlx_model::Id>& active_supports,
                                  const std::vector<PhaseHinge>& hinges);

// `active_structure` with its idle nodes held (`tangent::hold_idle_nodes`).
vlx_model::Model active_working_model(const vlx_model::Model& model,
                                      const std::unordered_set<vlx_model::Id>& active_bars,
                                      const std::unordered_set<vlx_model::Id>& active_supports,
                                      const std::vector<PhaseHinge>& hinges);

}  // namespace vlx_analysis::phasing
