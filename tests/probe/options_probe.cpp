// Test-only: the defaults of the engine's options structs as the bindings'
// option tables see them, so the Python tests can compare each with the
// default its registered signature shows.  Never installed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "py/binding/option_fields.hpp"
#include "py/cables/cables_options.hpp"
#include "py/dynamics/dynamics_options.hpp"
#include "py/fire/fire_options.hpp"
#include "py/io/io_options.hpp"
#include "py/model/load_options.hpp"
#include "py/model/model_options.hpp"
#include "py/nonlinear/nonlinear_options.hpp"
#include "py/phasing/phasing_options.hpp"
#include "py/sections/sections_options.hpp"
#include "py/wind/wind_options.hpp"

namespace {

// Every option table of the module.
constexpr auto all_tables() {
  using namespace vantelorix;
  return std::tuple{sections_options::solve_resultants,
                    load_options::phase_bar_uniform,
                    load_options::phase_nodal_force,
                    load_options::phase_self_weight,
                    load_options::phase_bar_concentrated,
                    load_options::nodal_force,
                    load_options::stage_nodal_force,
                    load_options::bar_uniform,
                    load_options::stage_bar_uniform,
                    load_options::thermal,
                    load_options::stage_thermal,
                    load_options::self_weight,
                    load_options::stage_self_weight,
                    load_options::bar_concentrated,
                    load_options::stage_bar_concentrated,
                    load_options::bar_linear,
                    load_options::stage_bar_linear,
                    load_options::bar_parabolic,
                    load_options::stage_bar_parabolic,
                    load_options::imposed_strain,
                    load_options::stage_imposed_strain,
                    load_options::shear_dislocation,
                    load_options::stage_shear_dislocation,
                    wind_options::profile_log,
                    wind_options::profile_en1991,
                    wind_options::field_,
                    wind_options::buffeting_station,
                    io_options::results_to_json,
                    model_options::material,
                    model_options::section,
                    model_options::warping_section,
                    model_options::bar,
                    model_options::bar_soil,
                    model_options::cable_element,
                    sections_options::material_nl,
                    sections_options::fiber_bar,
                    fire_options::newton,
                    phasing_options::concrete,
                    phasing_options::tendon_losses,
                    phasing_options::timeline_losses,
                    phasing_options::pretension_bond,
                    phasing_options::timeline_bond,
                    nonlinear_options::solve,
                    nonlinear_options::arc_length_trace,
                    nonlinear_options::ruin_load,
                    nonlinear_options::second_order,
                    nonlinear_options::buckling_bisection,
                    cables_options::cable_static,
                    cables_options::cable_static_about,
                    cables_options::initial_state,
                    cables_options::uelm,
                    cables_options::deck_camber,
                    cables_options::reglage,
                    dynamics_options::ec8_design,
                    dynamics_options::ps92};
}

[[maybe_unused]] PyObject* to_py(double v) { return PyFloat_FromDouble(v); }
[[maybe_unused]] PyObject* to_py(bool v) { return PyBool_FromLong(v); }
[[maybe_unused]] PyObject* to_py(uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
[[maybe_unused]] PyObject* to_py(int64_t v) { return PyLong_FromLongLong(v); }
[[maybe_unused]] PyObject* to_py(const std::string& v) {
  return PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()), "strict");
}
template <class T>
PyObject* to_py(const std::optional<T>& v) {
  if (!v) Py_RETURN_NONE;
  return to_py(*v);
}

template <class T>
bool add_table(PyObject* out, const T& table) {
  const typename T::Struct s{};
  // A binding that fills two structs has two tables under its name.
  PyObject* d = PyDict_GetItemString(out, table.qualname);
  if (!d) {
    d = PyDict_New();
    if (!d || PyDict_SetItemString(out, table.qualname, d) < 0) {
      Py_XDECREF(d);
      return false;
    }
    Py_DECREF(d);
  }
  return std::apply(
      [&](const auto&... f) {
        return ([&] {
          PyObject* v = to_py(f.get(s));
          if (!v) return false;
          const int rc = PyDict_SetItemString(d, f.name, v);
          Py_DECREF(v);
          return rc == 0;
        }() && ...);
      },
      table.fields);
}

}  // namespace

PyObject* vlx_probe_option_defaults(PyObject*, PyObject*) {
  PyObject* out = PyDict_New();
  if (!out) return nullptr;
  const bool ok = std::apply([&](const auto&... t) { return (add_table(out, t) && ...); }, all_tables());
  if (!ok) {
    Py_DECREF(out);
    return nullptr;
  }
  return out;
}
