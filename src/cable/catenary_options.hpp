// CableSolveOptions: iteration caps and tolerances of the catenary solves.
#pragma once
#include <cstdint>

namespace vlx_cable::kernel {

struct CableSolveOptions {
  // Cap on Newton steps of the end-force and unstrained-length solves.
  uint32_t max_iter = 100;
  // Newton residual tolerance, relative to the larger of chord and L0.
  double tol = 1e-12;
  // Cap on Brent evaluations of the tension-control search.
  uint32_t brent_max_iter = 200;
  // Brent interval tolerance, relative to the chord length.
  double brent_tol = 1e-13;
};

}  // namespace vlx_cable::kernel
