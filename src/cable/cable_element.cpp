// Solve of the 3-D cable element: the planar catenary in the vertical plane
// through both anchors, turned into global forces.
#include "cable/cable_element.hpp"

#include <cmath>

namespace vlx_cable::element3 {

using vlx_base::Err;

// The horizontal run lh and the rise dZ reduce the anchors to the planar problem of
// kernel::solve_catenary, whose h and v1 are then turned back into global axes along e_h and Z.
// Kernel errors pass through unchanged.
vlx_base::Result<CableElementForces, CableError> solve_cable_element(
    const Vec3& p1, const Vec3& p2, const kernel::CableSolveOptions& options, double l0, double ea,
    double w) {
  static const char* const kNames[3] = {"p.x", "p.y", "p.z"};
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(p1[i]) || !std::isfinite(p2[i])) {
      return Err{CableError::non_finite(kNames[i])};
    }
  }
  const double dX = p2[0] - p1[0];
  const double dY = p2[1] - p1[1];
  const double dZ = p2[2] - p1[2];
  const double lh = std::hypot(dX, dY);
  const double c = std::hypot(lh, dZ);
  const double scale = std::fmax(c, l0);
  // Must come before the divisions by lh below: anchors one above the other define no horizontal
  // direction.
  if (lh <= 1e-12 * scale) return Err{CableError::vertical_chord(lh, scale)};

  auto planar = kernel::solve_catenary(options, lh, dZ, l0, ea, w);
  if (!planar.ok()) return Err{std::move(planar).error()};

  CableElementForces out;
  out.planar = std::move(planar).value();
  out.dxh = lh;
  out.e_h = {dX / lh, dY / lh, 0.0};
  out.e_n = {-out.e_h[1], out.e_h[0], 0.0};
  const double h = out.planar.h;
  const double v1 = out.planar.v1;
  out.f1 = {h * out.e_h[0], h * out.e_h[1], v1};
  // f1 + f2 is (0, 0, -w l0), the cable's weight: level anchors with w = 2 and l0 = 10 give v1 =
  // -10 and a vertical part of -10 at both ends.
  out.f2 = {-h * out.e_h[0], -h * out.e_h[1], -(v1 + w * out.planar.l0)};
  return out;
}

}  // namespace vlx_cable::element3
