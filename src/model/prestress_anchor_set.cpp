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
  return vlx_text::format(
      "anchorage_setback_bounded: draw-in delta = {} requested on a tendon of non-positive length l = {} "
      "(no geometry to absorb the slip)",
      delta, l);
}

Result<AnchorSetLoss, AnchorSetError> double_end_anchor_set(AnchorEnds ends, double ep, double delta, double p,
                                                           double l) {
  p = p > 0.0 ? p : 0.0;
  // Without draw-in nothing slips, whatever the pattern or the length.
  if (delta <= 0.0 || ep <= 0.0) return AnchorSetLoss{};
  if (!(l > 0.0)) return Err{AnchorSetError{delta, l}};

  const double slip = ep * delta;
  const bool frictionless = p == 0.0;
  // Length over which friction holds back the slip of one anchor.
  const double omega_w = frictionless ? 0.0 : std::sqrt(slip / p);
  double loss;
  double omega;
  if (frictionless || omega_w >= l) {
    // The draw-in reaches the dead end: the whole tendon shortens.
    loss = p * l + slip / l;
    omega = l;
  } else {
    loss = 2.0 * p * omega_w;
    omega = omega_w;
  }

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
