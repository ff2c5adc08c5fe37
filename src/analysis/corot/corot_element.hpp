// CorotElement: the 3-D frame element of the geometrically nonlinear
// analyses.  The linear local stiffness supplies the deformational
// response, with the geometric stiffness of the member's own axial force on
// its end rotations about the chord; the rest of the geometric
// nonlinearity comes from a frame that follows the deformed chord and from
// the rotation vectors of the two nodes.  The element's strain energy W(q) of its 12 nodal DOFs (global
// axes; rotation entries are total rotation vectors) gives, at any
// admissible state, the internal forces (its exact gradient) and the
// consistent tangent (its exact Hessian).  Rigid end arms and a Winkler
// bed are folded in.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

#include "analysis/corot/corot_invalid.hpp"
#include "assembly/assembly_error.hpp"
#include "assembly/bar_kinematics.hpp"
#include "base/result.hpp"
#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_analysis::corot {

using vlx_elements::Mat12;
using vlx_elements::Mat3;
using vlx_elements::Vec12;
using vlx_elements::Vec3d;
using Mat7 = Eigen::Matrix<double, 7, 7>;

// Largest admissible |theta| at a node (3 pi / 2).  The rotation-vector
// chart is regular up to 2 pi; the Newton drivers keep every node within pi
// by switching a node that passes it to its complement vector
// theta (1 - 2 pi / |theta|), the same rotation, so this bound only stops a
// single step that turns a node too far.
inline constexpr double kChartLimit = 4.71238898038469;
// Largest admissible sine of an end's rotation relative to the co-rotated frame.
inline constexpr double kLocalRotationGuard = 0.7;

// One element evaluated at one state.
struct CorotEval {
  Mat12 k;         // tangent, global axes
  Vec12 f;         // internal forces, global axes (origin node, then extremity node)
  Vec12 f_local;   // end forces in the co-rotated frame, local DOF order (6 is N, tension-positive)
  std::array<double, 7> d{};  // ubar, s_i (3), s_j (3)
  // A bound on the rounding error of each entry of f, in units of the
  // machine epsilon times the magnitudes it comes from (not scaled by a
  // count of ulps): the forces of a stiff or far-off member cannot be
  // resolved below it whatever their balance.
  Vec12 rounding = Vec12::Zero();
};

using EvalResult = vlx_base::Result<CorotEval, CorotInvalid>;

struct CorotElement {
  std::optional<std::pair<Vec3d, Vec3d>> arms;  // rigid end offsets (global), origin then extremity
  std::optional<Mat12> foundation;              // Winkler bed, global axes
  size_t node_i = 0, node_j = 0;                // node positions
  vlx_model::Id bar = 0;
  Vec3d x_i = Vec3d::Zero(), x_j = Vec3d::Zero();  // reference member end points
  double l0 = 0.0;
  Mat3 axes = Mat3::Identity();  // rows: t1 (chord), t2 (local y), t3 (local z)
  Mat12 k_local = Mat12::Zero();  // releases condensed
  Mat7 k_nat = Mat7::Zero();      // k_local at local DOFs 6, 3, 4, 5, 9, 10, 11
  // The geometric stiffness of a unit axial force in the co-rotated frame
  // (the bending of the member about its chord under its axial force,
  // condensed as k_local is), and its natural part g_nat.  The member's
  // energy is W = d~^T k_nat d~ / 2 with the chord elongation read as
  // ubar + d^T g_nat d / 2 (the shortening of the chord by the member's
  // bending), so its axial force N stiffens or softens the end rotations
  // by N g_nat: the co-rotation carries the chord's rotation under N, this
  // the bowing between the ends, so a member of few bars follows a
  // compressed member as a fine mesh does.
  Mat12 kg_local = Mat12::Zero();
  Mat7 g_nat = Mat7::Zero();

  // The element as the system sees it: arms and foundation included.
  EvalResult eval(const Vec12& q) const;
  // The bare member between x_i and x_j, q holding the DOFs of its end points.
  EvalResult eval_member(const Vec12& q) const;
  // The element with the listed local DOFs condensed out of k_local (and by
  // the same elimination out of kg_local), k_nat and g_nat extracted again;
  // unchanged for an empty list.
  CorotElement with_releases(const std::vector<int>& released) const;
};

// k_local at local DOFs 6, 3, 4, 5, 9, 10, 11.
Mat7 natural_stiffness(const Mat12& k_local);

// The element of one validated bar with a constant section, from its
// kinematics record.  An eccentric bar takes its length, axes and stiffness
// from the chord between the offset end points; a zero chord there is a
// bad-reference error "bar {} eccentric member chord: bar has zero length".
vlx_base::Result<CorotElement, vlx_assembly::AssemblyError> build_element(const vlx_model::Model& model,
                                                                          const vlx_model::Bar& bar,
                                                                          const vlx_assembly::BarKinematics& kin);

}  // namespace vlx_analysis::corot
