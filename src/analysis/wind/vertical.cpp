/*
 * Picks a model's vertical from its analysis option and forms a bar's wind frame as if that
 * vertical were Z, turning points and wind in and the resulting directions back out.
 */
#include "analysis/wind/vertical.hpp"

#include "elements/local_frame.hpp"

namespace vlx_analysis::wind {

Vertical vertical_of(const vlx_model::Model& model) {
  return Vertical{model.option == vlx_model::AnalysisOption::Plane ? size_t{1} : size_t{2}};
}

std::optional<WindFrame> wind_frame_of(const Vertical& vertical, const BarGeometry& g, double beta, const Vec3& d) {
  if (vertical.axis == 2) return wind_frame(g.ex, g.ey, g.ez, d);
  // The bar's axes as the turned model draws them; its length is not zero
  // (the geometry was formed).
  const auto at = [&](const vlx_model::Vec3& p) {
    const Vec3 t = vertical.turn(Vec3{p.x, p.y, p.z});
    return vlx_model::Vec3{t[0], t[1], t[2]};
  };
  const auto fr = vlx_elements::local_frame(at(g.p1), at(g.p2), beta);
  if (!fr) return wind_frame(g.ex, g.ey, g.ez, d);
  const auto v = [](const vlx_elements::Vec3d& a) { return Vec3{a[0], a[1], a[2]}; };
  auto wf = wind_frame(v(fr->x), v(fr->y), v(fr->z), vertical.turn(d));
  if (!wf) return wf;
  // Only the three directions are turned back; alpha and yaw_factor are scalars that a rotation
  // leaves alone. Wind (0, 0, 1) went in as (0, -1, 0).
  wf->drag_dir = vertical.unturn(wf->drag_dir);
  wf->lift_dir = vertical.unturn(wf->lift_dir);
  wf->axis = vertical.unturn(wf->axis);
  return wf;
}

}  // namespace vlx_analysis::wind
