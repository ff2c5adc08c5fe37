// Test-only: the defaults of the engine's options structs as the bindings'
// option tables see them, so the Python tests can compare each with the
// default its registered signature shows.  Never installed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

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
#include "py/statics/statics_options.hpp"
#include "py/traffic/traffic_options.hpp"
#include "py/wind/wind_options.hpp"

namespace {

// Every option table of the module.
constexpr auto all_tables() {
  using namespace vantelorix;
  // Each table has its own type, so they are held in a tuple and walked at compile time; a table
  // left out of this list does not reach the Python tests. The order here is also the order in
  // which bindings first enter the resulting dict. Tables that share a qualname are merged into
  // one entry there.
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
                    dynamics_options::ps92,
                    dynamics_options::modal_analysis,
                    dynamics_options::modal_analysis_on_state,
                    dynamics_options::modal_analysis_full,
                    dynamics_options::select_modes_by_ratio,
                    dynamics_options::select_modes_each_direction,
                    dynamics_options::average_modal_damping,
                    dynamics_options::response_spectrum,
                    dynamics_options::response_spectrum_modal_damping,
                    dynamics_options::time_history_modal,
                    dynamics_options::time_history,
                    dynamics_options::seismic_force,
                    dynamics_options::hslm_resonance_sweep,
                    dynamics_options::consistent_line_mass_block,
                    dynamics_options::eccentric_point_mass,
                    dynamics_options::rayleigh_modal_ratio,
                    dynamics_options::ductility_demand,
                    dynamics_options::ductility_check,
                    dynamics_options::residual_displacement_settled,
                    traffic_options::influence_line,
                    traffic_options::influence_line_about,
                    traffic_options::influence_surface,
                    traffic_options::scattered_influence_surface,
                    traffic_options::cable_influence_about,
                    traffic_options::moving_load_extreme,
                    traffic_options::pattern_extreme,
                    traffic_options::lm1,
                    traffic_options::lm3,
                    traffic_options::lm3_with_lm1,
                    traffic_options::worst_placement_per_lane,
                    traffic_options::lm1_worst_placement,
                    traffic_options::lm1_en_worst_placement,
                    traffic_options::lm71,
                    traffic_options::lm3_vehicle_lane_extreme,
                    traffic_options::pattern_extreme_dynamic,
                    traffic_options::lm71_dynamic,
                    traffic_options::dynamic_factor,
                    traffic_options::lm2_class,
                    traffic_options::worst_placement,
                    traffic_options::add_carriageway,
                    traffic_options::carriageway_lm3,
                    traffic_options::carriageway_lm3_custom,
                    traffic_options::place_pattern,
                    traffic_options::convoy,
                    traffic_options::scattered_place_pattern,
                    traffic_options::scattered_convoy,
                    traffic_options::bc_convoy,
                    traffic_options::degressivity_weights,
                    statics_options::node_disp,
                    statics_options::reaction,
                    statics_options::bar_force_at,
                    statics_options::bar_disp_at,
                    statics_options::bed_reaction,
                    statics_options::generalized_stress_at,
                    statics_options::table,
                    statics_options::contrg_table,
                    statics_options::report_row,
                    model_options::model,
                    model_options::unilateral_support,
                    model_options::soil_spring,
                    model_options::bar_soil_plastic,
                    load_options::bar_uniform_frame,
                    load_options::bar_concentrated_frame,
                    load_options::bar_linear_frame,
                    load_options::bar_parabolic_frame,
                    load_options::stage_bar_uniform_frame,
                    load_options::stage_bar_concentrated_frame,
                    load_options::stage_bar_linear_frame,
                    load_options::stage_bar_parabolic_frame,
                    load_options::phase_bar_uniform_frame,
                    load_options::phase_bar_concentrated_frame,
                    fire_options::section_mesh,
                    fire_options::thermal_history,
                    fire_options::edge_bc_wall,
                    fire_options::edge_bc_gas,
                    fire_options::result_bar_force_at,
                    sections_options::fiber_hinge,
                    sections_options::fiber_mesh,
                    sections_options::bpel_els_limits,
                    sections_options::tau_admissible,
                    sections_options::shear_check,
                    sections_options::shear_report_row,
                    wind_options::field_peak,
                    wind_options::spectral_buffeting,
                    wind_options::spectral_buffeting_aeroelastic,
                    wind_options::temporal_wind_options,
                    wind_options::temporal_wind,
                    cables_options::initial_state_inner,
                    cables_options::uelm_inner,
                    cables_options::reglage_objective,
                    nonlinear_options::second_order_case,
                    nonlinear_options::buckling_modes,
                    nonlinear_options::buckling_loads,
                    nonlinear_options::lateral_torsional_buckling,
                    nonlinear_options::buckling_bisection_case,
                    nonlinear_options::ltb_uniform_moment,
                    phasing_options::concrete_cement,
                    phasing_options::timeline_pretension,
                    phasing_options::activate,
                    phasing_options::deactivate,
                    phasing_options::activate_placed,
                    phasing_options::jack,
                    phasing_options::place_hinge,
                    phasing_options::replace_hinge,
                    phasing_options::creep_phasing,
                    phasing_options::creep_phasing_auto,
                    phasing_options::phasage_kernel,
                    phasing_options::phasage_envelope};
}

