// Local frame of a bar.
#include "elements/local_frame.hpp"

#include <cmath>

#include "model/bar_chord.hpp"

namespace vlx_elements {

Mat3 LocalFrame::rotation() const {
  Mat3 r;
  r.row(0) = x.transpose();
  r.row(1) = y.transpose();
  r.row(2) = z.transpose();
  return r;
}

namespace {

// The frame rolled by the angle whose cosine and sine are `cb` and `sb`.
vlx_base::Result<LocalFrame, ElemError> rolled_frame(const vlx_model::Vec3& origin,
                                                     const vlx_model::Vec3& extremity, double cb, double sb) {
  const double dx = extremity.x - origin.x;
  const double dy = extremity.y - origin.y;
  const double dz = extremity.z - origin.z;
  const double L = vlx_model::chord_length(origin, extremity);
  if (L <= 0x1p-52) return vlx_base::Err{ElemError{}};
  const double inv = 1.0 / L;
  const Vec3d x(dx * inv, dy * inv, dz * inv);

  // Global Z with its component along the bar removed.
  const double c = x[2];
  const Vec3d t(0.0 - c * x[0], 0.0 - c * x[1], 1.0 - c * x[2]);
  const double n = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);

  Vec3d y0, z0;
  if (n < 1e-9) {
    // Near-vertical: Z has no usable projection, anchor on global Y.
    y0 = Vec3d(0.0, 1.0, 0.0);
    z0 = Vec3d(-x[2], 0.0, x[0]);
  } else {
    z0 = Vec3d(t[0] / n, t[1] / n, t[2] / n);
    y0 = Vec3d(z0[1] * x[2] - z0[2] * x[1], z0[2] * x[0] - z0[0] * x[2], z0[0] * x[1] - z0[1] * x[0]);
  }

  LocalFrame f;
  f.length = L;
  f.x = x;
  for (int i = 0; i < 3; ++i) {
    f.y[i] = cb * y0[i] + sb * z0[i];
    f.z[i] = cb * z0[i] - sb * y0[i];
  }
  return f;
}

}  // namespace

vlx_base::Result<LocalFrame, ElemError> local_frame(const vlx_model::Vec3& origin,
                                                    const vlx_model::Vec3& extremity, double beta) {
  return rolled_frame(origin, extremity, std::cos(beta), std::sin(beta));
}

vlx_base::Result<LocalFrame, ElemError> local_frame(vlx_model::AnalysisOption option, const vlx_model::Vec3& origin,
                                                    const vlx_model::Vec3& extremity, double beta) {
  double cb = std::cos(beta), sb = std::sin(beta);
  if (option != vlx_model::AnalysisOption::Spatiale) {
    if (cosine_is_rounding(sb)) {
      sb = 0.0;
      cb = cb < 0.0 ? -1.0 : 1.0;
    } else if (cosine_is_rounding(cb)) {
      cb = 0.0;
      sb = sb < 0.0 ? -1.0 : 1.0;
    }
  }
  return rolled_frame(origin, extremity, cb, sb);
}

Vec3d to_global_on(vlx_model::AnalysisOption option, const LocalFrame& f, const Vec3d& v, int first) {
  Vec3d g;
  for (int c = 0; c < 3; ++c) {
    const bool clean = !vlx_model::dof_active(option, first + c);
    auto cos = [&](const Vec3d& axis) { return clean && cosine_is_rounding(axis[c]) ? 0.0 : axis[c]; };
    g[c] = v[0] * cos(f.x) + v[1] * cos(f.y) + v[2] * cos(f.z);
  }
  return g;
}

vlx_base::Result<LocalFrame, ElemError> flexible_frame(vlx_model::AnalysisOption option, const vlx_model::Vec3& p1,
                                                       const vlx_model::Vec3& p2, const vlx_model::Bar& bar) {
  if (!vlx_model::offsets_differ(bar)) return local_frame(option, p1, p2, bar.beta);
  return local_frame(option, vlx_model::bar_end(p1, bar.ecc_or), vlx_model::bar_end(p2, bar.ecc_ex), bar.beta);
}

Vec3d arm_moment(const std::optional<vlx_model::Vec3>& ecc, const Vec3d& f) {
  if (!ecc) return Vec3d::Zero();
  const vlx_model::Vec3& e = *ecc;
  return Vec3d(e.y * f[2] - e.z * f[1], e.z * f[0] - e.x * f[2], e.x * f[1] - e.y * f[0]);
}

}  // namespace vlx_elements
