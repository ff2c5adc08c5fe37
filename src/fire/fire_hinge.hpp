// Plastic hinges of the fire analysis: the bending capacity of a station's
// hot section, and the hinge rotations that bring the moments at hinged
// stations to their capacities.
//
// A station whose moment reaches the capacity of its hot section (the
// largest moment any strain plane at its axial force gives, the hot laws'
// softening included) turns into a hinge: its fibres stay on the strain
// plane of that capacity and the bar takes the station with its elastic hot
// section and a concentrated rotation there, in the plane the section bends
// in.  The rotations of all hinges are found together from the
// moments one unit rotation of each hinge gives at every hinge in the
// linear solve.  Hinges that leave the member free to move (a mechanism)
// while the loads still need more than their capacities mean the member
// fails.
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "fire/fire_setup.hpp"

namespace vlx_fire::newton::detail {

// A ray of strain planes through the point (y0, z0):
// eps = eps0 + s (cz (y - y0) + cy (z - z0)), (cy, cz) a unit direction of
// (theta_y, theta_z).  Moments are read along the unit direction (my, mz) of
// section moments (sum F z, sum F y), about the bar's axis (the origin of
// the section frame).
struct HingeRay {
  double y0 = 0.0, z0 = 0.0;
  double cy = 0.0, cz = 0.0;
  double my = 0.0, mz = 0.0;
};

// The plane of a ray at curvature s that carries the axial force: the
// largest strain at (y0, z0) that does (the plane nearest the unloaded one
// where crushing makes several), searched from `guess`; its moment along the
// ray.  None when no plane carries the force or every fibre is dead.
struct RayPoint {
  double eps0 = 0.0;
  double moment = 0.0;
};
std::optional<RayPoint> hinge_ray_point(const BarSetup& su, double eps_dead, double axial, const HingeRay& ray,
                                        double s, double guess);

// The plane of the largest moment along a ray at one axial force.
struct HingeCapacity {
  bool found = false;   // false: no plane of the ray carries the axial force
  double moment = 0.0;  // the largest moment along the ray's moment direction
  double s = 0.0;       // its curvature along the ray
  double eps0 = 0.0;    // its strain at (y0, z0)
};

// `s_from`: a curvature below the capacity's (the scan goes up from there);
// `eps_hint`: a strain at (y0, z0) near the planes there.
HingeCapacity hinge_capacity(const BarSetup& su, double eps_dead, double axial, const HingeRay& ray, double s_from,
                             double eps_hint);

// Stresses and secants of the fibres of a setup on one plane:
// eps = eps0 + theta_z (y - y0) + theta_y (z - z0).  `strain`, `stress`,
// `secant` receive one value per fibre (concrete then steel) when not null.
struct PlaneSums {
  double n = 0.0, fy = 0.0, fz = 0.0;  // sum F, sum F y, sum F z
  double s = 0.0, sy = 0.0, sz = 0.0;  // sum S A, sum S A y, sum S A z (secants S)
};
PlaneSums plane_sums(const BarSetup& su, double eps_dead, double eps0, double theta_y, double theta_z, double y0,
                     double z0, std::vector<double>* strain = nullptr, std::vector<double>* stress = nullptr,
                     std::vector<double>* secant = nullptr);

// The least-squares solution of smallest norm of a x = b (a: k x k, row
// major); singular values below `tiny` count as zero.
std::vector<double> min_norm_solve(const std::vector<double>& a, const std::vector<double>& b, double tiny);

}  // namespace vlx_fire::newton::detail
