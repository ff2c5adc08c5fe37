// Exposure curves and edge conditions.  A curve is checked when it is built
// and never changes; its methods refuse a NaN or an infinite argument by
// name (a NaN time would read as time 0, a plausible temperature).  An edge
// condition is stored as given and checked only when a thermal solver is
// built from it, edge by edge.
#include "py/fire/fire_exposure.hpp"

#include <cmath>
#include <tuple>
#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/fire/fire_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
using vlx_fire::curves::ExposureCurve;
using vlx_fire::thermal::EdgeBc;

namespace {

// The body tests nothing itself; the refusal of a NaN or infinite time belongs to the
// finite_method wrapper in the table below. A change of this entry to plain method would drop that
// wrapper's check.
PyObject* gas_temperature_fn(const PyExposureCurve& self, Args& a) {
  const double t = a.get<double>(0);
  return py_f64(self.curve.gas_temperature_c(t));
}

PyObject* alpha_conv_fn(const PyExposureCurve& self, Args&) { return py_f64(self.curve.alpha_conv()); }

// Evaluates the curve at one instant and packs the result for edge_bc_gas, so the order of the
// four values is a contract with gas_fn. With the standard curve, edge_bc(0, 0.7, 0.1) gives (20,
// 25, 0.7, 0.1), since log10(8·0 + 1) is 0. The tuple is a snapshot: a later time needs a new
// call.
PyObject* edge_bc_tuple_fn(const PyExposureCurve& self, Args& a) {
  const double t = a.get<double>(0), eps = a.get<double>(1), r = a.get<double>(2);
  return py_tuple(py_f64(self.curve.gas_temperature_c(t)), py_f64(self.curve.alpha_conv()), py_f64(eps),
                  py_f64(r));
}

// CPython reads this table up to the entry with a null name, so the last row must stay last.
// alpha_conv takes no number and can therefore use plain method, while the two functions with
// float arguments go through finite_method.
PyMethodDef curve_methods[] = {
    finite_method<"gas_temperature_c($self, t_min)\n--\n\n"
                  "The gas temperature (°C) at `t_min` minutes; a negative time counts as 0, a NaN or an\n"
                  "infinite one is refused.",
           gas_temperature_fn>(),
    method<"alpha_conv($self)\n--\n\n"
           "The convection coefficient, W/(m2 K): 25 for the standard, external and constant curves, 50 for the\n"
           "hydrocarbon curves, the table's own `alpha_c` for a table.",
           alpha_conv_fn>(),
    finite_method<"edge_bc($self, t_min, emissivity, resistance)\n--\n\n"
                  "`(gas_temperature_c(t_min), alpha_conv(), emissivity, resistance)`, the arguments of\n"
                  "`edge_bc_gas` in order; `emissivity` and `resistance` pass unchecked but for NaN and\n"
                  "infinities, refused as for `t_min`.",
           edge_bc_tuple_fn>(),
    {nullptr, nullptr, 0, nullptr},
};


// The four fixed curves take no parameter, so the engine hands them back directly and there is no
// error to test, unlike the constant and table factories below. Each call wraps a new object.
PyObject* standard_fn(Args&) { return wrap(PyExposureCurve{ExposureCurve::standard()}); }
PyObject* external_fn(Args&) { return wrap(PyExposureCurve{ExposureCurve::external()}); }
PyObject* hydrocarbon_fn(Args&) { return wrap(PyExposureCurve{ExposureCurve::hydrocarbon()}); }
PyObject* modified_fn(Args&) { return wrap(PyExposureCurve{ExposureCurve::modified_hydrocarbon()}); }

PyObject* constant_fn(Args& a) {
  const double t = a.get<double>(0);
  auto c = ExposureCurve::constant(t);
  // The error has to leave the function here as an exception, because the next line moves the
  // value out of c.
  if (!c) verr(c.error());
  return wrap(PyExposureCurve{std::move(*c)});
}

// Only converts the rows and passes them on; the rules on times and alpha_c are the engine's, and
// its error becomes the Python exception. For knots (0, 20) and (10, 220) the curve reads 120 at 5
// minutes and stays at 220 after 10.
PyObject* table_fn(Args& a) {
  const auto rows = a.get<std::vector<std::tuple<double, double>>>(0);
  const double alpha = a.get<double>(1);
  std::vector<std::pair<double, double>> knots;
  knots.reserve(rows.size());
  // The caller's order is kept and nothing is sorted here, so rows given out of order reach the
  // engine out of order.
  for (const auto& [t, g] : rows) knots.emplace_back(t, g);
  auto c = ExposureCurve::table(std::move(knots), alpha);
  if (!c) verr(c.error());
  return wrap(PyExposureCurve{std::move(*c)});
}

// Turns a layer into the resistance that the edge conditions and the heating history take: 0.02 m
// at 0.2 W/(m K) gives 0.1 m2 K/W. A thickness of 0 is allowed and gives 0, the same value as the
// default resistance of an edge.
PyObject* protection_fn(Args& a) {
  const double thickness = a.get<double>(0), conductivity = a.get<double>(1);
  // The condition is written as the negation of what is accepted, so that a NaN, for which
  // comparisons are false, is refused along with negative and infinite values.
  if (!(std::isfinite(thickness) && thickness >= 0.0))
    raise_value_error(vlx_text::format("protection layer thickness {} must be finite and >= 0", thickness));
  // Zero is refused here, though it is allowed for the thickness, because the conductivity is the
  // divisor below.
  if (!(std::isfinite(conductivity) && conductivity > 0.0))
    raise_value_error(vlx_text::format("protection layer conductivity {} must be finite and > 0", conductivity));
  return py_f64(thickness / conductivity);
}

PyObject* adiabatic_fn(Args&) { return wrap(PyEdgeBc{EdgeBc::adiabatic()}); }
// Surface temperature comes by position and the resistance through the option reader; neither is
// range-checked, so an odd value surfaces only later, at the solver.
PyObject* wall_fn(Args& a) {
  const double t = a.get<double>(0), r = options_from(a, fire_options::edge_bc_wall).resistance;
  return wrap(PyEdgeBc{EdgeBc::wall(t, r)});
}
// Takes its values in the order in which ExposureCurve.edge_bc returns them. All four are doubles,
// so swapping two of them would still compile and would silently change the meaning of an unpacked
// tuple.
PyObject* gas_fn(Args& a) {
  const double t = a.get<double>(0), alpha = a.get<double>(1), eps = a.get<double>(2);
  const double r = options_from(a, fire_options::edge_bc_gas).resistance;
  return wrap(PyEdgeBc{EdgeBc::gas(t, alpha, eps, r)});
}

// CPython function objects keep a pointer to their PyMethodDef, so these definitions have static
// storage and must not become locals. The Python name is written only in the literal, whose first
// part up to the -- line is the signature shown by help and inspect; keep that layout when editing
// the text.
PyMethodDef standard_method = function<
    "exposure_curve_standard()\n--\n\nThe standard fire curve 20 + 345·log10(8t + 1) (EN 1991-1-2 3.2.1).",
    standard_fn>();
PyMethodDef external_method = function<
    "exposure_curve_external()\n--\n\n"
    "The external fire curve 660·(1 − 0.687·e^(−0.32t) − 0.313·e^(−3.8t)) + 20 (EN 1991-1-2 3.2.2).",
    external_fn>();
PyMethodDef hydrocarbon_method = function<
    "exposure_curve_hydrocarbon()\n--\n\n"
    "The hydrocarbon curve 1080·(1 − 0.325·e^(−0.167t) − 0.675·e^(−2.5t)) + 20 (EN 1991-1-2 3.2.3).",
    hydrocarbon_fn>();
PyMethodDef modified_method = function<
    "exposure_curve_modified_hydrocarbon()\n--\n\n"
    "The increased hydrocarbon curve HCM 1280·(1 − 0.325·e^(−0.167t) − 0.675·e^(−2.5t)) + 20, tending to\n"
    "1300 °C.",
    modified_fn>();
// Registered with function rather than finite_function: constant_fn relies on the engine's result
// to refuse a bad temperature.
PyMethodDef constant_method = function<
    "exposure_curve_constant(t_const_c)\n--\n\n"
    "A constant gas temperature `t_const_c` (°C, finite and above -273).",
    constant_fn>();
PyMethodDef table_method = function<
    "exposure_curve_table(knots, alpha_c)\n--\n\n"
    "A user curve through `knots`, (minutes, °C) tuples with strictly increasing times, linear between knots\n"
    "and flat outside them, with convection coefficient `alpha_c` (W/(m2 K), >= 0).",
    table_fn>();
PyMethodDef protection_method = function<
    "protection_layer_resistance(thickness, conductivity)\n--\n\n"
    "The surface resistance `thickness`/`conductivity` (m2 K/W) of a protection layer of `thickness` m\n"
    "(>= 0) and `conductivity` W/(m K) (> 0).",
    protection_fn>();
PyMethodDef adiabatic_method =
    function<"edge_bc_adiabatic()\n--\n\nAn edge exchanging no heat.", adiabatic_fn>();
PyMethodDef wall_method = function<
    "edge_bc_wall(t_surface_c, resistance=0.0)\n--\n\n"
    "An edge held at `t_surface_c` (°C) behind a protection `resistance` (m2 K/W). Stored as given; checked\n"
    "when a thermal solver is built from it.",
    wall_fn>();
PyMethodDef gas_method = function<
    "edge_bc_gas(t_gas_c, alpha_conv, emissivity, resistance=0.0)\n--\n\n"
    "An edge exposed to gas at `t_gas_c` (°C) by convection `alpha_conv` (W/(m2 K)) and radiation of\n"
    "resultant `emissivity`, behind a protection `resistance` (m2 K/W). Stored as given; checked when a\n"
    "thermal solver is built from it.",
    gas_fn>();

}  // namespace

