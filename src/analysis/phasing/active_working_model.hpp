// The active working model of a phasing stage: the structure that exists at
// one point of a timeline.
#pragma once
#include <unordered_set>
#include <vector>

#include "analysis/phasing/phase_hinge.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// A copy of the model without load cases and cable elements that keeps every
// node, the active bars and the supports of active support nodes (model
// order), adds the
// releases of every open hinge to its bar's own (a hinge on a bar that is not
// kept is passed over), and fixes all six DOFs of every node that no kept bar
// ends at and no kept support holds, by a rigid support appended after the
// kept ones.  Support overrides and section rebindings are the caller's.
vlx_model::Model active_working_model(const vlx_model::Model& model,
                                      const std::unordered_set<vlx_model::Id>& active_bars,
                                      const std::unordered_set<vlx_model::Id>& active_supports,
                                      const std::vector<PhaseHinge>& hinges);

}  // namespace vlx_analysis::phasing
