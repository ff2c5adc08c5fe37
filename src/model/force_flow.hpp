// ForceFlow: the force of a tendon that varies along its bar, held as one
// record: a polynomial in the relative abscissa on each piece between the
// knots where it changes its formula (a strand's bond ramps and the losses
// read along it, a post-tensioned tendon's friction and draw-in), with the
// tendon's eccentricity on the same pieces.  The loads it puts on the bar
// are formed from it by elements/force_flow.hpp.
#pragma once
#include <array>
#include <vector>

namespace vlx_model {

// A polynomial in the relative abscissa xi, lowest power first.
using FlowPoly = std::array<double, 6>;

// The force `force` f(xi) of a tendon along a bar of length `length`: the
// fraction f one polynomial on each piece [lo, hi] (the pieces follow each
// other from the bar's origin to its extremity, each also inside one piece
// of the tendon's eccentricity profile) and m = f e, e the eccentricity
// there.  The ends hold the fractions `f_origin`, `f_extremity` (a free end
// exactly none) at the eccentricities `e_origin`, `e_extremity`;
// `e_largest` is the largest |e| along the bar, the scale its moments are
// measured against.  The bar's sections carry N = -force f and, about the
// normal of the tendon's plane, force m wherever they are read; across the
// bar, the tendon's force times its slope, force (m' - r), not the slope of
// the moment: where the force changes along the bar (friction, draw-in, bond,
// losses) the change acts on the concrete at the tendon's eccentricity, a
// couple r = f' e per unit length (in xi, per unit force) that the shear
// does not carry.
struct ForceFlow {
  struct Piece {
    double lo = 0.0, hi = 1.0;
    FlowPoly f{}, m{}, r{};
    bool operator==(const Piece&) const = default;
  };
  double force = 0.0;
  double length = 0.0;
  double f_origin = 0.0, f_extremity = 0.0;
  double e_origin = 0.0, e_extremity = 0.0;
  double e_largest = 0.0;
  std::vector<Piece> pieces;
  // The integral of f from the origin to each piece's lo, filled by
  // `settle` (elements/force_flow.cpp) once the pieces are in: a cut is
  // then read in the time of a search whatever the number of knots.
  std::vector<double> f_before;
  // The integrals of m and of xi m over the bar, summed piece by piece from
  // the origin, filled by `settle` too (`m_settled`): a load's end loads are
  // then formed without a walk of its pieces.  A sum of flows forms only
  // f_before, its end loads being seldom asked for.
  std::array<double, 2> m_whole{};
  bool m_settled = false;
  void settle();
  // The record itself: what `settle` forms from the pieces aside.
  bool operator==(const ForceFlow& o) const {
    return force == o.force && length == o.length && f_origin == o.f_origin && f_extremity == o.f_extremity &&
           e_origin == o.e_origin && e_extremity == o.e_extremity && e_largest == o.e_largest && pieces == o.pieces &&
           f_before == o.f_before;
  }
};

}  // namespace vlx_model
