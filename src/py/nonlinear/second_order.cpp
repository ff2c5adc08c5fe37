// Second-order (P-Delta) analysis as a Python method and its result class.
// The iterations run without the interpreter lock; Ctrl-C between two of
// them raises KeyboardInterrupt.
#include "py/nonlinear/second_order.hpp"

#include "model/mesh_digest.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/statics/results.hpp"
#include <optional>

#include "py/binding/unlocked.hpp"
#include "py/nonlinear/nonlinear_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

using SecondOrderObj = Obj<PySecondOrderResults>;

// Each call clones the frame solution, so the `Results` handed out shares nothing with this object
// and two calls give two independent objects. The stored digest goes along, which ties the copy to
// the model that was solved. The third member starts empty.
PyObject* so_results(const PySecondOrderResults& self) {
  return wrap(PyResults{self.value.results.clone(), self.mesh_digest, {}});
}

PyObject* so_trace(const PySecondOrderResults& self) {
  // Builds a new list on each call, so a caller that edits it leaves the stored trace as it was. A
  // pair (0.5, 0.02) becomes the tuple `(0.5, 0.02)`, and an empty trace gives an empty list.
  return py_list(self.value.trace,
                 [](const std::pair<double, double>& p) { return py_tuple(py_f64(p.first), py_f64(p.second)); });
}

PyObject* so_iterations(const PySecondOrderResults& s) { return py_u64(s.value.iterations); }

// CPython's method descriptors keep pointing into this table, so it must have static storage and
// end with the all-null row.
PyMethodDef so_methods[] = {
    method_noargs<"results($self)\n--\n\n"
                  "A new `Results` holding a copy of the frame solution: one case (index 0), flagged\n"
                  "non-superposable, with the reactions corrected for the geometric stiffness.",
                  so_results>(),
    method_noargs<"trace($self)\n--\n\nThe `(rel_du, rel_res)` pair of every iteration, in order.", so_trace>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef so_getsets[] = {
    property<PySecondOrderResults, so_iterations>(
        "iterations", "The tangent factorizations performed (0 when no bar carries axial force: the linear solution)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* PySecondOrderResults::py_type() {
  return class_object<PySecondOrderResults>({.name = "builtins.SecondOrderResults",
                                             .doc = "A converged second-order (P-Delta) state (`vantelorix.SecondOrderResults`): the frame solution as a\n" "single-case `Results` plus the iteration trace.",
                                             .methods = so_methods, .getsets = so_getsets});
}

PyObject* model_solve_second_order(const PyModel& self, Args& a) {
  const uint64_t case_index = options_from(a, nonlinear_options::second_order_case).index.value;
  vlx_analysis::second_order::SecondOrderOptions o = options_from(a, nonlinear_options::second_order);
  // Set after `options_from`, so these two values replace whatever it returned. A Python caller
  // cannot change them.
  o.lambda_tol_rel = 1e-12;
  o.lambda_max = 1e12;
  // A stop seen between iterations is raised by without_gil (KeyboardInterrupt).
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return vlx_analysis::second_order::solve_second_order(self.model, case_index, o, stop);
  });
  // Errors are raised here, after `without_gil` has returned, because a Python exception may only
  // be set with the interpreter lock held. The digest below is computed only for a run that
  // succeeded.
  if (!r) raise_value_error(vlx_text::format("second-order analysis failed: {}", r.error().message()));
  return wrap(PySecondOrderResults{std::move(r).value(), vlx_model::mesh_digest(self.model)});
}

}  // namespace vantelorix
