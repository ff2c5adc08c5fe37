// Mean-wind load case.  Each bar's section is looked up before its wind
// frame, so a bar parallel to the wind still needs one; heights are checked
// only for bars that take load.  A bar whose pressure is the same all along
// it (at one height, or where the profile is held) takes its drag and lift as
// a uniform load; the others a load that follows the pressure along them, as
// the torque of every bar.
#include "analysis/wind/mean_wind.hpp"

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "analysis/wind/bar_geometry.hpp"
#include "analysis/wind/vertical.hpp"
#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;

namespace {

// Whether the unit direction v (a translation from `first` 0, a rotation
// axis from 3) has a part beyond rounding on a component the option leaves
// out.
bool leaves_model(vlx_model::AnalysisOption option, const Vec3& v, int first) {
  for (int c = 0; c < 3; ++c)
    if (!vlx_model::dof_active(option, first + c) && std::fabs(v[static_cast<size_t>(c)]) > 1e-12) return true;
  return false;
}

// Whether v has no part beyond rounding on the components the option keeps.
bool wholly_off(vlx_model::AnalysisOption option, const Vec3& v, int first) {
  for (int c = 0; c < 3; ++c)
    if (vlx_model::dof_active(option, first + c) && std::fabs(v[static_cast<size_t>(c)]) > 1e-12) return false;
  return true;
}

}  // namespace

