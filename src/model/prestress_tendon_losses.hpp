// The loss data of a tendon tensioned with its full loss chain: friction,
// anchorage set, elastic shortening and relaxation inputs.  A plain record;
// the loss laws read it.
#pragma once
#include <cstdint>
#include <optional>

#include "model/prestress_pretension_bond.hpp"

namespace vlx_model::prestress {

struct TendonLosses {
  double p0 = 0.0;        // jacking force
  double mu = 0.0;        // friction coefficient
  double alpha = 0.0;     // cumulated angular deviation, rad
  double k = 0.0;         // wobble coefficient, 1/m
  double s = 0.0;         // abscissa along the tendon
  double delta = 0.0;     // anchorage set (draw-in)
  double ep = 0.0;        // steel modulus
  double ap = 0.0;        // steel area
  double sigma_pi = 0.0;  // initial steel stress
  double fpk = 0.0;       // characteristic steel strength
  std::optional<uint8_t> relaxation;  // relaxation class 1, 2 or 3
  bool bonded = true;
  std::optional<PretensionBond> pretension;  // present for a pre-tensioned tendon
  // Length of the whole tendon when it runs over several bars (one record
  // per bar, each at its own `s`): the draw-in regime is decided on it.
  // Absent: the tendon is the bar's own.
  std::optional<double> tendon_length;
  bool operator==(const TendonLosses&) const = default;
};

}  // namespace vlx_model::prestress
