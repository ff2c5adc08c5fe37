// Equivalent nodal loads (local axes, 12 components) of forces on a bar:
// uniform, linear, parabolic and concentrated loads and self weight, each
// the nodal force set doing the same virtual work as the span load through
// the element's axial and Hermite shape functions.
#pragma once
#include "assembly/bar_kinematics.hpp"
#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

using vlx_elements::Mat3;
using vlx_elements::Vec12;
using vlx_elements::Vec3d;

// Local components of a force per unit length (or a point force) given in
// `frame`.  Projected: w is per unit length measured across its own
// direction, so it is scaled by the sine of its angle to the bar first.
Vec3d to_local_load(const Vec3d& w, vlx_model::LoadFrame frame, const Mat3& r);

// Uniform local intensity q over the whole bar (closed form).
Vec12 uniform_local_load(const Vec3d& q, double L);

// Intensity varying linearly from q1 at x1 to q2 at x2 (relative
// abscissae): the closed form over the full span, else 3-point Gauss on the
// loaded range (clamped to [0, 1]); an empty range gives zero.
Vec12 linear_local_load(const Vec3d& q1, const Vec3d& q2, double x1, double x2, double L);

// The parabola through q0, qm, q1 at xi = 0, 0.5, 1, by 3-point Gauss.
Vec12 parabolic_local_load(const Vec3d& q0, const Vec3d& qm, const Vec3d& q1, double L);

// Intensity w q(xi) and torque about local x mx q(xi) over the whole bar, q
// the wind's velocity pressure along it: integrated to rounding on the
// stretches its kinks and singular points ask for.
Vec12 pressure_local_load(const Vec3d& w, double mx, const vlx_model::PressureAlong& along, double L);

// Point force p (local) at relative abscissa a.
Vec12 concentrated_local_load(const Vec3d& p, double a, double L);

// The loads between the ends of a bar of a tendon force varying along it
// (the record's axial flow, transverse load and kink forces, times its
// scale), in closed form from the record.
Vec12 force_flow_local_load(const vlx_model::BarForceFlow& load);

// Self weight rho A(xi) g of a bar, g in global axes: uniform with the
// mid-span area, linear with the end areas of a VarLin section, the
// section's own area law on a VarPara section (whose area has a parabola
// for reciprocal).
Vec12 self_weight_local_load(const BarKinematics& bar, const Vec3d& g);

}  // namespace vlx_assembly
