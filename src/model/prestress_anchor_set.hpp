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

// A real draw-in asked of a tendon with no length to absorb it.
struct AnchorSetError {
  double delta = 0.0;
  double l = 0.0;
  bool operator==(const AnchorSetError&) const = default;

  std::string message() const;
};

// ep: steel modulus; delta: draw-in per anchor; p: friction stress-loss slope
// per unit length (negative or NaN counts as 0); l: tendon length.  Units
// follow the arguments (MPa, m, MPa/m give MPa and m).
vlx_base::Result<AnchorSetLoss, AnchorSetError> double_end_anchor_set(AnchorEnds ends, double ep, double delta,
                                                                     double p, double l);

}  // namespace vlx_model::prestress
