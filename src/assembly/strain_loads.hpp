// Equivalent nodal loads (local axes) of imposed deformations: imposed
// strains (uniform, linear, parabolic), temperature, dislocations and shear
// dislocations.  Each is the nodal force set that, applied to the free bar,
// produces the imposed deformation: F = integral of B^T D eps L dxi, with
// the generalized strains (eps_x, kappa_x, kappa_y, kappa_z) = (axial
// strain, twist rate, w'', v'') in local axes.
#pragma once
#include "assembly/bar_kinematics.hpp"
#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

using vlx_elements::Vec12;

// Uniform generalized strains over the whole bar.
Vec12 imposed_strain_local_load(const BarKinematics& bar, const vlx_model::Strain4& eps);

// Strains varying linearly from e1 at x1 to e2 at x2 (relative abscissae),
// over that range only (clamped to [0, 1]); an empty range gives zero.
Vec12 imposed_strain_linear_local_load(const BarKinematics& bar, double x1, double x2,
                                       const vlx_model::Strain4& e1, const vlx_model::Strain4& e2);

// Strains along the parabola through e0, emid, e1 at xi = 0, 0.5, 1.
Vec12 imposed_strain_parabolic_local_load(const BarKinematics& bar, const vlx_model::Strain4& e0,
                                          const vlx_model::Strain4& emid, const vlx_model::Strain4& e1);

// Free thermal strains of a uniform change dt and gradients gy = dT/dy,
// gz = dT/dz: the fibre strain alpha (dt + gy y + gz z) equals
// eps - y v'' - z w'', hence v'' = -alpha gy and w'' = -alpha gz (the bar
// bows away from its hot face).
vlx_model::Strain4 thermal_strains(double alpha, double dt, double gy, double gz);

// Concentrated jump (axial gap, twist, rotation about y, rotation about z)
// of the extremity side at relative abscissa `at` (clamped to [0, 1]).
Vec12 dislocation_local_load(const BarKinematics& bar, double at, const vlx_model::Strain4& jump);

// Transverse slips vy, vz across the section at `at`, rotations continuous.
Vec12 shear_dislocation_local_load(const BarKinematics& bar, double at, double vy, double vz);

}  // namespace vlx_assembly