// The overloads below turn one default into a new Python reference, or return null with an error
// set. The field's static type picks the overload. Which of them are called depends on the fields
// in the tables, hence maybe_unused: a function local to this file that nobody calls would
// otherwise draw a warning.
[[maybe_unused]] PyObject* to_py(double v) { return PyFloat_FromDouble(v); }
// A separate overload keeps a flag a Python bool. Through a numeric overload it would arrive as 0
// or 1, which compares equal to False or True but has another type.
[[maybe_unused]] PyObject* to_py(bool v) { return PyBool_FromLong(v); }
// Needed for itself: a uint8_t would otherwise convert equally well to double, bool and the 64-bit
// integers, and the call would be ambiguous.
[[maybe_unused]] PyObject* to_py(uint8_t v) { return PyLong_FromUnsignedLong(v); }
// The unsigned conversion keeps values above the int64_t maximum positive.
[[maybe_unused]] PyObject* to_py(uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
[[maybe_unused]] PyObject* to_py(int64_t v) { return PyLong_FromLongLong(v); }
// The wrapper is dropped, so Python sees a plain int.
[[maybe_unused]] PyObject* to_py(vlx_py::CaseIndex v) { return PyLong_FromUnsignedLongLong(v.value); }
// The size is passed along, so an empty string gives an empty str and an embedded NUL is kept.
[[maybe_unused]] PyObject* to_py(const std::string& v) {
  return PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()), "strict");
}
// A nodal mass as the block the binding keeps.
PyObject* to_py(const vantelorix::dynamics_options::NodalMassArg& v);
// The container overloads are declared before any of them is defined because they call each other
// for nested types. Inside a template, a call on a std type finds only the overloads declared
// before that template, since argument-dependent lookup searches std and not this namespace.
// Without these lines a vector of tuples, for example, would not compile.
template <class T>
PyObject* to_py(const std::optional<T>& v);
template <class T>
PyObject* to_py(const std::vector<T>& v);
template <class... T>
PyObject* to_py(const std::tuple<T...>& v);
template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& v);

// An empty optional becomes None; a filled one is converted as its content, at any depth of
// nesting.
template <class T>
PyObject* to_py(const std::optional<T>& v) {
  // This tests for presence, not for the value: an optional holding false or 0.0 still goes on to
  // the next line. Py_RETURN_NONE gives a new reference, so callers can release the result like
  // any other.
  if (!v) Py_RETURN_NONE;
  return to_py(*v);
}

