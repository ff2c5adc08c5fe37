// Class objects of the flutter records and Model.flutter_speed.
#include "py/wind/flutter.hpp"

#include <Python.h>

#include <tuple>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/dynamics/modal.hpp"
#include "py/wind/wind_mean.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace wind = vlx_analysis::wind;

namespace {

// ---- AeroDerivatives ---------------------------------------------------------

constexpr Lit kDerivsDoc =
    "Self-excited aerodynamic derivatives of a deck section for the flutter search: a table of Scanlan\n"
    "derivatives H1*..H4*, A1*..A4* against the reduced frequency K = ωB/U (`AeroDerivatives.tabulated`),\n"
    "or the thin flat plate from Theodorsen's circulation function (`AeroDerivatives.flat_plate`). Heave\n"
    "is taken along the bar's lift direction and twist about the bar axis.";

// Builds the table first and validates it as a whole, since the ascending order of k is a property
// of the rows together. A refused table raises before any Python object is made.
PyObject* derivs_tabulated(Args& a) {
  using Row = std::tuple<double, double, double, double, double, double, double, double, double>;
  std::vector<wind::DerivativeRow> rows;
  for (const auto& r : a.get<std::vector<Row>>(0)) {
    // The nine values are passed on by position, k first, then the four H and the four A
    // derivatives; the tuple, this binding and the fields of `DerivativeRow` must keep the same
    // order.
    const auto& [k, h1, h2, h3, h4, a1, a2, a3, a4] = r;
    rows.push_back({k, h1, h2, h3, h4, a1, a2, a3, a4});
  }
  auto d = wind::AeroDerivatives::tabulated(std::move(rows));
  if (auto s = d.validate(); !s) wind_err(s.error());
  return wrap(PyAeroDerivatives{std::move(d)});
}
// No validation step here, as there are no caller's numbers to test.
PyObject* derivs_flat_plate(Args&) { return wrap(PyAeroDerivatives{wind::AeroDerivatives::flat_plate()}); }

// Static methods serve as the factories: the class object below is given no constructor, so the
// choice between table and flat plate is made by name. The all-null entry ends the array, which
// CPython reads without a count.
PyMethodDef derivs_methods[] = {
    static_method<"tabulated(rows)\n--\n\n"
                  "Derivatives from `rows` of tuples `(k, h1, h2, h3, h4, a1, a2, a3, a4)`, strictly ascending in the\n"
                  "reduced frequency k = ωB/U; linear between rows, the end rows held outside the table.",
                  derivs_tabulated>(),
    static_method<"flat_plate()\n--\n\n"
                  "The thin flat plate's derivatives from Theodorsen's circulation function; needs no table.",
                  derivs_flat_plate>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- FlutterSweep ------------------------------------------------------------

constexpr Lit kSweepDoc =
    "FlutterSweep(u_min, u_max, n_intervals)\n--\n\n"
    "The wind-speed range of the flutter search: from `u_min` to `u_max` (m/s) in `n_intervals` equal\n"
    "steps. Stored untested; `Model.flutter_speed` checks it.";

// Takes even a reversed range or zero intervals without complaint, so an error shows up at the
// search and not where the sweep was built. For example, (10, 60, 50) asks for steps of 1 m/s.
PyFlutterSweep sweep_new(Args& a) {
  wind::FlutterSweep s;
  s.u_min = a.get<double>(0);
  s.u_max = a.get<double>(1);
  s.n_intervals = a.get<uint64_t>(2);
  return PyFlutterSweep{s};
}

// ---- FlutterResult -----------------------------------------------------------

constexpr Lit kResultDoc =
    "The critical flutter speed found by `Model.flutter_speed`: `u_cr` (m/s), where the damping of the branch\n"
    "that flutters crosses zero, the coupled flutter circular frequency `omega` (rad/s) and `freq` (Hz) of\n"
    "that branch there, the index `mode` of the mode the branch starts from in still air (in the modal result\n"
    "passed in), and its `damping_ratio` at `u_cr` (zero to the search's resolution).";

// The getters read the stored search result and compute nothing; `freq` is the search's own value,
// not derived here from `omega`.
PyObject* res_u_cr(const PyFlutterResult& r) { return py_f64(r.result.u_cr); }
PyObject* res_omega(const PyFlutterResult& r) { return py_f64(r.result.omega); }
PyObject* res_freq(const PyFlutterResult& r) { return py_f64(r.result.freq); }
PyObject* res_mode(const PyFlutterResult& r) { return py_u64(r.result.mode); }
PyObject* res_damping(const PyFlutterResult& r) { return py_f64(r.result.damping_ratio); }

// `u_cr` is one end of a bracket and not an exact root, so `damping_ratio` read beside it is close
// to zero rather than equal to it. No setters are supplied with these entries.
PyGetSetDef result_getsets[] = {
    property<PyFlutterResult, res_u_cr>("u_cr", "Critical flutter wind speed (m/s): the unstable end of the bisected\n"
                                                "bracket of the branch that flutters."),
    property<PyFlutterResult, res_omega>("omega", "Coupled flutter circular frequency (rad/s)."),
    property<PyFlutterResult, res_freq>("freq", "Coupled flutter frequency (Hz), omega / 2π."),
    property<PyFlutterResult, res_mode>("mode", "Index, in the modal result passed in, of the mode whose branch\n"
                                                "flutters."),
    property<PyFlutterResult, res_damping>("damping_ratio", "Damping ratio of that branch at u_cr."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Unpacks the arguments while the interpreter lock is held, runs the search without it, and
// converts the outcome once the lock is back. The indices follow the Python signature, where zeta
// comes before sweep; `wind::flutter_speed` takes them the other way round.
PyObject* model_flutter_speed(const PyModel& self, Args& a) {
  auto modes = a.instance<PyModalResult>(0);
  auto aero = a.instance<PyWindField>(1);
  auto derivs = a.instance<PyAeroDerivatives>(2);
  const double zeta = a.get<double>(3);
  auto sweep = a.instance<PyFlutterSweep>(4);
  // These are references into the argument objects, not copies, so the handles above must stay in
  // scope until the search has returned.
  const auto& m = modes->result.modes;
  const auto& f = aero->field;
  const auto& d = derivs->derivs;
  const auto& s = sweep->sweep;
  // Other Python threads can run during the search, so the lambda must touch C++ data only and
  // make no Python call. That is why zeta is already a plain double and why the error travels back
  // as a value.
  auto r = without_gil(
      [&](vlx_base::StopCheck& stop) { return wind::flutter_speed(self.model, m, f, d, s, zeta, stop); });
  // Raising needs the interpreter lock, so the failure is turned into an exception only after
  // `without_gil` has returned. Past this test the result is known to hold a value and can be
  // moved out.
  if (!r) wind_err(r.error());
  return wrap(PyFlutterResult{std::move(r).value()});
}

// CPython takes the part of the name before the last dot as `__module__`; with "builtins" the
// class prints as plain AeroDerivatives, without a module prefix.
PyTypeObject* PyAeroDerivatives::py_type() {
  return class_object<PyAeroDerivatives>(
      {.name = "builtins.AeroDerivatives", .doc = kDerivsDoc.s, .methods = derivs_methods});
}
// The one class of the three with a `tp_new`: a sweep is input that the caller builds directly.
// `kSweepDoc` is used twice, as the class help and as the constructor's signature text, so its
// parameter order must match the indices in `sweep_new`.
PyTypeObject* PyFlutterSweep::py_type() {
  return class_object<PyFlutterSweep>(
      {.name = "builtins.FlutterSweep", .doc = kSweepDoc.s, .tp_new = constructor<kSweepDoc, sweep_new>});
}
// Given getters but no constructor: results are created by `model_flutter_speed`, which wraps what
// the search returns.
PyTypeObject* PyFlutterResult::py_type() {
  return class_object<PyFlutterResult>(
      {.name = "builtins.FlutterResult", .doc = kResultDoc.s, .getsets = result_getsets});
}

}  // namespace vantelorix
