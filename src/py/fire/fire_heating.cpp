// The heating of a section: each call builds its solver over the borrowed
// mesh and material and copied conditions, and drops it; a history is
// immutable and hands out copies of its fields.
#include "py/fire/fire_heating.hpp"

#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/sections/fiber_section.hpp"
#include "py/fire/fire_exposure.hpp"
#include "py/fire/fire_materials.hpp"
#include "py/fire/fire_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace msh = vlx_fiber::mesh;
namespace th = vlx_fire::thermal;
namespace transient = vlx_fire::transient;

namespace {

// A list (not a str) whose items are all objects of class R, copied out.
template <class R, class T, class F>
std::vector<T> copied_items(Args& a, size_t i, F&& take) {
  // The argument is taken unconverted because its items are wrapped objects, which are checked and
  // copied one at a time below.
  PyObject* o = a.raw(i);
  std::vector<T> out;
  try {
    check_list(o);
    for (auto& item : seq_items(o)) {
      if (item.get() == Py_None) {
        if constexpr (std::is_invocable_v<F, const R*>) {
          out.push_back(take(static_cast<const R*>(nullptr)));
          continue;
        }
      }
      // The borrow b lasts for one turn of the loop only, so take has to return a value that
      // stands on its own; a pointer into the Python object would outlive the borrow.
      auto b = borrow_instance<R>(item.get());
      out.push_back(take(&*b));
    }
  } catch (const PyErrSet&) {
    // The Python error is already set at this point. The note adds which argument was being read,
    // and the rethrow keeps the original exception type for the caller.
    add_processing_note(a.name(i));
    throw;
  }
  return out;
}

PyObject* history_dt(const PyThermalHistory& h) { return py_f64(h.history.dt); }
PyObject* history_n_steps(const PyThermalHistory& h) { return py_u64(h.history.n_steps); }
PyObject* history_substeps(const PyThermalHistory& h) { return py_u64(h.history.total_substeps); }
PyObject* history_num_samples(const PyThermalHistory& h) { return py_u64(h.history.samples.size()); }
// Entry i of this list is the time of the field that sample_field(i) returns. The list is built
// anew on each call, so changing it in Python leaves the history as it was.
PyObject* history_times(const PyThermalHistory& h) { return py_f64_list(h.history.sample_times_min); }
PyObject* history_final(const PyThermalHistory& h) { return py_f64_list(h.history.final_temps); }
PyObject* history_sample(const PyThermalHistory& h, Args& a) {
  const uint64_t i = a.get<uint64_t>(0);
  // The vector's own indexing is unchecked, so the bound must be tested first. With 3 retained
  // fields, 0 to 2 are valid and 3 is refused; there is no counting back from the end.
  if (i >= h.history.samples.size()) raise_value_error(vlx_text::format("sample {} out of range", i));
  return py_f64_list(h.history.samples[i]);
}

// The properties are single numbers, while the fields and times, which are converted to whole
// lists, are methods in the table below. The row of null pointers ends the table and must stay
// last.
PyGetSetDef history_props[] = {
    property<PyThermalHistory, history_dt>("dt", "The fixed outer step in seconds (0.0 when nothing was marched)."),
    property<PyThermalHistory, history_n_steps>("n_steps", "The outer steps marched (0 for a zero duration)."),
    property<PyThermalHistory, history_substeps>("total_substeps",
                                                 "The explicit sub-steps taken over all outer steps."),
    property<PyThermalHistory, history_num_samples>(
        "num_samples", "The number of retained fields, the initial and the final one included."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef history_methods[] = {
    method_noargs<"sample_times_min($self)\n--\n\nThe time in minutes of each retained field.", history_times>(),
    method_noargs<"final_temps($self)\n--\n\nThe temperature field (°C, one per fibre) at the end of the march.",
                  history_final>(),
    method<"sample_field($self, i)\n--\n\n"
           "Retained field `i` (0 is the initial field, `num_samples - 1` the final one).",
           history_sample>(),
    {nullptr, nullptr, 0, nullptr},
};

// Rebuilds the (y, z) tuples as engine points in the caller's order, which carries the orientation
// of the polygon: nothing here reverses a clockwise one. The mesh is then moved into a Python
// object that owns it, ready for the two heating functions.
PyObject* section_mesh_fn(Args& a) {
  const auto raw = a.get<std::vector<std::tuple<double, double>>>(0);
  const double spacing = a.get<double>(1);
  const double min_facet = options_from(a, fire_options::section_mesh).min_facet;
  std::vector<msh::Point> polygon;
  polygon.reserve(raw.size());
  for (const auto& [y, z] : raw) polygon.emplace_back(y, z);
  auto r = msh::FiberMesh::build_section(polygon, spacing, min_facet);
  // A mesh that could not be built leaves here as an exception, before value() is taken from the
  // result.
  if (!r.ok()) verr(r.error());
  return wrap(PyFiberMesh{std::move(r).value()});
}

// One explicit advance of a field, with a solver built for this call alone. To march further, the
// caller passes the returned field in again, with new edge conditions if the gas temperature has
// moved.
PyObject* thermal_step_fn(Args& a) {
  // The solver refers to the mesh and the material without copying them, so both handles must stay
  // alive as long as it does. Being declared before it, they are released after it.
  auto mesh = a.instance<PyFiberMesh>(0);
  auto material = a.instance<PyFireMaterial>(1);
  auto bcs = copied_items<PyEdgeBc, th::EdgeBc>(a, 2, [](const PyEdgeBc* b) { return b->bc; });
  // A private copy of the caller's list, left non-const because step overwrites it with the new
  // field. It is this vector, not the result of step, that is converted for the return value.
  auto temps = a.get<std::vector<double>>(3);
  const double dt = a.get<double>(4);
  auto solver = th::ThermalSolver::make(mesh->mesh, material->material, std::move(bcs));
  if (!solver) verr(solver.error());
  auto out = solver->step(temps, dt);
  // On failure the exception leaves before temps is converted, so no partly advanced field reaches
  // the caller.
  if (!out) verr(out.error());
  PyObject* field = py_f64_list(temps);
  return py_tuple(field, py_u64(out->substeps));
}

// Runs a whole heating in one call: pairs each edge's curve with its resistance, lets the engine
// march, and moves the result into an immutable history. Unlike the single step, which takes
// seconds, the duration here is in minutes.
PyObject* thermal_history_fn(Args& a) {
  auto mesh = a.instance<PyFiberMesh>(0);
  auto material = a.instance<PyFireMaterial>(1);
  auto curves = copied_items<PyExposureCurve, std::optional<vlx_fire::curves::ExposureCurve>>(
      a, 2, [](const PyExposureCurve* c) {
        // A None in the list arrives as a null pointer and becomes an empty optional, which stands
        // for an adiabatic edge. The position is kept, so such an edge still needs its entry in
        // the resistances: [curve, None] goes with [0.1, 0.0].
        return c ? std::optional<vlx_fire::curves::ExposureCurve>(c->curve) : std::nullopt;
      });
  const auto resistances = a.get<std::vector<double>>(3);
  // Three doubles in a row, passed on in the same order to solve_thermal_history; the compiler
  // would not notice an exchange of two of them.
  const double emissivity = a.get<double>(4), t0 = a.get<double>(5), minutes = a.get<double>(6);
  const uint64_t max_samples = options_from(a, fire_options::thermal_history).max_samples;
  // The loop below indexes both vectors with the count of the curves, so a shorter resistance list
  // would be read past its end. Four curves with three resistances are refused; two empty lists
  // pass this test and go on to the engine.
  if (curves.size() != resistances.size())
    raise_value_error("edge_curves and edge_resistances must have the same length");
  std::vector<transient::EdgeExposure> exposures;
  exposures.reserve(curves.size());
  // Each curve is moved out of its slot, so curves must not be read after this loop.
  for (size_t k = 0; k < curves.size(); ++k) exposures.push_back({std::move(curves[k]), resistances[k]});
  auto h = transient::solve_thermal_history(mesh->mesh, material->material, exposures, emissivity, t0, minutes,
                                     static_cast<size_t>(max_samples));
  // Has to raise before the history is moved out on the next line.
  if (!h) verr(h.error());
  return wrap(PyThermalHistory{std::move(*h)});
}

// As these objects are referred to by the Python functions made from them, they live for the whole
// program instead of being built on request.
PyMethodDef thermal_step_method = function<
    "fire_thermal_step(mesh, material, edge_bcs, temps, dt)\n--\n\n"
    "Advances the temperature field `temps` (°C, one per fibre of `mesh`) by `dt` seconds under one `EdgeBc`\n"
    "per polygon edge, in explicit sub-steps within 0.9 times the stable step of the current field; returns\n"
    "`(field, sub-steps)`. The caller's list is not changed.",
    thermal_step_fn>();
PyMethodDef section_mesh_method = function<
    "fire_section_mesh(polygon, spacing, min_facet=0.0)\n--\n\n"
    "The fibre mesh of a simple counter-clockwise `polygon` (list of `(y, z)`), convex or not, with germs on\n"
    "a grid of pitch `spacing`; a non-convex polygon is cut into triangles meshed apart, with no heat crossing\n"
    "the seams. Facets shorter than `min_facet` are culled.",
    section_mesh_fn>();
PyMethodDef thermal_history_method = function<
    "fire_thermal_history(mesh, material, edge_curves, edge_resistances, emissivity, initial_temp_c,\n"
    "duration_min, max_samples=64)\n--\n\n"
    "Heats `mesh` from a uniform `initial_temp_c` for `duration_min` minutes: each edge is exposed to its\n"
    "`ExposureCurve` (None: adiabatic) behind its protection resistance, with the common resultant\n"
    "`emissivity`. Between 1 and 8000 fixed outer steps (none for a zero duration); about `max_samples`\n"
    "intermediate fields are kept beside the initial and final ones.",
    thermal_history_fn>();

}  // namespace

// Only readers are registered, with no setter, which is what keeps a history unchanged after
// thermal_history_fn has filled it.
PyTypeObject* PyThermalHistory::py_type() {
  return class_object<PyThermalHistory>(
      {.name = "builtins.ThermalHistory",
       .doc = "The heating history of a section (`vantelorix.ThermalHistory`): the retained temperature fields\n"
              "with their times in minutes, the final field and the step counts. Made by `fire_thermal_history`.",
       .methods = history_methods,
       .getsets = history_props});
}

// Hands the file-local definitions to the code that registers them; the pointers refer to static
// objects and must not be freed.
PyMethodDef* fire_thermal_step_def() { return &thermal_step_method; }
PyMethodDef* fire_section_mesh_def() { return &section_mesh_method; }
PyMethodDef* fire_thermal_history_def() { return &thermal_history_method; }

}  // namespace vantelorix
