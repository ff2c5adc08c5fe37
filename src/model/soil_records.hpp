// Model records of the nonlinear soil: Winkler springs on elastic-support
// DOFs whose reaction is clamped, and pseudo-plastic caps of a bar's uniform
// bed.  Read by the plastic-soil drivers only; the linear solves and the
// model fingerprint ignore them.
#pragma once
#include <cstdint>

namespace vlx_model {

// A Winkler spring on an elastic-support DOF whose reaction is clamped to [f_lo, f_hi].
struct SoilSpring {
  int64_t node = 0;
  uint64_t dof = 0;  // 0..5, dx..rz
  double f_lo = 0.0;
  double f_hi = 0.0;
  bool operator==(const SoilSpring&) const = default;
};

enum class SoilAxis : uint8_t { Fx, Fy, Fz, Mx };

// A pseudo-plastic cap of a bar's uniform Winkler bed on one local axis.
struct BarSoilCap {
  int64_t bar = 0;
  SoilAxis axis = SoilAxis::Fx;
  double p_lim = 0.0;
  bool pos = false;
  bool neg = false;
  bool operator==(const BarSoilCap&) const = default;
};

}  // namespace vlx_model
