// The railway load-model functions: LM71, SW/0, SW/2 and unloaded-train
// patterns, HSLM-A and HSLM-B, the dynamic factors, and the model-free HSLM
// sweep that always refuses.
#include "py/traffic/railway.hpp"

#include <tuple>
#include <vector>

#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/methods.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;
using vlx_analysis::ConvoyPattern;

// Callers dereference their result right after the failure check, with no else branch. That is
// valid only because this function never returns, so it must keep leaving by the raise.
void railway_err(const tr::RailwayError& e) { raise_value_error(e.message()); }

// The engine decides which words are accepted; a refused word leaves through railway_err and the
// dereference below is reached only with a value.
tr::TrackMaintenance track_maintenance(const std::string& text) {
  auto m = tr::track_maintenance(text);
  if (!m) railway_err(m.error());
  return *m;
}

// The length is validated before either formula runs, so a bad length is refused the same way for
// both maintenances. Whatever is not Careful takes Φ3, so a further enumerator would fall into
// that branch unless it is handled here.
double dynamic_phi(tr::TrackMaintenance m, double l_phi) {
  auto ok = tr::determinant_length(l_phi);
  if (!ok) railway_err(ok.error());
  return m == tr::TrackMaintenance::Careful ? tr::phi2(l_phi) : tr::phi3(l_phi);
}

// SW/2, for example, comes out as `([], [(0.0, 25.0, 3750.0), (32.0, 25.0, 3750.0)])`. Both lists
// are present even when one is empty.
PyObject* pattern_to_python(const ConvoyPattern& p) {
  // The Ref owns the finished axle list while the segments are built, so it is not leaked if that
  // second step fails.
  Ref axles = checked(py_list(p.axles, [](const std::pair<double, double>& a) {
    return py_tuple(py_f64(a.first), py_f64(a.second));
  }));
  // The third number is the total load of the block, not its load per metre.
  Ref segs = checked(py_list(p.segments, [](const vlx_analysis::LoadBlock& b) {
    return py_tuple(py_f64(b.start), py_f64(b.length), py_f64(b.total));
  }));
  return py_tuple(axles.release(), segs.release());
}

