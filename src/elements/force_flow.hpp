// ForceFlow: the force of a tendon that varies along its bar, held as one
// record: a polynomial in the relative abscissa on each piece between the
// knots where it changes its formula (a strand's bond ramps and the losses
// read along it, a post-tensioned tendon's friction and draw-in), with the
// tendon's eccentricity on the same pieces.
#pragma once
#include <array>
#include <vector>

namespace vlx_elements {

// A polynomial in the relative abscissa xi, lowest power first.
using FlowPoly = std::array<double, 6>;

double poly_at(const FlowPoly& p, double xi);
FlowPoly poly_derivative(const FlowPoly& p);
// The product of two polynomials whose degrees add up to at most five.
FlowPoly poly_product(const FlowPoly& p, const FlowPoly& q);
// Whether the polynomial is at most linear.
bool poly_at_most_linear(const FlowPoly& p);

// The force `force` f(xi) of a tendon along a bar of length `length`: the
// fraction f one polynomial on each piece [lo, hi] (the pieces follow each
// other from the bar's origin to its extremity, each also inside one piece
// of the tendon's eccentricity profile) and m = f e, e the eccentricity
// there.  The ends hold the fractions `f_origin`, `f_extremity` (a free end
// exactly none) at the eccentricities `e_origin`, `e_extremity`;
// `e_largest` is the largest |e| along the bar, the scale its moments are
// measured against.  The bar's sections carry N = -force f and, about the
// normal of the tendon's plane, force m wherever they are read.
struct ForceFlow {
  struct Piece {
    double lo = 0.0, hi = 1.0;
    FlowPoly f{}, m{};
  };
  double force = 0.0;
  double length = 0.0;
  double f_origin = 0.0, f_extremity = 0.0;
  double e_origin = 0.0, e_extremity = 0.0;
  double e_largest = 0.0;
  std::vector<Piece> pieces;
  // The integral of f from the origin to each piece's lo, filled by
  // `settle` once the pieces are in: a cut is then read in the time of a
  // search whatever the number of knots.
  std::vector<double> f_before;
  void settle();
};

// The loads a force flow puts between the bar's ends besides what its ends
// hold: the axial flow (force f)' / L, the transverse load (force m)'' / L^2
// along each piece and, at each knot where the slope of m jumps, the
// transverse point force of that jump (per L).  Components along the bar
// (x) and across it in the tendon's plane (t); a moment r is about the
// normal of that plane, positive as a transverse load t's moment about the
// origin (the z moment of a tendon in the xy plane).

// Their equivalent loads on the ends of a bar of constant section (the
// Hermite shape functions): (x, t, r) at the origin then at the extremity.
// Integrated by parts in closed form, so that one sum over the pieces of
// the integrals of f, m and xi m forms them, whatever the number of knots.
std::array<double, 6> flow_end_loads(const ForceFlow& flow);

// What those loads on the origin side of a cut at `xi` sum to: the
// integral over xi in [0, xi] of each intensity (force per unit length, x
// and t) and of the intensity times its distance to the cut (in xi), as
// the span statics sum their pieces; a point force at the cut itself is on
// the extremity's side.
struct FlowSide {
  double force[2] = {0.0, 0.0};
  double arm[2] = {0.0, 0.0};
};
FlowSide flow_origin_side(const ForceFlow& flow, double xi);

}  // namespace vlx_elements
