// Second-order (P-Delta) analysis as a Python method and its result class.
// The iterations run without the interpreter lock; Ctrl-C between two of
// them raises KeyboardInterrupt.
#include "py/second_order.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/results.hpp"
#include <optional>

#include "py/without_lock.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

using SecondOrderObj = Obj<PySecondOrderResults>;

// Runs a second-order solve on a model and hands the converged state to Python. The solve holds
// the model's read guard throughout but gives up the interpreter lock only around the engine call;
// it then raises or wraps the result. The accessors convert the stored state, and `results` clones
// the frame solution so that the new object does not share this one's.
PyObject* so_results(SecondOrderObj& self) {
  auto g = self.read();
  return wrap(PyResults{self.value.value.results.clone()});
}

PyObject* so_trace(SecondOrderObj& self) {
  auto g = self.read();
  return py_list(self.value.value.trace,
                 [](const std::pair<double, double>& p) { return py_tuple(py_f64(p.first), py_f64(p.second)); });
}

PyObject* so_iterations(const PySecondOrderResults& s) { return py_u64(s.value.iterations); }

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
  static ClassSlot slot;
  static ClassSpec spec = [] {
    ClassSpec s = class_spec<PySecondOrderResults>(
        "builtins.SecondOrderResults",
        "A converged second-order (P-Delta) state (`vantelorix.SecondOrderResults`): the frame solution as a\n"
        "single-case `Results` plus the iteration trace.");
    s.methods = so_methods;
    s.getsets = so_getsets;
    return s;
  }();
  return slot.get(spec);
}

// Arguments are read by position, with defaults for absent ones: case 0, 30 iterations, then the
// two tolerances. The two lambda settings are fixed here and cannot be set from Python.
PyObject* model_solve_second_order(ModelObj& self, Args& a) {
  // Held across the unlocked solve, when other Python threads may run and reach the same model.
  auto g = self.read();
  const uint64_t case_index = a.get_or<uint64_t>(0, 0);
  vlx_analysis::nonlinear::SecondOrderOptions o;
  o.max_iterations = a.get_or<uint64_t>(1, 30);
  o.tol_rel_du = a.get_or<double>(2, 1e-12);
  o.tol_rel_res = a.get_or<double>(3, 1e-10);
  o.lambda_tol_rel = 1e-12;
  o.lambda_max = 1e12;
  // Declared outside the block and filled inside it, so that the outcome outlives the unlocked
  // scope.
  std::optional<vlx_base::Result<vlx_analysis::nonlinear::SecondOrderResults, vlx_analysis::nonlinear::SecondOrderError>> r;
  {
    // Its scope ends before any error is raised or object built, since both need the interpreter
    // lock. The solver's callback goes through it to look for signals.
    WithoutLock unlocked;
    r.emplace(vlx_analysis::nonlinear::solve_second_order(self.value.model, case_index, o,
                                                          [&] { return unlocked.check_signals(); }));
  }
  // Tested before the general failure: the signal check has already set the Python error, and a
  // ValueError raised here would hide the KeyboardInterrupt.
  if (!*r && r->error().kind() == vlx_analysis::nonlinear::SecondOrderError::Kind::Interrupted) throw PyErrSet{};
  if (!*r) raise_value_error(vlx_text::format("second-order analysis failed: {}", r->error().message()));
  return wrap(PySecondOrderResults{std::move(*r).value()});
}

}  // namespace vantelorix
