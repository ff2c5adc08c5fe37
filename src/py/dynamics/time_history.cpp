// Time-domain bindings.  The integrations, the sweep and the builders whose
// length is a step count run without the interpreter lock and stop between
// steps on Ctrl-C; the builders over given samples are single passes and keep
// the lock.
#include "py/dynamics/time_history.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <tuple>

#include "analysis/dynamics/dynamic_bar_forces.hpp"
#include "analysis/dynamics/force_history.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/dynamics/dynamics_options.hpp"
#include "py/dynamics/modal.hpp"
#include "py/dynamics/nodal_mass_argument.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace dyn = vlx_analysis::dynamics;

namespace {

using Rows = std::vector<std::vector<double>>;

// Scheme words after lower-casing, untrimmed; alpha only for "hht", where
// it must lie in [-1/3, 0] (outside, the scheme loses its unconditional
// stability and a response grows without bound).  A non-finite alpha is
// left to the integrators, which refuse it by name.
dyn::NewmarkScheme scheme_of(const std::string& word, double alpha) {
  std::string w = word;
  for (char& c : w)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (w == "average" || w == "average_acceleration") return {0.5, 0.25, 0.0};
  if (w == "linear" || w == "linear_acceleration") return {0.5, 1.0 / 6.0, 0.0};
  if (w == "hht") {
    if (std::isfinite(alpha) && !(alpha >= -1.0 / 3.0 && alpha <= 0.0))
      raise_value_error(vlx_text::format("hht alpha = {} must lie in [-1/3, 0]", alpha));
    return {(1.0 - 2.0 * alpha) * 0.5, (1.0 - alpha) * (1.0 - alpha) * 0.25, alpha};
  }
  raise_value_error(vlx_text::format("unknown scheme '{}'", w));
}

PyObject* rows_to_py(const Rows& rows) {
  return py_list(rows, [](const std::vector<double>& r) { return py_f64_list(r); });
}

// The rows as Python lists, each engine row freed once converted: a long
// history never exists twice in full.
PyObject* rows_to_py_consuming(Rows& rows) {
  Ref l = checked(PyList_New(static_cast<Py_ssize_t>(rows.size())));
  for (size_t k = 0; k < rows.size(); ++k) {
    PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(k), check(py_f64_list(rows[k])));
    std::vector<double>().swap(rows[k]);
  }
  Rows().swap(rows);
  return l.release();
}

template <class T>
T ok_or(vlx_base::Result<T, vlx_analysis::AnalysisError> r, const char* prefix) {
  if (!r) raise_value_error(vlx_text::format("{}: {}", prefix, r.error().message()));
  return std::move(r).value();
}

vlx_analysis::ConvoyPattern pattern_of(const std::vector<std::tuple<double, double>>& axles,
                                                const std::vector<std::tuple<double, double, double>>& segments) {
  vlx_analysis::ConvoyPattern p;
  for (const auto& [o, l] : axles) p.axles.emplace_back(o, l);
  for (const auto& [s, l, t] : segments) p.segments.push_back({s, l, t});
  return p;
}

dyn::DeckPath path_of(const std::vector<std::tuple<int64_t, double>>& raw) {
  dyn::DeckPath p;
  for (const auto& [n, s] : raw) p.emplace_back(n, s);
  return p;
}

PyObject* envelope_time_history_fn(Args& a) {
  const auto steps = a.get<Rows>(0);
  const uint64_t privileged = a.get<uint64_t>(1);
  const auto e = dyn::envelope_time_history(steps, privileged);
  if (!e) return py_none();
  auto side = [](const dyn::Extreme& x) { return py_tuple(py_f64(x.value), py_u64(x.step), py_f64_list(x.row)); };
  return py_tuple(side(e->first), side(e->second));
}

