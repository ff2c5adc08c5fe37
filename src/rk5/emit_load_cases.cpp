// The load-case block of a converted script: one `lcK` variable per case of
// the model, one call per load, in the model's order.
#include <cmath>
#include <optional>
#include <string_view>

#include "base/panic.hpp"
#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"
#include "rk5/emit_script.hpp"

namespace vlx_rk5 {

namespace {

using namespace vlx_model;

// Self weight is written at the gravity of the mass-bearing materials (those
// with a density), so the weight the script applies is the density times the
// gravity the deck meant, times the factor a combined-load case put on it.  Consecutive values that differ make the weight of
// some bars approximate: the script says so.
struct Gravity {
  double reference = 9.81;
  bool rescale = false;
  bool disagree = false;
};

Gravity gravity_of(const Model& model) {
  Gravity g;
  std::optional<double> previous;
  for (const auto& mat : model.materials) {
    if (!mat.rho) continue;
    const double v = mat.g_dyn;
    if (!previous) {
      g.reference = v;
      g.rescale = true;
    } else if (std::abs(*previous - v) > 1e-12 * std::max(std::abs(*previous), 1.0)) {
      g.disagree = true;
    }
    previous = v;
  }
  return g;
}

const char* flag(bool b) { return b ? "True" : "False"; }

struct Writer {
  std::string& s;
  std::string lc;  // "lcK"

