// Tendon eccentricity profiles through passage points: a chain of
// tangent-continuous parabolas, its small-slope limit, and the evaluations
// (eccentricity, slope, cumulative angular deviation) the loss chain and the
// tendon sampling read.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "model/prestress_tendon.hpp"

namespace vlx_model::prestress {

// Steepest |e'| a passage-point profile may reach: beyond it the small-slope
// idealisation stops holding and a full curvilinear trace is needed.
inline constexpr double kPassageSlopeLimit = 0.4;

// e(x) = a x^2 + b x + c on [x_start, x_end], x the abscissa of the passage
// points themselves (not measured from the piece start).
struct ProfilePiece {
  double x_start = 0.0;
  double x_end = 0.0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  bool operator==(const ProfilePiece&) const = default;

  double e(double x) const { return a * x * x + b * x + c; }
  double slope(double x) const { return 2.0 * a * x + b; }
};

struct PassageProfileError {
  enum class Kind { TooFewPoints, NotIncreasing, TooSteep };
  Kind kind = Kind::TooFewPoints;
  double slope = 0.0;  // the offending |e'| of TooSteep
  bool operator==(const PassageProfileError&) const = default;

  std::string message() const;
};

// (x, e) passage points, x along the bar, e along local +y.
using PassagePoints = std::vector<std::pair<double, double>>;

struct PassageProfile {
  // Never empty once built: n points give n - 2 contiguous pieces.
  std::vector<ProfilePiece> pieces;

  // The pieces through the points: the first parabola through the first
  // three points, then one parabola per further point, slope-continuous at
  // each joint; fails on fewer than 3 points, non-increasing abscissae or a
  // piece end steeper than kPassageSlopeLimit.
  static vlx_base::Result<std::vector<ProfilePiece>, PassageProfileError> piecewise(const PassagePoints& points);
  static vlx_base::Result<PassageProfile, PassageProfileError> from_points(const PassagePoints& points);

  // The piece that governs x: the first whose end is >= x, else the last (so
  // both sides extrapolate their outer parabola).
  const ProfilePiece& piece_at(double x) const;
  double e(double x) const { return piece_at(x).e(x); }
  double slope(double x) const { return piece_at(x).slope(x); }
  // Cumulative absolute angular deviation from the first passage point: the
  // friction angle of the loss chain.  Constant beyond the last point.
  double alpha(double x) const;
  // Abscissae of the first and last passage points.
  std::pair<double, double> x_range() const;
  // A parabolic tendon sampled at the start, middle and end of the profile's
  // span (which need not match the host bar's length).
  Tendon to_tendon(Id bar, double force) const;
};

}  // namespace vlx_model::prestress
