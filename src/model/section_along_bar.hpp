// Section properties of a bar's section at a relative abscissa along it:
// constant, linearly varying (CARA VAR LIN) and 1/P-parabolic (CARA VAR PARA).
#pragma once
#include <optional>
#include <vector>

#include "model/model.hpp"

namespace vlx_model {

// Properties of `kind` at relative abscissa xi (0 at the origin, 1 at the
// extremity).  xi is not clamped: outside [0, 1] the interpolation is
// extrapolated.  Varying kinds keep only the stiffness fields (sx, ix, iy,
// iz and the shear areas present at every station).
Props props_at(const SectionKind& kind, double xi);

// The area alone, as props_at gives it.
double area_at(const SectionKind& kind, double xi);

// The polar moment of area at xi when every station gives one > 0,
// interpolated as the torsion constant is; none otherwise.
std::optional<double> polar_at(const SectionKind& kind, double xi);

// The bounds, from 0 to 1, of the pieces over which a 16-point Gauss rule
// integrates the reciprocals of `kind`'s rigidities (its flexibilities,
// also weighted by polynomials of low degree) to rounding: across each
// piece every linearly varying quantity, and the depth behind a cubic
// inertia, changes by at most a factor of 3, so the pieces grade towards the
// thin end of a steep haunch.  A 1/P-parabolic section, whose flexibilities
// are polynomials, and a constant one are one piece.
std::vector<double> rigidity_pieces(const SectionKind& kind);

}  // namespace vlx_model