vlx_base::Result<vlx_model::LoadCase, WindError> mean_wind_loadcase(const vlx_model::Model& model,
                                                                    const WindField& field, std::string* left_out) {
  // A plane frame or a grillage carries the wind's parts on its own
  // directions; what acts off them (a grillage's drag, a plane pier's lift
  // and torque) is left out, and named.
  const vlx_model::AnalysisOption option = model.option;
  const bool reduced = option != vlx_model::AnalysisOption::Spatiale;
  bool out_drag = false, out_lift = false, out_torque = false;
  // Whether some bar keeps a part of it (a sloping grillage beam keeps most
  // of its lift and torque): named "in part".
  bool part_drag = false, part_lift = false, part_torque = false;
  size_t out_bars = 0;
  std::optional<vlx_model::Id> out_first;
  if (auto s = field.validate(); !s) return vlx_base::Err{s.error()};
  if (auto s = field.check_bars(model); !s) return vlx_base::Err{s.error()};
  const Vec3 d = *field.direction_unit();

  const NodePositions nodes = node_positions(model);
  const vlx_model::WindPressure pressure = field.pressure();
  // Heights along the model's vertical: Y in a plane model.
  const Vertical vertical = vertical_of(model);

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

    const Vec3& ex = fr->ex;
    const auto wf = wind_frame_of(vertical, *fr, bar.beta, d);
    if (!wf) continue;  // wind along the bar: no transverse force
    const double h = wf->yaw_factor, alpha = wf->alpha;
    const Vec3 &D = wf->drag_dir, &Lf = wf->lift_dir, &ax = wf->axis;

    const AeroCoeffs c = sec->coeffs_at(alpha);
    const double B = sec->b_ref;
    const double bound = min_height(field.profile);
    const double z1 = vertical.height(p1), z2 = vertical.height(p2);
    const auto q1 = field.velocity_pressure(z1);
    if (!q1) return vlx_base::Err{WindError::height_outside(bar.n1, z1, bound)};
    const auto q2 = field.velocity_pressure(z2);
    if (!q2) return vlx_base::Err{WindError::height_outside(bar.n2, z2, bound)};
    // Drag and lift per unit length and unit velocity pressure (global), and
    // the torque about the bar's own local x axis, which the wind frame may
    // have turned end for end.
    const double per_q = B * (h * h);
    Vec3 w{};
    for (size_t k = 0; k < 3; ++k) w[k] = (c.cd * D[k] + c.cl * Lf[k]) * per_q;
    const double along_x = ax[0] * ex[0] + ax[1] * ex[1] + ax[2] * ex[2];
    double mx = c.cm * per_q * B * (along_x < 0.0 ? -1.0 : 1.0);
    // The parts the model does not carry: force components off its
    // translations, the torque about an axis off its rotations.
    std::array<bool, 3> keep{true, true, true};
    if (reduced) {
      const bool drag_off = c.cd != 0.0 && leaves_model(option, D, 0);
      const bool lift_off = c.cl != 0.0 && leaves_model(option, Lf, 0);
      const bool torque_off = mx != 0.0 && leaves_model(option, ex, 3);
      for (size_t k = 0; k < 3; ++k) keep[k] = vlx_model::dof_active(option, static_cast<int>(k));
      for (size_t k = 0; k < 3; ++k)
        if (!keep[k]) w[k] = 0.0;
      // A torque about an axis with a part on the model's rotations is kept:
      // the bar takes its part about them, as a force keeps its components
      // on the model's translations.
      if (torque_off && wholly_off(option, ex, 3)) mx = 0.0;
      if (drag_off || lift_off || torque_off) {
        out_drag = out_drag || drag_off;
        out_lift = out_lift || lift_off;
        out_torque = out_torque || torque_off;
        part_drag = part_drag || (drag_off && !wholly_off(option, D, 0));
        part_lift = part_lift || (lift_off && !wholly_off(option, Lf, 0));
        part_torque = part_torque || (torque_off && mx != 0.0);
        if (!out_first) out_first = bar.id;
        ++out_bars;
      }
    }
    const vlx_model::PressureAlong along{pressure, z1, z2};
    auto wind_load = [&](const Vec3& force) {
      vlx_model::BarWindLoad bw;
      bw.bar = bar.id;
      bw.wx = force[0], bw.wy = force[1], bw.wz = force[2];
      bw.mx = mx;
      bw.along = along;
      out.loads.emplace_back(bw);
    };
    if (!(z1 == z2 || pressure.constant_between(z1, z2))) {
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
      w1[k] = keep[k] ? fd1 * D[k] + fl1 * Lf[k] : 0.0;
      w2[k] = keep[k] ? fd2 * D[k] + fl2 * Lf[k] : 0.0;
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
  if (out_first && left_out) {
    std::string parts;
    const struct {
      bool on, part;
      const char* word;
    } named[] = {{out_drag, part_drag, "drag"}, {out_lift, part_lift, "lift"}, {out_torque, part_torque, "torque"}};
    size_t n = 0, total = static_cast<size_t>(out_drag) + out_lift + out_torque;
    for (const auto& [on, part, word] : named) {
      if (!on) continue;
      if (n > 0) parts += n + 1 == total ? " and " : ", ";
      parts += word;
      if (part) parts += " (in part)";
      ++n;
    }
    const std::string others =
        out_bars > 1 ? vlx_text::format(" and {} other bar{}", out_bars - 1, out_bars > 2 ? "s" : "") : "";
    *left_out = vlx_text::format(
        "wind: {} carries the parts of this wind that act on its directions ({}); the wind's {} on bar "
        "{}{} act{} off them and {} left out of the load case (the spatial model carries {})",
        option == vlx_model::AnalysisOption::Plane ? "the plane model" : "the grillage",
        option == vlx_model::AnalysisOption::Plane ? "dx, dy, rz" : "dz, rx, ry",
        parts, *out_first, others, total > 1 ? "" : "s", total > 1 ? "are" : "is", total > 1 ? "them" : "it");
  }
  return out;
}

vlx_base::Result<vlx_model::LoadCase, WindError> mean_wind_only_loadcase(const vlx_model::Model& model,
                                                                         const WindField& field) {
  // The field is checked whole first, so that a peak field's turbulence
  // model is refused as it is elsewhere.
  if (auto s = field.validate(); !s) return vlx_base::Err{s.error()};
  WindField mean = field;
  mean.turbulence.reset();
  return mean_wind_loadcase(model, mean);
}

}  // namespace vlx_analysis::wind
