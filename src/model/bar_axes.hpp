// The local axes of a bar: the one home of how a bar's axes follow from its
// ends and its roll.  The element kernels build their frames on it, and
// validation reads it to tell which of the model's directions a bar's bed,
// gradient or local load acts along.
#pragma once
#include <optional>

#include "model/model.hpp"

namespace vlx_model {

// Length and unit local axes, in global components: x from the origin to the
// extremity, y and z across.
struct BarAxes {
  double length = 0.0;
  Vec3 x, y, z;
};

// Whether a direction cosine of a local axis is within rounding of zero: a
// plane bar rolled by beta = pi keeps sin pi = 1.2e-16 of global Z in its y
// axis, and a roll of 1e-12 rad is the rounding of an angle.
inline bool cosine_is_rounding(double c) { return c >= -1e-12 && c <= 1e-12; }

// The axes of the bar from `origin` to `extremity` rolled by `beta` (radians)
// about its axis.  With beta = 0, z is global Z projected normal to the bar
// and y = z x x; a bar within about 1e-9 rad of the vertical takes y = global
// Y and z = x x Y instead.  Nothing when the length is not above 2^-52.
std::optional<BarAxes> bar_axes(const Vec3& origin, const Vec3& extremity, double beta);

// The same for a bar of a model under `option`: a plane model or a grillage
// takes a roll whose sine or cosine is within rounding of zero as exact
// (beta = pi, pi/2, 1e-12), so that its axes have no cosine of rounding size
// on a component the model does not have.  A spatial model keeps the roll.
std::optional<BarAxes> bar_axes(AnalysisOption option, const Vec3& origin, const Vec3& extremity, double beta);

// The axes of a bar's flexible part, its end nodes at p1 and p2: between the
// bar ends its rigid offsets set (the nodes themselves when the offsets are
// equal, which only translate the node line).
std::optional<BarAxes> flexible_axes(AnalysisOption option, const Vec3& p1, const Vec3& p2, const Bar& bar);

}  // namespace vlx_model
