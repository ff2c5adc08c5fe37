// A tendon given as a 3-D polyline of passage points along a host bar: the
// concentrated deviation forces at its interior vertices and the bar loads
// that stand for them.
#pragma once
#include <vector>

#include "model/model.hpp"

namespace vlx_model::prestress {

// One interior vertex and the force the tendon presses onto the concrete there.
struct DeviationForce {
  Vec3 position;
  Vec3 force;
  bool operator==(const DeviationForce&) const = default;
};

struct CableTrace {
  Id bar = 0;
  std::vector<Vec3> points;  // host-bar local frame, x along the bar
  double force = 0.0;        // effective tendon force P
  bool operator==(const CableTrace&) const = default;

  // P (u_out - u_in) at each interior vertex, in point order; a segment of
  // zero length counts as a zero direction.  Empty below three points.
  std::vector<DeviationForce> deviation_forces() const;
  // Sum of the deviation forces, P (t_last - t_first); zero below two points.
  // With the anchor forces +P t_first and -P t_last it sums to zero.
  Vec3 total_deviation() const;
  // One Local-frame BarConcentrated per deviation force on a host bar of
  // length L, at (x - x_first) / L clamped to [0, 1]; empty when L <= 0 or
  // there is no point.
  std::vector<Load> equivalent_loads(double length) const;
};

}  // namespace vlx_model::prestress
