// The reduced 8-DOF element of lateral-torsional buckling: per end the
// lateral deflection v, its slope v', the twist phi and the twist rate phi'
// (origin 0..3, extremity 4..7).
#pragma once
#include "elements/frame_types.hpp"

namespace vlx_elements {

inline constexpr BlockIndex kLtbBending{0, 1, 4, 5};
inline constexpr BlockIndex kLtbTorsion{2, 3, 6, 7};

// m[idx_i][idx_j] += b[i][j].
void ltb_add_block(Mat8& m, const BlockIndex& idx, const Mat4& b);

// Weak-axis bending EI on v, warping E*Iw and St-Venant G*J on phi.
Mat8 ltb_elastic_stiffness(double ei_weak, double gj, double ei_w, double L);

// Geometric matrix under a major-axis moment varying linearly from m_or to
// m_ex and an axial force n (tension positive): the coupling -M v'' phi, the
// axial force's lateral bending term -n v'^2, and the Wagner term with
// U = beta_x M + n r on phi'^2 (r the squared polar radius of gyration).
// Without the bending term a compressed member would lose its flexural
// buckling about the weak axis, and a beam-column its interaction with it.
// Integrated by 4-point Gauss-Legendre, exact for these integrands.
//
// y0 is the shear centre's offset from the centroid along the depth axis of
// the section (the axis along which a positive moment puts fibres in
// tension, on which beta_x is measured): on a monosymmetric section the
// axial force then also couples v and phi, through -n y0 v' phi' beside the
// moment's -M v'' phi, and r is the squared polar radius of gyration about
// the shear centre.
Mat8 ltb_geometric_stiffness(double m_or, double m_ex, double n, double r, double beta_x, double L, double y0 = 0.0);

// The same integrals over the part [a, b] of the element (relative
// abscissae, 0 <= a < b <= 1) with the moment the parabola through m_a at a,
// m_c midway and m_b at b (a distributed load bends the diagram): an
// element whose moment diagram kinks inside it (under a point load, at a
// partial load's end) is the sum of its parts between the kinks, each exact
// under uniform loads.
Mat8 ltb_geometric_stiffness_part(double m_a, double m_c, double m_b, double n, double r, double beta_x, double L,
                                  double a, double b, double y0 = 0.0);

// The same with the axial force the parabola through n_a at a, n_c midway
// and n_b at b (a distributed axial load makes it vary along the part), so
// that the member's reading does not depend on how it is cut; a constant
// one (all three equal) reads exactly as above.
Mat8 ltb_geometric_stiffness_part(double m_a, double m_c, double m_b, double n_a, double n_c, double n_b, double r,
                                  double beta_x, double L, double a, double b, double y0 = 0.0);

}  // namespace vlx_elements
