// A tendon's force along its bar held as one record: a force that friction,
// draw-in or losses read along it make vary, and a strand's bond ramps from
// its free ends; the loads equivalent to it, what it holds at the bar's ends,
// and the faults of a strand's bond.  Shared by the tendon load sets, the
// forces a member's own tendons hold and the places a strand reads its losses.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "base/result.hpp"
#include "elements/force_flow.hpp"
#include "model/prestress_pretension_bond.hpp"
#include "model/prestress_tendon.hpp"

namespace vlx_analysis::phasing {

// The first fault of a bond law over a transmission length (l_bt finite and
// positive; a bilinear breakpoint inside (0, l_bt) and ratio in [0, 1]), or
// nothing.
std::optional<std::string> bond_law_fault(const vlx_model::prestress::BondLaw& law, double l_bt);

// The shortest transmission length a bar with a free end can hold, as a
// share of its length: the strand reads its losses at sixteenths of l_bt in
// a transmission zone and at eighths past it, all along a bar free at one
// end, which a shorter zone would crowd past what a double places apart and
// a run can read.
inline constexpr double kShortestTransmission = 1.0 / 1024.0;

// The first fault of a strand's bond profile on a bar of the given length:
// its law's (`bond_law_fault`), an offset from a free end that is not a
// finite distance (negative beyond a rounding of the bar's length, infinite
// or NaN), or a transmission length
// below `kShortestTransmission` of the bar where it has a free end.  None
// where the length is not positive (nothing is laid on such a bar).
std::optional<std::string> bond_profile_fault(const vlx_model::prestress::PretensionBond& bond, double length);

// The equivalent loads of a transferred strand that ramps up from a free
// end, in the bar's local axes, exactly as its bond law develops its force
// P f(xi): at each end node (fx, fy, mz); along each piece of the bar where
// f and the strand's eccentricity e are one polynomial, the linear axial
// bond flow (P f)' and transverse load (P f e)'' (per unit length, at lo and
// hi); and a transverse point force where the slope of P f e jumps (the
// relative abscissa, fy).  The bar's sections then carry N = -P f and
// Mz = P f e wherever they are read.  A parabolic law on a curved strand,
// whose transverse load would be a parabola over part of the bar, is
// refused.
struct BondRampLoads {
  struct Piece {
    double lo = 0.0, hi = 1.0;
    std::array<double, 2> wx{}, wy{};
  };
  std::array<double, 3> origin{}, extremity{};
  std::vector<Piece> pieces;
  std::vector<std::pair<double, double>> kinks;
};
vlx_base::Result<BondRampLoads, PhasingError> bond_ramp_loads(const vlx_model::prestress::Tendon& tendon,
                                                              const vlx_model::prestress::PretensionBond& bond,
                                                              double length);

// The first of a list of knots (ascending) that lies beyond xi, as
// std::upper_bound finds it, searched forward from the one found last: the
// places along a bar are read in ascending order as a rule, and a sweep of
// them so reads the list once.
struct KnotCursor {
  std::span<const ForceKnot> knots;
  size_t next = 0;
  size_t after(double xi) {
    if (next > 0 && knots[next - 1][0] > xi) {
      next = static_cast<size_t>(
          std::upper_bound(knots.begin(), knots.end(), xi, [](double x, const ForceKnot& k) { return x < k[0]; }) -
          knots.begin());
      return next;
    }
    while (next < knots.size() && !(xi < knots[next][0])) ++next;
    return next;
  }
};

// The record of a tendon whose force is P f(xi) along its bar, f one
// polynomial on each piece (of degree at most 2, and 1 on a curved tendon),
// `f0`, `f1` its values at the ends: the pieces cut further where the
// tendon's eccentricity profile changes its polynomial (a polyline's kinks),
// each with m = f e.
vlx_elements::ForceFlow tendon_force_flow(const vlx_model::prestress::Tendon& t,
                                          std::vector<vlx_elements::ForceFlow::Piece> pieces, double f0, double f1,
                                          double L);

// What a force varying along the bar holds at its ends, (x, t, r) at the
// origin then at the extremity: its force along the bar, the force across it
// the slope of its moment there gives and its moment about the axis.
std::pair<std::array<double, 3>, std::array<double, 3>> flow_end_holds(const vlx_elements::ForceFlow& flow);

// The equivalent loads of a force varying along the bar (see BondRampLoads).
// `finest` gives every piece of higher degree the most sub-pieces: a bar on
// a soil bed, whose deflection carries what each sub-piece's line departs
// from the flow along its whole span, not only between the sub-pieces' ends.
BondRampLoads varying_force_loads(const vlx_elements::ForceFlow& flow, bool finest = false);

// Where a strand's developed fraction changes its formula, as relative
// abscissae of a bar of length L, inside the bar or beyond its ends, each
// measured from the strand's own free end: its free ends, the ends of its
// transmission zones, its bilinear breakpoints and where the governing free
// end changes.  Given to `put` one by one, unsorted.
template <class Put>
void strand_marks(const vlx_model::prestress::PretensionBond& bond, double L, Put&& put) {
  const double marks[3] = {0.0, bond.l_bt, bond.law.lg1};
  const int count = bond.law.kind == vlx_model::prestress::BondLaw::Kind::Bilineaire ? 3 : 2;
  for (int k = 0; k < count; ++k) {
    if (bond.origin_transfer) put((marks[k] - bond.origin_offset) / L);
    if (bond.extremity_transfer) put(1.0 - (marks[k] - bond.extremity_offset) / L);
  }
  if (bond.origin_transfer && bond.extremity_transfer) put((L + bond.extremity_offset - bond.origin_offset) / (2.0 * L));
}

// The relative abscissae where a strand's developed fraction changes its
// formula along a bar of length L: the bar's ends, the ends of the
// transmission zones and the bilinear breakpoints that fall inside it, and
// where the governing free end changes.
std::vector<double> strand_ramp_cuts(const vlx_model::prestress::PretensionBond& bond, double L);

// The pieces of a transferred strand's developed fraction along its bar, cut
// further at `more` (ascending, inside [0, 1]).  A parabolic law on a curved
// strand is refused.
vlx_base::Result<std::vector<vlx_elements::ForceFlow::Piece>, PhasingError> strand_ramp_pieces(
    const vlx_model::prestress::Tendon& t, const vlx_model::prestress::PretensionBond& bond, double L,
    std::span<const double> more);

// The record of a strand ramping up from its free ends.
vlx_base::Result<vlx_elements::ForceFlow, PhasingError> strand_ramp_flow(
    const vlx_model::prestress::Tendon& t, const vlx_model::prestress::PretensionBond& bond, double length);

}  // namespace vlx_analysis::phasing