// A sequence as the binding reads it back: a vector as a list, a tuple or an
// array as a tuple.
template <class It>
PyObject* items_to_py(PyObject* seq, It first, It last, bool as_list) {
  // The callers pass the result of PyList_New or PyTuple_New straight in, so a failed allocation
  // is caught here for both, with the error already set.
  if (!seq) return nullptr;
  Py_ssize_t k = 0;
  for (; first != last; ++first, ++k) {
    PyObject* v = to_py(*first);
    // Releasing seq also releases the items stored so far. The slots not yet filled are still
    // null, which lists and tuples accept when they are destroyed.
    if (!v) {
      Py_DECREF(seq);
      return nullptr;
    }
    // The SET_ITEM macros take over the reference to v, so it is not released here. They check
    // neither the type nor the bounds: seq must be new, of the kind as_list says, and exactly as
    // long as the range.
    if (as_list) {
      PyList_SET_ITEM(seq, k, v);
    } else {
      PyTuple_SET_ITEM(seq, k, v);
    }
  }
  return seq;
}
template <class T>
PyObject* to_py(const std::vector<T>& v) {
  // The true must go with PyList_New, as it selects the list macro in items_to_py. An empty vector
  // gives an empty list.
  return items_to_py(PyList_New(static_cast<Py_ssize_t>(v.size())), v.begin(), v.end(), true);
}
template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& v) {
  // A fixed-size array becomes a tuple, so the flag is false to match PyTuple_New.
  return items_to_py(PyTuple_New(static_cast<Py_ssize_t>(N)), v.begin(), v.end(), false);
}
// The elements may have different types, so items_to_py, which walks one iterator range, cannot
// serve here; the elements are unpacked with std::apply instead.
template <class... T>
PyObject* to_py(const std::tuple<T...>& v) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(sizeof...(T)));
  if (!t) return nullptr;
  // Shared by all the steps of the fold below through the reference captures, so each element
  // lands in the next slot.
  Py_ssize_t k = 0;
  const bool ok = std::apply(
      [&](const auto&... x) {
        // A fold over &&: the lambda is called for one element after the other, left to right, and
        // the first false stops the rest. For a tuple (2.0, true) it stores slot 0, then slot 1.
        // An empty tuple makes the fold true and returns ().
        return ([&] {
          PyObject* o = to_py(x);
          if (!o) return false;
          PyTuple_SET_ITEM(t, k++, o);
          return true;
        }() && ...);
      },
      v);
  if (!ok) {
    // Frees the elements already stored together with the tuple; the error set by the failing
    // conversion is left in place for the caller.
    Py_DECREF(t);
    return nullptr;
  }
  return t;
}

// Goes through the tuple overload, so Python gets the pair (node, block), with the block converted
// by whichever overload its type selects.
PyObject* to_py(const vantelorix::dynamics_options::NodalMassArg& v) {
  return to_py(std::tuple{v.node, v.block});
}

// Adds one options table to out as {argument: default}. It builds a default options struct, reads
// each field from it through the table's getter and files the value under the argument's name.
// False means a Python error is set; out may then be partly filled and is dropped by the caller.
template <class T>
bool add_table(PyObject* out, const T& table) {
  // The defaults come from the struct's own initialisers, which is the point of the probe: a value
  // typed a second time here could drift away from them.
  const typename T::Struct s{};
  // A binding that fills two structs has two tables under its name.
  PyObject* d = PyDict_GetItemString(out, table.qualname);
  // The lookup returns a borrowed reference, and null when this qualname has not been seen yet.
  // When it has, the fields of this table are added to the dict already there.
  if (!d) {
    d = PyDict_New();
    // PyDict_SetItemString takes a reference of its own and does not consume ours, so d must be
    // released on both ways out.
    if (!d || PyDict_SetItemString(out, table.qualname, d) < 0) {
      // d may be null here, when PyDict_New itself failed.
      Py_XDECREF(d);
      return false;
    }
    // From here on out holds the only reference and d is borrowed, the same state as after a
    // successful lookup. The code below therefore never releases d.
    Py_DECREF(d);
  }
  return std::apply(
      [&](const auto&... f) {
        // The same short-circuiting fold as for tuples: fields are added in table order until one
        // fails.
        return ([&] {
          PyObject* v = to_py(f.get(s));
          if (!v) return false;
          // The dict keeps its own reference, so ours is released whether or not the store worked.
          // A name that occurs twice under one qualname keeps the value stored last.
          const int rc = PyDict_SetItemString(d, f.name, v);
          Py_DECREF(v);
          return rc == 0;
        }() && ...);
      },
      table.fields);
}

}  // namespace

// Builds a fresh dict on each call, so a test may change the result without affecting later calls.
PyObject* vlx_probe_option_defaults(PyObject*, PyObject*) {
  PyObject* out = PyDict_New();
  if (!out) return nullptr;
  // The fold visits the tables in the order of all_tables() and stops at the first failure, so no
  // Python call is made with an error already pending.
  const bool ok = std::apply([&](const auto&... t) { return (add_table(out, t) && ...); }, all_tables());
  if (!ok) {
    // Releasing out frees the inner dicts as well, since it holds the only references to them.
    Py_DECREF(out);
    return nullptr;
  }
  return out;
}
