#include "model/absent_directions.hpp"

#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <variant>

#include "model/load_values.hpp"
#include "model/printed.hpp"
#include "text/format.hpp"

namespace vlx_model {

namespace {

// How far a local axis may lean off the option's directions: 1 in 10.
constexpr double kAbsentAxisLean = 0.1;

const char* option_dof_names(AnalysisOption option) {
  return option == AnalysisOption::Plane ? "dx, dy, rz" : "dz, rx, ry";
}

// Whether the unit direction d, a translation (`first` 0) or a rotation
// axis (`first` 3), leans off the option's directions: its part on the
// components the option leaves out exceeds 1/10 of its part on the others
// (beyond the rounding of a direction cosine).
bool axis_leans_off(AnalysisOption option, const Vec3& d, int first) {
  const double c[3] = {d.x, d.y, d.z};
  double absent = 0.0, present = 0.0;
  for (int k = 0; k < 3; ++k) (dof_active(option, first + k) ? present : absent) += c[k] * c[k];
  return std::sqrt(absent) > kAbsentAxisLean * std::sqrt(present) + 1e-12;
}

const Vec3& bar_local_axis(const BarAxes& axes, int k) { return k == 0 ? axes.x : k == 1 ? axes.y : axes.z; }

constexpr const char* kLocalAxisNames[3] = {"x", "y", "z"};

// The axes of a load's bar, asked for once and only when needed.
class AbsentDirectionAxes {
 public:
  explicit AbsentDirectionAxes(const LoadBarAxes& axes_of) : axes_of_(axes_of) {}
  // Whether local axis k of the bar leans off the option's directions, as a
  // translation (`first` 0) or a rotation axis (3); a bar without axes is
  // left to the checks that refuse it.
  bool leans_off(AnalysisOption option, int k, int first) {
    if (!asked_) axes_ = axes_of_(), asked_ = true;
    return axes_ && axis_leans_off(option, bar_local_axis(*axes_, k), first);
  }

 private:
  const LoadBarAxes& axes_of_;
  std::optional<BarAxes> axes_;
  bool asked_ = false;
};

// One station of a force given as three components, with their names.
struct AbsentForceStation {
  const char* names[3];
  double w[3];
};

std::optional<std::string> absent_force_fault(AnalysisOption option, AbsentDirectionAxes& axes, const char* method, Id bar,
                                       std::string_view who, LoadFrame frame,
                                       std::initializer_list<AbsentForceStation> stations) {
  for (const AbsentForceStation& s : stations)
    for (int k = 0; k < 3; ++k) {
      if (s.w[k] == 0.0) continue;
      if (frame != LoadFrame::Local) {
        // Global components (projected ones too): as a nodal force.
        if (dof_active(option, k)) continue;
        return vlx_text::format("{} on bar {} ({}) has a non-zero {} component ({}), which is inactive under {}",
                                method, bar, who, s.names[k], s.w[k], option_name(option));
      }
      // Along the bar's own axis: left as it is (see the header).
      if (k == 0 || !axes.leans_off(option, k, 0)) continue;
      return vlx_text::format(
          "{} on bar {} ({}) has a non-zero {} component ({}) along the bar's local {}, which lies off the "
          "directions {} has ({}): the model would drop what acts off them",
          method, bar, who, s.names[k], s.w[k], kLocalAxisNames[k], option_name(option), option_dof_names(option));
    }
  return std::nullopt;
}

std::optional<std::string> absent_bed_fault(AnalysisOption option, const BarAxes& axes, const Bar& bar, const SoilProps& p,
                                     const std::string& where) {
  struct Modulus {
    const char* name;
    double k;
    int axis;
    int first;  // 0: along the axis, 3: about it
  };
  const Modulus moduli[] = {{"kfx", p.kfx, 0, 0}, {"kfy", p.kfy, 1, 0}, {"kfz", p.kfz, 2, 0}, {"kmx", p.kmx, 0, 3}};
  for (const Modulus& m : moduli) {
    if (m.k == 0.0 || !axis_leans_off(option, bar_local_axis(axes, m.axis), m.first)) continue;
    return vlx_text::format(
        "bar {}: its Winkler bed{} has {} = {} {} the bar's local {}, which lies off the directions {} has ({}): "
        "the model would drop what acts off them; give the bed on an axis the model has, or use the spatial "
        "model",
        bar.id, where, m.name, m.k, m.first == 0 ? "along" : "about", kLocalAxisNames[m.axis], option_name(option),
        option_dof_names(option));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> bed_direction_fault(AnalysisOption option, const BarAxes& axes, const Bar& bar) {
  if (option == AnalysisOption::Spatiale) return std::nullopt;
  if (bar.soil)
    if (auto f = absent_bed_fault(option, axes, bar, *bar.soil, "")) return f;
  for (size_t k = 0; k < bar.soil_zones.size(); ++k)
    if (auto f = absent_bed_fault(option, axes, bar, bar.soil_zones[k].props, vlx_text::format(" (zone {})", k))) return f;
  return std::nullopt;
}

std::optional<std::string> load_direction_fault(AnalysisOption option, const LoadBarAxes& axes_of, const Load& load,
                                                std::string_view who) {
  if (option == AnalysisOption::Spatiale) return std::nullopt;
  const char* method = load_method_name(load);
  AbsentDirectionAxes axes(axes_of);
  return std::visit(
      [&](const auto& l) -> std::optional<std::string> {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, BarUniform>) {
          return absent_force_fault(option, axes, method, l.bar, who, l.frame, {{{"wx", "wy", "wz"}, {l.wx, l.wy, l.wz}}});
        } else if constexpr (std::is_same_v<L, BarLinear>) {
          return absent_force_fault(option, axes, method, l.bar, who, l.frame,
                             {{{"wx1", "wy1", "wz1"}, {l.wx1, l.wy1, l.wz1}},
                              {{"wx2", "wy2", "wz2"}, {l.wx2, l.wy2, l.wz2}}});
        } else if constexpr (std::is_same_v<L, BarParabolic>) {
          return absent_force_fault(option, axes, method, l.bar, who, l.frame,
                             {{{"wx0", "wy0", "wz0"}, {l.wx0, l.wy0, l.wz0}},
                              {{"wxm", "wym", "wzm"}, {l.wxm, l.wym, l.wzm}},
                              {{"wx1", "wy1", "wz1"}, {l.wx1, l.wy1, l.wz1}}});
        } else if constexpr (std::is_same_v<L, BarConcentrated>) {
          // The couples are the tendons' own, placed on the option's axes.
          return absent_force_fault(option, axes, method, l.bar, who, l.frame, {{{"fx", "fy", "fz"}, {l.fx, l.fy, l.fz}}});
        } else if constexpr (std::is_same_v<L, Thermal>) {
          // gy bends the bar about its local z, gz about its local y.
          const std::pair<const char*, double> gradients[] = {{"gy", l.gy}, {"gz", l.gz}};
          for (int g = 0; g < 2; ++g) {
            const auto& [name, value] = gradients[g];
            const int axis = g == 0 ? 2 : 1;
            if (value == 0.0 || !axes.leans_off(option, axis, 3)) continue;
            return vlx_text::format(
                "{} on bar {} ({}) has a non-zero gradient {} ({}), which bends the bar about its local {}, off the "
                "directions {} has ({}): the model would drop what acts off them",
                method, l.bar, who, name, value, kLocalAxisNames[axis], option_name(option), option_dof_names(option));
          }
          return std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      load);
}

}  // namespace vlx_model
