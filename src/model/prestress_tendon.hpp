// The tendon over one bar: three eccentricities and an effective force, a
// parabola, or a polyline through interior profile points; with the closed
// forms of its profile, anchor actions and the load-balancing loads that
// replace its curvature.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

#include "model/model.hpp"

namespace vlx_model::prestress {

// e(xi) = c0 + c1 xi + c2 xi^2 over [lo, hi], xi the relative abscissa.
struct EccentricityPiece {
  double lo = 0.0, hi = 1.0;
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  bool operator==(const EccentricityPiece&) const = default;
};

// Eccentricities are measured along the unit direction (dir_y, dir_z) of the
// bar's local y-z plane, local +y unless told otherwise; `force` is the
// compression the tendon delivers to the concrete.  Without `points` the
// profile is the parabola through the relative abscissae 0, 0.5 and 1.  With
// them it is the polyline through (0, e_start), the points (x, e) -- x the
// distance from the bar's origin along its flexible part -- and (L, e_end):
// straight between them, kinked at each; e_mid is then the polyline's value
// at L/2.
//
// Every action of the tendon is worked out in its own plane (the bar's axis
// and the direction): a transverse force along the direction and a couple
// about the normal n = x × d of that plane, which for d = +y is local z.
// `transverse` and `couple` carry them to local components, once for every
// consumer.
struct Tendon {
  Id bar = 0;
  double e_start = 0.0;
  double e_mid = 0.0;
  double e_end = 0.0;
  double force = 0.0;
  std::vector<std::pair<double, double>> points;
  double dir_y = 1.0;
  double dir_z = 0.0;
  bool operator==(const Tendon&) const = default;

  // The first fault of the points that needs no bar: a non-finite value, an
  // x not above 0 or not above the x before it; nothing without points.
  std::optional<std::string> points_fault() const;
  // The same, and on a bar of the given length: an x not below it, a piece
  // of the polyline shorter than kMinPieceRatio of the length, or an e_mid
  // off the polyline's value at L/2 (by more than the rounding of the
  // length, 1e-9 of the profile's largest eccentricity).
  std::optional<std::string> points_fault(double length) const;
  // The shortest piece of a polyline profile, as a fraction of the bar's
  // length.  Its kink forces grow as P de / dx and cancel each other to the
  // moments of the bar; below 1e-6 of the length the rounding of where they
  // act would show in the results (1e-9 of P e near 1e-7).
  static constexpr double kMinPieceRatio = 1e-6;
  // The profile in relative abscissae, piece by piece, on a bar of the given
  // length: the one parabola, or one straight piece between each two
  // consecutive vertices of the polyline.
  std::vector<EccentricityPiece> pieces(double length) const;
  // Eccentricity at relative abscissa xi on a bar of the given length (the
  // parabola needs none; the polyline's outer pieces extrapolate).
  double e_at(double xi, double length) const;

  // Whether the eccentricities run along local +y or -y (the tendon's plane
  // is the bar's local x-y plane).
  bool in_xy_plane() const { return dir_z == 0.0; }
  // A force f along the direction as local (fy, fz).
  std::pair<double, double> transverse(double f) const {
    return {dir_y == 0.0 ? 0.0 : f * dir_y, dir_z == 0.0 ? 0.0 : f * dir_z};
  }
  // A couple m about the plane's normal n = (0, -dir_z, dir_y) as local
  // (my, mz).
  std::pair<double, double> couple(double m) const {
    return {dir_z == 0.0 ? 0.0 : m * -dir_z, dir_y == 0.0 ? 0.0 : m * dir_y};
  }

  // Why the model cannot carry the tendon's direction, or nothing: a plane
  // model has no local z out of which an eccentricity could lie, and a
  // grillage would carry a slanted direction's z part only.
  std::optional<std::string> direction_fault(AnalysisOption option) const;
  // e_mid minus the mean of the end eccentricities.
  double sag() const;
  // Eccentricity at relative abscissa xi, extrapolated outside [0, 1].
  double e_at(double xi) const;
  // The anchor's axial compression on the concrete.
  double axial_force() const { return force; }
  // (force * e_start, force * e_end): the moments of the eccentric anchors.
  std::pair<double, double> end_moments() const;
  // Transverse line load along the direction that balances the parabola's
  // curvature on a bar of the given length (-8 P sag / L^2); 0 when
  // length <= 0.
  double balancing_udl(double length) const;
  // Slopes (e'(0), e'(L)) per unit length; (0, 0) when length <= 0.  The
  // anchors' transverse kicks +P e'(0) and -P e'(L) close the equilibrium of
  // the balancing loads.
  std::pair<double, double> anchor_tangents(double length) const;
  // The balancing load of the parabola as a load record: one BarUniform in
  // the Local frame on the tendon's bar, balancing_udl(length) along the
  // direction, no end actions.
  Load balancing_load(double length) const;
  // The balancing loads of the profile, no end actions: the parabola's
  // uniform load, or at each point of the polyline the force
  // P (e'_out - e'_in) along the direction (a Local BarConcentrated).
  std::vector<Load> balancing_loads(double length) const;
};

// The unit direction of (cy, cz), or why it is none: zero or not finite.
// (1, 0) comes back exactly.
vlx_base::Result<std::pair<double, double>, std::string> unit_direction(double cy, double cz);

}  // namespace vlx_model::prestress
