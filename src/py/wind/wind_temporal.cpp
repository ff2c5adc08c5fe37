// Class objects of the temporal wind options and result, and
// Model.temporal_wind.
#include "py/wind/wind_temporal.hpp"

#include <Python.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/dynamics/nodal_mass_argument.hpp"
#include "py/memory_error.hpp"
#include "py/model/parsers.hpp"
#include "py/number_checks.hpp"
#include "py/wind/wind_mean.hpp"
#include "py/wind/wind_options.hpp"
#include "py/wind/wind_spectral.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace wind = vlx_analysis::wind;

// Turns the integrator name into the Newmark constants gamma and beta plus the HHT alpha. Text
// that matches no form, or an alpha that is malformed or out of range, raises ValueError.
vlx_analysis::dynamics::NewmarkScheme parse_integrator(const std::string& text) {
  // Lower-casing lets "HHT:-0.05" match, and it also means the search for 'x' and 'p' below need
  // not look for capitals. Error messages show the lower-cased text.
  const std::string s = ascii_lower(text);
  // Matches the prefix at position 0 only. A bare "hht" without the colon falls through to the
  // unknown-integrator error.
  if (s.rfind("hht:", 0) == 0) {
    const std::string rest = s.substr(4);
    // The whole rest must read as a number, with no blank around it.
    const bool blank_edge = !rest.empty() && (std::isspace(static_cast<unsigned char>(rest.front())) ||
                                              std::isspace(static_cast<unsigned char>(rest.back())));
    char* end = nullptr;
    // strtod skips leading blanks by itself, which is why blank edges are tested separately. When
    // it is not run, `end` stays null, and the condition below stops before comparing it.
    const double alpha = rest.empty() || blank_edge ? 0.0 : std::strtod(rest.c_str(), &end);
    // Comparing `end` with the end of the text refuses trailing characters, as in "-0.05abc".
    // strtod also accepts hexadecimal forms such as "-0x1p-4", caught by the 'x' and 'p' search,
    // and "inf" or "nan", caught by isfinite.
    if (rest.empty() || blank_edge || end != rest.c_str() + rest.size() ||
        rest.find_first_of("xp") != std::string::npos || !std::isfinite(alpha))
      raise_value_error("bad hht alpha '" + rest + "'");
    // Outside [-1/3, 0] the scheme is no longer unconditionally stable: the
    // response would grow without bound instead of failing.
    if (!(alpha >= -1.0 / 3.0 && alpha <= 0.0))
      raise_value_error("bad hht alpha '" + rest + "' (alpha must lie in [-1/3, 0])");
    // The usual HHT relations: gamma = (1 - 2 alpha) / 2 and beta = (1 - alpha)^2 / 4. An alpha of
    // -0.1 gives 0.6 and 0.3025; an alpha of 0 gives 0.5 and 0.25, the same as "average".
    return {(1.0 - 2.0 * alpha) * 0.5, (1.0 - alpha) * (1.0 - alpha) * 0.25, alpha};
  }
  if (s == "average" || s == "average_acceleration") return {0.5, 0.25, 0.0};
  // Beta is 1/6. Unlike average acceleration, this scheme is only conditionally stable, so dt must
  // be small against the shortest period of the model.
  if (s == "linear" || s == "linear_acceleration") return {0.5, 0.16666666666666666, 0.0};
  raise_value_error("unknown integrator '" + s + "' (use 'average', 'linear' or 'hht:<alpha>')");
}

