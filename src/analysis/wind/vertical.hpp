// The vertical a model's wind reads its heights along, the one home every
// wind analysis takes it from: global Z, but Y in a plane model, whose frame
// stands in the X-Y plane (its self weight acts along -Y, its piers are
// drawn up Y).  The profile's height, the vertical gust and the vertical
// coherence follow it.
#pragma once
#include <cstddef>

#include "analysis/wind/wind_field.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

struct Vertical {
  size_t axis = 2;  // 1: global Y, 2: global Z

  Vec3 up() const { return axis == 1 ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0}; }
  double height(const Vec3& p) const { return p[axis]; }
  double height(const vlx_model::Vec3& p) const { return axis == 1 ? p.y : p.z; }
};

Vertical vertical_of(const vlx_model::Model& model);

}  // namespace vlx_analysis::wind
