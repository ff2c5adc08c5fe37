// The `Model` class object: docstring and the method table, concatenated from
// the families' runs in the fixed order of its members (a family's methods
// take their places where they were registered when the family came).
#include <span>
#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/cables/model_methods.hpp"
#include "py/dynamics/model_methods.hpp"
#include "py/io/model_methods.hpp"
#include "py/model/model.hpp"
#include "py/model/model_methods.hpp"
#include "py/nonlinear/model_methods.hpp"
#include "py/phasing/model_methods.hpp"
#include "py/sections/model_methods.hpp"
#include "py/statics/model_methods.hpp"
#include "py/traffic/model_methods.hpp"
#include "py/wind/model_methods.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

constexpr Lit kModelDoc =
    "Model(option=\"spatiale\")\n--\n\nA structural model built incrementally from Python (`vantelorix.Model`).";

// The runs in registration order; `dir(Model)` lists the methods in this order.
PyMethodDef* model_methods() {
  static std::vector<PyMethodDef> table = [] {
    const std::span<const PyMethodDef> runs[] = {
        model_record_methods(),
        traffic_carriageway_methods(),
        model_support_methods(),
        wind_load_methods(),
        model_mesh_methods(),
        io_stored_results_methods(),
        traffic_scattered_surface_methods(),
        nonlinear_buckling_mode_methods(),
        wind_response_methods(),
        statics_solve_methods(),
        nonlinear_support_methods(),
        model_soil_cap_methods(),
        nonlinear_capped_support_methods(),
        statics_fingerprint_methods(),
        cables_static_methods(),
        traffic_cable_influence_methods(),
        cables_form_methods(),
        nonlinear_newton_methods(),
        sections_fiber_methods(),
        phasing_methods(),
        dynamics_modal_methods(),
        nonlinear_buckling_load_methods(),
        model_warping_methods(),
        nonlinear_stability_methods(),
        statics_tangent_methods(),
        phasing_snapshot_methods(),
        dynamics_on_state_methods(),
        nonlinear_on_state_methods(),
        traffic_influence_on_state_methods(),
        dynamics_time_methods(),
        traffic_influence_methods(),
    };
    std::vector<PyMethodDef> t;
    for (auto run : runs) t.insert(t.end(), run.begin(), run.end());
    t.push_back({nullptr, nullptr, 0, nullptr});
    return t;
  }();
  return table.data();
}

}  // namespace

PyTypeObject* PyModel::py_type() {
  return class_object<PyModel>(
      {.name = "builtins.Model", .doc = kModelDoc.s, .methods = model_methods(), .tp_new = constructor<kModelDoc, model_new>});
}

}  // namespace vantelorix
