// Tension control: the unstressed length that gives a cable a target tension.
#pragma once
#include <cstdint>

#include "base/result.hpp"
#include "cable/cable_error.hpp"
#include "cable/catenary.hpp"
#include "cable/catenary_options.hpp"

namespace vlx_cable::control {

struct TensionTarget {
  enum class Kind : uint8_t {
    H,   // horizontal tension
    T1,  // end tension at end 1
    T2,  // end tension at end 2
  };
  Kind kind = Kind::H;
  double value = 0.0;
};

struct TensionControlResult {
  double l0 = 0.0;
  kernel::CableEndForces forces;
};

// Searches the taut branch (L0 from chord / 1.045 upward) for the L0 whose
// catenary over (dx, dz) carries the target tension; bracketing by factors of
// 1.05, then Brent's method.
vlx_base::Result<TensionControlResult, CableError> solve_tension_control(
    const TensionTarget& target, const kernel::CableSolveOptions& options, double dx, double dz,
    double ea, double w);

}  // namespace vlx_cable::control