PyMethodDef envelope_time_history_def_ = finite_function<
    "envelope_time_history(steps, privileged)\n--\n\n"
    "The concomitant envelope of DOF `privileged` over a history (legacy `HISTORIQUE` resolver):\n"
    "`((max_value, max_step, row), (min_value, min_step, row))`, each extreme with its step and the whole row\n"
    "of that instant (the other DOFs read at the same time); None for no steps. Order-independent: the first\n"
    "of tied steps is kept; a row too short reads 0.0.",
    envelope_time_history_fn>();

}  // namespace

PyObject* model_time_history(const PyModel& self, Args& a) {
  const double dt = a.get<double>(0);
  auto force = a.get<Rows>(1);
  const auto o = options_from(a, dynamics_options::time_history);
  const auto [ar, br] = o.rayleigh;
  const dyn::NewmarkScheme s = scheme_of(o.step.scheme, o.step.alpha);
  const auto masses = nodal_mass_blocks("Model.time_history", o.nodal_masses);
  auto h = ok_or(without_gil([&](vlx_base::StopCheck& stop) {
                   return dyn::time_integrate(self.model, force, o.u0, o.v0, dt, ar, br, s, masses, stop);
                 }),
                 "time history failed");
  Rows().swap(force);
  Ref d = Ref::steal(rows_to_py_consuming(h.displacements));
  Ref v = Ref::steal(rows_to_py_consuming(h.velocities));
  Ref acc = Ref::steal(rows_to_py_consuming(h.accelerations));
  Ref e = Ref::steal(py_f64_list(h.energy));
  return py_tuple(d.release(), v.release(), acc.release(), e.release());
}

PyObject* model_seismic_force(const PyModel& self, Args& a) {
  const uint64_t dir = a.get<uint64_t>(0);
  const auto accel = a.get<std::vector<double>>(1);
  const auto masses =
      nodal_mass_blocks("Model.seismic_force", options_from(a, dynamics_options::seismic_force).nodal_masses);
  return rows_to_py(ok_or(dyn::seismic_force_history(self.model, dir, accel, masses), "seismic force failed"));
}

PyObject* model_free_to_full(const PyModel& self, Args& a) {
  auto rows = a.get<Rows>(0);
  auto full = ok_or(without_gil([&](vlx_base::StopCheck& stop) { return dyn::free_to_full(self.model, rows, stop); }),
                    "free_to_full failed");
  Rows().swap(rows);
  return rows_to_py_consuming(full);
}

PyObject* model_harmonic_force(const PyModel& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const uint64_t comp = a.get<uint64_t>(1);
  const double amplitude = a.get<double>(2);
  const double omega = a.get<double>(3);
  const double dt = a.get<double>(4);
  const uint64_t nsteps = a.get<uint64_t>(5);
  auto rows = ok_or(without_gil([&](vlx_base::StopCheck& stop) {
                      return dyn::harmonic_force_history(self.model, node, comp, nsteps, amplitude, omega, dt, stop);
                    }),
                    "harmonic force failed");
  return rows_to_py_consuming(rows);
}

PyObject* model_moving_convoy_force(const PyModel& self, Args& a) {
  const auto path = a.get<std::vector<std::tuple<int64_t, double>>>(0);
  const auto axles = a.get<std::vector<std::tuple<double, double>>>(1);
  const auto segments = a.get<std::vector<std::tuple<double, double, double>>>(2);
  const double speed = a.get<double>(3);
  const uint64_t comp = a.get<uint64_t>(4);
  const double r0 = a.get<double>(5);
  const double dt = a.get<double>(6);
  const uint64_t nsteps = a.get<uint64_t>(7);
  const dyn::DeckPath p = path_of(path);
  const auto pattern = pattern_of(axles, segments);
  auto rows = ok_or(without_gil([&](vlx_base::StopCheck& stop) {
                      return dyn::moving_convoy_force_history(self.model, p, pattern, comp, speed, r0, dt, nsteps,
                                                              stop);
                    }),
                    "moving convoy force failed");
  return rows_to_py_consuming(rows);
}

