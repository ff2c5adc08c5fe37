// Module functions of the Fascicule 61 coefficients: the arguments checked,
// then the engine's closed forms and tables.
#include "py/traffic/f61_coefficients.hpp"

#include <cmath>
#include <vector>

#include "analysis/traffic/f61_coefficients.hpp"
#include "analysis/traffic/placement.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/methods.hpp"
#include "py/traffic/traffic_parsers.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

namespace {

// Turns the public class number into the zero-based enumerator, so 1 becomes 0 and 3 becomes 2.
// The range test protects the cast, which would accept a number matching no class.
tr::BridgeClass bridge_class(uint8_t c) {
  if (c < 1 || c > 3) raise_value_error(vlx_text::format("bridge class must be 1, 2 or 3 (got {})", c));
  return static_cast<tr::BridgeClass>(c - 1);
}

// "{what} must be finite and >= 0 (got {v})" / "... and > 0 ...".
void check_non_negative(const char* what, double v) {
  // NaN compares false with everything, so `v < 0.0` alone would let it through; the finite test
  // catches it along with the infinities. Zero is accepted.
  if (!std::isfinite(v) || v < 0.0) raise_value_error(vlx_text::format("{} must be finite and >= 0 (got {})", what, v));
}
// Differs from the check above only in refusing zero, for quantities that must really exist, such
// as a span.
void check_positive(const char* what, double v) {
  if (!std::isfinite(v) || !(v > 0.0))
    raise_value_error(vlx_text::format("{} must be finite and > 0 (got {})", what, v));
}

// No check is made here: the engine judges the length and its error is raised. By the documented
// law, a length of 24 m gives 0.23 + 36 / 36 = 1.23 t/m².
PyObject* al_magnitude_fn(Args& a) {
  const auto r = tr::system_a_length_law(a.get<double>(0));
  if (!r) traffic_err(r.error());
  return py_f64(*r);
}

PyObject* system_a_intensity_fn(Args& a) {
  const uint8_t cls = a.get<uint8_t>(0);
  const uint64_t lanes = a.get<uint64_t>(1);
  const double l = a.get<double>(2), v = a.get<double>(3);
  // The class is checked first, then the engine's own refusals are raised, and the lane width is
  // judged last. A value computed from a bad width is therefore dropped before it can be returned.
  const auto r = tr::system_a_intensity(bridge_class(cls), lanes, l, v);
  if (!r) traffic_err(r.error());
  // A lane of no width carries nothing (0.0); a negative or undefined width
  // is a typo, not a lane.
  check_non_negative("lane_width", v);
  return py_f64(*r);
}

// An empty cell of the table is a valid answer and gives None, not an exception, so callers must
// test for it before multiplying. Only a bad bridge class raises here.
PyObject* coef_bc_fn(Args& a) {
  const uint8_t cls = a.get<uint8_t>(0);
  const uint64_t files = a.get<uint64_t>(1);
  const auto c = tr::fascicule61_coefficient(tr::DegressivityTable::Bc, bridge_class(cls), files);
  return c ? py_f64(*c) : py_none();
}

PyObject* coef_bt_fn(Args& a) {
  const auto c = tr::bt_coefficient(bridge_class(a.get<uint8_t>(0)));
  return c ? py_f64(*c) : py_none();
}

PyObject* coef_majoration_dynamique_fn(Args& a) {
  const double l = a.get<double>(0), g = a.get<double>(1), s = a.get<double>(2);
  // Checked in argument order, so the first bad one is named. With L = 20 and G equal to S, the
  // documented formula gives 1 + 0.4 / 5 + 0.6 / 5 = 1.2.
  check_positive("span_l", l);
  check_non_negative("dead_g", g);
  check_non_negative("live_s", s);
  return py_f64(tr::dynamic_amplification(l, g, s));
}

// For beams at 0, 2 and 4 m, a load at 1 m and index 2, the documented formula gives 1/3 + 1 × 2 /
// 8 = 0.583.
PyObject* courbon_coefficient_fn(Args& a) {
  const std::vector<double> x = a.get<std::vector<double>>(0);
  const double e = a.get<double>(1);
  // The index is read as signed so that -1 reaches this test and gets its message. The sign is
  // tested before the cast, which would turn -1 into a huge number. An empty `beam_x` refuses
  // every index, so the coefficient is never asked for without beams.
  const int64_t k = a.get<int64_t>(2);
  // A 1-based index would silently give the wrong beam, or no traffic at all.
  if (k < 0 || static_cast<uint64_t>(k) >= x.size())
    raise_value_error(vlx_text::format("beam_index {} is outside the {} beams of beam_x (0-based: 0 .. n - 1)", k,
                                       x.size()));
  return py_f64(tr::courbon_coefficient(x, e, static_cast<uint64_t>(k)));
}

// Both classes are converted whatever the scheme, so a bridge class of 0 is refused even under
// `en_class`. This also happens before the scheme name is looked up, so a bad class is reported
// ahead of an unknown scheme.
PyObject* degressivity_weights_fn(Args& a) {
  const std::string scheme = a.get<std::string>(0);
  const uint64_t lanes = a.get<uint64_t>(1);
  const auto classes = options_from(a, traffic_options::degressivity_weights);
  const tr::BridgeClass bc = bridge_class(classes.bridge_class);
  const tr::EurocodeClass ec = eurocode_class(classes.eurocode_class);
  auto w = tr::degressivity_weights(degressivity_scheme(scheme, bc, ec), lanes);
  if (!w) traffic_err(w.error());
  return py_f64_list(*w);
}

// These records need static storage because the accessors below give out their addresses.
// Parameter names and defaults in the text are only documentation; the real defaults come from the
// options read in the function, so the two must be changed together.
PyMethodDef degressivity_weights_m = function<
    "degressivity_weights(scheme, lanes, bridge_class=1, eurocode_class=2)\n--\n\n"
    "The transverse weight of each of `lanes` loaded files under the degressivity `scheme` (none, equal,\n"
    "fasc61_a, fasc61_b, en_class) for the Fascicule 61 `bridge_class` or the EN `eurocode_class`.",
    degressivity_weights_fn>();
PyMethodDef al_magnitude_m = function<
    "al_magnitude(loaded_length)\n--\n\n"
    "The System A length law A(l) = 0.23 + 36 / (12 + l) in t/m² for the loaded length l (m), finite and >= 0.",
    al_magnitude_fn>();
PyMethodDef system_a_intensity_m = function<
    "system_a_intensity(class, loaded_lanes, loaded_length, lane_width)\n--\n\n"
    "The System A lane intensity a1·a2·A(l) in t/m², with the floor 0.4 - 0.0002·l on a1·A(l) and\n"
    "a2 = v0 / `lane_width` (0 for a width of 0; a negative or undefined width is refused).",
    system_a_intensity_fn>();
PyMethodDef coef_majoration_dynamique_m = function<
    "coef_majoration_dynamique(span_l, dead_g, live_s)\n--\n\n"
    "The dynamic amplification δ = 1 + 0.4 / (1 + 0.2·L) + 0.6 / (1 + 4·G/S) (the last term 0 when S is 0);\n"
    "L must be finite and > 0, G and S finite and >= 0.",
    coef_majoration_dynamique_fn>();
PyMethodDef coef_bc_m = function<
    "coef_bc(class, files)\n--\n\n"
    "The Bc coefficient for the bridge class and the number of loaded files, or None for an empty cell.",
    coef_bc_fn>();
PyMethodDef coef_bt_m = function<
    "coef_bt(class)\n--\n\nThe Bt coefficient of the bridge class: 1.0, 0.9, or None for class 3.", coef_bt_fn>();
PyMethodDef courbon_coefficient_m = finite_function<
    "courbon_coefficient(beam_x, load_e, beam_index)\n--\n\n"
    "The Courbon coefficient of beam `beam_index` among beams at `beam_x` for a load at eccentricity `load_e`\n"
    "from their centroid: 1/n + e·(x_k - x̄) / Σ(x_i - x̄)²; `beam_index` counts from 0 (the first beam) and\n"
    "an index past the last beam is refused.",
    courbon_coefficient_fn>();

}  // namespace

PyMethodDef* degressivity_weights_def() { return &degressivity_weights_m; }
PyMethodDef* al_magnitude_def() { return &al_magnitude_m; }
PyMethodDef* system_a_intensity_def() { return &system_a_intensity_m; }
PyMethodDef* coef_majoration_dynamique_def() { return &coef_majoration_dynamique_m; }
PyMethodDef* coef_bc_def() { return &coef_bc_m; }
PyMethodDef* coef_bt_def() { return &coef_bt_m; }
PyMethodDef* courbon_coefficient_def() { return &courbon_coefficient_m; }

}  // namespace vantelorix
