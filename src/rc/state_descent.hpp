// The section state by descent on the section's strain energy (private to
// the state solve): the search behind the Newton of `solve_state`, taken
// where that Newton loses the plane.
#pragma once
#include <vector>

#include "base/small_lu.hpp"
#include "base/stop.hpp"
#include "rc/state.hpp"

namespace vlx_rc::state_detail {

// The residual of resultants against the target: the largest component
// difference, each over its scale (NaN does not raise it).
struct Scaled {
  Action target;
  double scale[3];
  double operator()(const Vec3& s) const;
};

// The sup-tangent matrix of the points and the residual of the target,
// each component scaled by the target or by the sup-stiffness at a
// reference strain of 0.001, whichever is larger.
struct Measures {
  Mat3 k0{};
  Scaled residual;
};
Measures measures_of(const std::vector<Point>& pts, const Action& target);

// Whether a concrete point of the plane is past crushing (carrying nothing
// where the energy of the descent carries the plateau on).
bool crushed(const std::vector<Point>& pts, const Vec3& plane);

// The plane from (0, 0, 0) by descent; `k0` is the sup-tangent matrix.
// Refuses with NotConverged where no plane without crushed concrete carries
// the target.
vlx_base::Result<RcState, RcError> descend(const std::vector<Point>& pts, const Scaled& residual, const Mat3& k0,
                                           vlx_base::StopCheck& stop);

}  // namespace vlx_rc::state_detail
