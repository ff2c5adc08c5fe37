// The parabolic tendon over one bar: three eccentricities and an effective
// force, with the closed forms of its profile, anchor actions and the
// load-balancing line load that replaces its curvature.
#pragma once
#include <utility>

#include "model/model.hpp"

namespace vlx_model::prestress {

// Eccentricities are along local +y; `force` is the compression the tendon
// delivers to the concrete.  The profile is the parabola through the relative
// abscissae 0, 0.5 and 1.
struct Tendon {
  Id bar = 0;
  double e_start = 0.0;
  double e_mid = 0.0;
  double e_end = 0.0;
  double force = 0.0;
  bool operator==(const Tendon&) const = default;

  // e_mid minus the mean of the end eccentricities.
  double sag() const;
  // Eccentricity at relative abscissa xi, extrapolated outside [0, 1].
  double e_at(double xi) const;
  // The anchor's axial compression on the concrete.
  double axial_force() const { return force; }
  // (force * e_start, force * e_end): the moments of the eccentric anchors.
  std::pair<double, double> end_moments() const;
  // Transverse line load along local +y that balances the curvature on a bar
  // of the given length (-8 P sag / L^2); 0 when length <= 0.
  double balancing_udl(double length) const;
  // Slopes (e'(0), e'(L)) per unit length; (0, 0) when length <= 0.  The
  // anchors' transverse kicks +P e'(0) and -P e'(L) close the equilibrium of
  // the balancing load.
  std::pair<double, double> anchor_tangents(double length) const;
  // The balancing load as a load record: one BarUniform in the Local frame on
  // the tendon's bar, wy = balancing_udl(length), no end actions.
  Load balancing_load(double length) const;
};

}  // namespace vlx_model::prestress
