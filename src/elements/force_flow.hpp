// The loads of a tendon force varying along its bar (model/force_flow.hpp):
// the polynomials of its pieces, its end loads and the sums on one side of
// a cut, in closed form.
#pragma once
#include <array>
#include <vector>

#include "model/force_flow.hpp"

namespace vlx_elements {

using vlx_model::FlowPoly;
using vlx_model::ForceFlow;

double poly_at(const FlowPoly& p, double xi);
FlowPoly poly_derivative(const FlowPoly& p);
// The product of two polynomials whose degrees add up to at most five.
FlowPoly poly_product(const FlowPoly& p, const FlowPoly& q);
// Whether the polynomial is at most linear.
bool poly_at_most_linear(const FlowPoly& p);
// The slope across the bar a piece's force gives at xi, per unit force and
// in xi: m' less the couple r = f' e of the force's change (f e', the force
// times the tendon's slope).
double flow_slope_at(const ForceFlow::Piece& pc, double xi);
// The force across the bar, force (m' - r) / L, of the flow at xi (on the
// origin's piece at a knot, as a cut at a point force is read): the sections
// carry minus it times the tendon's direction.
double flow_slope_force_at(const ForceFlow& flow, double xi);
// Whether the flow puts a force on the sections anywhere (f or m not
// nought): a record of the couple of a force's change alone does not.
bool flow_carries_force(const ForceFlow& flow);
// The couple r of the force's change along the bar alone, with the
// transverse load -r' and the kink forces that balance it, out of `flow`:
// f and m nought, r and the rest as in `flow`.  It moves no section and
// bends none; the sections carry its shear, force (-r) / L, only.
ForceFlow flow_couple_part(const ForceFlow& flow);

// The loads a force flow puts between the bar's ends besides what its ends
// hold: the axial flow (force f)' / L, the transverse load (force (m' -
// r))' / L^2 and the couple force r / L along each piece (the axial flow
// acts at the tendon's eccentricity) and, at each knot where the slope m' - r
// jumps, the transverse point force of that jump (per L).  The sections
// then carry N = -force f, the moment force m and the shear force (m' - r).  Components along the bar
// (x) and across it in the tendon's plane (t); a moment r is about the
// normal of that plane, positive as a transverse load t's moment about the
// origin (the z moment of a tendon in the xy plane).

// Their equivalent loads on the ends of a bar of constant section (the
// Hermite shape functions): (x, t, r) at the origin then at the extremity.
// Integrated by parts in closed form, so that one sum over the pieces of
// the integrals of f, m and xi m forms them, whatever the number of knots.
std::array<double, 6> flow_end_loads(const ForceFlow& flow);

// The point forces at the knots where the slope m' - r jumps: (xi, force
// times that jump / L), across the bar in the tendon's plane, in the order
// of the knots.  `of_moment`: the jumps of m' alone, for loads that carry no
// couple (the transverse load (force m)'' of a bar on a soil bed).
std::vector<std::array<double, 2>> flow_kinks(const ForceFlow& flow, bool of_moment = false);

// Whether two flows lie along the same bar, from the same origin to the
// same extremity.
bool summable(const ForceFlow& a, const ForceFlow& b);
// The flow of force 1 whose polynomials are wa times a's force times a's
// plus wb times b's force times b's, on the pieces between the knots of
// either (the two summable): what both put on the bar, at those weights,
// in one record.
ForceFlow summed_flows(const ForceFlow& a, double wa, const ForceFlow& b, double wb);
// The same into a when both have the same knots: a becomes, in place, what
// summed_flows(a, wa, b, wb) returns (its running integrals summed alike
// when both hold them).  False, a untouched, when their knots differ.
bool add_summed_flow(ForceFlow& a, double wa, const ForceFlow& b, double wb);
// add_summed_flow(a, 1, b.flow, b.w) for each b of bs in turn, bit for bit,
// in one walk of a's pieces: when every b has a's knots and both hold their
// running integrals.  False, a untouched, otherwise.
struct WeighedFlow {
  const ForceFlow* flow = nullptr;
  double w = 0.0;
};
bool add_summed_flows(ForceFlow& a, const std::vector<WeighedFlow>& bs);
// The same into a when both have the same knots and a's pieces follow each
// other without a gap, its running integrals formed anew by `settle`: a
// becomes bit for bit what summed_flows(a, wa, b, wb) returns, in its own
// storage.  False, a untouched, otherwise.
bool resum_flow_in_place(ForceFlow& a, double wa, const ForceFlow& b, double wb);

// What those loads on the origin side of a cut at `xi` sum to: the
// integral over xi in [0, xi] of each intensity (force per unit length, x
// and t) and of the intensity times its distance to the cut (in xi), the
// couples r among the latter's (t), as the span statics sum their pieces; a
// point force at the cut itself is on the extremity's side.
struct FlowSide {
  double force[2] = {0.0, 0.0};
  double arm[2] = {0.0, 0.0};
};
FlowSide flow_origin_side(const ForceFlow& flow, double xi);
// The flow's values at the origin every cut is measured from (h = f, g = m
// and the slope g' - r), formed once for a flow read at many cuts; the same
// sums from them.
struct FlowOrigin {
  double h0 = 0.0, g0 = 0.0, dg0 = 0.0;
};
FlowOrigin flow_origin(const ForceFlow& flow);
FlowSide flow_origin_side(const ForceFlow& flow, const FlowOrigin& origin, double xi);

}  // namespace vlx_elements
