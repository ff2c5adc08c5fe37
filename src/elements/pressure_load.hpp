// Loads that follow the wind's velocity pressure along a bar (the mean
// wind's drag and lift).  The pressure is not a polynomial along the bar: a
// power law has a branch point at the ground (q ~ z^2alpha), a logarithmic
// one at its roughness length, and the EN laws are held below z_min (a kink).
// Their integrals are taken by 8-point Gauss-Legendre on stretches cut at
// every kink and, about every singular point, each at most half its distance
// to it (the stretch that ends at one is 2^-40 of the bar long, its share far
// below rounding), which leaves them exact to rounding whatever the bar's
// length and position.
#pragma once
#include <array>
#include <vector>

#include "elements/area_load.hpp"
#include "elements/span_action.hpp"
#include "model/wind_pressure.hpp"

namespace vlx_elements {

// The abscissae strictly inside (0, 1), ascending, that cut the bar into
// such stretches, halving towards a singular point at most `max_depth`
// times.
std::vector<double> pressure_cuts(const vlx_model::PressureAlong& p, int max_depth = 40);

// The pressure along a bar with its cuts and its integrals over the whole
// bar, formed once: what a Pressure action follows, so that a read along the
// bar costs the rule on one stretch.
class PressureShape {
 public:
  explicit PressureShape(const vlx_model::PressureAlong& along);
  const vlx_model::PressureAlong& along() const { return along_; }
  double at(double xi) const { return along_.at(xi); }
  const std::vector<double>& cuts() const { return cuts_; }
  // (integral of q, integral of xi q) over [a, b], 0 <= a <= b <= 1.
  std::array<double, 2> over(double a, double b) const { return moments_.over(a, b); }

 private:
  vlx_model::PressureAlong along_;
  std::vector<double> cuts_;
  StretchMoments moments_;
};

// The force per unit length of a Pressure action at xi, local components,
// then its torque per unit length about local x.
std::array<double, 4> pressure_force_at(const SpanAction& a, double xi);

}  // namespace vlx_elements
