// Unstressed length of the cable that spans a chord at a given horizontal
// tension.
#pragma once

#include "base/result.hpp"
#include "cable/cable_error.hpp"
#include "cable/catenary.hpp"
#include "cable/catenary_options.hpp"

namespace vlx_cable::kernel {

// Solves (v1, l0) so that the cable of horizontal tension h spans (dx, dz);
// reads the Newton cap and tolerance of the options.
vlx_base::Result<CableEndForces, CableError> solve_catenary_l0(const CableSolveOptions& options,
                                                               double dx, double dz, double h,
                                                               double ea, double w);

}  // namespace vlx_cable::kernel
