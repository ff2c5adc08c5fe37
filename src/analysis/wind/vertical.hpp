// The vertical a model's wind reads its heights along, the one home every
// wind analysis takes it from: global Z, but Y in a plane model, whose frame
// stands in the X-Y plane (its self weight acts along -Y, its piers are
// drawn up Y).  The profile's height, the vertical gust and the vertical
// coherence follow it.
#pragma once
#include <cstddef>

#include <optional>

#include "analysis/wind/bar_geometry.hpp"
#include "analysis/wind/wind_field.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

struct Vertical {
  size_t axis = 2;  // 1: global Y, 2: global Z

  Vec3 up() const { return axis == 1 ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0}; }
  double height(const Vec3& p) const { return p[axis]; }
  double height(const vlx_model::Vec3& p) const { return axis == 1 ? p.y : p.z; }
  // The model turned so that its vertical is Z (a plane model by +90 deg
  // about X: Y to Z, Z to -Y), and back.
  Vec3 turn(const Vec3& v) const { return axis == 1 ? Vec3{v[0], -v[2], v[1]} : v; }
  Vec3 unturn(const Vec3& v) const { return axis == 1 ? Vec3{v[0], v[2], -v[1]} : v; }
};

Vertical vertical_of(const vlx_model::Model& model);

// The wind frame of a bar (its geometry g, its roll beta) under the unit
// wind d, its section read as the same bar standing in a spatial model
// whose vertical is Z: a plane deck's section has its upper side up Y and
// meets a wind across the frame (along Z) at its own incidence, as the
// spatial deck meets a horizontal wind.  Directions in global components.
std::optional<WindFrame> wind_frame_of(const Vertical& vertical, const BarGeometry& g, double beta, const Vec3& d);

}  // namespace vlx_analysis::wind
