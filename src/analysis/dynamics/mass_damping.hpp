// Helpers that build the extra mass inputs of a modal analysis and read its
// result: the consistent block of a bar with variable line densities, the
// nodal block of an offset point mass, a nodal block from its packed lower
// triangle, the two end masses of a lumped line mass, the Rayleigh and
// strain-energy damping rules, and the mode count reaching a mass ratio in
// every direction.  None touches a model.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/dynamics/modal.hpp"
#include "base/result.hpp"

namespace vlx_analysis::dynamics {

// A line density along the reduced abscissa xi in [0, 1].
struct LineMassLaw {
  enum class Kind { Uniform, Linear, Parabolic };
  Kind kind = Kind::Uniform;
  std::array<double, 3> values{};  // uniform a; linear (origin, extremity); parabolic (origin, middle, extremity)

  static LineMassLaw uniform(double a) { return {Kind::Uniform, {a, 0.0, 0.0}}; }
  static LineMassLaw linear(double a, double b) { return {Kind::Linear, {a, b, 0.0}}; }
  static LineMassLaw parabolic(double a, double b, double c) { return {Kind::Parabolic, {a, b, c}}; }

  double at(double xi) const;
};

using Block12 = std::array<std::array<double, 12>, 12>;
using Block6 = std::array<std::array<double, 6>, 6>;

// The 12x12 local consistent mass of a bar (ux..rz at the origin, then at the
// extremity): linear shapes for the axial mass (mu), the torsional inertia
// (iota) and the bending rotary inertias (riy on ry, riz on rz); cubic
// Hermite shapes for the translational mass in both bending planes.  Exact
// for the three law kinds (six-point Gauss on [0, 1]).
Block12 consistent_line_mass_block(const LineMassLaw& mu, const LineMassLaw& iota, const LineMassLaw& riy,
                                   const LineMassLaw& riz, double l);

// Adds int rho H_p H_q over the bar on the four DOFs (t1, r1, t2, r2) with the
// rotation shapes scaled by sign * l.  An index of 12 or more is a panic.
void add_hermite_block(Block12& block, const std::array<size_t, 4>& dofs, const LineMassLaw& law, double l,
                       double sign);

// The global 6x6 block of a point mass m at offset d from its node with its
// own inertia diag(j) about its centroid.
Block6 eccentric_point_mass(double m, const std::array<double, 3>& d, const std::array<double, 3>& j);

// A packed lower triangle of a count other than 6 or 21.
struct LowerTermCount {
  size_t count;
  std::string message() const;
};

// The mirrored block of a lower triangle read row by row: 21 terms fill it,
// 6 terms fill rows and columns 0..2; any other count is refused.
vlx_base::Result<Block6, LowerTermCount> nodal_mass_from_lower(const std::vector<double>& terms);

// The point masses (origin, extremity) at the ends of a bar of length l that
// keep the total mass and the centroid of the line density `law`; (0, 0)
// for a zero length or a zero total.
std::array<double, 2> lumped_end_masses(const LineMassLaw& law, double l);

// Rayleigh coefficients (alpha, beta) of C = alpha M + beta K giving the
// ratio z1 at the angular frequency w1 and z2 at w2 (w1 != w2, both > 0: the
// caller's to check).
std::array<double, 2> rayleigh_coefficients(double z1, double w1, double z2, double w2);

// The ratio (beta omega / 2 + alpha / (2 omega)) pond that Rayleigh damping
// gives the mode of angular frequency omega; 0 for omega <= 0.
double rayleigh_modal_ratio(double alpha, double beta, double omega, double pond);

// The strain energy 1/2 phi^T K phi of a mode shape in a component's
// stiffness given by rows (the terms beyond the shorter of the two ignored).
double modal_strain_energy(const std::vector<double>& phi, const std::vector<std::vector<double>>& k);

// The composite ratio sum xi_k E_k / sum E_k of (xi, energy) contributions;
// 0 when the energies sum to 0.
double strain_energy_damping(const std::vector<std::tuple<double, double>>& contributions);

// The smallest count of leading modes whose summed effective masses reach
// target times the whole mass (total_mass_with_supports, the supports' share
// included) in every listed direction that is <= 5 and has mass the modes
// move, carried on to the end of a group of equal frequency it would end
// inside (equal_modes.hpp); 0 when none qualifies as a direction, the mode
// count when no count reaches it.
size_t select_modes_each_direction(const ModalResult& result, double target,
                                   const std::vector<size_t>& directions);

}  // namespace vlx_analysis::dynamics
