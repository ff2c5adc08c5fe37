// Class object of the spectral buffeting result and the buffeting methods.
#include "py/wind/wind_buffeting.hpp"

#include <Python.h>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/dynamics/modal.hpp"
#include "py/wind/wind_mean.hpp"
#include "py/wind/wind_options.hpp"
#include "py/wind/wind_spectral.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace wind = vlx_analysis::wind;

namespace {

// Runs a spectral buffeting analysis for a `Model` and hands its result to Python. Both model
// methods go into `run`, which takes the modal result and the two wind fields from the arguments,
// calls the engine inside `without_gil` and wraps the outcome in a `PyWindSpectralResult`. That
// object then answers queries by node and component; a pair the result does not know gives None,
// not an exception.
constexpr Lit kBuffetingResultDoc = "The frequency-domain (spectral buffeting) wind response (`vantelorix.WindSpectralResult`).";

// The entry of one per-DOF vector, or None for an unknown node or component.
PyObject* dof_value(const PyWindSpectralResult& self, Args& a, const std::vector<double> wind::WindSpectralResult::*v) {
  // The node id is read as signed and the component as unsigned, the types that `dof` is called
  // with. Both are converted before the lookup, so an argument of the wrong type is an error and
  // does not end as None.
  const int64_t node = a.get<int64_t>(0);
  const uint64_t comp = a.get<uint64_t>(1);
  const auto d = self.result.dof(node, comp);
  if (!d) return py_none();
  // `v` names one of the result's parallel vectors, so the same index `*d` serves `rms`, `peak`,
  // `peak_factor` and `mean`. A new per-DOF vector needs only a small wrapper like those below.
  return py_f64((self.result.*v)[*d]);
}

PyObject* res_frequencies(const PyWindSpectralResult& self) { return py_f64_list(self.result.frequencies); }
PyObject* res_rms_at(const PyWindSpectralResult& self, Args& a) {
  return dof_value(self, a, &wind::WindSpectralResult::rms);
}
PyObject* res_peak_at(const PyWindSpectralResult& self, Args& a) {
  return dof_value(self, a, &wind::WindSpectralResult::peak);
}
PyObject* res_peak_factor_at(const PyWindSpectralResult& self, Args& a) {
  return dof_value(self, a, &wind::WindSpectralResult::peak_factor);
}
PyObject* res_mean_at(const PyWindSpectralResult& self, Args& a) {
  return dof_value(self, a, &wind::WindSpectralResult::mean);
}
PyObject* res_extremes_at(const PyWindSpectralResult& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const uint64_t comp = a.get<uint64_t>(1);
  const auto d = self.result.dof(node, comp);
  if (!d) return py_none();
  // One index reads both vectors, so the pair belongs to a single DOF, with the minimum first.
  return py_tuple(py_f64(self.result.min[*d]), py_f64(self.result.max[*d]));
}
PyObject* res_psd_at(const PyWindSpectralResult& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const uint64_t comp = a.get<uint64_t>(1);
  const auto p = self.result.psd_at(node, comp);
  if (!p) return py_none();
  return py_f64_list(*p);
}

// CPython walks this table until it meets a null name; without the closing entry it would read
// past the array. New properties go before it.
PyGetSetDef buffeting_result_getsets[] = {
    property<PyWindSpectralResult, res_frequencies>("frequencies", "The analysis frequencies (Hz)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef result_methods[] = {
    method<"rms_at($self, node, comp)\n--\n\nRMS of the fluctuating response at `(node, comp)`.", res_rms_at>(),
    method<"peak_at($self, node, comp)\n--\n\n"
           "Peak fluctuating response `g·σ` at `(node, comp)`.",
           res_peak_at>(),
    method<"peak_factor_at($self, node, comp)\n--\n\nGust peak factor `g` at `(node, comp)`.", res_peak_factor_at>(),
    method<"mean_at($self, node, comp)\n--\n\nMean (static) response at `(node, comp)`.", res_mean_at>(),
    method<"extremes_at($self, node, comp)\n--\n\n`(min, max)` extreme response at `(node, comp)`.",
           res_extremes_at>(),
    method<"psd_at($self, node, comp)\n--\n\nThe response PSD over all frequencies at `(node, comp)`.",
           res_psd_at>(),
    {nullptr, nullptr, 0, nullptr},
};

// `flag` tells whether the call has the aeroelastic switch.
PyObject* run(const PyModel& self, Args& a, bool flag) {
  auto modes = a.instance<PyModalResult>(0);
  auto field = a.instance<PyTurbulenceField>(1);
  auto aero = a.instance<PyWindField>(2);
  const double zeta = a.get<double>(3);
  // The option table has to fit the signature of the method called: the plain method has no
  // `aeroelastic` parameter, so its table does not ask for one.
  const wind_options::BuffetingRun o = flag ? options_from(a, wind_options::spectral_buffeting_aeroelastic)
                                             : options_from(a, wind_options::spectral_buffeting);
  const double gust = o.gust_period;
  // `BuffetingRun::aeroelastic` starts as true and the plain table cannot change it, so `flag` is
  // what keeps the plain method free of motion-induced forces: false && true gives false.
  const bool aeroelastic = flag && o.aeroelastic;
  // Plain C++ references are taken before the lock is let go, so the lambda touches no argument
  // object. `modes`, `field` and `aero` stay in scope until the function ends and must outlive the
  // engine call.
  const auto& m = modes->result.modes;
  const auto& f = field->field;
  const auto& w = aero->field;
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return wind::spectral_buffeting_impl(self.model, m, f, w, zeta, gust, aeroelastic, stop);
  });
  // The error leaves the lambda as a value and becomes a Python exception only here, because
  // Python's API must not be used without the lock. `wind_err` does not return, so the next line
  // is reached with a result only.
  if (!r) wind_err(r.error());
  return wrap(PyWindSpectralResult{std::move(r).value()});
}

}  // namespace

PyObject* model_spectral_buffeting(const PyModel& self, Args& a) { return run(self, a, false); }
PyObject* model_spectral_buffeting_aeroelastic(const PyModel& self, Args& a) {
  return run(self, a, true);
}

PyTypeObject* PyWindSpectralResult::py_type() {
  return class_object<PyWindSpectralResult>({.name = "builtins.WindSpectralResult",
                                             .doc = kBuffetingResultDoc.s,
                                             .methods = result_methods,
                                             .getsets = buffeting_result_getsets});
}

}  // namespace vantelorix
