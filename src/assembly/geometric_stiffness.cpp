// Assembly of the geometric stiffness.
#include "assembly/geometric_stiffness.hpp"

#include "assembly/sparse_build.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "base/panic.hpp"
#include "elements/frame_transform.hpp"
#include "elements/geometric_block.hpp"

namespace vlx_assembly {

vlx_elements::Mat12 bar_geometric_matrix(const BarKinematics& bar, double n, const NodeRotations& rotations) {
  using namespace vlx_elements;
  const double p = -n;
  Mat12 kg = Mat12::Zero();
  add_geometric_block(kg, kPlaneXY, p, bar.length, kSignXY);
  add_geometric_block(kg, kPlaneXZ, p, bar.length, kSignXZ);
  kg = bar.release.congruence12(kg);
  kg = transform_to_global(kg, bar.frame);
  if (bar.ecc_transform) kg = congruence12(kg, *bar.ecc_transform);
  return apply_nodal_rot(kg, rotations, bar.n1, bar.n2);
}

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_geometric(const std::vector<BarKinematics>& bars,
                                                                          const DofMap& map,
                                                                          std::span<const double> axial,
                                                                          const NodeRotations& rotations) {
  for (const BarKinematics& b : bars)
    if (b.bar >= axial.size()) vlx_base::panic("axial-force list shorter than the bar list");
  const std::vector<vlx_solver::Triplet> trips = gather_bar_triplets(
      bars, map, [&](const BarKinematics& b) { return bar_geometric_matrix(b, axial[b.bar], rotations); });
  return build_square(map.n_free, trips);
}

}  // namespace vlx_assembly
