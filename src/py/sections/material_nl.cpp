// The fibre-bar list of a Model grows only by add_fiber_bar / add_fiber_hinge
// (every argument converted before anything is appended; the values are
// checked by the solve, not here).  solve_material_nl runs the substepped
// Newton without the interpreter lock and stops on Ctrl-C between substeps
// and iterations (KeyboardInterrupt, the model and its list unchanged).
#include "py/sections/material_nl.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/sections/fiber_laws.hpp"
#include "py/sections/sections_options.hpp"
#include "py/model/parsers.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace mn = vlx_fiber::matnl;
namespace fr = vlx_fiber::frame;

namespace {

// The converted bar, fibres and laws of both registration methods, in
// argument order.
mn::FiberBarSpec spec_head(Args& a) {
  // Fills the bar id, fibres and laws from arguments 0 to 2 and leaves the station rule at its
  // default. Each caller has to set `rule.kind` before storing the spec.
  mn::FiberBarSpec s;
  s.bar = a.get<int64_t>(0);
  s.fibers = a.get<FiberList>(1).fibers;
  s.laws = a.get<LawTable>(2).laws;
  return s;
}

}  // namespace

PyObject* model_add_fiber_bar(PyModel& self, Args& a) {
  mn::FiberBarSpec s = spec_head(a);
  // The kind is set first, then apply_given works on the spec itself, laying the call's options
  // over what is already there. The hinge variant instead reads its options into a separate object
  // and copies `xi` out.
  s.rule.kind = fr::StationRule::Kind::GaussLobatto;
  apply_given(a, s, sections_options::fiber_bar);
  // Moving hands the fibre and law vectors to the model's list without copying them, so `s` must
  // not be read afterwards. No search for an earlier entry is made: two calls for the same bar
  // store two entries.
  self.fiber_bars.push_back(std::move(s));
  return py_none();
}

PyObject* model_add_fiber_hinge(PyModel& self, Args& a) {
  mn::FiberBarSpec s = spec_head(a);
  s.rule.kind = fr::StationRule::Kind::Concentrated;
  // The hinge length is a required positional argument, whereas `xi` comes from the options. A
  // call with 0.3 as the fourth argument and no `xi` stores hinge_length = 0.3 and the documented
  // default of 0.5.
  s.rule.hinge_length = a.get<double>(3);
  s.rule.xi = options_from(a, sections_options::fiber_hinge).xi;
  self.fiber_bars.push_back(std::move(s));
  return py_none();
}

PyObject* model_solve_material_nl(const PyModel& self, Args& a) {
  // Options are converted while the lock is still held. The solve then reads the model and its
  // fibre-bar list in place, by reference and without the lock, so both must stay unchanged until
  // it returns.
  const mn::MatNlOptions o = options_from(a, sections_options::material_nl);
  // A stop seen between iterations is raised by without_gil (KeyboardInterrupt).
  auto r = without_gil(
      [&](vlx_base::StopCheck& stop) { return mn::solve_material_nl(self.model, self.fiber_bars, o, stop); });
  if (!r) raise_value_error(vlx_text::format("material-NL analysis failed: {}", r.error().message()));
  // The converged state is moved into a new Python object that owns it; the model keeps no link to
  // it here.
  return wrap(PyMaterialNlResults{std::move(r).value()});
}

