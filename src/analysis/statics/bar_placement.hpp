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

// The free displacements of the cases of one solve, a column each, with the
// equation of every full DOF (DofMap::kFixed where fixed): a node's
// displacements read from a case's column wherever no support moves the
// node and its axes are the global ones, without a full vector per case.
struct FreeDisplacements {
  Eigen::MatrixXd columns;        // n_free x cases
  std::vector<size_t> equations;  // 6 per node
};

// The placement of every bar record, in their order.
std::shared_ptr<const BarPlacements> bar_placements(const std::vector<vlx_assembly::BarKinematics>& bars);

// The four 3-blocks of v (12 entries) turned into a bar's local axes,
// out = frame * v per block, and back, out = frame^T * v per block.  The
// three terms of each row are summed in the grouping these turns have always
// had, so that every stored result keeps its bits: into local axes the first
// two rows as (a + b) + c and the third as a + (b + c); back into global axes
// every row as (a + b) + c.
inline void turn_to_local(const vlx_elements::Mat3& frame, const double* v, double* out) {
  const double* r = frame.data();  // column-major: r[i + 3 j] = frame(i, j)
  for (int b = 0; b < 12; b += 3) {
    const double x = v[b], y = v[b + 1], z = v[b + 2];
    out[b] = (r[0] * x + r[3] * y) + r[6] * z;
    out[b + 1] = (r[1] * x + r[4] * y) + r[7] * z;
    out[b + 2] = r[2] * x + (r[5] * y + r[8] * z);
  }
}
inline void turn_to_global(const vlx_elements::Mat3& frame, const double* v, double* out) {
  const double* r = frame.data();
  for (int b = 0; b < 12; b += 3) {
    const double x = v[b], y = v[b + 1], z = v[b + 2];
    out[b] = (r[0] * x + r[1] * y) + r[2] * z;
    out[b + 1] = (r[3] * x + r[4] * y) + r[5] * z;
    out[b + 2] = (r[6] * x + r[7] * y) + r[8] * z;
  }
}

// End displacements at the bar ends in local axes, from the 12 global
// displacements of its nodes (origin, extremity): carried through the
// offsets, then turned into the local axes.
vlx_elements::Vec12 local_end_displacements(const vlx_elements::Mat3& frame, const vlx_elements::Mat12* ecc_transform,
                                            const vlx_elements::Vec12& node_disp);

// The same for one bar of a case with node displacements u (6 per node).
vlx_elements::Vec12 local_end_displacements(const BarPlacement& bar, const double* u);
// The same with the node displacements of column `column` of `free` (zero
// at fixed DOFs): the bits of the full vector scattered from that column,
// at nodes that no support moves and whose axes are the global ones.
vlx_elements::Vec12 local_end_displacements(const BarPlacement& bar, const FreeDisplacements& free, size_t column);

}  // namespace vlx_analysis::statics