  void open(const char* method, const char* ref, Id id) {
    s += lc;
    s += '.';
    s += method;
    s += '(';
    s += ref;
    append_id(s, id);
    s += ']';
  }
  void kw(const char* key, double v) {
    s += ", ";
    s += key;
    s += '=';
    append_py_float(s, v);
  }
  void kw_text(const char* key, const std::string& text) {
    s += ", ";
    s += key;
    s += '=';
    s += text;
  }
  void frame(LoadFrame f) {
    s += ", local=";
    s += flag(f == LoadFrame::Local);
    s += ", projected=";
    s += flag(f == LoadFrame::Projected);
  }
  void close() { s += ")\n"; }
};

constexpr const char* kBar = "bars[";
constexpr const char* kNode = "nodes[";

// The node or bar a load acts on: none for self weight.
std::pair<const char*, Id> target_of(const Load& load) {
  return std::visit(
      [](const auto& l) -> std::pair<const char*, Id> {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, NodalForce> || std::is_same_v<T, SupportDisp>) return {"node", l.node};
        else if constexpr (std::is_same_v<T, SelfWeight>) return {nullptr, 0};
        else return {"bar", l.bar};
      },
      load);
}

// `var.self_weight(gx=..., gy=..., gz=...` without its closing parenthesis.
void self_weight_call(Writer& w, const Gravity& g, double gx, double gy, double gz) {
  // The vector's length over the POIDS gravity is the factor of the
  // combined cases that carried it here: it is kept, only the gravity
  // itself moves to the reference.
  if (g.rescale && g.reference != kPoidsGravity) {
    gx = gx / kPoidsGravity * g.reference, gy = gy / kPoidsGravity * g.reference,
    gz = gz / kPoidsGravity * g.reference;
  }
  if (g.disagree)
    w.s += "# NOTE: mass-bearing materials disagree on g_dyn; self_weight uses g_dyn=" + py_float(g.reference) +
           " -- the static self-weight of bars with a different g_dyn is approximate (split the load case per "
           "material if exactness is needed).\n";
  w.s += w.lc + ".self_weight(gx=" + py_float(gx);
  w.kw("gy", gy), w.kw("gz", gz);
}

void write_load(Writer& w, const Load& load, const Gravity& g) {
  std::visit(
      [&](const auto& l) {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, NodalForce>) {
          w.open("nodal_force", kNode, l.node);
          w.kw("fx", l.fx), w.kw("fy", l.fy), w.kw("fz", l.fz);
          w.kw("mx", l.mx), w.kw("my", l.my), w.kw("mz", l.mz);
        } else if constexpr (std::is_same_v<T, BarUniform>) {
          w.open("bar_uniform", kBar, l.bar);
          w.kw("wx", l.wx), w.kw("wy", l.wy), w.kw("wz", l.wz);
          w.frame(l.frame);
        } else if constexpr (std::is_same_v<T, BarLinear>) {
          w.open("bar_linear", kBar, l.bar);
          w.kw("wx1", l.wx1), w.kw("wy1", l.wy1), w.kw("wz1", l.wz1);
          w.kw("wx2", l.wx2), w.kw("wy2", l.wy2), w.kw("wz2", l.wz2);
          w.frame(l.frame);
          // NaN bounds compare false: such a load is written with its range.
          if (!(l.x1 <= 1e-12 && l.x2 >= 0.999999999999)) w.kw("x1", l.x1), w.kw("x2", l.x2);
        } else if constexpr (std::is_same_v<T, BarParabolic>) {
          w.open("bar_parabolic", kBar, l.bar);
          w.kw("wx0", l.wx0), w.kw("wy0", l.wy0), w.kw("wz0", l.wz0);
          w.kw("wxm", l.wxm), w.kw("wym", l.wym), w.kw("wzm", l.wzm);
          w.kw("wx1", l.wx1), w.kw("wy1", l.wy1), w.kw("wz1", l.wz1);
          w.frame(l.frame);
        } else if constexpr (std::is_same_v<T, ImposedStrain>) {
          w.open("imposed_strain", kBar, l.bar);
          w.kw("eps_x", l.eps_x), w.kw("kappa_x", l.kappa_x), w.kw("kappa_y", l.kappa_y), w.kw("kappa_z", l.kappa_z);
        } else if constexpr (std::is_same_v<T, ImposedStrainLinear>) {
          w.open("imposed_strain_linear", kBar, l.bar);
          w.kw("x1", l.x1), w.kw("x2", l.x2);
          w.kw_text("e1", py_list(l.e1)), w.kw_text("e2", py_list(l.e2));
        } else if constexpr (std::is_same_v<T, ImposedStrainParabolic>) {
          w.open("imposed_strain_parabolic", kBar, l.bar);
          w.kw_text("e0", py_list(l.e0)), w.kw_text("emid", py_list(l.emid)), w.kw_text("e1", py_list(l.e1));
        } else if constexpr (std::is_same_v<T, Dislocation>) {
          w.open("dislocation", kBar, l.bar);
          w.kw("at", l.at);
          w.kw_text("jump", py_list(l.jump));
        } else if constexpr (std::is_same_v<T, ShearDislocation>) {
          w.open("shear_dislocation", kBar, l.bar);
          w.kw("at", l.at), w.kw("vy", l.vy), w.kw("vz", l.vz);
        } else if constexpr (std::is_same_v<T, SupportDisp>) {
          static constexpr std::string_view kKeys[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
          w.open("support_disp", kNode, l.node);
          w.s += ", ";
          const auto items = py_optional_kwargs(l.d, kKeys);
          for (size_t k = 0; k < items.size(); ++k) {
            if (k) w.s += ", ";
            w.s += items[k];
          }
        } else if constexpr (std::is_same_v<T, Thermal>) {
          w.open("thermal", kBar, l.bar);
          w.kw("dt", l.dt), w.kw("gy", l.gy), w.kw("gz", l.gz);
        } else if constexpr (std::is_same_v<T, SelfWeight>) {
          self_weight_call(w, g, l.gx, l.gy, l.gz);
        } else if constexpr (std::is_same_v<T, BarConcentrated>) {
          w.open("bar_concentrated", kBar, l.bar);
          w.kw("at", l.at), w.kw("fx", l.fx), w.kw("fy", l.fy), w.kw("fz", l.fz);
          w.frame(l.frame);
        } else if constexpr (std::is_same_v<T, BarForceFlow>) {
          // Only a phasing's tendon loads make one, never a load case.
          vlx_base::panic("a legacy deck's load case holds a tendon force varying along its bar");
        } else {
          static_assert(std::is_same_v<T, BarWindLoad>);
          // Only Model.wind_loadcase makes one; a legacy deck has no wind case.
          vlx_base::panic("a legacy deck's load case holds a load following the wind's pressure");
        }
        w.close();
      },
      load);
}

}  // namespace

void emit_load_cases(std::string& script, const Model& model, const BuiltIds& built) {
  if (model.load_cases.empty()) return;
  const Gravity g = gravity_of(model);
  for (size_t k = 0; k < model.load_cases.size(); ++k) {
    const LoadCase& c = model.load_cases[k];
    Writer w{script, "lc" + id_text(k)};
    script += w.lc + " = m.load_case(" + py_quoted(c.name ? *c.name : "case " + id_text(c.id)) + ")\n";
    for (const Load& l : c.loads) {
      const auto [kind, id] = target_of(l);
      if (kind && !(kind[0] == 'n' ? built.node(id) : built.bar(id))) {
        script += left_out_note("a load of " + w.lc + " on " + kind + " " + id_text(id), kind, id);
        continue;
      }
      write_load(w, l, g);
    }
    script += '\n';
  }
}

void emit_self_weight(std::string& script, const std::string& var, const Model& model, double gx, double gy,
                      double gz) {
  Writer w{script, var};
  self_weight_call(w, gravity_of(model), gx, gy, gz);
  w.close();
}

void emit_load_cases(std::string& script, const Model& model) { emit_load_cases(script, model, BuiltIds(model)); }

}  // namespace vlx_rk5