// The part of the name before the last dot is what Python reports as the module, so the type shows
// builtins there while the doc text gives the public path.
PyTypeObject* PyExposureCurve::py_type() {
  return class_object<PyExposureCurve>(
      {.name = "builtins.ExposureCurve",
       .doc = "A fire exposure curve (`vantelorix.ExposureCurve`): the gas temperature as a function of time in\n"
              "minutes and its convection coefficient. Made by the `exposure_curve_*` functions.",
       .methods = curve_methods});
}

// Neither methods nor properties are listed, so Python code can hold an edge condition and pass it
// on but not read it back. The stored bc is read on the C++ side, when fire_thermal_step copies
// it.
PyTypeObject* PyEdgeBc::py_type() {
  return class_object<PyEdgeBc>(
      {.name = "builtins.EdgeBc",
       .doc = "The thermal boundary condition of one section edge (`vantelorix.EdgeBc`): adiabatic, a wall\n"
              "temperature or gas exposure. Made by `edge_bc_adiabatic`, `edge_bc_wall` and `edge_bc_gas`."});
}

// The definitions have internal linkage, so these accessors are how other sources reach them. Each
// returns the address of the same static object on every call.
PyMethodDef* exposure_curve_standard_def() { return &standard_method; }
PyMethodDef* exposure_curve_hydrocarbon_def() { return &hydrocarbon_method; }
PyMethodDef* exposure_curve_modified_hydrocarbon_def() { return &modified_method; }
PyMethodDef* exposure_curve_external_def() { return &external_method; }
PyMethodDef* exposure_curve_constant_def() { return &constant_method; }
PyMethodDef* exposure_curve_table_def() { return &table_method; }
PyMethodDef* protection_layer_resistance_def() { return &protection_method; }
PyMethodDef* edge_bc_adiabatic_def() { return &adiabatic_method; }
PyMethodDef* edge_bc_wall_def() { return &wall_method; }
PyMethodDef* edge_bc_gas_def() { return &gas_method; }

}  // namespace vantelorix
