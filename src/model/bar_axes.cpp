/*
 * Turns two end points and a roll angle into a bar's length and unit local frame, or into nothing
 * when the ends nearly coincide. The entry points differ only in how they prepare the input: one
 * picks the ends from nodes and offsets, one snaps the roll outside spatial models. Both lead to
 * one construction, which takes the roll as cosine and sine so that snapped values reach it
 * exactly.
 */
#include "model/bar_axes.hpp"

#include <cmath>

#include "model/bar_chord.hpp"

namespace vlx_model {

namespace {

// The axes rolled by the angle whose cosine and sine are `cb` and `sb`.
std::optional<BarAxes> rolled_axes(const Vec3& origin, const Vec3& extremity, double cb, double sb) {
  const double dx = extremity.x - origin.x;
  const double dy = extremity.y - origin.y;
  const double dz = extremity.z - origin.z;
  const double L = chord_length(origin, extremity);
  if (L <= 0x1p-52) return std::nullopt;
  const double inv = 1.0 / L;
  const double x[3] = {dx * inv, dy * inv, dz * inv};

  // Global Z with its component along the bar removed.
  const double c = x[2];
  // The length n of this remainder is the sine of the bar's angle to the vertical. For x = (0.6,
  // 0, 0.8), t = (-0.48, 0, 0.36) and n = 0.6, so z0 = (-0.8, 0, 0.6) and y0 = (0, 1, 0).
  const double t[3] = {0.0 - c * x[0], 0.0 - c * x[1], 1.0 - c * x[2]};
  const double n = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);

  double y0[3], z0[3];
  if (n < 1e-9) {
    // Near-vertical: Z has no usable projection, anchor on global Y.
    y0[0] = 0.0, y0[1] = 1.0, y0[2] = 0.0;
    z0[0] = -x[2], z0[1] = 0.0, z0[2] = x[0];
  } else {
    z0[0] = t[0] / n, z0[1] = t[1] / n, z0[2] = t[2] / n;
    y0[0] = z0[1] * x[2] - z0[2] * x[1];
    y0[1] = z0[2] * x[0] - z0[0] * x[2];
    y0[2] = z0[0] * x[1] - z0[1] * x[0];
  }

  double y[3], z[3];
  for (int i = 0; i < 3; ++i) {
    // A quarter turn (cb = 0, sb = 1) gives y = z0 and z = -y0, so the frame keeps its handedness.
    y[i] = cb * y0[i] + sb * z0[i];
    z[i] = cb * z0[i] - sb * y0[i];
  }
  BarAxes a;
  a.length = L;
  a.x = {x[0], x[1], x[2]};
  a.y = {y[0], y[1], y[2]};
  a.z = {z[0], z[1], z[2]};
  return a;
}

}  // namespace

std::optional<BarAxes> bar_axes(const Vec3& origin, const Vec3& extremity, double beta) {
  return rolled_axes(origin, extremity, std::cos(beta), std::sin(beta));
}

std::optional<BarAxes> bar_axes(AnalysisOption option, const Vec3& origin, const Vec3& extremity, double beta) {
  double cb = std::cos(beta), sb = std::sin(beta);
  if (option != AnalysisOption::Spatiale) {
    // Both values are replaced together so that their squares still sum to 1: beta = pi gives
    // exactly (-1, 0), beta = -pi/2 exactly (0, -1).
    if (cosine_is_rounding(sb)) {
      sb = 0.0;
      cb = cb < 0.0 ? -1.0 : 1.0;
    } else if (cosine_is_rounding(cb)) {
      cb = 0.0;
      sb = sb < 0.0 ? -1.0 : 1.0;
    }
  }
  return rolled_axes(origin, extremity, cb, sb);
}

std::optional<BarAxes> flexible_axes(AnalysisOption option, const Vec3& p1, const Vec3& p2, const Bar& bar) {
  if (!offsets_differ(bar)) return bar_axes(option, p1, p2, bar.beta);
  return bar_axes(option, bar_end(p1, bar.ecc_or), bar_end(p2, bar.ecc_ex), bar.beta);
}

}  // namespace vlx_model
