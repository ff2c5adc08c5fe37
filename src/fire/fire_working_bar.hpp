// How a fire bar enters the linear solve: the stiffness and free strain of
// its working section, integrated over its stations.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "fire/fire_station.hpp"
#include "analysis/statics/static_results.hpp"
#include "fire/fire_hinge.hpp"
#include "fire/fire_setup.hpp"

namespace vlx_fire::newton::detail {

// Keeps of a bar's free strain integrals (eps, kappa_y, kappa_z) what the
// model's option carries: a plane frame bends about global Z alone, a
// grillage about horizontal axes alone and has no axial DOF.  A free strain
// the absent DOFs hold would come back as forces the member does not carry
// (a plane frame's hot member bows out of its plane freely).  The bar's
// local axes are those of a bar in the XY plane rolled by beta: y = cos b y0
// + sin b Z, z = cos b Z - sin b y0.
void keep_carried(vm::AnalysisOption option, double beta, std::array<std::array<double, 2>, 3>& th);

// The imposed strain linear along a bar whose integrals against 1 and xi
// are th (eps_x, kappa_y, kappa_z): it runs from 4 m0 - 6 m1 to 6 m1 - 2 m0.
void write_linear_strain(const std::array<std::array<double, 2>, 3>& th, vm::ImposedStrainLinear& load);

enum class WorkingFault { None, Singular };

// How a fire bar's working section carries its stations: exactly, or with a
// uniform flexibility whose difference to the stations' is carried by the
// free strain at the forces of the last solve.  That flexibility envelops
// the bar's, so that the forces of successive solves converge (a softer
// stand-in only slows them; a stiffer one may make them diverge).
enum class Carried { Exactly, ByForces };

// Writes one fire bar's stiffness and free thermal deformation, integrated
// over its integration stations, into the working model.  Under forces at
// its ends alone, the bar's end behaviour depends on its flexibility 1/EI
// along it only through the
// integrals of 1/EI against 1, xi and xi^2 (per bending plane), on its axial
// flexibility through the integral of 1/ES, and on a free strain through its
// integrals against 1 and xi.  The working bar therefore carries a section
// whose 1/EI is the quadratic with the stations' three integrals (a
// parabolic section) and a free strain linear along it with the stations'
// two: its end stiffness and thermal end forces are those of the integrated
// stations, exactly.  The area stays the cold one (the weight is unchanged);
// the modulus takes the mean axial flexibility, the shear and torsion areas
// are scaled to keep their cold rigidities.  A quadratic that is not
// positive where the section stores it cannot be carried: the flexibility
// then concentrates too sharply for one quadratic, and the bar takes a
// uniform flexibility instead, the stations' own flexibility entering its free
// curvature at the moments of the last solve (exact once they no longer
// change, which the loop checks).  `with_forces`: whether every station had
// the forces of a solve; `coupled`: whether the bar carries a product
// flexibility at those forces.
WorkingFault update_working_bar(vm::Model& w, const BarSetup& su, const std::vector<Station>& stations,
                                size_t section_slot, size_t material_slot, size_t load_slot, Carried& carried,
                                bool& with_forces, bool& coupled, bool& eccentric, vm::AnalysisOption option,
                                double beta, double length, const sec::CompositeSection& elastic);

}  // namespace vlx_fire::newton::detail