// Column reads of a history of rows: each row's length is asked for and only
// the chosen columns are converted (list and tuple rows through their item
// arrays, numpy rows and 2-D float64 arrays through the buffer protocol, any
// other sequence item by item), so that reading one bar's columns costs the
// same whatever the width of the rows.  A value that is NaN or infinite is
// refused as the argument check refuses it; a value that is no number keeps
// its conversion's TypeError, with the note naming the argument.
namespace {

struct HistoryColumns {
  size_t rows = 0;
  std::vector<double> values;  // rows x columns, row after row
};

// A strided run of float64 values held by a buffer (a numpy row or array).
struct HistoryFloat64View {
  Py_buffer view{};
  bool held = false;
  ~HistoryFloat64View() {
    if (held) PyBuffer_Release(&view);
  }
  // Whether `o` exposes float64 values of `ndim` dimensions; anything else
  // (another dtype, no buffer) is read as a sequence.
  bool take(PyObject* o, int ndim) {
    if (!PyObject_CheckBuffer(o) || PyUnicode_Check(o) || PyBytes_Check(o) || PyByteArray_Check(o)) return false;
    if (PyObject_GetBuffer(o, &view, PyBUF_STRIDES | PyBUF_FORMAT) != 0) {
      PyErr_Clear();
      return false;
    }
    held = true;
    const char* f = view.format ? view.format : "B";
    if (*f == '<' || *f == '=' || *f == '@') ++f;
    return view.ndim == ndim && std::strcmp(f, "d") == 0 && view.itemsize == sizeof(double);
  }
  double at(Py_ssize_t i) const {
    double x;
    std::memcpy(&x, static_cast<const char*>(view.buf) + i * view.strides[0], sizeof x);
    return x;
  }
  double at(Py_ssize_t i, Py_ssize_t j) const {
    double x;
    std::memcpy(&x, static_cast<const char*>(view.buf) + i * view.strides[0] + j * view.strides[1], sizeof x);
    return x;
  }
};

struct HistoryColumnReader {
  std::span<const size_t> columns;
  size_t width;
  const std::string& qualname;
  const std::string& arg;
  const std::function<void(size_t, size_t)>& bad_length;
  std::vector<double>& out;

