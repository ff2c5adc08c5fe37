// Local frame of a bar.
#include "elements/local_frame.hpp"

#include <cmath>

#include "model/bar_axes.hpp"

namespace vlx_elements {

// With the local axes as rows, the matrix takes global components to local ones and its transpose
// takes them back, which is the layout transform_to_global expects.
Mat3 LocalFrame::rotation() const {
  Mat3 r;
  r.row(0) = x.transpose();
  r.row(1) = y.transpose();
  r.row(2) = z.transpose();
  return r;
}

namespace {

// The element frame of the model's axes, or ZeroLength.
vlx_base::Result<LocalFrame, ElemError> element_frame_of_axes(const std::optional<vlx_model::BarAxes>& a) {
  // Absent axes become an error here, so the callers below need no test of their own.
  if (!a) return vlx_base::Err{ElemError{}};
  LocalFrame f;
  f.length = a->length;
  f.x = Vec3d(a->x.x, a->x.y, a->x.z);
  f.y = Vec3d(a->y.x, a->y.y, a->y.z);
  f.z = Vec3d(a->z.x, a->z.y, a->z.z);
  return f;
}

}  // namespace

vlx_base::Result<LocalFrame, ElemError> local_frame(const vlx_model::Vec3& origin,
                                                    const vlx_model::Vec3& extremity, double beta) {
  return element_frame_of_axes(vlx_model::bar_axes(origin, extremity, beta));
}

vlx_base::Result<LocalFrame, ElemError> local_frame(vlx_model::AnalysisOption option, const vlx_model::Vec3& origin,
                                                    const vlx_model::Vec3& extremity, double beta) {
  return element_frame_of_axes(vlx_model::bar_axes(option, origin, extremity, beta));
}

// Applies the transpose of rotation() to the local vector v. The index `first` is the DOF of the
// result's first component, so that first + c is the DOF tested for activity.
Vec3d to_global_on(vlx_model::AnalysisOption option, const LocalFrame& f, const Vec3d& v, int first) {
  Vec3d g;
  for (int c = 0; c < 3; ++c) {
    const bool clean = !vlx_model::dof_active(option, first + c);
    // A cosine is replaced by nought only if its DOF is inactive under the option and the model
    // counts it as rounding; otherwise its residue would leak a small value into that inactive
    // component. Active components keep their cosines unchanged.
    auto cos = [&](const Vec3d& axis) { return clean && vlx_model::cosine_is_rounding(axis[c]) ? 0.0 : axis[c]; };
    g[c] = v[0] * cos(f.x) + v[1] * cos(f.y) + v[2] * cos(f.z);
  }
  return g;
}

vlx_base::Result<LocalFrame, ElemError> flexible_frame(vlx_model::AnalysisOption option, const vlx_model::Vec3& p1,
                                                       const vlx_model::Vec3& p2, const vlx_model::Bar& bar) {
  return element_frame_of_axes(vlx_model::flexible_axes(option, p1, p2, bar));
}

// Cross product e x f, both in the same axes; no eccentricity gives no moment. For e = (0, 0, 2)
// and f = (3, 0, 0) the result is (0, 6, 0).
Vec3d arm_moment(const std::optional<vlx_model::Vec3>& ecc, const Vec3d& f) {
  if (!ecc) return Vec3d::Zero();
  const vlx_model::Vec3& e = *ecc;
  return Vec3d(e.y * f[2] - e.z * f[1], e.z * f[0] - e.x * f[2], e.x * f[1] - e.y * f[0]);
}

}  // namespace vlx_elements
