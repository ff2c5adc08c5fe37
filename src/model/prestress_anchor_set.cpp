// Draw-in losses: the wedge and full-length regimes at one anchor, and the
// second anchor of a both-ends stressing whose slipped zones overlap.
#include "model/prestress_anchor_set.hpp"

#include <algorithm>
#include <cmath>

#include "text/format.hpp"

namespace vlx_model::prestress {

using vlx_base::Err;
using vlx_base::Result;

std::string AnchorSetError::message() const {
  if (up_front)
    return vlx_text::format(
        "anchorage set-back: draw-in delta = {} requested on a tendon of non-positive length l = {} (no geometry "
        "to absorb the slip)",
        delta, l);
  return vlx_text::format(
      "anchorage_setback_bounded: draw-in delta = {} requested on a tendon of non-positive length l = {} "
      "(no geometry to absorb the slip)",
      delta, l);
}

DrawIn anchor_draw_in(double ep, double delta, double p, double l) {
  p = p > 0.0 ? p : 0.0;
  if (p > 0.0) {
    const double omega = std::sqrt(ep * delta / p);
    // The draw-in dies out inside the tendon.
    if (l > omega) return DrawIn{false, omega, 2.0 * p * omega, omega};
    return DrawIn{true, l, p * l + ep * delta / l, omega};
  }
  // Nothing holds the slip back: the whole tendon shortens.
  return DrawIn{true, l, p * l + ep * delta / l, 0.0};
}

double draw_in_loss_at(double ep, double delta, double p, double l, double s) {
  if (ep <= 0.0 || delta <= 0.0) return -2.0 * p * s;
  const DrawIn d = anchor_draw_in(ep, delta, p, l);
  if (!d.full_length) return 2.0 * p * (d.omega - s);
  return d.dsigma_anchor - 2.0 * p * s;
}

namespace {

// A real draw-in needs a tendon length to absorb it; a NaN length has none.
bool draw_in_without_length(double ep, double delta, double l) { return ep > 0.0 && delta > 0.0 && !(l > 0.0); }

}  // namespace

Wedge wedge_draw_in(double ep, double delta, double p) {
  if (ep <= 0.0 || delta <= 0.0 || p <= 0.0) return Wedge{};
  const double omega = std::sqrt(ep * delta / p);
  return Wedge{omega, 2.0 * p * omega};
}

Result<DrawIn, AnchorSetError> bounded_draw_in(double ep, double delta, double p, double l) {
  if (draw_in_without_length(ep, delta, l)) return Err{AnchorSetError{delta, l, true}};
  if (ep <= 0.0 || delta <= 0.0) return DrawIn{};
  return anchor_draw_in(ep, delta, p, l);
}

Result<AnchorSetLoss, AnchorSetError> checked_double_end_anchor_set(AnchorEnds ends, double ep, double delta,
                                                                   double p, double l) {
  if (draw_in_without_length(ep, delta, l)) return Err{AnchorSetError{delta, l, true}};
  return double_end_anchor_set(ends, ep, delta, p, l);
}

Result<AnchorSetLoss, AnchorSetError> double_end_anchor_set(AnchorEnds ends, double ep, double delta, double p,
                                                           double l) {
  p = p > 0.0 ? p : 0.0;
  // Without draw-in nothing slips, whatever the pattern or the length.
  if (delta <= 0.0 || ep <= 0.0) return AnchorSetLoss{};
  if (!(l > 0.0)) return Err{AnchorSetError{delta, l}};

  const double slip = ep * delta;
  const bool frictionless = p == 0.0;
  const DrawIn first = anchor_draw_in(ep, delta, p, l);
  // Length over which friction holds back the slip of one anchor.
  const double omega_w = first.reach;
  const double loss = first.dsigma_anchor;
  const double omega = first.omega;

  switch (ends) {
    case AnchorEnds::Or: return AnchorSetLoss{loss, omega, 0.0, 0.0, false};
    case AnchorEnds::Ex: return AnchorSetLoss{0.0, 0.0, loss, omega, false};
    case AnchorEnds::OrEx:
    case AnchorEnds::ExOr: break;
  }

  if (!(2.0 * omega > l)) return AnchorSetLoss{loss, omega, loss, omega, false};

  // The second anchor's slip meets the zone the first one already relaxed.
  const double r = std::min(omega, l);
  double loss2;
  double omega2;
  if (!frictionless) {
    const double t = std::max(l - r, 0.0);
    if (t >= omega_w) {
      loss2 = 2.0 * p * omega_w;
      omega2 = omega_w;
    } else {
      loss2 = (slip + 2.0 * p * t * l - p * t * t) / l;
      omega2 = l;
    }
  } else {
    loss2 = slip / l;
    omega2 = l;
  }
  if (ends == AnchorEnds::OrEx) return AnchorSetLoss{loss, r, loss2, omega2, true};
  return AnchorSetLoss{loss2, omega2, loss, r, true};
}

}  // namespace vlx_model::prestress
