/*
 * Offers EN 1991-2 lane and LM1 calculations to Python as plain functions that need no carriageway
 * object. Each function converts its arguments, calls the traffic engine or does a small sum
 * itself, and turns the result into tuples, lists or an `EnLm1Loads`. Engine failures arrive as
 * values and are raised through `traffic_err` before the result is read. The static method records
 * pair each function with its docstring, and the accessors at the end hand out their addresses.
 * Nothing is remembered between calls.
 */
#include "py/traffic/en_road.hpp"

#include <tuple>
#include <vector>

#include "analysis/traffic/en_lanes.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/traffic/placements.hpp"
#include "py/traffic/traffic_parsers.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

namespace {

// Shared by the two functions that start from a width, so both refuse a bad one with the same
// error. The dereference depends on `traffic_err` not returning.
tr::EnNotionalLanes notional_or_raise(double w) {
  auto l = tr::en_notional_lanes(w);
  if (!l) traffic_err(l.error());
  return *l;
}

PyObject* en_notional_lanes_fn(Args& a) {
  const tr::EnNotionalLanes l = notional_or_raise(a.get<double>(0));
  return py_tuple(py_u64(l.n_lanes), py_f64(l.lane_width), py_f64(l.residual_width));
}

// The class is converted before the width is divided into lanes, so when both are bad the class is
// the one reported.
PyObject* en_lm1_loads_fn(Args& a) {
  const double w = a.get<double>(0);
  const uint8_t cls = a.get<uint8_t>(1);
  const tr::EurocodeClass c = eurocode_class(cls);
  const tr::EnNotionalLanes l = notional_or_raise(w);
  auto r = tr::en_lm1_loads(l, c);
  if (!r) traffic_err(r.error());
  return wrap(PyEnLm1Loads{std::move(r).value()});
}

PyObject* lm1_lane_loads_fn(Args& a) {
  const uint8_t cls = a.get<uint8_t>(0);
  const std::vector<double> widths = a.get<std::vector<double>>(1);
  const double w = a.get<double>(2);
  const tr::EurocodeClass c = eurocode_class(cls);
  const tr::EurocodeAlpha f = class_alphas_or_raise(c);
  // The lane count is the length of `lane_widths`, and nothing here compares it with the
  // chargeable width. Two lanes on 9 m in class 4 give 3 × 2 / 9 = 0.667. A width of zero or less
  // leaves the factor at 1.0 and avoids the division.
  double awq = 1.0;
  if (c != tr::EurocodeClass::C1 && c != tr::EurocodeClass::C2 && w > 0.0)
    awq = 3.0 * static_cast<double>(widths.size()) / w;
  return lane_loads_to_python(tr::lm1_lane_loads_from_alphas(f, widths, awq));
}

PyObject* lm1_lane_loads_from_alphas_fn(Args& a) {
  // The six factors are matched by position only: q1 and qi are aQ1 and aQi, then u1, ui and ur
  // are aq1, aqi and aqr. All are doubles, so a swapped pair would compile and silently give wrong
  // loads.
  const auto [q1, qi, u1, ui, ur, b] = a.get<std::tuple<double, double, double, double, double, double>>(0);
  const std::vector<double> widths = a.get<std::vector<double>>(1);
  const double corr = a.get<double>(2);
  return lane_loads_to_python(tr::lm1_lane_loads_from_alphas({q1, qi, u1, ui, ur, b}, widths, corr));
}

PyObject* psi_frequent_fn() { return py_tuple(py_f64(0.4), py_f64(0.75), py_f64(0.75)); }

PyObject* combine_lanes_fn(Args& a) {
  const std::vector<double> e = a.get<std::vector<double>>(0);
  const std::vector<double> w = a.get<std::vector<double>>(1);
  double s = 0.0;
  // Surplus entries of the longer list are ignored: effects 10, 20, 30 with weights 1, 0.5 give 10
  // + 10 = 20. If either list is empty the result is 0.0.
  for (size_t i = 0; i < e.size() && i < w.size(); ++i) s += e[i] * w[i];
  return py_f64(s);
}

PyMethodDef en_notional_lanes_method = function<
    "en_notional_lanes(roulable_width)\n--\n\n"
    "The EN 1991-2 notional lanes of a roulable width w (m) as `(n_lanes, lane_width, residual_width)`: one lane\n"
    "of 3 m below 5.4 m, two lanes of w/2 up to 6 m, floor(w/3) lanes of 3 m beyond.",
    en_notional_lanes_fn>();
PyMethodDef en_lm1_loads_method = function<
    "en_lm1_loads(roulable_width, class)\n--\n\n"
    "The LM1 loads of traffic class `class` on the notional lanes of `roulable_width`, as an `EnLm1Loads`.",
    en_lm1_loads_fn>();
PyMethodDef lm1_lane_loads_method = finite_function<
    "lm1_lane_loads(class, lane_widths, chargeable_width)\n--\n\n"
    "The LM1 `(udl, axles)` of each lane of `lane_widths` for traffic class `class`; the tonnage classes 4, 5, 6\n"
    "scale the uniform loads by 3·n / `chargeable_width`.",
    lm1_lane_loads_fn>();
PyMethodDef lm1_lane_loads_from_alphas_method = function<
    "lm1_lane_loads_from_alphas(alphas, lane_widths, udl_density_correction)\n--\n\n"
    "The LM1 `(udl, axles)` of each lane of `lane_widths` from the factors `alphas` =\n"
    "`(aQ1, aQi, aq1, aqi, aqr, betaQ)` and a uniform-load density correction; nothing is validated.",
    lm1_lane_loads_from_alphas_fn>();
PyMethodDef psi_frequent_method = function_noargs<
    "psi_frequent()\n--\n\n"
    "The frequent-combination factors ψ of road traffic: `(0.4, 0.75, 0.75)` for the UDL, the TS and LM2.",
    psi_frequent_fn>();
PyMethodDef combine_lanes_method = finite_function<
    "combine_lanes(lane_effects, weights)\n--\n\n"
    "Σ lane_effects[i]·weights[i] over the length of the shorter sequence.",
    combine_lanes_fn>();

}  // namespace

// The accessors return addresses of static records. Python function objects keep pointing at their
// record, so these must never be replaced by temporaries.
PyMethodDef* en_notional_lanes_def() { return &en_notional_lanes_method; }
PyMethodDef* en_lm1_loads_def() { return &en_lm1_loads_method; }
PyMethodDef* lm1_lane_loads_def() { return &lm1_lane_loads_method; }
PyMethodDef* lm1_lane_loads_from_alphas_def() { return &lm1_lane_loads_from_alphas_method; }
PyMethodDef* psi_frequent_def() { return &psi_frequent_method; }
PyMethodDef* combine_lanes_def() { return &combine_lanes_method; }

}  // namespace vantelorix
