// Mean-wind load case.  Each bar's section is looked up before its wind
// frame, so a bar parallel to the wind still needs one; heights are checked
// only for bars that take load.  A bar whose pressure is the same all along
// it (at one height, or where the profile is held) takes its drag and lift as
// a uniform load; the others a load that follows the pressure along them, as
// the torque of every bar.
#include "analysis/wind/mean_wind.hpp"

#include <cmath>
#include <map>

#include "analysis/wind/bar_geometry.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;

vlx_base::Result<vlx_model::LoadCase, WindError> mean_wind_loadcase(const vlx_model::Model& model,
                                                                    const WindField& field) {
  if (auto s = field.validate(); !s) return vlx_base::Err{s.error()};
  if (auto s = field.check_bars(model); !s) return vlx_base::Err{s.error()};
  const Vec3 d = *field.direction_unit();

  const NodePositions nodes = node_positions(model);
  const vlx_model::WindPressure pressure = field.pressure();

  vlx_model::LoadCase out;
  out.id = static_cast<vlx_model::Id>(field.case_id);
  out.name = field.case_name;
  for (const auto& bar : model.bars) {
    // The wind acts where the bar's loads act: on its flexible part.
    auto fr = flexible_geometry(nodes, bar);
    if (!fr) return vlx_base::Err{fr.error()};
    const vlx_model::Vec3 p1 = fr->p1, p2 = fr->p2;
    const AeroSection* sec = field.aero_for(bar.id);
    if (!sec) return vlx_base::Err{WindError::bar(K::BarWithoutSection, bar.id)};

    const Vec3 &ex = fr->ex, &ey = fr->ey, &ez = fr->ez;
    const auto wf = wind_frame(ex, ey, ez, d);
    if (!wf) continue;  // wind along the bar: no transverse force
    const double h = wf->yaw_factor, alpha = wf->alpha;
    const Vec3 &D = wf->drag_dir, &Lf = wf->lift_dir, &ax = wf->axis;

    const AeroCoeffs c = sec->coeffs_at(alpha);
    const double B = sec->b_ref;
    const double bound = min_height(field.profile);
    const auto q1 = field.velocity_pressure(p1.z);
    if (!q1) return vlx_base::Err{WindError::height_outside(bar.n1, p1.z, bound)};
    const auto q2 = field.velocity_pressure(p2.z);
    if (!q2) return vlx_base::Err{WindError::height_outside(bar.n2, p2.z, bound)};
    // Drag and lift per unit length and unit velocity pressure (global), and
    // the torque about the bar's own local x axis, which the wind frame may
    // have turned end for end.
    const double per_q = B * (h * h);
    Vec3 w{};
    for (size_t k = 0; k < 3; ++k) w[k] = (c.cd * D[k] + c.cl * Lf[k]) * per_q;
    const double along_x = ax[0] * ex[0] + ax[1] * ex[1] + ax[2] * ex[2];
    const double mx = c.cm * per_q * B * (along_x < 0.0 ? -1.0 : 1.0);
    const vlx_model::PressureAlong along{pressure, p1.z, p2.z};
    auto wind_load = [&](const Vec3& force) {
      vlx_model::BarWindLoad bw;
      bw.bar = bar.id;
      bw.wx = force[0], bw.wy = force[1], bw.wz = force[2];
      bw.mx = mx;
      bw.along = along;
      out.loads.emplace_back(bw);
    };
    if (!(p1.z == p2.z || pressure.constant_between(p1.z, p2.z))) {
      // The pressure changes along the bar: the load follows it, so that the
      // bar carries the resultant and the moment of the wind's pressure, and
      // every value read along it follows the profile.
      if (!(w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0 && mx == 0.0)) wind_load(w);
      continue;
    }
    const double qn1 = *q1 * (h * h), qn2 = *q2 * (h * h);

    const double fd1 = c.cd * qn1 * B, fl1 = c.cl * qn1 * B;
    const double fd2 = c.cd * qn2 * B, fl2 = c.cl * qn2 * B;
    Vec3 w1{}, w2{};
    for (size_t k = 0; k < 3; ++k) {
      w1[k] = fd1 * D[k] + fl1 * Lf[k];
      w2[k] = fd2 * D[k] + fl2 * Lf[k];
    }
    bool all_zero = true;
    for (size_t k = 0; k < 3; ++k) all_zero = all_zero && w1[k] == 0.0 && w2[k] == 0.0;
    if (!all_zero) {
      vlx_model::BarLinear bl;
      bl.bar = bar.id;
      bl.wx1 = w1[0], bl.wy1 = w1[1], bl.wz1 = w1[2];
      bl.wx2 = w2[0], bl.wy2 = w2[1], bl.wz2 = w2[2];
      bl.x1 = 0.0, bl.x2 = 1.0;
      bl.frame = vlx_model::LoadFrame::Global;
      out.loads.emplace_back(bl);
    }
    // The torque is a load along the bar too, so that the torque and the
    // twist read inside it are those of the distributed torque, and a bar
    // whose torsional rigidity varies takes its clamped end torques.
    if (mx != 0.0) wind_load(Vec3{});
  }
  return out;
}

}  // namespace vlx_analysis::wind
