// Section properties of a bar's section at a relative abscissa along it:
// constant, linearly varying (CARA VAR LIN) and 1/P-parabolic (CARA VAR PARA).
#pragma once
#include <array>

#include "model/model.hpp"

namespace vlx_model {

// Properties of `kind` at relative abscissa xi (0 at the origin, 1 at the
// extremity).  xi is not clamped: outside [0, 1] the interpolation is
// extrapolated.  Varying kinds keep only the stiffness fields (sx, ix, iy,
// iz and the shear areas present at every station).
Props props_at(const SectionKind& kind, double xi);

// The area of a 1/P-parabolic section as the quadratic that carries the same
// weight and the same first and second moments along the bar (the integrals
// of A, xi A and xi^2 A over [0, 1], by 8-point Gauss on 64 stretches): its
// values at xi = 0, 0.5 and 1.  The self weight of such a bar is this
// quadratic times rho g, so its total is rho g times the integral of the
// section's own area.
std::array<double, 3> weight_area_stations(const SectionVarPara& s);

}  // namespace vlx_model
