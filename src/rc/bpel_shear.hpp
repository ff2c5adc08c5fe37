// The BPEL 91 serviceability shear check (art. 7.2.2): the concrete's
// limits, the admissible tangent stress tau_max over the resistance domain
// and the check of a tangent stress against +/- k tau_max.  Stresses are
// compression-positive, in any one unit.
#pragma once
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vlx_rc {

struct BpelElsLimits {
  double f_tj = 0.0;  // tensile strength
  double f_cj = 0.0;  // compressive strength
  double k = 1.0;     // reduction coefficient of the check
};

// The first limit out of range, checked in this order: f_tj > 0,
// f_cj > 4 f_tj, k > 0 (a NaN fails).
struct BpelLimitsError {
  enum class Kind { TensionStrength, CompressionStrength, Reduction };
  Kind kind = Kind::TensionStrength;
  double value = 0.0;
  double bound = 0.0;  // 4 f_tj for CompressionStrength
  std::string message() const;
};

vlx_base::Result<BpelElsLimits, BpelLimitsError> bpel_els_limits(double f_tj, double f_cj, double k);

// tau_max at (sigma_x, sigma_t), unreduced by k: the square root of the
// smaller of the two bounds of the resistance domain (a longitudinal
// tension keeps the first only); absent outside the domain.
std::optional<double> bpel_tau_max(double f_tj, double f_cj, double sigma_x, double sigma_t);

struct BpelShearCheck {
  double tau = 0.0;
  std::optional<double> tau_admissible;
  double delta_tau = 0.0;  // margin of tau within +/- k tau_max; -1e40 outside the domain
  bool passed = false;     // delta_tau >= 0
};

BpelShearCheck bpel_shear_check(const BpelElsLimits& limits, double tau, double sigma_x, double sigma_t);

}  // namespace vlx_rc
