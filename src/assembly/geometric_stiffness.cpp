// Assembly of the geometric stiffness.
#include "assembly/geometric_stiffness.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/sparse_build.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "base/panic.hpp"
#include "elements/eccentricity.hpp"
#include "elements/frame_transform.hpp"
#include "elements/geometric_block.hpp"
#include "text/format.hpp"

namespace vlx_assembly {

namespace {

// The bar's own block for a unit axial force: condensed, turned, carried
// through its offsets, in its end-node axes.
vlx_elements::Mat12 unit_bar_block(const BarKinematics& bar, const NodeRotations& rotations) {
  using namespace vlx_elements;
  Mat12 kg = Mat12::Zero();
  add_geometric_block(kg, kPlaneXY, 1.0, bar.length, kSignXY);
  add_geometric_block(kg, kPlaneXZ, 1.0, bar.length, kSignXZ);
  kg = bar.release.congruence12(kg);
  kg = transform_to_global(kg, bar.frame);
  if (bar.ecc_transform) kg = congruence12(kg, *bar.ecc_transform);
  return apply_nodal_rot(kg, rotations, bar.n1, bar.n2);
}

}  // namespace

ArmForces arm_forces(const BarKinematics& bar, const vlx_elements::Vec12& f) {
  ArmForces out;
  out.origin = bar.frame.transpose() * f.segment<3>(0);
  out.extremity = bar.frame.transpose() * f.segment<3>(6);
  return out;
}

std::optional<AssemblyError> released_strut(const vlx_model::Model& model, const std::vector<BarKinematics>& bars,
                                            const GeometricField& field, const GeometricField* locked,
                                            double first) {
  constexpr double kPi = 3.14159265358979323846;
  for (const BarKinematics& b : bars) {
    // Compression positive: V amplified by the multiplier, C locked in.
    const double v = b.bar < field.axial.size() ? -field.axial[b.bar] : 0.0;
    const double c = locked && b.bar < locked->axial.size() ? -locked->axial[b.bar] : 0.0;
    if (!(v > 0.0) && !(c > 0.0)) continue;
    bool released[12] = {};
    for (const auto& step : b.release.steps()) released[step.dof] = true;
    // Bending about local z moves the bar along its local y (frame row 1),
    // about local y along its local z (row 2).
    const struct {
      int or_dof, ex_dof, row;
      double inertia;
      std::optional<double> shear_area;
      char axis;
    } planes[] = {{5, 11, 1, b.iz, b.shear_area_y, 'z'}, {4, 10, 2, b.iy, b.shear_area_z, 'y'}};
    for (const auto& p : planes) {
      if (!released[p.or_dof] || !released[p.ex_dof]) continue;
      bool carried = false;
      for (int k = 0; k < 3; ++k)
        carried = carried || (vlx_model::dof_active(model.option, k) && std::abs(b.frame(p.row, k)) > 1e-9);
      if (!carried) continue;
      // The pinned strut's own load, softened by its shear deformation.
      double euler = kPi * kPi * b.e * p.inertia / (b.length * b.length);
      if (p.shear_area && b.g > 0.0) euler /= 1.0 + euler / (b.g * *p.shear_area);
      const bool lost = v > 0.0 ? !((euler - c) / v > first) : !(c < euler);
      if (!lost) continue;
      return AssemblyError::unsupported(vlx_text::format(
          "buckling: bar {} is compressed (N = {}) with both end rotations about its local {} axis released: it "
          "has no bending DOF of its own in that plane, so its own buckling as a pinned strut, which would come "
          "first, is lost to the analysis (which would read it as not buckling there, or as all in tension); cut "
          "it into two bars at an intermediate node",
          model.bars[b.bar].id, v > 0.0 ? -v : -c, p.axis));
    }
  }
  return std::nullopt;
}

bool GeometricField::all_zero() const {
  for (double n : axial)
    if (!(n == 0.0)) return false;
  return true;
}

std::array<double, 12> without_own_forces(const std::array<double, 12>& held, const std::array<double, 12>& own) {
  constexpr double kOwnRounding = 1e-10;
  double scale = 0.0;
  for (const size_t c : {0, 1, 2, 6, 7, 8}) scale = std::max(scale, std::abs(own[c]));
  std::array<double, 12> out = held;
  if (!(scale > 0.0)) return out;
  // The forces along and across the bar at each end; its couples act on no
  // geometric stiffness and stay as held.
  for (const size_t c : {0, 1, 2, 6, 7, 8}) {
    const double d = held[c] - own[c];
    out[c] = std::abs(d) <= kOwnRounding * scale ? 0.0 : d;
  }
  return out;
}

GeometricField geometric_field(const std::vector<BarKinematics>& bars,
                               std::span<const std::array<double, 12>> end_forces) {
  size_t count = 0;
  for (const BarKinematics& b : bars) count = std::max(count, b.bar + 1);
  GeometricField out;
  out.axial.assign(count, 0.0);
  out.arms.assign(count, ArmForces{});
  for (const BarKinematics& b : bars) {
    if (b.bar >= end_forces.size()) continue;
    const auto& f = end_forces[b.bar];
    out.axial[b.bar] = mean_axial(f[0], f[6]);
    if (b.ecc_transform) out.arms[b.bar] = arm_forces(b, Eigen::Map<const vlx_elements::Vec12>(f.data()));
  }
  return out;
}

vlx_elements::Mat12 arm_geometric_matrix(const BarKinematics& bar, const ArmForces& arms,
                                         const NodeRotations& rotations) {
  using namespace vlx_elements;
  Mat12 ka = Mat12::Zero();
  if (!bar.ecc_transform) return ka;
  // G holds the negated geometric stiffness: -K_arm.
  add_arm_geometric(ka, *bar.ecc_transform, -arms.origin, -arms.extremity);
  return apply_nodal_rot(ka, rotations, bar.n1, bar.n2);
}

vlx_elements::Mat12 bar_geometric_matrix(const BarKinematics& bar, double n, const NodeRotations& rotations,
                                         const ArmForces* arms) {
  using namespace vlx_elements;
  // The matrix of a unit force is carried through the condensation and the
  // turns, then scaled by P = -N.  Formed with P from the start, rounding
  // residues of the turns land on different entries for different forces, so
  // an entry that is exactly 0 for one force could be a tiny value for
  // another; scaled afterwards, every force stores the same entries, and the
  // pattern of a unit field holds the pattern of every other field (the
  // tangent templates of the nonlinear drivers are built on it).
  Mat12 kg = unit_bar_block(bar, rotations);
  const double p = -n;
  // Zero entries stay zero even for a non-finite force, which then shows
  // only where the bar has geometric stiffness.
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j)
      if (kg(i, j) != 0.0) kg(i, j) *= p;
  if (bar.ecc_transform) {
    if (!arms) vlx_base::panic("no arm forces for a bar on rigid offsets");
    kg += arm_geometric_matrix(bar, *arms, rotations);
  }
  return kg;
}

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_geometric(const std::vector<BarKinematics>& bars,
                                                                          const DofMap& map,
                                                                          std::span<const double> axial,
                                                                          const NodeRotations& rotations,
                                                                          std::span<const ArmForces> arms) {
  for (const BarKinematics& b : bars) {
    if (b.bar >= axial.size()) vlx_base::panic("axial-force list shorter than the bar list");
    if (b.ecc_transform && b.bar >= arms.size()) vlx_base::panic("no arm forces for a bar on rigid offsets");
  }
  const std::vector<vlx_solver::Triplet> trips = gather_bar_triplets(bars, map, [&](const BarKinematics& b) {
    return bar_geometric_matrix(b, axial[b.bar], rotations, b.ecc_transform ? &arms[b.bar] : nullptr);
  });
  return build_square(map.n_free, trips);
}

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> assemble_geometric(const std::vector<BarKinematics>& bars,
                                                                          const DofMap& map,
                                                                          const GeometricField& field,
                                                                          const NodeRotations& rotations) {
  return assemble_geometric(bars, map, field.axial, rotations, field.arms);
}

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> geometric_pattern(const std::vector<BarKinematics>& bars,
                                                                         const DofMap& map,
                                                                         const NodeRotations& rotations) {
  const std::vector<vlx_solver::Triplet> trips = gather_bar_triplets(bars, map, [&](const BarKinematics& b) {
    vlx_elements::Mat12 kg = unit_bar_block(b, rotations);
    if (b.ecc_transform)
      for (int end = 0; end < 2; ++end) {
        if (vlx_elements::exc_offset(*b.ecc_transform, end).isZero(0.0)) continue;
        kg.block<3, 3>(6 * end + 3, 6 * end + 3).setOnes();
      }
    return kg;
  });
  return build_square(map.n_free, trips);
}

}  // namespace vlx_assembly