namespace {

// One body serves displacements and reactions: the template argument picks which vector of the
// results is read. Both vectors hold six components per node, in the order of `node_ids`.
template <std::vector<double> mn::MaterialNlResults::*Field>
PyObject* node_value(const PyMaterialNlResults& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  // The component name is converted before the node is searched, so a bad name is reported even
  // when the node is unknown too.
  const size_t comp = dof_index(a.get<std::string>(1));
  const mn::MaterialNlResults& r = self.results;
  // Node ids are labels, not positions, hence the scan. A node found at position j = 2 with
  // component 1 reads entry 6 x 2 + 1 = 13. The scan is linear in the number of nodes.
  for (size_t j = 0; j < r.node_ids.size(); ++j)
    if (r.node_ids[j] == node) return py_f64((r.*Field)[6 * j + comp]);
  raise_value_error(vlx_text::format("unknown node {}", node));
}

// Finds the entry by bar id, not by position, and raises for a bar that has none, such as one
// never made a fibre bar. The reference points into the results object, so the callers convert it
// to Python values at once.
template <class T>
const T& fiber_bar_entry(const std::vector<std::pair<int64_t, T>>& entries, int64_t bar) {
  for (const auto& [id, value] : entries)
    if (id == bar) return value;
  raise_value_error(vlx_text::format("unknown fiber bar {}", bar));
}

PyObject* results_bar_basic_force(const PyMaterialNlResults& self, Args& a) {
  return py_f64_list(fiber_bar_entry(self.results.basic_forces, a.get<int64_t>(0)));
}

PyObject* results_bar_section_states(const PyMaterialNlResults& self, Args& a) {
  // The plane lists theta_y before theta_z, but the resultants list mz before my. The items
  // therefore do not pair by position: mz is the moment that belongs to theta_z, and my the one
  // that belongs to theta_y.
  return py_list(fiber_bar_entry(self.results.section_states, a.get<int64_t>(0)), [](const mn::StationState& s) {
    return py_tuple(py_f64(s.xi), py_tuple(py_f64(s.plane.eps0), py_f64(s.plane.theta_y), py_f64(s.plane.theta_z)),
                    py_tuple(py_f64(s.resultants.n), py_f64(s.resultants.mz), py_f64(s.resultants.my)));
  });
}

PyObject* results_iterations(const PyMaterialNlResults& r) { return py_u64(r.results.iterations); }
PyObject* results_residual_trace(const PyMaterialNlResults& r) { return py_f64_list(r.results.residual_history); }

PyMethodDef results_methods[] = {
    method<"node_disp($self, node, dof)\n--\n\n"
           "Displacement component (`\"dx\"..\"rz\"`, any letter case) of a node at the converged state.",
           node_value<&mn::MaterialNlResults::u_full>>(),
    method<"reaction($self, node, dof)\n--\n\n"
           "Reaction component (`\"dx\"..\"rz\"`) of a node: the summed internal forces minus the nodal load,\n"
           "the support reaction at a blocked component.",
           node_value<&mn::MaterialNlResults::reactions>>(),
    method<"bar_basic_force($self, bar)\n--\n\n"
           "The basic forces `[N, T, Mz1, Mz2, My1, My2]` of a fibre bar: axial force, torque and the end\n"
           "moments; the moment about z along the bar is -Mz1 (1 - xi) + Mz2 xi.",
           results_bar_basic_force>(),
    method<"bar_section_states($self, bar)\n--\n\n"
           "The stations of a fibre bar in ascending xi, one tuple each:\n"
           "`(xi, (eps0, theta_y, theta_z), (n, mz, my))`, the strain plane and the section resultants.",
           results_bar_section_states>(),
    {nullptr, nullptr, 0, nullptr},
};

// The two whole-run quantities need no argument and are properties; whatever is looked up by node
// or bar is a method above.
PyGetSetDef results_getsets[] = {
    property<PyMaterialNlResults, results_iterations>("iterations", "Newton iterations over all substeps."),
    property<PyMaterialNlResults, results_residual_trace>(
        "residual_trace",
        "Largest residual component at the start of every substep and after every accepted Newton step\n"
        "(a new list on every read)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* PyMaterialNlResults::py_type() {
  return class_object<PyMaterialNlResults>(
      {.name = "builtins.MaterialNlResults",
       .doc = "The converged state of `Model.solve_material_nl`: displacements and reactions of every node, and\n"
              "per fibre bar its basic forces and the strain plane and resultants of each station.",
       .methods = results_methods,
       .getsets = results_getsets});
}

}  // namespace vantelorix
