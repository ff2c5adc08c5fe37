// Model.solve_nonlinear runs the co-rotational Newton without the
// interpreter lock, taking it back between iterations only to look for a
// pending signal (Ctrl-C stops the run with KeyboardInterrupt, the model
// unchanged); NonlinearResults reads the converged state.
#include "py/nonlinear/nonlinear.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/parsers.hpp"
#include "py/nonlinear/nonlinear_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

using ResultsObj = Obj<PyNonlinearResults>;
namespace corot = vlx_analysis::corot;

// The block of node `node`: the first entry of the node list with that id.
size_t node_block(const corot::NonlinearResults& r, int64_t node) {
  // Values are stored in `node_ids` order, six per node, so a node's block starts at six times its
  // position and not at six times its id: with ids 10, 20, 30, node 20 gives 6.
  for (size_t j = 0; j < r.node_ids.size(); ++j)
    if (r.node_ids[j] == node) return 6 * j;
  // Reached after the whole list has been searched, so an empty list ends here as well. The call
  // must not return, because no value follows it.
  raise_value_error(vlx_text::format("unknown node {}", node));
}

// One body serves both `node_disp` and `reaction`: `Field` selects the result vector at compile
// time, which works because both use the same layout of six values per node. For the third node
// and "dy" the entry is 12 + 1 = 13.
template <std::vector<double> corot::NonlinearResults::*Field>
PyObject* node_value(const PyNonlinearResults& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const size_t comp = dof_index(a.get<std::string>(1));
  const corot::NonlinearResults& r = self.results;
  return py_f64((r.*Field)[node_block(r, node) + comp]);
}

// Bar forces are kept as (id, forces) pairs, so the bar is found by a linear search on its id, and
// the caller gets a new Python list of its values.
PyObject* results_bar_force_local(const PyNonlinearResults& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  for (const auto& [id, f] : self.results.bar_forces)
    if (id == bar) return py_f64_list(f);
  raise_value_error(vlx_text::format("unknown bar {}", bar));
}

// Takes no bar id, unlike `bar_force_local`: it turns the stored pairs into tuples in their stored
// order, and an empty set gives an empty list.
PyObject* results_bar_deformations(const PyNonlinearResults& self) {
  return py_list(self.results.bar_deformations, [](const auto& e) {
    return py_tuple(py_i64(e.first), py_f64_list(e.second));
  });
}

PyObject* results_iterations(const PyNonlinearResults& r) { return py_u64(r.results.iterations); }
PyObject* results_residual_trace(const PyNonlinearResults& r) { return py_f64_list(r.results.residual_trace); }

// CPython finds the end of this table by its all-null entry, so a new method must be placed before
// it. The table has static storage because the type keeps pointing into it.
PyMethodDef results_methods[] = {
    method<"node_disp($self, node, dof)\n--\n\n"
           "Displacement component (`\"dx\"..\"rz\"`) of a node at the converged state; the rotation\n"
           "components are those of the node's total rotation vector.",
           node_value<&corot::NonlinearResults::displacements>>(),
    method<"reaction($self, node, dof)\n--\n\n"
           "Reaction component (`\"dx\"..\"rz\"`) of a node: the summed internal forces minus the nodal load\n"
           "(the support reaction at a blocked DOF, the remaining out-of-balance force elsewhere).",
           node_value<&corot::NonlinearResults::reactions>>(),
    method<"bar_force_local($self, bar)\n--\n\n"
           "The 12 local end forces of a bar in its co-rotated frame, `[N, Ty, Tz, Mx, My, Mz]` at the\n"
           "origin then the extremity; entry 6 is the axial force N, tension-positive.",
           results_bar_force_local>(),
    method_noargs<"bar_deformations($self)\n--\n\n"
                  "Every bar's natural deformations in model order: `(bar_id, [ubar, s1x, s1y, s1z, s2x, s2y, "
                  "s2z])`,\nthe chord elongation and the local rotation measures of both ends.",
                  results_bar_deformations>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef results_getsets[] = {
    property<PyNonlinearResults, results_iterations>("iterations", "Newton iterations over all substeps."),
    property<PyNonlinearResults, results_residual_trace>(
        "residual_trace",
        "Infinity norm of the residual at the start of every substep and after every accepted Newton step."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* PyNonlinearResults::py_type() {
  // No constructor is given here, unlike `SupportYieldCap`; the instances come from `wrap` at the
  // end of `model_solve_nonlinear`.
  return class_object<PyNonlinearResults>(
      {.name = "builtins.NonlinearResults",
       .doc = "The converged co-rotational equilibrium state from `Model.solve_nonlinear` (large displacements and\n"
              "rotations). Non-superposable by regime: it offers no combination surface.",
       .methods = results_methods,
       .getsets = results_getsets});
}

PyObject* model_solve_nonlinear(const PyModel& self, Args& a) {
  // The options are read while the interpreter lock is still held, since reading Python objects
  // needs it; the solve below then works on plain C++ values.
  const corot::NonlinearOptions o = options_from(a, nonlinear_options::solve);
  // A stop seen between iterations is raised by without_gil (KeyboardInterrupt).
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return corot::solve_nonlinear(self.model, o, stop);
  });
  // The lock is held again at this point, which raising a Python error requires. A failed solve
  // gives its message alone, with no partial result object.
  if (!r) raise_value_error(vlx_text::format("nonlinear analysis failed: {}", r.error().message()));
  // Moving the state into the wrapper spares a copy of the node and bar vectors.
  return wrap(PyNonlinearResults{std::move(r).value()});
}

}  // namespace vantelorix
