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
// order), and adds each end release to its bar's own (a release on a bar that
// is not kept is passed over).
vlx_model::Model active_structure(const vlx_model::Model& model,
                                  const std::unordered_set<vlx_model::Id>& active_bars,
                                  const std::unordered_set<vlx_model::Id>& active_supports,
                                  const std::vector<EndRelease>& releases);

// Holds all six DOFs of every node that no bar of `working` ends at and that
// is not in `also_reached`, by a rigid support appended after the others,
// whatever a kept support of the node blocks: such a node carries nothing,
// and a DOF its support leaves free (the rotation of a struck prop's pinned
// foot) would be a mechanism.
void hold_idle_nodes(const vlx_model::Model& model, vlx_model::Model& working,
                     const std::unordered_set<vlx_model::Id>& also_reached = {});

// `active_structure` with its idle nodes held.  Support overrides and
// section rebindings are the caller's.
vlx_model::Model active_working_model(const vlx_model::Model& model,
                                      const std::unordered_set<vlx_model::Id>& active_bars,
                                      const std::unordered_set<vlx_model::Id>& active_supports,
                                      const std::vector<EndRelease>& releases);

}  // namespace vlx_analysis::tangent
