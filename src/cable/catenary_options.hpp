// CatenaryOptions: iteration caps and tolerances of the catenary solves.
#pragma once
#include <cstdint>

namespace vlx_cable::kernel {

struct CatenaryOptions {
  // Cap on Newton steps of the end-force and unstrained-length solves.
  uint32_t newton_max_iterations = 100;
  // Newton residual tolerance, relative to the larger of chord and L0.
  double newton_tol_rel = 1e-12;
  // Cap on Brent evaluations of the tension-control search.
  uint32_t brent_max_iterations = 200;
  // Brent interval tolerance, relative to the chord length.
  double brent_tol_rel = 1e-13;
};

// The name the cable Python functions know the record by.
using CableSolveOptions = CatenaryOptions;

}  // namespace vlx_cable::kernel
