// The planar elastic catenary: solved end-force record, start values and the
// Newton solve for the end forces of a cable of given unstressed length.
//
// Plane: x horizontal from end 1 toward end 2, z up, weight along -z.  H is the
// horizontal tension, v1 the vertical tension component at end 1 taken along
// the cable toward end 2; at end 2 it is v1 + w l0.  The cable pulls its
// anchors with (H, v1) at end 1 and (-H, -(v1 + w l0)) at end 2.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/result.hpp"
#include "cable/cable_error.hpp"
#include "cable/catenary_options.hpp"

namespace vlx_cable::kernel {

enum class CableRegime : uint8_t { Exact = 0, LinearSurrogate = 1 };

// "exact" or "linear_surrogate".
const char* regime_name(CableRegime regime);

struct CableEndForces {
  double h = 0.0;
  double v1 = 0.0;
  double l0 = 0.0;
  double ea = 0.0;
  double w = 0.0;
  double dx = 0.0;
  double dz = 0.0;
  std::size_t iters = 0;
  CableRegime regime = CableRegime::Exact;
  bool taut_series = false;

  double v2() const { return v1 + w * l0; }
  double t1() const;
  double t2() const;
  // L0 plus the elastic elongation: the length of the hanging cable.
  double stretched_length() const;
  // (dH/dL0, dV1/dL0) with both ends held.
  struct L0Rates {
    double dh = 0.0;
    double dv1 = 0.0;
  };
  L0Rates d_dl0() const;

  bool operator==(const CableEndForces&) const = default;
};

struct StartValues {
  double h = 0.0;
  double v1 = 0.0;
};

// Newton start for the chord (dx, dz): the straight taut chord when the chord
// is longer than l0, else the inextensible catenary of length l0.
StartValues initial_guess(double dx, double dz, double l0, double ea, double w);

// End forces of the cable of unstressed length l0 spanning the chord
// (dx horizontal > 0, dz rise of end 2).
vlx_base::Result<CableEndForces, CableError> solve_catenary(const CableSolveOptions& options,
                                                            double dx, double dz, double l0,
                                                            double ea, double w);

}  // namespace vlx_cable::kernel