  void finite(double x, size_t s, size_t j) const {
    if (!std::isfinite(x)) raise_value_error(vlx_text::format("{}: {}[{}][{}] = {} must be finite", qualname, arg, s, j, x));
  }
  void keep(double x, size_t s, size_t j) const {
    finite(x, s, j);
    out.push_back(x);
  }
  void row(PyObject* r, size_t s) const {
    if (PyList_Check(r) || PyTuple_Check(r)) {
      const bool list = PyList_Check(r);
      auto length = [&] { return static_cast<size_t>(list ? PyList_GET_SIZE(r) : PyTuple_GET_SIZE(r)); };
      if (length() != width) bad_length(s, length());
      for (size_t j : columns) {
        // An item's conversion runs Python code that may shorten a list row:
        // its length is asked again, and the item held while it converts.
        if (length() != width) bad_length(s, length());
        const auto at = static_cast<Py_ssize_t>(j);
        Ref item = Ref::borrow(list ? PyList_GET_ITEM(r, at) : PyTuple_GET_ITEM(r, at));
        keep(to_f64(item.get()), s, j);
      }
      return;
    }
    HistoryFloat64View v;
    if (v.take(r, 1)) {
      const size_t n = static_cast<size_t>(v.view.shape[0]);
      if (n != width) bad_length(s, n);
      for (size_t j : columns) keep(v.at(static_cast<Py_ssize_t>(j)), s, j);
      return;
    }
    const size_t n = seq_len(r, false);
    if (n != width) bad_length(s, n);
    for (size_t j : columns) {
      Ref item = checked(PySequence_GetItem(r, static_cast<Py_ssize_t>(j)));
      keep(to_f64(item.get()), s, j);
    }
  }
};

size_t history_row_count(PyObject* rows, const std::string& arg) {
  try {
    return seq_len(rows, false);
  } catch (const PyErrSet&) {
    add_processing_note(arg);
    throw;
  }
}

HistoryColumns read_history_columns(PyObject* rows, std::span<const size_t> columns, size_t width,
                                    const std::string& qualname, const std::string& arg,
                                    const std::function<void(size_t, size_t)>& bad_length) {
  HistoryColumns h;
  HistoryColumnReader reader{columns, width, qualname, arg, bad_length, h.values};
  try {
    HistoryFloat64View whole;
    if (whole.take(rows, 2)) {
      h.rows = static_cast<size_t>(whole.view.shape[0]);
      const size_t n = static_cast<size_t>(whole.view.shape[1]);
      if (h.rows > 0 && n != width) bad_length(0, n);
      h.values.reserve(h.rows * columns.size());
      for (size_t s = 0; s < h.rows; ++s) {
        if (s % 4096 == 0) run_signal_handlers();
        for (size_t j : columns)
          reader.keep(whole.at(static_cast<Py_ssize_t>(s), static_cast<Py_ssize_t>(j)), s, j);
      }
      return h;
    }
    check_list(rows);
    // A tuple of the rows (the caller's own when it is one), which holds
    // every row while an item's conversion runs Python code that may change
    // the caller's list.
    Ref held = checked(PySequence_Tuple(rows));
    h.rows = static_cast<size_t>(PyTuple_GET_SIZE(held.get()));
    h.values.reserve(h.rows * columns.size());
    for (size_t s = 0; s < h.rows; ++s) {
      for (size_t k = 0; k < columns.size() + 1; ++k) item_read();
      reader.row(PyTuple_GET_ITEM(held.get(), static_cast<Py_ssize_t>(s)), s);
    }
  } catch (const PyErrSet&) {
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) add_processing_note(arg);
    throw;
  }
  return h;
}

}  // namespace

// Only the bar's columns of each row are read (its end nodes' free DOFs), so
// that reading every bar of a long history costs rows x bars, not rows x
// bars x DOFs; the rows' lengths are checked all the same.
PyObject* model_bar_force_history(const PyModel& self, Args& a) {
  for (size_t i : {size_t{3}, size_t{4}}) a.refuse_non_finite_floats_of(i);
  PyObject* u = a.raw(0);
  (void)history_row_count(u, a.name(0));
  const int64_t bar = a.get<int64_t>(1);
  PyObject* acc = a.given(2) && a.raw(2) != Py_None ? a.raw(2) : nullptr;
  if (acc) (void)history_row_count(acc, a.name(2));
  dyn::AlongBarActions along;
  if (auto ground = a.get<std::optional<std::vector<std::tuple<uint64_t, std::vector<double>>>>>(3))
    for (auto& [dir, samples] : *ground) along.ground.push_back({static_cast<size_t>(dir), std::move(samples)});
  using ConvoyArg = std::tuple<std::vector<std::tuple<int64_t, double>>, std::vector<std::tuple<double, double>>,
                               std::vector<std::tuple<double, double, double>>, double, uint64_t, double, double>;
  if (auto convoy = a.get<std::optional<ConvoyArg>>(4)) {
    const auto& [path, axles, segments, speed, comp, r0, dt] = *convoy;
    along.convoy = dyn::CrossingConvoy{path_of(path), pattern_of(axles, segments), static_cast<size_t>(comp), speed,
                                       r0, dt};
  }
  const auto cols = ok_or(dyn::bar_history_columns(self.model, bar), "bar force history failed");
  const std::string qualname = "Model.bar_force_history";
  auto refuse_length = [&](bool accelerations) {
    return [&, accelerations](size_t s, size_t n) {
      raise_value_error(vlx_text::format("bar force history failed: {}",
                                         dyn::bar_history_row_length_error(s, n, cols.n_free, accelerations).message()));
    };
  };
  dyn::ColumnHistory h;
  h.columns = cols.columns;
  HistoryColumns d = read_history_columns(u, cols.columns, cols.n_free, qualname, a.name(0), refuse_length(false));
  h.rows = d.rows;
  h.displacements = std::move(d.values);
  if (acc) {
    // A count of rows that differs is refused by the engine before any row
    // is read.
    const size_t n = history_row_count(acc, a.name(2));
    h.acceleration_rows = n;
    if (n == h.rows) {
      HistoryColumns ac =
          read_history_columns(acc, cols.columns, cols.n_free, qualname, a.name(2), refuse_length(true));
      // The rows read, which a conversion of the displacements may have
      // changed from those counted (refused then as a count that differs).
      h.acceleration_rows = ac.rows;
      h.accelerations = std::move(ac.values);
    }
  }
  const auto f = ok_or(without_gil([&](vlx_base::StopCheck& stop) {
                         return dyn::bar_force_history(self.model, h, cols, along, stop);
                       }),
                       "bar force history failed");
  return py_list(f, [](const std::array<double, 12>& r) { return py_f64_list(r); });
}

