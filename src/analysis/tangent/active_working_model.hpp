// The working model of an active set: the structure that exists at one
// point of a construction timeline, as the staged drivers and a saved
// tangent's provenance rebuild it.
#pragma once
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "model/model.hpp"

namespace vlx_analysis::tangent {

// Moment releases added at one end of a bar (an open construction hinge).
struct EndRelease {
  int64_t bar = 0;
  bool at_extremity = false;  // false: the origin end
  bool ry = false;
  bool rz = false;
};

// A copy of the model without load cases and cable elements that keeps every
// node, the active bars and the supports of active support nodes (model
// order), adds each end release to its bar's own (a release on a bar that is
// not kept is passed over), and fixes all six DOFs of every node that no kept
// bar ends at and no kept support holds, by a rigid support appended after the
// kept ones.  Support overrides and section rebindings are the caller's.
vlx_model::Model active_working_model(const vlx_model::Model& model,
                                      const std::unordered_set<vlx_model::Id>& active_bars,
                                      const std::unordered_set<vlx_model::Id>& active_supports,
                                      const std::vector<EndRelease>& releases);

}  // namespace vlx_analysis::tangent