namespace {

// The first member of the pattern is the axle list, left empty here; the second takes the blocks.
ConvoyPattern blocks(std::vector<vlx_analysis::LoadBlock> b) { return ConvoyPattern{{}, std::move(b)}; }

// Returns the index as the caller gave it, from 1 to 10. The callers subtract 1 for the engine's
// zero-based tables, and the check here is what keeps 0 from wrapping round to a huge index.
uint8_t train_index(const Args& a) {
  const uint8_t k = a.get<uint8_t>(0);
  if (k < 1 || k > 10) raise_value_error(vlx_text::format("HSLM-A universal train index must be 1..=10 (got {})", k));
  return k;
}

// Gives the length back unchanged when it is accepted, so it can be used inside an expression.
double checked_length(double l) {
  auto ok = tr::determinant_length(l);
  if (!ok) railway_err(ok.error());
  return l;
}

PyObject* lm71_pattern_fn(Args& a) {
  // The declarators are evaluated left to right, so alpha is converted before the tail length.
  const double alpha = a.get<double>(0), tail = a.get<double>(1);
  auto p = tr::lm71_pattern(alpha, tail);
  if (!p) railway_err(p.error());
  return pattern_to_python(*p);
}
PyObject* sw0_fn(Args& a) {
  const double alpha = a.get<double>(0);
  // The pattern is built here and not by the engine, so the alpha class has to be checked here as
  // well.
  if (!tr::valid_alpha(alpha)) railway_err(tr::RailwayError{tr::InvalidAlpha{alpha}});
  // The block wants a total, so the line load is multiplied by the 15 m patch: for alpha 1.0 this
  // is 133 * 15 = 1995 kN.
  const double total = (alpha * 133.0) * 15.0;
  // The second patch starts at 20.3 m, which is the 15 m of the first plus the 5.3 m gap.
  return pattern_to_python(blocks({{0.0, 15.0, total}, {20.3, 15.0, total}}));
}
// Each total is 150 kN/m * 25 m = 3750 kN, and the second start is 25 m + 7 m = 32 m. A change to
// the length or the gap must be carried into both figures.
PyObject* sw2_fn() { return pattern_to_python(blocks({{0.0, 25.0, 3750.0}, {32.0, 25.0, 3750.0}})); }
// A length of 20 m gives one block with a total of 200 kN. The length passes the same check as a
// determinant length.
PyObject* unloaded_train_fn(Args& a) {
  const double l = checked_length(a.get<double>(0));
  return pattern_to_python(blocks({{0.0, l, 10.0 * l}}));
}
PyObject* phi2_fn(Args& a) { return py_f64(tr::phi2(checked_length(a.get<double>(0)))); }
PyObject* phi3_fn(Args& a) { return py_f64(tr::phi3(checked_length(a.get<double>(0)))); }
PyObject* dynamic_factor_fn(Args& a) {
  const double l = a.get<double>(0);
  const std::string word = options_from(a, traffic_options::dynamic_factor).maintenance;
  // The word is parsed before dynamic_phi looks at the length, so when both are bad the
  // maintenance error is the one raised.
  return py_f64(dynamic_phi(track_maintenance(word), l));
}
PyObject* hslm_a_fn(Args& a) { return pattern_to_python(tr::hslm_a(train_index(a) - 1u)); }
// The order N, D, d, P is the one the docstring promises; D and d are both lengths in metres, so a
// swap would go unnoticed.
PyObject* hslm_a_params_fn(Args& a) {
  const auto p = tr::hslm_a_params(train_index(a) - 1u);
  return py_tuple(py_u64(p.n_coaches), py_f64(p.coach_length_d), py_f64(p.axle_spacing_d), py_f64(p.point_force_kn));
}
// Shared by the pattern and the `(n, d)` function, so both refuse the same spans and report the
// same train.
tr::HslmB hslm_b_of(const Args& a) {
  auto r = tr::hslm_b_nd(a.get<double>(0));
  if (!r) railway_err(r.error());
  return *r;
}
PyObject* hslm_b_fn(Args& a) {
  const tr::HslmB b = hslm_b_of(a);
  ConvoyPattern p;
  // Each position is computed from its index, which avoids the rounding drift of adding d
  // repeatedly. With n = 10 and d = 3.5 the forces stand at 0, 3.5 and so on up to 31.5.
  for (uint64_t i = 0; i < b.n; ++i) p.axles.emplace_back(static_cast<double>(i) * b.d, 170.0);
  return pattern_to_python(p);
}
PyObject* hslm_b_nd_fn(Args& a) {
  const tr::HslmB b = hslm_b_of(a);
  return py_tuple(py_u64(b.n), py_f64(b.d));
}
// The three arguments are converted and discarded, so the declared signature is still applied
// before the refusal.
PyObject* hslm_resonance_sweep_fn(Args& a) {
  (void)a.get<std::vector<std::tuple<double, double>>>(0);
  (void)a.get<std::vector<std::tuple<double, double, double>>>(1);
  (void)a.get<std::vector<double>>(2);
  // No return statement follows because railway_err never returns.
  railway_err(tr::RailwayError{tr::ModelFreeHslmSweep{"hslm_resonance_sweep"}});
}

PyMethodDef lm71_pattern_method = function<
    "lm71_pattern(alpha, tail_length)\n--\n\n"
    "The LM71 pattern in kN: four axles of 250·alpha at 0, 1.6, 3.2 and 4.8 m and two 80·alpha kN/m tails of\n"
    "`tail_length` starting 0.8 m outside the end axles, as `(axles, segments)`. `alpha` must be one of\n"
    "`LM71_ALPHA_CLASSES`.",
    lm71_pattern_fn>();
PyMethodDef sw0_method = function<
    "sw0(alpha)\n--\n\n"
    "The SW/0 pattern in kN: two patches of alpha·133 kN/m over 15 m separated by 5.3 m, as `(axles, segments)`.",
    sw0_fn>();
// sw2_fn takes no Args, so it needs the no-argument wrapper.
PyMethodDef sw2_method = function_noargs<
    "sw2()\n--\n\n"
    "The SW/2 pattern in kN: two patches of 150 kN/m over 25 m separated by 7 m, as `(axles, segments)`.",
    sw2_fn>();
PyMethodDef unloaded_train_method = function<
    "unloaded_train(length)\n--\n\n"
    "The unloaded train in kN: one block of 10 kN/m over `length` m, as `(axles, segments)`.",
    unloaded_train_fn>();
PyMethodDef phi2_method = function<
    "phi2(l_phi)\n--\n\n"
    "The dynamic factor Φ2 (carefully maintained track) for the determinant length `l_phi` (m), within [1.0, 1.67];\n"
    "1.67 for `l_phi` <= 0.04 m, where the formula has no value.",
    phi2_fn>();
PyMethodDef phi3_method = function<
    "phi3(l_phi)\n--\n\n"
    "The dynamic factor Φ3 (standard maintenance) for the determinant length `l_phi` (m), within [1.0, 2.0];\n"
    "2.0 for `l_phi` <= 0.04 m, where the formula has no value.",
    phi3_fn>();
PyMethodDef dynamic_factor_method = function<
    "dynamic_factor(l_phi, maintenance=...)\n--\n\n"
    "Φ3 for `maintenance` 'standard' (the default), Φ2 for 'careful' (any letter case), for the determinant\n"
    "length `l_phi`.\n"
    "Meant for the static effects of LM71, SW/0 and SW/2.",
    dynamic_factor_fn>();
PyMethodDef hslm_a_method = function<
    "hslm_a(k)\n--\n\n"
    "The HSLM-A universal train `k` (1..10) as a pattern of point forces in kN, `(axles, [])`.",
    hslm_a_fn>();
PyMethodDef hslm_a_params_method = function<
    "hslm_a_params(k)\n--\n\n"
    "The parameters of HSLM-A train `k` (1..10): `(N, D, d, P)`: intermediate coaches, coach length (m), bogie\n"
    "axle spacing (m) and point force (kN).",
    hslm_a_params_fn>();
PyMethodDef hslm_b_method = function<
    "hslm_b(span_l)\n--\n\n"
    "The HSLM-B train for a span 1 m <= `span_l` < 7 m: n point forces of 170 kN at spacing d, `(axles, [])`.",
    hslm_b_fn>();
PyMethodDef hslm_b_nd_method = function<
    "hslm_b_nd(span_l)\n--\n\n"
    "`(n, d)` of HSLM-B for a span 1 m <= `span_l` < 7 m: the number of point forces and their spacing (m).",
    hslm_b_nd_fn>();
PyMethodDef hslm_resonance_sweep_method = function<
    "hslm_resonance_sweep(axles, segments, speeds_m_s)\n--\n\n"
    "Always raises: a resonance sweep needs the dynamic system of a model; use the model-aware sweep or the\n"
    "static HSLM patterns with `InfluenceLine.pattern_extreme`.",
    hslm_resonance_sweep_fn>();

}  // namespace

// These accessors expose the file-local definitions to other files. A CPython function object
// keeps a pointer to its PyMethodDef, so they must return the static object itself and not a copy.
PyMethodDef* lm71_pattern_def() { return &lm71_pattern_method; }
PyMethodDef* sw0_def() { return &sw0_method; }
PyMethodDef* sw2_def() { return &sw2_method; }
PyMethodDef* unloaded_train_def() { return &unloaded_train_method; }
PyMethodDef* phi2_def() { return &phi2_method; }
PyMethodDef* phi3_def() { return &phi3_method; }
PyMethodDef* dynamic_factor_def() { return &dynamic_factor_method; }
PyMethodDef* hslm_a_def() { return &hslm_a_method; }
PyMethodDef* hslm_a_params_def() { return &hslm_a_params_method; }
PyMethodDef* hslm_b_def() { return &hslm_b_method; }
PyMethodDef* hslm_b_nd_def() { return &hslm_b_nd_method; }
PyMethodDef* hslm_resonance_sweep_def() { return &hslm_resonance_sweep_method; }

}  // namespace vantelorix