PyObject* model_hslm_resonance_sweep(const PyModel& self, Args& a) {
  const auto path = a.get<std::vector<std::tuple<int64_t, double>>>(0);
  const auto axles = a.get<std::vector<std::tuple<double, double>>>(1);
  const auto segments = a.get<std::vector<std::tuple<double, double, double>>>(2);
  const uint64_t comp = a.get<uint64_t>(3);
  const uint64_t privileged = a.get<uint64_t>(4);
  const auto speeds = a.get<std::vector<double>>(5);
  const auto o = options_from(a, dynamics_options::hslm_resonance_sweep);
  const auto [ar, br] = o.rayleigh;
  const double r0 = o.r0;
  const uint64_t n = o.nsteps_per_crossing;
  const dyn::NewmarkScheme s = scheme_of(o.step.scheme, o.step.alpha);
  const auto masses = nodal_mass_blocks("Model.hslm_resonance_sweep", o.nodal_masses);
  const dyn::DeckPath p = path_of(path);
  const auto pattern = pattern_of(axles, segments);
  auto r = ok_or(without_gil([&](vlx_base::StopCheck& stop) {
                   return dyn::hslm_resonance_sweep_dynamic(self.model, p, pattern, comp, ar, br, r0, privileged,
                                                            speeds, s, n, masses, stop);
                 }),
                 "HSLM resonance sweep failed");
  return py_list(r, [](const std::pair<double, double>& x) { return py_tuple(py_f64(x.first), py_f64(x.second)); });
}

PyObject* modal_result_time_history_modal(const PyModalResult& self, Args& a) {
  const double dt = a.get<double>(0);
  auto force = a.get<Rows>(1);
  const auto xis = a.get<std::vector<double>>(2);
  const auto o = options_from(a, dynamics_options::time_history_modal);
  const dyn::NewmarkScheme s = scheme_of(o.scheme, o.alpha);
  std::optional<size_t> kept;
  if (const auto modes = a.get<std::optional<uint64_t>>(5)) kept = static_cast<size_t>(*modes);
  auto r = ok_or(without_gil([&](vlx_base::StopCheck& stop) {
                   return dyn::time_history_modal(self.result, force, xis, dt, s, kept, stop);
                 }),
                 "modal time history failed");
  Rows().swap(force);
  Ref d = Ref::steal(rows_to_py_consuming(r.displacements));
  Ref v = Ref::steal(rows_to_py_consuming(r.velocities));
  Ref acc = Ref::steal(rows_to_py_consuming(r.accelerations));
  return py_tuple(d.release(), v.release(), acc.release());
}

PyMethodDef* envelope_time_history_def() { return &envelope_time_history_def_; }

}  // namespace vantelorix
