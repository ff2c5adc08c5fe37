// Spectral wind classes and functions.  The value classes only convert and
// store; the engine checks a value when an operation uses it.
#include "py/wind/wind_spectral.hpp"

#include <tuple>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/memory_error.hpp"
#include "py/wind/wind_mean.hpp"
#include "py/wind/wind_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace wind = vlx_analysis::wind;

namespace {

// Exposes the spectral wind tools to Python: small value classes for a frequency grid, a wind
// point, a turbulence field and a buffeting station, and functions that compute spectra, coherence
// and force matrices from them. Lists of points or stations are copied into plain vectors before
// the engine runs, and matrices travel as nested lists, in through `dense_of` and out through
// `mat_to_rows`. Engine failures arrive as a `Result`, which is unwrapped here or raised as a
// Python error. Spectrum names all go through `parse_spectrum`, so each entry point accepts the
// same spellings.
template <class T>
T ok_or_raise(vlx_base::Result<T, wind::WindError> r) {
  if (!r) wind_err(r.error());
  return std::move(r).value();
}

// Changes only the letters A to Z and does not depend on the locale, so the bytes of accented
// UTF-8 characters stay as they are.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A sequence (not a str) of instances of R, each record copied out while it
// is borrowed.
template <class R, class T, class Get>
std::vector<T> records_arg(Args& a, size_t i, Get get) {
  // A failure at any item, be it a wrong type or an error from the sequence itself, drops the
  // vector collected so far; callers get the whole list or an exception.
  PyObject* o = a.raw(i);
  try {
    check_list(o);
    std::vector<T> out;
    // The borrow is a temporary that lasts until the end of this statement, so `get` must return
    // its record by value, as the lambdas passed in do. A reference into the object would outlive
    // the borrow.
    for (auto& item : seq_items(o)) out.push_back(get(*borrow_instance<R>(item.get())));
    return out;
  } catch (const PyErrSet&) {
    // The Python error is already set at this point; the note adds which argument it came from,
    // and the rethrow keeps the original exception.
    add_processing_note(a.name(i));
    throw;
  }
}

std::vector<wind::BuffetingStation> stations_arg(Args& a, size_t i) {
  return records_arg<PyBuffetingStation, wind::BuffetingStation>(
      a, i, [](const PyBuffetingStation& s) { return s.station; });
}

// Converts nested lists into the engine's matrix. The first row fixes the number of columns, and
// an empty list gives a 0 x 0 matrix. [[1, 2], [3, 4]] becomes a 2 x 2 matrix with m(1, 0) = 3.
wind::Dense dense_of(const std::vector<std::vector<double>>& rows) {
  const size_t cols = rows.empty() ? 0 : rows[0].size();
  wind::Dense m(rows.size(), cols);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Has to come before the inner loop, which would read past the end of a shorter row: for [[1,
    // 2], [3]] the second row has 1 entry instead of 2 and is refused.
    if (rows[i].size() != cols) raise_value_error("matrix rows must all have the same length");
    for (size_t j = 0; j < cols; ++j) m(i, j) = rows[i][j];
  }
  return m;
}

// ---- FrequencyGrid -----------------------------------------------------------

constexpr Lit kGridDoc =
    "FrequencyGrid(n_min, n_max, n_points)\n--\n\n"
    "A discrete frequency grid for the spectral wind tiers (`vantelorix.FrequencyGrid`).";

PyFrequencyGrid grid_new(Args& a) {
  wind::FrequencyGrid g;
  g.n_min = a.get<double>(0);
  g.n_max = a.get<double>(1);
  g.n_points = a.get<uint64_t>(2);
  return {g};
}
PyObject* grid_frequencies(const PyFrequencyGrid& s) {
  // Caught up front because a vector asked for more than `max_size` elements throws
  // `std::length_error`, which the `bad_alloc` handler below would not catch.
  if (s.grid.n_points > std::vector<double>().max_size())
    raise_value_error(
        vlx_text::format("frequencies: n_points {} is more frequencies than a list can hold", s.grid.n_points));
  // Covers sizes that a vector could have but memory does not. The inner handler replaces the bare
  // `bad_alloc` with an error that names the count and the space at 8 bytes a value, so 10^12
  // points are reported as 8 * 10^12 bytes; the outer wrapper is there to raise it in Python.
  const auto f = raising_memory_error([&] {
    try {
      return s.grid.frequencies();
    } catch (const std::bad_alloc&) {
      throw vlx_base::OutOfMemory(vlx_text::format("frequencies: n_points {} do not fit in memory ({} needed)",
                                                   s.grid.n_points,
                                                   vlx_base::bytes_text(8.0 * static_cast<double>(s.grid.n_points))));
    }
  });
  return py_f64_list(f);
}

PyMethodDef grid_methods[] = {
    method_noargs<"frequencies($self)\n--\n\nThe frequencies (Hz).", grid_frequencies>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- WindPoint -----------------------------------------------------------------

constexpr Lit kPointDoc =
    "WindPoint(pos, u, sigma_u, sigma_w, l_u_x, l_w_x)\n--\n\n"
    "One spatial wind point (`vantelorix.WindPoint`): position + mean speed + turbulence σ and length\n"
    "scales.";

// Takes the speed, deviations and length scales as plain numbers. `TurbulenceField.wind_point` is
// the other way to such an object and lets the engine derive them from a profile and a field.
PyWindPoint point_new(Args& a) {
  wind::WindPoint p;
  const auto [x, y, z] = a.get<std::tuple<double, double, double>>(0);
  p.pos = {x, y, z};
  p.u = a.get<double>(1);
  p.sigma_u = a.get<double>(2);
  p.sigma_w = a.get<double>(3);
  p.l_u_x = a.get<double>(4);
  p.l_w_x = a.get<double>(5);
  return {p};
}

// ---- TurbulenceField -----------------------------------------------------------

constexpr Lit kFieldDoc =
    "TurbulenceField(i_u, i_w, length_scales, spectrum, c_y, c_z, grid)\n--\n\n"
    "The turbulence field of the spectral tiers (`vantelorix.TurbulenceField`): along-/vertical-wind\n"
    "turbulence intensities, length scales, spectrum model, coherence and the frequency grid.";

// Reads the 3 x 3 table of length scales: a row for each velocity component and a column for each
// axis, as `field_length_scales_x` shows by taking [0][0] for L_u^x and [2][0] for L_w^x.
std::array<std::array<double, 3>, 3> length_scales_arg(Args& a, size_t i) {
  PyObject* o = a.raw(i);
  try {
    const size_t n = seq_len(o, false);
    // Only the number of rows is tested here; the length of each row is left to the conversion
    // into an array of three below.
    if (n != 3) raise_value_error("expected a sequence of length 3 (got " + std::to_string(n) + ")");
    std::array<std::array<double, 3>, 3> out{};
    for (size_t r = 0; r < 3; ++r) {
      // `PySequence_GetItem` returns a new reference, which `Ref` releases at the end of each
      // pass, also when the conversion throws. `checked` turns a null result into an exception,
      // for instance if the sequence no longer has that item.
      Ref row = checked(PySequence_GetItem(o, static_cast<Py_ssize_t>(r)));
      out[r] = Conv<std::array<double, 3>>::from(row.get());
    }
    return out;
  } catch (const PyErrSet&) {
    add_processing_note(a.name(i));
    throw;
  }
}

PyTurbulenceField field_new(Args& a) {
  wind::TurbulenceField f;
  f.i_u = a.instance<PyTurbulence>(0)->model;
  f.i_w = a.instance<PyTurbulence>(1)->model;
  f.length_scales = length_scales_arg(a, 2);
  const std::string spectrum = a.get<std::string>(3);
  f.c_y = a.get<double>(4);
  f.c_z = a.get<double>(5);
  f.grid = a.instance<PyFrequencyGrid>(6)->grid;
  // The word is read in its turn but interpreted last, so a wrong type in a later argument is
  // reported before an unknown spectrum name. The functions below keep the same order.
  f.spectrum = parse_spectrum(spectrum);
  return {f};
}
PyObject* field_length_scales_x(const PyTurbulenceField& s) {
  // Picks the first column of the first and third rows. The v component in row 1 is left out,
  // because a `WindPoint` carries only u and w scales.
  return py_tuple(py_f64(s.field.length_scales[0][0]), py_f64(s.field.length_scales[2][0]));
}
PyObject* field_wind_point(const PyTurbulenceField& s, Args& a) {
  const wind::WindProfile profile = a.instance<PyWindProfile>(0)->profile;
  const auto [x, y, z] = a.get<std::tuple<double, double, double>>(1);
  // Failure to build the point, unlike in `WindProfile.mean_velocity`, is raised as an error and
  // does not come back as None.
  return wrap(PyWindPoint{ok_or_raise(s.field.wind_point(profile, {x, y, z}))});
}

PyMethodDef spectral_field_methods[] = {
    method_noargs<"length_scales_x($self)\n--\n\nAlong-wind / vertical integral length scales `(L_u^x, L_w^x)`.",
                  field_length_scales_x>(),
    method<"wind_point($self, profile, pos)\n--\n\n"
           "Build a `WindPoint` at `pos` from a mean-wind `profile` and this field.",
           field_wind_point>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- BuffetingStation ----------------------------------------------------------

constexpr Lit kStationDoc =
    "BuffetingStation(point, coeffs, b_ref, rho=1.225)\n--\n\n"
    "One buffeting station (`vantelorix.BuffetingStation`): a wind point + aerodynamic coeffs + ref width.";

PyBuffetingStation station_new(Args& a) {
  wind::BuffetingStation s;
  s.point = a.instance<PyWindPoint>(0)->point;
  // Expects the six numbers in the order `AeroSection.coeffs_at` returns them, so that tuple can
  // be passed on directly. The incidence is not part of it: the coefficients are those at one
  // chosen angle.
  const auto [cd, cl, cm, sd, sl, sm] = a.get<std::tuple<double, double, double, double, double, double>>(1);
  s.coeffs = {cd, cl, cm, sd, sl, sm};
  s.b_ref = a.get<double>(2);
  // Sets `rho` when the call gives it; otherwise the value from the record's own construction
  // stays.
  apply_given(a, s, wind_options::buffeting_station);
  return {s};
}

// ---- functions -------------------------------------------------------------------

PyObject* auto_spectrum_fn(Args& a) {
  const std::string spectrum = a.get<std::string>(0);
  const std::string component = a.get<std::string>(1);
  const double n = a.get<double>(2), u = a.get<double>(3), sigma = a.get<double>(4), l = a.get<double>(5);
  const wind::TurbulenceSpectrum sp = parse_spectrum(spectrum);
  // The component is matched without regard to case, so "W" works like "w". Blanks are not
  // removed, as they are for the spectrum name, and an unknown component is quoted in lower case
  // in the error.
  const std::string c = ascii_lower(component);
  // Left without a value on purpose of the branches below: each of them either assigns it or
  // raises, so the engine call never sees it unset.
  wind::VelocityComponent vc;
  if (c == "u")
    vc = wind::VelocityComponent::U;
  else if (c == "v")
    vc = wind::VelocityComponent::V;
  else if (c == "w")
    vc = wind::VelocityComponent::W;
  else
    raise_value_error("unknown velocity component '" + c + "' (use 'u', 'v' or 'w')");
  return py_f64(ok_or_raise(wind::auto_spectrum(sp, vc, n, u, sigma, l)));
}

PyObject* davenport_coherence_fn(Args& a) {
  // Holds the arguments in signature order: n, dy, dz, u_j, u_k, c_y, c_z. The engine takes the
  // same order, so v[1] and v[2] are the two separations tested below. All seven are converted
  // first, so a wrong type is reported before a non-finite separation.
  double v[7];
  for (size_t i = 0; i < 7; ++i) v[i] = a.get<double>(i);
  // The separations enter only through the decay; the engine checks the rest.
  finite_arg("davenport_coherence: dy", v[1]);
  finite_arg("davenport_coherence: dz", v[2]);
  return py_f64(ok_or_raise(wind::davenport_coherence(v[0], v[1], v[2], v[3], v[4], v[5], v[6])));
}

PyObject* cross_spectral_velocity_fn(Args& a) {
  // The order of the points in the list carries over to the engine and so to the rows and columns
  // of the returned matrix.
  const auto points = wind_points_arg(a, 0);
  const std::string spectrum = a.get<std::string>(1);
  const double c_y = a.get<double>(2), c_z = a.get<double>(3), n = a.get<double>(4);
  const auto sp = parse_spectrum(spectrum);
  return mat_to_rows(ok_or_raise(wind::cross_spectral_velocity(points, sp, c_y, c_z, n)));
}

PyObject* buffeting_force_map_fn(Args& a) {
  const auto stations = stations_arg(a, 0);
  const double n = a.get<double>(1);
  return mat_to_rows(ok_or_raise(wind::buffeting_force_map(stations, n)));
}

PyObject* force_cross_psd_fn(Args& a) {
  const auto b_rows = a.get<std::vector<std::vector<double>>>(0);
  const auto s_rows = a.get<std::vector<std::vector<double>>>(1);
  // Each matrix is only checked for equal row lengths here. Whether the two fit together is for
  // the engine to say: in B * S * B^T an r x c map needs a c x c spectrum and gives an r x r
  // result.
  const wind::Dense b = dense_of(b_rows);
  const wind::Dense s = dense_of(s_rows);
  const std::pair<const char*, const wind::Dense*> mats[] = {{"b_a", &b}, {"s_vv", &s}};
  // Checks each entry of both matrices and names the first bad one, for example "force_cross_psd:
  // s_vv[0][1] must be finite". The storage is row by row, so with 3 columns entry [1][2] sits at
  // 1 * 3 + 2 = 5.
  for (const auto& [name, m] : mats)
    for (size_t i = 0; i < m->rows; ++i)
      for (size_t j = 0; j < m->cols; ++j)
        finite_arg(vlx_text::format("force_cross_psd: {}[{}][{}]", name, i, j), m->a[i * m->cols + j]);
  return mat_to_rows(ok_or_raise(wind::force_cross_psd(b, s)));
}

PyObject* buffeting_force_psd_fn(Args& a) {
  const auto stations = stations_arg(a, 0);
  const std::string spectrum = a.get<std::string>(1);
  const double c_y = a.get<double>(2), c_z = a.get<double>(3), n = a.get<double>(4);
  const auto sp = parse_spectrum(spectrum);
  // A single call in place of `cross_spectral_velocity`, `buffeting_force_map` and
  // `force_cross_psd` in turn; the stations supply both the wind points and the coefficients.
  return mat_to_rows(ok_or_raise(wind::buffeting_force_psd(stations, sp, c_y, c_z, n)));
}

PyMethodDef auto_spectrum_method = function<
    "auto_spectrum(spectrum, component, n, u, sigma, l_x)\n--\n\n"
    "Von-Kármán / Kaimal single-point auto-spectrum `S(n)` of a velocity component.",
    auto_spectrum_fn>();
PyMethodDef davenport_coherence_method = function<
    "davenport_coherence(n, dy, dz, u_j, u_k, c_y, c_z)\n--\n\n"
    "Davenport exponential coherence between two points separated by `(dy, dz)` at frequency `n`.",
    davenport_coherence_fn>();
PyMethodDef cross_spectral_velocity_method = function<
    "cross_spectral_velocity(points, spectrum, c_y, c_z, n)\n--\n\n"
    "The cross-spectral velocity matrix `S_vv(n)` over the given wind points (nested-list matrix), the\n"
    "mean wind blowing along global X: coherence decays with the Y and Z separations.",
    cross_spectral_velocity_fn>();
PyMethodDef buffeting_force_map_method = function<
    "buffeting_force_map(stations, n)\n--\n\n"
    "The aerodynamic force-coefficient map `B_A(n)` over buffeting stations (nested-list matrix).",
    buffeting_force_map_fn>();
PyMethodDef force_cross_psd_method = function<
    "force_cross_psd(b_a, s_vv)\n--\n\n"
    "The buffeting force cross-PSD `S_FF = B_A · S_vv · B_Aᵀ` (matrices as nested lists).",
    force_cross_psd_fn>();
PyMethodDef buffeting_force_psd_method = function<
    "buffeting_force_psd(stations, spectrum, c_y, c_z, n)\n--\n\n"
    "The buffeting force cross-PSD directly from stations + spectrum/coherence at frequency `n`, the mean\n"
    "wind blowing along global X (as `cross_spectral_velocity`).",
    buffeting_force_psd_fn>();

}  // namespace

// Ignores case, blanks, hyphens and underscores, so "Von-Karman", "von_karman" and "VON KARMAN"
// all become "vonkarman". Accented letters are not folded, and "kármán" is refused. The error
// quotes the reduced form and not the text as typed.
wind::TurbulenceSpectrum parse_spectrum(const std::string& text) {
  std::string s;
  for (char c : ascii_lower(text))
    if (c != ' ' && c != '-' && c != '_') s += c;
  if (s == "kaimal") return wind::TurbulenceSpectrum::Kaimal;
  if (s == "vonkarman") return wind::TurbulenceSpectrum::VonKarman;
  raise_value_error("unknown spectrum '" + s + "' (use 'kaimal' or 'von_karman')");
}

// Builds a list of row lists and returns a new reference. A matrix without rows gives an empty
// list.
PyObject* mat_to_rows(const wind::Dense& m) {
  Ref out = checked(PyList_New(static_cast<Py_ssize_t>(m.rows)));
  // `PyList_SET_ITEM` takes over the reference to the row, so it is not released here. If a row
  // cannot be made, `check` throws and `out` frees the partly filled list, whose empty slots
  // CPython tolerates. Row i is the slice that starts at i * cols: for 2 x 3, row 1 covers
  // elements 3 to 5.
  for (size_t i = 0; i < m.rows; ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                    check(py_f64_list(std::span<const double>(m.a.data() + i * m.cols, m.cols))));
  return out.release();
}

// Sits outside the unnamed namespace, like `parse_spectrum` and `mat_to_rows`, so that other files
// can link to it; the station variant stays private.
std::vector<wind::WindPoint> wind_points_arg(Args& a, size_t i) {
  return records_arg<PyWindPoint, wind::WindPoint>(a, i, [](const PyWindPoint& p) { return p.point; });
}

PyTypeObject* PyFrequencyGrid::py_type() {
  return class_object<PyFrequencyGrid>({.name = "builtins.FrequencyGrid",
                                        .doc = kGridDoc.s,
                                        .methods = grid_methods,
                                        .tp_new = constructor<kGridDoc, grid_new>});
}
// Has neither methods nor properties, as `BuffetingStation` below: from Python such an object is
// built and then passed on, for its record to be copied out.
PyTypeObject* PyWindPoint::py_type() {
  return class_object<PyWindPoint>(
      {.name = "builtins.WindPoint", .doc = kPointDoc.s, .tp_new = constructor<kPointDoc, point_new>});
}
PyTypeObject* PyTurbulenceField::py_type() {
  return class_object<PyTurbulenceField>({.name = "builtins.TurbulenceField",
                                          .doc = kFieldDoc.s,
                                          .methods = spectral_field_methods,
                                          .tp_new = constructor<kFieldDoc, field_new>});
}
PyTypeObject* PyBuffetingStation::py_type() {
  return class_object<PyBuffetingStation>(
      {.name = "builtins.BuffetingStation", .doc = kStationDoc.s, .tp_new = constructor<kStationDoc, station_new>});
}

// Gives other files access to the tables in the unnamed namespace. The objects are static, so the
// pointers stay valid for the function objects made from them.
PyMethodDef* auto_spectrum_def() { return &auto_spectrum_method; }
PyMethodDef* davenport_coherence_def() { return &davenport_coherence_method; }
PyMethodDef* cross_spectral_velocity_def() { return &cross_spectral_velocity_method; }
PyMethodDef* buffeting_force_map_def() { return &buffeting_force_map_method; }
PyMethodDef* force_cross_psd_def() { return &force_cross_psd_method; }
PyMethodDef* buffeting_force_psd_def() { return &buffeting_force_psd_method; }

}  // namespace vantelorix
