// Anchorage set-back (draw-in) loss of a post-tensioned tendon stressed from
// one end or from both ends in a given order.
#pragma once
#include <string>

#include "base/result.hpp"

namespace vlx_model::prestress {

// Or / Ex: single end at the origin / extremity.  OrEx / ExOr: both ends,
// the first named locked off first.
enum class AnchorEnds { Or, Ex, OrEx, ExOr };

struct AnchorSetLoss {
  double dsigma_origin = 0.0;     // stress loss at the origin anchor
  double omega_origin = 0.0;      // length of the slipped zone from the origin
  double dsigma_extremity = 0.0;
  double omega_extremity = 0.0;
  bool overlap = false;           // the slipped zones of both ends overlap
  bool operator==(const AnchorSetLoss&) const = default;
};

// A real draw-in asked of a tendon with no length to absorb it.  `up_front`:
// found by the length check of the set-back closed forms (ep and delta both
// positive) rather than by the both-ends computation, each with its text.
struct AnchorSetError {
  double delta = 0.0;
  double l = 0.0;
  bool up_front = false;
  bool operator==(const AnchorSetError&) const = default;

  std::string message() const;
};

// One anchor's draw-in on a tendon of length l: friction holds the slip
// within the influence length omega = sqrt(ep delta / p) (wedge regime, loss
// 2 p omega at the anchor), or, when omega reaches the dead end or nothing
// holds it (p = 0), the whole tendon shortens (full-length regime, loss
// p l + ep delta / l).  `reach` is the unbounded omega, 0 without friction.
struct DrawIn {
  bool full_length = false;
  double omega = 0.0;          // length of the slipped zone
  double dsigma_anchor = 0.0;  // stress loss at the anchor
  double reach = 0.0;
};

// The draw-in of one anchor for ep > 0, delta > 0, l > 0; p: friction
// stress-loss slope per unit length (negative or NaN counts as 0).
DrawIn anchor_draw_in(double ep, double delta, double p, double l);

// Stress lost to the draw-in at distance s from the jacking anchor of a
// tendon of length l, for the linearised friction slope p: 2 p (omega - s)
// in the wedge regime, the anchor loss less 2 p s in the full-length one;
// -2 p s without draw-in (ep or delta not positive).  Negative beyond the
// slipped zone: the caller keeps the positive part.
double draw_in_loss_at(double ep, double delta, double p, double l, double s);

// The set-back closed forms as a script reads them.  The unbounded wedge:
// omega = sqrt(ep delta / p) and the anchor loss 2 p omega; nothing (no
// regime) unless ep, delta and p are all positive.
struct Wedge {
  double omega = 0.0;
  double dsigma_anchor = 0.0;
};
Wedge wedge_draw_in(double ep, double delta, double p);

// The draw-in bounded by the tendon length l: refused (up front) for a real
// draw-in (ep > 0, delta > 0) on a tendon without a positive length; a
// wedge of no length without draw-in; else `anchor_draw_in`.
vlx_base::Result<DrawIn, AnchorSetError> bounded_draw_in(double ep, double delta, double p, double l);

// `double_end_anchor_set` behind the same up-front length check.
vlx_base::Result<AnchorSetLoss, AnchorSetError> checked_double_end_anchor_set(AnchorEnds ends, double ep,
                                                                             double delta, double p, double l);

// ep: steel modulus; delta: draw-in per anchor; p: friction stress-loss slope
// per unit length (negative or NaN counts as 0); l: tendon length.  Units
// follow the arguments (MPa, m, MPa/m give MPa and m).
vlx_base::Result<AnchorSetLoss, AnchorSetError> double_end_anchor_set(AnchorEnds ends, double ep, double delta,
                                                                     double p, double l);

}  // namespace vlx_model::prestress
