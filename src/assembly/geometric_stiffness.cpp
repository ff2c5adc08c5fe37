// Assembly of the geometric stiffness.
#include "assembly/geometric_stiffness.hpp"

#include "assembly/sparse_build.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "base/panic.hpp"
#include "elements/eccentricity.hpp"
#include "elements/frame_transform.hpp"
#include "elements/geometric_block.hpp"

namespace vlx_assembly {

vlx_elements::Mat12 bar_geometric_matrix(const BarKinematics& bar, double n, const NodeRotations& rotations) {
  using namespace vlx_elements;
  // The matrix of a unit force is carried through the condensation and the
  // turns, then scaled by P = -N.  Formed with P from the start, rounding
  // residues of the turns land on different entries for different forces, so
  // an entry that is exactly 0 for one force could be a tiny value for
  // another; scaled afterwards, every force stores the same entries, and the
  // pattern of a unit field holds the pattern of every other field (the
  // tangent templates of the nonlinear drivers are built on it).
  Mat12 kg = Mat12::Zero();
  add_geometric_block(kg, kPlaneXY, 1.0, bar.length, kSignXY);
  add_geometric_block(kg, kPlaneXZ, 1.0, bar.length, kSignXZ);
  kg = bar.release.congruence12(kg);
  kg = transform_to_global(kg, bar.frame);
  if (bar.ecc_transform) {
    kg = congruence12(kg, *bar.ecc_transform);
    add_arm_geometric(kg, *bar.ecc_transform, bar.frame.row(0).transpose());
  }
  kg = apply_nodal_rot(kg, rotations, bar.n1, bar.n2);
  const double p = -n;
  // Zero entries stay zero even for a non-finite force, which then shows
  // only where the bar has geometric stiffness.
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      if (kg(i, j) != 0.0) kg(i, j) *= p;
  return kg;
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
