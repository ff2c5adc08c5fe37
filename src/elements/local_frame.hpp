// The local frame of a bar: length and unit local axes in global components.
#pragma once
#include <optional>

#include "base/result.hpp"
#include "elements/elem_error.hpp"
#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_elements {

struct LocalFrame {
  double length = 0.0;
  Vec3d x = Vec3d::Zero();  // origin towards extremity
  Vec3d y = Vec3d::Zero();
  Vec3d z = Vec3d::Zero();

  // Rows are the local axes: local components = R * global components.
  Mat3 rotation() const;
};

// The global components of the local vector v along the axes of `f`, for a
// nodal force (`first` 0) or moment (`first` 3) of a model under `option`:
// on a component the model does not have, a direction cosine within
// rounding of zero adds nothing, so that a force the analysis makes from a
// bar's axes carries no rounding where the model would refuse any value.
Vec3d to_global_on(vlx_model::AnalysisOption option, const LocalFrame& f, const Vec3d& v, int first);

// Local axes of the bar from `origin` to `extremity` rolled by `beta` (radians)
// about its axis.  With beta = 0, z is global Z projected normal to the bar
// and y = z x x; a bar within about 1e-9 rad of the vertical takes y = global
// Y and z = x x Y instead.  Fails when the length is not above 2^-52.
vlx_base::Result<LocalFrame, ElemError> local_frame(const vlx_model::Vec3& origin,
                                                    const vlx_model::Vec3& extremity, double beta);

// The same for a bar of a model under `option`.  A plane model or a
// grillage takes a roll whose sine or cosine is within rounding of zero as
// exact (beta = pi, pi/2, 1e-12): its axes then have no cosine of rounding
// size on a component the model does not have, so its bars carry nothing
// there, as at beta = 0.  A spatial model keeps the roll as given.
vlx_base::Result<LocalFrame, ElemError> local_frame(vlx_model::AnalysisOption option, const vlx_model::Vec3& origin,
                                                    const vlx_model::Vec3& extremity, double beta);

// The axes and length of a bar's flexible part, its end nodes at p1 and p2:
// between the bar ends its rigid offsets set (the nodes themselves when the
// offsets are equal, which only translate the node line).  Every load,
// profile and value along a bar runs over this part; the element record
// holds the same frame.
vlx_base::Result<LocalFrame, ElemError> flexible_frame(vlx_model::AnalysisOption option, const vlx_model::Vec3& p1,
                                                       const vlx_model::Vec3& p2, const vlx_model::Bar& bar);

// The moment about its node of a force acting at a bar end: offset x force,
// zero without an offset (offsets are global components, node to bar end).
Vec3d arm_moment(const std::optional<vlx_model::Vec3>& ecc, const Vec3d& force);

}  // namespace vlx_elements
