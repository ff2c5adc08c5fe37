// Consistent mass of a bar from its line densities sampled at quadrature
// points: linear shapes for the axial mass, the torsional inertia and the
// rotary inertia of the bending rotations (a rotation interpolated between
// the end rotations), cubic Hermite shapes for the translational mass in both
// bending planes.  Also the local mass of a bar whose section varies along
// it, integrated as its self weight is.
#pragma once
#include <span>

#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_elements {

// One point of a rule: its relative abscissa and its weight times the bar
// length times the density there.
struct MassPoint {
  double xi = 0.0;
  double w = 0.0;
};

// Adds sum w (1 - xi)^2, sum w (1 - xi) xi and sum w xi^2 on the pair (i, j).
void add_linear_mass(Mat12& m, int i, int j, std::span<const MassPoint> pts);

// Adds sum w H_p H_q on the four DOFs of one bending plane, the rotation
// shapes times sign * L (kSignXY, kSignXZ).
void add_hermite_mass(Mat12& m, const BlockIndex& idx, std::span<const MassPoint> pts, double L, double sign);

// The local consistent mass of a bar of density rho and length L whose
// section varies along it (linearly or 1/P-parabolically): m = rho A,
// the torsional inertia rho ipol (ipol interpolated when every station
// gives one > 0, else rho (iy + iz)) and the rotary inertias rho iy and
// rho iz, each taken along the bar.  Integrated by 8-point Gauss-Legendre
// on stretches short against the poles of every law, as the self weight:
// exact to rounding, so the bar's whole mass is its self weight over g.
Mat12 local_mass_varying(const vlx_model::SectionKind& kind, double rho, double L);

}  // namespace vlx_elements
