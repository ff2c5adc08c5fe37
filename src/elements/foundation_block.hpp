// Winkler-foundation stiffness of the frame element: a uniform bed along the
// whole bar, or piecewise-constant zones along it.  Also serves as the
// consistent Hermite mass block (coefficient rho*A in place of the modulus).
#pragma once
#include <vector>

#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_elements {

// Adds k * integral of N_i N_j over the bar for the Hermite functions of one
// bending plane (rotation functions times s): k L / 420 [156, 22L, 54, -13L ...].
void add_foundation_block(Mat12& m, const BlockIndex& idx, double k, double L, double s);

// Uniform bed: axial kfx, transverse kfy and kfz, torsional kmx (per unit
// length).  A modulus of exactly 0 adds nothing; NaN is not skipped.
Mat12 foundation_stiffness(double kfx, double kfy, double kfz, double kmx, double L);

// Adds the Hermite block of a bed of modulus k on [a, b] (distances from the
// origin, already within [0, L]) by 8-point Gauss-Legendre.  Nothing when
// k is exactly 0 or a >= b.
void add_foundation_block_zone(Mat12& m, const BlockIndex& idx, double k, double L, double s, double a,
                               double b);

// One zone on [a, b], clamped to [0, L]; an empty span adds nothing.
Mat12 foundation_stiffness_zone(double kfx, double kfy, double kfz, double kmx, double L, double a,
                                double b);

// All zones: zone i spans from the previous zone's x_end (0 for the first) to
// its own.  Beyond the last end, and where an end does not exceed the
// previous one, there is no bed.
Mat12 foundation_stiffness_zones(const std::vector<vlx_model::SoilZone>& zones, double L);

}  // namespace vlx_elements
