// Synthesis bindings.  `synthesize_wind` runs its stations on the shared
// pool without the interpreter lock and stops on Ctrl-C between blocks; its
// histories are the same bits for any number of workers.  `periodogram`
// transforms without the lock and stops on Ctrl-C.
#include "py/wind/wind_synthesis.hpp"

#include <cmath>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/memory_error.hpp"
#include "py/wind/wind_mean.hpp"
#include "py/wind/wind_spectral.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace wind = vlx_analysis::wind;

namespace {

// Unwraps a Result for the bindings. wind_err has to leave by throwing, because the next line
// takes the value without a second test.
template <class T>
T synthesis_ok_or_raise(vlx_base::Result<T, wind::WindError> r) {
  if (!r) wind_err(r.error());
  return std::move(r).value();
}

// One inner Python list per row. New lists are built on every call, so a script that reads `u` or
// `w` inside a loop converts the whole table each time; changing a returned list leaves the C++
// data as it was.
PyObject* rows_of(const std::vector<std::vector<double>>& v) {
  return py_list(v, [](const std::vector<double>& r) { return py_f64_list(r); });
}

// ---- StochasticWindField -----------------------------------------------------

constexpr Lit kSynthesisFieldDoc =
    "StochasticWindField(points, spectrum, c_y, c_z, n_up, n_freq)\n--\n\n"
    "A stochastic wind field for time-history synthesis (`vantelorix.StochasticWindField`). Its mean\n"
    "wind blows along global X: the coherence of two points decays with their separations along Y\n"
    "(`c_y`) and Z (`c_z`), never along X. Place the points in that frame (`Model.temporal_wind` turns\n"
    "its stations to the direction of its `WindField` itself).";

PyStochasticWindField synthesis_field_new(Args& a) {
  wind::StochasticWindField f;
  f.points = wind_points_arg(a, 0);
  const std::string spectrum = a.get<std::string>(1);
  f.c_y = a.get<double>(2);
  f.c_z = a.get<double>(3);
  f.n_up = a.get<double>(4);
  f.n_freq = a.get<uint64_t>(5);
  // The name is parsed after every number has been converted, so a wrong argument type is reported
  // ahead of an unknown spectrum name.
  f.spectrum = parse_spectrum(spectrum);
  return {std::move(f)};
}

// Shared by `dn` and `frequencies`, so the two agree. With n_up = 2.0 and n_freq = 4 the step is
// 0.5.
double step_of(const wind::StochasticWindField& f) { return f.n_up / static_cast<double>(f.n_freq); }

PyObject* field_dn(const PyStochasticWindField& s) { return py_f64(step_of(s.field)); }
// The axis starts at one step, not at zero, and ends at n_up: n_up = 2.0 with n_freq = 4 gives
// 0.5, 1.0, 1.5, 2.0.
PyObject* field_frequencies(const PyStochasticWindField& s) {
  const double dn = step_of(s.field);
  // This test must come before the resize: past max_size, resize throws std::length_error, which
  // the bad_alloc handler below would not catch.
  if (s.field.n_freq > std::vector<double>().max_size())
    raise_value_error(vlx_text::format("frequencies: n_freq {} is more frequencies than a list can hold", s.field.n_freq));
  std::vector<double> f;
  // The bare bad_alloc is exchanged for an OutOfMemory that names n_freq and the size at 8 bytes
  // per value; raising_memory_error then sees an error with a useful text.
  raising_memory_error([&] {
    try {
      f.resize(s.field.n_freq);
    } catch (const std::bad_alloc&) {
      throw vlx_base::OutOfMemory(vlx_text::format("frequencies: n_freq {} do not fit in memory ({} needed)",
                                                   s.field.n_freq,
                                                   vlx_base::bytes_text(8.0 * static_cast<double>(s.field.n_freq))));
    }
  });
  // Each value is a product, not a running sum of dn, so rounding errors do not pile up along a
  // long axis.
  for (uint64_t k = 0; k < s.field.n_freq; ++k) f[k] = static_cast<double>(k + 1) * dn;
  return py_f64_list(f);
}

// CPython reads such a table until it meets the all-null entry, so new methods go above it. The
// text up to `--` is the signature that Python's help shows.
PyMethodDef synthesis_field_methods[] = {
    method_noargs<"dn($self)\n--\n\nFrequency step `dn`.", field_dn>(),
    method_noargs<"frequencies($self)\n--\n\nThe synthesis frequencies.", field_frequencies>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- WindHistories --------------------------------------------------------------

PyObject* hist_dt(const PyWindHistories& s) { return py_f64(s.hist.dt); }
PyObject* hist_n_steps(const PyWindHistories& s) { return py_u64(s.hist.n_steps); }
PyObject* hist_u(const PyWindHistories& s) { return rows_of(s.hist.u); }
PyObject* hist_w(const PyWindHistories& s) { return rows_of(s.hist.w); }
// Counts the rows of `u`; `w` is not consulted.
PyObject* hist_n_stations(const PyWindHistories& s) { return py_u64(s.hist.u.size()); }
// Step 0 is at time 0, and with dt = 0.1 step 50 is at 5.0 s. k is not compared with n_steps, so a
// step past the end gives the time it would have had.
PyObject* hist_time(const PyWindHistories& s, Args& a) {
  return py_f64(static_cast<double>(a.get<uint64_t>(0)) * s.hist.dt);
}

PyMethodDef hist_methods[] = {
    method_noargs<"n_stations($self)\n--\n\nThe number of stations.", hist_n_stations>(),
    method<"time($self, k)\n--\n\nTime at step `k`.", hist_time>(),
    {nullptr, nullptr, 0, nullptr},
};
PyGetSetDef hist_getsets[] = {
    property<PyWindHistories, hist_dt>("dt", "Time step (s)."),
    property<PyWindHistories, hist_n_steps>("n_steps", "Samples per history."),
    property<PyWindHistories, hist_u>("u", "Along-wind fluctuation histories `[station][time]`."),
    property<PyWindHistories, hist_w>("w", "Vertical-wind fluctuation histories `[station][time]`."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- PsdCheck -----------------------------------------------------------------------

// The station's (estimate, target) lists; the estimate is consulted first.
std::pair<const std::vector<double>*, const std::vector<double>*> station_lists(
    const std::vector<std::vector<double>>& est, const std::vector<std::vector<double>>& tgt, uint64_t j) {
  // Both tables are tested because nothing here ties their lengths together. With 3 stations, j =
  // 2 passes and j = 3 raises IndexError.
  if (j >= est.size() || j >= tgt.size()) {
    // The Python error is set first; the PyErrSet thrown after it carries no text of its own.
    PyErr_SetString(PyExc_IndexError, ("station index " + std::to_string(j) + " is out of range").c_str());
    throw PyErrSet{};
  }
  // The pointers refer into the caller's tables and are good for as long as the PsdCheck object
  // lives.
  return {&est[j], &tgt[j]};
}

// Largest |e - t| / t over the bins whose target exceeds the floor. Estimates 1.2, 0.5, 9 against
// targets 1, 2, 0.01 with floor 0.1 give 0.2 and 0.75, skip the third bin, and return 0.75. If no
// bin passes the floor the result is 0.0, the same as for a perfect match.
double max_rel_error(const std::vector<double>& e, const std::vector<double>& t, double floor) {
  double worst = 0.0;
  // When the lengths differ, the bins beyond the shorter list are left out.
  const size_t n = std::min(e.size(), t.size());
  for (size_t k = 0; k < n; ++k) {
    // The negated form also skips a NaN target, which `t[k] <= floor` would let through. A floor
    // of 0 or more guarantees a positive divisor below.
    if (!(t[k] > floor)) continue;
    const double r = std::fabs(e[k] - t[k]) / t[k];
    if (r > worst) worst = r;  // a NaN candidate is ignored
  }
  return worst;
}

// Plain sums can stand for variances when both lists share one frequency step, because the step
// cancels in the ratio. Sums of 3.8 and 4.0 give 0.95. All bins count here; there is no floor.
double variance_ratio(const std::vector<double>& e, const std::vector<double>& t) {
  double se = 0.0, st = 0.0;
  for (double v : e) se += v;
  for (double v : t) st += v;
  // A target sum that is zero, negative or NaN fails the test and gives 0.0 instead of a division.
  return st > 0.0 ? se / st : 0.0;
}

PyObject* check_err_u(const PyPsdCheck& s, Args& a) {
  const uint64_t j = a.get<uint64_t>(0);
  // A NaN floor would fail the comparison for every bin in max_rel_error and return 0.0, which
  // reads as perfect agreement, so the floor goes through finite_arg before it is used.
  const double floor = finite_arg("max_rel_error_u: floor", a.get<double>(1));
  auto [e, t] = station_lists(s.check.estimate_u, s.check.target_u, j);
  return py_f64(max_rel_error(*e, *t, floor));
}
PyObject* check_err_w(const PyPsdCheck& s, Args& a) {
  const uint64_t j = a.get<uint64_t>(0);
  const double floor = finite_arg("max_rel_error_w: floor", a.get<double>(1));
  auto [e, t] = station_lists(s.check.estimate_w, s.check.target_w, j);
  return py_f64(max_rel_error(*e, *t, floor));
}
PyObject* check_ratio_u(const PyPsdCheck& s, Args& a) {
  auto [e, t] = station_lists(s.check.estimate_u, s.check.target_u, a.get<uint64_t>(0));
  return py_f64(variance_ratio(*e, *t));
}
PyObject* check_ratio_w(const PyPsdCheck& s, Args& a) {
  auto [e, t] = station_lists(s.check.estimate_w, s.check.target_w, a.get<uint64_t>(0));
  return py_f64(variance_ratio(*e, *t));
}

PyMethodDef check_methods[] = {
    method<"max_rel_error_u($self, j, floor)\n--\n\n"
           "Max relative PSD error of the along-wind component at station `j` (above `floor`).",
           check_err_u>(),
    method<"max_rel_error_w($self, j, floor)\n--\n\n"
           "Max relative PSD error of the vertical-wind component at station `j`.",
           check_err_w>(),
    method<"variance_ratio_u($self, j)\n--\n\n"
           "Variance ratio (estimated/target) of the along-wind component at station `j`.",
           check_ratio_u>(),
    method<"variance_ratio_w($self, j)\n--\n\nVariance ratio of the vertical-wind component at station `j`.",
           check_ratio_w>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- functions ------------------------------------------------------------------------

PyObject* synthesize_wind_fn(Args& a) {
  const auto field = a.instance<PyStochasticWindField>(0);
  const uint64_t seed = a.get<uint64_t>(1);
  const double dt = a.get<double>(2);
  const uint64_t n_steps = a.get<uint64_t>(3);
  // A reference into `field`, not a copy: `field` has to stay alive until the synthesis has
  // returned.
  const auto& f = field->field;
  // The nesting order matters. The lock is given up in the innermost call, so memory errors and
  // wind errors are both turned into Python exceptions outside it, once the lock is held again.
  return wrap(PyWindHistories{synthesis_ok_or_raise(raising_memory_error([&] {
    // The library takes n_steps before dt, the reverse of the Python signature. Integers and
    // doubles convert silently, so a swapped pair could still compile.
    return without_gil([&](vlx_base::StopCheck& stop) { return wind::synthesize_wind(f, seed, n_steps, dt, stop); });
  }))});
}

// Unlike the synthesis, this check runs with the interpreter lock held and takes no StopCheck.
PyObject* check_synthesized_psd_fn(Args& a) {
  const auto hist = a.instance<PyWindHistories>(0);
  const auto field = a.instance<PyStochasticWindField>(1);
  return wrap(PyPsdCheck{synthesis_ok_or_raise(wind::check_synthesized_psd(hist->hist, field->field))});
}

// A sample that is not finite would spread NaN or infinity over every bin,
// and a step that is not finite and > 0 leaves no frequency axis: both are
// refused before the transform.
// The samples of a long record: an exact list of exact floats is read
// directly, anything else through the general sequence conversion.
std::vector<double> samples_arg(Args& a) {
  PyObject* o = a.raw(0);
  // The exact check leaves out list subclasses, which may define their own iteration.
  if (PyList_CheckExact(o)) {
    const Py_ssize_t n = PyList_GET_SIZE(o);
    std::vector<double> x(static_cast<size_t>(n));
    bool plain = true;
    // Nothing in this loop runs Python code, so with the lock held the list cannot change size and
    // the borrowed items stay valid.
    for (Py_ssize_t i = 0; i < n && plain; ++i) {
      PyObject* item = PyList_GET_ITEM(o, i);
      if (PyFloat_CheckExact(item))
        x[static_cast<size_t>(i)] = PyFloat_AS_DOUBLE(item);
      else
        plain = false;
    }
    if (plain) return x;
  }
  // Starts again from the first item: [1.0, 2, 3.0] leaves the fast path at the integer, the
  // partly filled vector is dropped, and all three are converted here.
  return a.get<std::vector<double>>(0);
}

// A (frequency, density) pair.  It holds two floats, so it can never be part
// of a reference cycle: it is left out of the collector's lists, which would
// otherwise walk half a million of them over and over while the list grows.
PyObject* pair_of(double f, double s) {
  PyObject* t = py_tuple(py_f64(f), py_f64(s));
  // The tuple's own deallocation untracks it again, which CPython permits for an object that is
  // already untracked.
  PyObject_GC_UnTrack(t);
  return t;
}

PyObject* periodogram_fn(Args& a) {
  // The samples are copied into C++ memory while the lock is held, so the transform touches no
  // Python object and other threads may change the list meanwhile.
  const auto x = samples_arg(a);
  const double dt = a.get<double>(1);
  for (size_t i = 0; i < x.size(); ++i)
    if (!std::isfinite(x[i]))
      raise_value_error(vlx_text::format("periodogram: sample x[{}] must be finite (got {})", i, x[i]));
  // Infinity would pass `dt > 0.0`, so finiteness is tested as well.
  if (!(std::isfinite(dt) && dt > 0.0))
    raise_value_error(vlx_text::format("periodogram: sample interval dt must be finite and > 0 (got {})", dt));
  const auto p = without_gil([&](vlx_base::StopCheck& stop) { return wind::periodogram(x, dt, stop); });
  // An empty result is reported as an interruption; `*p` is read only after this test.
  if (!p) raise_value_error("periodogram: interrupted");
  return py_list(*p, [](const std::pair<double, double>& fs) { return pair_of(fs.first, fs.second); });
}

PyMethodDef synthesize_wind_method = function<
    "synthesize_wind(field, seed, dt, n_steps)\n--\n\n"
    "Synthesize wind velocity histories from a stochastic field (deterministic given `seed`).",
    synthesize_wind_fn>();
PyMethodDef check_synthesized_psd_method = function<
    "check_synthesized_psd(hist, field)\n--\n\nVerify synthesized histories against the target PSDs.",
    check_synthesized_psd_fn>();
PyMethodDef periodogram_method = function<
    "periodogram(x, dt)\n--\n\nOne-sided periodogram `(f, S(f))` of a real signal sampled at `dt`.",
    periodogram_fn>();

}  // namespace

// One literal serves as class documentation and as the constructor's signature, so the two cannot
// drift apart.
PyTypeObject* PyStochasticWindField::py_type() {
  return class_object<PyStochasticWindField>({.name = "builtins.StochasticWindField",
                                              .doc = kSynthesisFieldDoc.s,
                                              .methods = synthesis_field_methods,
                                              .tp_new = constructor<kSynthesisFieldDoc, synthesis_field_new>});
}
// No tp_new is passed here; synthesize_wind_fn makes the instances through wrap.
PyTypeObject* PyWindHistories::py_type() {
  return class_object<PyWindHistories>({.name = "builtins.WindHistories",
                                        .doc = "Synthesized wind velocity histories (`vantelorix.WindHistories`).",
                                        .methods = hist_methods,
                                        .getsets = hist_getsets});
}
PyTypeObject* PyPsdCheck::py_type() {
  return class_object<PyPsdCheck>({.name = "builtins.PsdCheck",
                                   .doc = "A synthesized-PSD verification report (`vantelorix.PsdCheck`).",
                                   .methods = check_methods});
}

// CPython function objects keep a pointer to their PyMethodDef, not a copy, so these accessors
// hand out objects of static storage.
PyMethodDef* synthesize_wind_def() { return &synthesize_wind_method; }
PyMethodDef* periodogram_def() { return &periodogram_method; }
PyMethodDef* check_synthesized_psd_def() { return &check_synthesized_psd_method; }

}  // namespace vantelorix
