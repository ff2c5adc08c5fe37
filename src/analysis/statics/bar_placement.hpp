// Where a bar sits among the node displacements: its end nodes, its local
// axes and its offset transform.  Enough to turn a case's node
// displacements into the bar's local end displacements, so that results
// need not keep those per case.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "assembly/bar_kinematics.hpp"
#include "elements/frame_types.hpp"

namespace vlx_analysis::statics {

struct BarPlacement {
  size_t n1 = 0, n2 = 0;  // node positions of the origin and the extremity
  vlx_elements::Mat3 frame;
  std::shared_ptr<const vlx_elements::Mat12> ecc_transform;  // null without offsets
};

struct BarPlacements {
  std::vector<BarPlacement> bars;
};

// The placement of every bar record, in their order.
std::shared_ptr<const BarPlacements> bar_placements(const std::vector<vlx_assembly::BarKinematics>& bars);

// End displacements at the bar ends in local axes, from the 12 global
// displacements of its nodes (origin, extremity): carried through the
// offsets, then turned into the local axes.
vlx_elements::Vec12 local_end_displacements(const vlx_elements::Mat3& frame, const vlx_elements::Mat12* ecc_transform,
                                            const vlx_elements::Vec12& node_disp);

// The same for one bar of a case with node displacements u (6 per node).
vlx_elements::Vec12 local_end_displacements(const BarPlacement& bar, const double* u);

}  // namespace vlx_analysis::statics
