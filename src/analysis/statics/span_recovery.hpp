// Internal forces and displacements anywhere along a bar of a case.  A bar
// without span actions reads its BarForces record alone; a bar with them is
// recovered exactly: the internal forces by the equilibrium of the part of
// the bar on one side of the cut (point forces, partial and trapezoidal
// loads included), the displacements by integrating the curvature M/EI plus
// the imposed curvature (and the axial, twist and shear strains) between the
// end displacements, with the dislocations' jumps and the reaction of a
// Winkler bed under the end-interpolated displacement.
#pragma once
#include <array>
#include <cstddef>
#include <optional>

#include "analysis/statics/static_results.hpp"
#include <span>
#include <vector>

#include "elements/bed_solution.hpp"

namespace vlx_analysis::statics {

// [N, Ty, Tz, Mx, My, Mz] at xi of a record and its span entry (null: the
// record alone), N tension-positive.  At the abscissa of a point force the
// value on the origin side is read; xi = 0 and 1 read the end forces.
std::array<double, 6> span_forces_at(const BarForces& bf, const SpanBar* span, double xi);
// What reading a loaded bar from its origin leaves at its extremity: its
// forces at xi = 1 by the equilibrium of the whole bar from the origin, less
// the extremity's end forces with any point force laid at the extremity
// (both the limit from inside the bar).  Rounding on a state solved to first
// order; on one solved to second order, the moment of the end forces' axial
// force over the bar's chord turn (the end forces balance the bar as it
// stands, its loads' statics as drawn).  Zero for a bar on a bed (its forces
// follow the bed's exact lines) or without force actions.
std::array<double, 6> span_closure(const BarForces& bf, const SpanBar& span);
// The same at each of `xis`, the bar's span polynomial built once.
std::vector<std::array<double, 6>> span_forces_along(const BarForces& bf, const SpanBar* span,
                                                     std::span<const double> xis);
// [u, v, w, thx, thy, thz] at xi in local axes; thy and thz are the slopes
// -dw/dx and dv/dx, shear deformation included.
std::array<double, 6> span_disp_at(const BarForces& bf, const SpanBar* span, double xi);

// The bed solution of a bar on a bed, from its record and span entry.
vlx_elements::BedBar bed_bar_of(const BarForces& bf, const SpanBar& span);

// The force the bed exerts on the bar, in global axes: what balances its end
// forces and its loads.  Absent for a bar without a bed.
std::optional<std::array<double, 3>> bed_force(const BarForces& bf, const SpanBar* span);

// The force of the bed on the bar along local x, y and z: its total and its
// first moment about the origin in relative abscissa (the integral of the
// force per length times xi), so that shares (total - moment) at the origin
// and `moment` at the extremity are statically equivalent to it.  Absent
// for a bar without a bed.
struct BedLoadSplit {
  std::array<double, 3> total{}, moment{};
};
std::optional<BedLoadSplit> bed_load_split(const BarForces& bf, const SpanBar* span);

}  // namespace vlx_analysis::statics
