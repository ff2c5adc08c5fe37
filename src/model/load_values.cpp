// Finiteness of the numbers of every load kind.
#include "model/load_values.hpp"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>

#include "text/format.hpp"

namespace vlx_model {

namespace {

// A non-finite number of a load: its argument name, the position in a
// strain vector when it is one, and the value.
struct Offence {
  // Points at a string literal or an entry of kDofNames, so it stays valid after the load is gone.
  const char* name;
  int component;  // -1 for a scalar argument
  double value;
};

using Named = std::initializer_list<std::pair<const char*, double>>;

// Takes the pairs in the order written at the call and stops at the first NaN or infinity, so that
// order decides which number a message names. The list lasts only for the call, which is enough
// because the Offence copies the name pointer and the value.
std::optional<Offence> scalar(Named values) {
  for (const auto& [name, v] : values)
    if (!std::isfinite(v)) return Offence{name, -1, v};
  return std::nullopt;
}

// Keeps the index of the first bad component: for {0, 0, NaN, infinity} it returns component 2 and
// never reaches the infinity.
std::optional<Offence> strain(const char* name, const Strain4& s) {
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(s[k])) return Offence{name, k, s[k]};
  return std::nullopt;
}

// The first non-finite number of a load, in argument order.  Built without
// any text, so the test costs nothing on the loads of every solve.
std::optional<Offence> offence(const Load& load) {
  // One generic lambda handles all the alternatives. The return type is spelled out because a
  // branch may return an Offence, an optional or nullopt, which would not deduce to one type.
  return std::visit(
      [](const auto& l) -> std::optional<Offence> {
        using L = std::decay_t<decltype(l)>;
        // if constexpr discards the branches of the other kinds at compile time, so each branch
        // can name fields that only its own record has.
        if constexpr (std::is_same_v<L, NodalForce>)
          return scalar({{"fx", l.fx}, {"fy", l.fy}, {"fz", l.fz}, {"mx", l.mx}, {"my", l.my}, {"mz", l.mz}});
        else if constexpr (std::is_same_v<L, BarUniform>)
          return scalar({{"wx", l.wx}, {"wy", l.wy}, {"wz", l.wz}});
        else if constexpr (std::is_same_v<L, BarLinear>)
          return scalar({{"wx1", l.wx1}, {"wy1", l.wy1}, {"wz1", l.wz1}, {"wx2", l.wx2}, {"wy2", l.wy2},
                         {"wz2", l.wz2}, {"x1", l.x1}, {"x2", l.x2}});
        else if constexpr (std::is_same_v<L, BarParabolic>)
          return scalar({{"wx0", l.wx0}, {"wy0", l.wy0}, {"wz0", l.wz0}, {"wxm", l.wxm}, {"wym", l.wym},
                         {"wzm", l.wzm}, {"wx1", l.wx1}, {"wy1", l.wy1}, {"wz1", l.wz1}});
        else if constexpr (std::is_same_v<L, ImposedStrain>)
          return scalar({{"eps_x", l.eps_x}, {"kappa_x", l.kappa_x}, {"kappa_y", l.kappa_y}, {"kappa_z", l.kappa_z}});
        else if constexpr (std::is_same_v<L, ImposedStrainLinear>) {
          // The abscissas are tested before the strains: if x2 and e1[0] are both NaN, x2 is the
          // one reported.
          if (auto o = scalar({{"x1", l.x1}, {"x2", l.x2}})) return o;
          if (auto o = strain("e1", l.e1)) return o;
          return strain("e2", l.e2);
        } else if constexpr (std::is_same_v<L, ImposedStrainParabolic>) {
          if (auto o = strain("e0", l.e0)) return o;
          if (auto o = strain("emid", l.emid)) return o;
          if (auto o = strain("e1", l.e1)) return o;
          return scalar({{"flow_c[0]", l.flow_c[0]}, {"flow_c[1]", l.flow_c[1]}, {"flow_c[2]", l.flow_c[2]}});
        } else if constexpr (std::is_same_v<L, Dislocation>) {
          if (auto o = scalar({{"at", l.at}})) return o;
          return strain("jump", l.jump);
        } else if constexpr (std::is_same_v<L, ShearDislocation>)
          return scalar({{"at", l.at}, {"vy", l.vy}, {"vz", l.vz}});
        else if constexpr (std::is_same_v<L, SupportDisp>) {
          // An absent component is not prescribed, so it is skipped before being dereferenced. The
          // DOF name takes the place of an argument name, and component -1 keeps an index out of
          // the message: an infinite d[5] is reported as rz.
          for (size_t k = 0; k < 6; ++k)
            if (l.d[k] && !std::isfinite(*l.d[k])) return Offence{kDofNames[k], -1, *l.d[k]};
          return std::nullopt;
        } else if constexpr (std::is_same_v<L, Thermal>)
          return scalar({{"dt", l.dt}, {"gy", l.gy}, {"gz", l.gz}});
        else if constexpr (std::is_same_v<L, SelfWeight>)
          return scalar({{"gx", l.gx}, {"gy", l.gy}, {"gz", l.gz}});
        else if constexpr (std::is_same_v<L, BarConcentrated>)
          return scalar({{"at", l.at}, {"fx", l.fx}, {"fy", l.fy}, {"fz", l.fz}});
        else if constexpr (std::is_same_v<L, BarForceFlow>)
          return scalar({{"scale", l.scale}, {"dir_y", l.dir_y}, {"dir_z", l.dir_z}});
        else
          return scalar({{"wx", l.wx}, {"wy", l.wy}, {"wz", l.wz}, {"mx", l.mx}, {"z1", l.along.z1}, {"z2", l.along.z2}});
      },
      load);
}

}  // namespace

// Looks the word up by variant index, so the table must follow the order of Load's alternatives:
// index 13, BarWindLoad, gives "wind_loadcase".
const char* load_method_name(const Load& l) {
  static constexpr const char* names[] = {"nodal_force",  "bar_uniform",      "bar_linear",
                                          "bar_parabolic", "imposed_strain",   "imposed_strain_linear",
                                          "imposed_strain_parabolic", "dislocation", "shear_dislocation",
                                          "support_disp",  "thermal",          "self_weight",
                                          "bar_concentrated", "wind_loadcase",
                                          "tendon_force_flow"};
  // Catches a missing or surplus entry, but not two entries in the wrong order, which would still
  // compile and swap the names.
  static_assert(std::size(names) == std::variant_size_v<Load>);
  return names[l.index()];
}

bool has_non_finite_value(const Load& load) { return offence(load).has_value(); }

std::optional<std::string> load_defect(const Load& load, const std::string& where) {
  const auto o = offence(load);
  if (!o) return std::nullopt;
  // Component 0 is a real strain entry, so only a negative value marks a scalar, printed without
  // brackets.
  if (o->component < 0)
    return vlx_text::format("{} ({}): {} = {} is not finite", where, load_method_name(load), o->name, o->value);
  // With `where` as "case 3" and a NaN in jump[1] of a Dislocation, the text starts "case 3
  // (dislocation): jump[1] = ".
  return vlx_text::format("{} ({}): {}[{}] = {} is not finite", where, load_method_name(load), o->name, o->component,
                          o->value);
}

}  // namespace vlx_model