namespace {

constexpr Lit kOptsDoc =
    "TemporalWindOptions(n_up, n_freq, rayleigh_alpha, rayleigh_beta, integrator=\"average\")\n--\n\n"
    "Options for the temporal wind driver (`vantelorix.TemporalWindOptions`).";

PyTemporalWindOptions opts_new(Args& a) {
  wind::TemporalWindOptions o;
  o.n_up = a.get<double>(0);
  o.n_freq = a.get<uint64_t>(1);
  o.rayleigh_alpha = a.get<double>(2);
  o.rayleigh_beta = a.get<double>(3);
  // Negative damping is refused here, before a synthesis is paid for.
  require_non_negative("TemporalWindOptions", "rayleigh_alpha", o.rayleigh_alpha);
  // Each coefficient is tested on its own. In the usual Rayleigh form a negative mass term gives
  // negative damping at low frequencies and a negative stiffness term at high ones, whatever the
  // other coefficient is.
  require_non_negative("TemporalWindOptions", "rayleigh_beta", o.rayleigh_beta);
  // The integrator is read and parsed after the damping checks, so a call with both wrong reports
  // the damping.
  const std::string integ = options_from(a, wind_options::temporal_wind_options).integrator;
  o.scheme = parse_integrator(integ);
  return PyTemporalWindOptions{o};
}

constexpr Lit kResultDoc = "The time-domain (temporal stochastic) wind response (`vantelorix.WindTimeResult`).";

PyObject* res_dt(const PyWindTimeResult& self) { return py_f64(self.result.dt); }
PyObject* res_n_steps(const PyWindTimeResult& self) { return py_u64(self.result.n_steps); }

// Shared lookup of the four `*_at` methods. An empty optional from `dof` becomes None in Python,
// not an exception, so scripts have to test for it.
std::optional<size_t> dof_arg(const PyWindTimeResult& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const uint64_t comp = a.get<uint64_t>(1);
  return self.result.dof(node, comp);
}
PyObject* res_mean_at(const PyWindTimeResult& self, Args& a) {
  const auto d = dof_arg(self, a);
  return d ? py_f64(self.result.mean[*d]) : py_none();
}
PyObject* res_rms_at(const PyWindTimeResult& self, Args& a) {
  const auto d = dof_arg(self, a);
  return d ? py_f64(self.result.rms[*d]) : py_none();
}
// Returns a pair, unlike the mean and the RMS, but a failed lookup still gives a single None and
// not a pair of them, so unpacking the result directly fails in that case.
PyObject* res_extremes_at(const PyWindTimeResult& self, Args& a) {
  const auto d = dof_arg(self, a);
  return d ? py_tuple(py_f64(self.result.min[*d]), py_f64(self.result.max[*d])) : py_none();
}
PyObject* res_fluct_range_at(const PyWindTimeResult& self, Args& a) {
  const auto d = dof_arg(self, a);
  return d ? py_tuple(py_f64(self.result.fluct_min[*d]), py_f64(self.result.fluct_max[*d])) : py_none();
}

PyGetSetDef result_getsets[] = {
    property<PyWindTimeResult, res_dt>("dt", "The time step (s)."),
    property<PyWindTimeResult, res_n_steps>("n_steps", "The number of time samples."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef result_methods[] = {
    method<"mean_at($self, node, comp)\n--\n\nMean response at `(node, comp)`.", res_mean_at>(),
    method<"rms_at($self, node, comp)\n--\n\nRMS of the fluctuating response at `(node, comp)`.", res_rms_at>(),
    method<"extremes_at($self, node, comp)\n--\n\n`(min, max)` extreme response at `(node, comp)`.",
           res_extremes_at>(),
    method<"fluct_range_at($self, node, comp)\n--\n\n`(fluct_min, fluct_max)` fluctuation range at `(node, comp)`.",
           res_fluct_range_at>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// All Python arguments are converted first, with the lock held; the analysis then works on C++
// data alone, and its result is wrapped after the lock is back.
PyObject* model_temporal_wind(const PyModel& self, Args& a) {
  auto field = a.instance<PyTurbulenceField>(0);
  auto aero = a.instance<PyWindField>(1);
  const uint64_t seed = a.get<uint64_t>(2);
  const double dt = a.get<double>(3);
  const uint64_t n_steps = a.get<uint64_t>(4);
  auto opts = a.instance<PyTemporalWindOptions>(5);
  // The options object is a temporary that ends with this statement, so `masses` must own its data
  // and not point into it.
  const auto masses =
      nodal_mass_blocks("Model.temporal_wind", options_from(a, wind_options::temporal_wind).nodal_masses);
  // These three are references into `field`, `aero` and `opts`, which must outlive the run below.
  const auto& f = field->field;
  const auto& w = aero->field;
  const auto& o = opts->opts;
  // Memory errors are handled outside without_gil, because a Python exception may be set only
  // while the lock is held.
  auto r = raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      // As in the synthesis call, n_steps comes before dt, the reverse of the Python order.
      return wind::temporal_wind(self.model, f, w, seed, n_steps, dt, o, masses, stop);
    });
  });
  // wind_err must not return: the next line moves the value out untested.
  if (!r) wind_err(r.error());
  return wrap(PyWindTimeResult{std::move(r).value()});
}

PyTypeObject* PyTemporalWindOptions::py_type() {
  return class_object<PyTemporalWindOptions>({.name = "builtins.TemporalWindOptions",
                                              .doc = kOptsDoc.s,
                                              .tp_new = constructor<kOptsDoc, opts_new>});
}
// No constructor is passed; model_temporal_wind creates the results.
PyTypeObject* PyWindTimeResult::py_type() {
  return class_object<PyWindTimeResult>({.name = "builtins.WindTimeResult",
                                         .doc = kResultDoc.s,
                                         .methods = result_methods,
                                         .getsets = result_getsets});
}

}  // namespace vantelorix
