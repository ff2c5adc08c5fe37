// Vehicle, Convoy and Remanence.  A convoy holds its own copies of the
// vehicles it was given; `add` commits only after every argument converted.
#include "py/traffic/road_vehicles.hpp"

#include <cmath>
#include <tuple>
#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/traffic/railway.hpp"
#include "py/traffic/traffic_parsers.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

namespace {

// ---- Vehicle -------------------------------------------------------------------

constexpr Lit kVehicleDoc =
    "Vehicle(name, axles)\n--\n\n"
    "A road vehicle (`vantelorix.Vehicle`) built from its wheels: `axles` is a list of `(offset, wheels)`, each\n"
    "`wheels` a list of `(transverse position, load)`. On an influence line each axle acts as one point load,\n"
    "the sum of its wheel loads, at its offset. Loads stay in the caller's unit; every number must be finite.";

// Every offset, wheel position and wheel load must be finite: a NaN would
// reach every placement of the vehicle as a NaN or infinite effect.
PyVehicle vehicle_new(Args& a) {
  PyVehicle out;
  out.v.name = a.get<std::string>(0);
  // The whole nested list is converted before the first value is examined, so the loops below work
  // on plain C++ data.
  const auto axles = a.get<std::vector<std::tuple<double, std::vector<std::tuple<double, double>>>>>(1);
  for (size_t k = 0; k < axles.size(); ++k) {
    const auto& [offset, wheels] = axles[k];
    tr::Axle axle;
    // finite_arg hands the value back once it is accepted. The formatted label is a temporary that
    // lives until the end of this statement, which is long enough for its c_str() pointer.
    axle.offset = finite_arg(vlx_text::format("axles[{}] offset", k).c_str(), offset);
    for (size_t j = 0; j < wheels.size(); ++j) {
      const auto& [y, load] = wheels[j];
      // Only the check matters here, so the result is dropped. The indices go into the label, for
      // instance `axles[1] wheels[0] position`, so the caller can find the bad entry in a long
      // list.
      finite_arg(vlx_text::format("axles[{}] wheels[{}] position", k, j).c_str(), y);
      finite_arg(vlx_text::format("axles[{}] wheels[{}] load", k, j).c_str(), load);
      axle.wheels.emplace_back(y, load);
    }
    // Axles keep the caller's order and are not sorted by offset. One with an empty wheel list is
    // kept too, so the list from `axle_loads` has an entry for each axle given.
    out.v.axles.push_back(std::move(axle));
  }
  return out;
}

PyObject* vehicle_name(const PyVehicle& s) { return py_str(s.v.name); }

// An axle at 4.5 with two wheels of 60 gives `(4.5, 120.0)`. The transverse positions do not
// appear in the result.
PyObject* vehicle_axle_loads(const PyVehicle& s) {
  return py_list(s.v.axles, [](const tr::Axle& ax) { return py_tuple(py_f64(ax.offset), py_f64(tr::axle_load(ax))); });
}

// The label is the one property; the axles are reached through `axle_loads`.
PyGetSetDef vehicle_getsets[] = {
    property<PyVehicle, vehicle_name>("name", "The vehicle label (metadata only)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef vehicle_methods[] = {
    method_noargs<"axle_loads($self)\n--\n\n"
                  "`[(offset, total load), ...]`, one per axle in order: the sum of its wheel loads (-0.0 for an\n"
                  "axle without wheels).",
                  vehicle_axle_loads>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- Convoy --------------------------------------------------------------------

constexpr Lit kConvoyDoc =
    "Convoy()\n--\n\n"
    "A road convoy (`vantelorix.Convoy`): copies of vehicles at longitudinal offsets, in the order added,\n"
    "lowered by `to_pattern` to the point loads the influence-line placements take.";

PyConvoy convoy_new(Args&) { return PyConvoy{}; }

// Changes the convoy in place and returns None, so calls cannot be chained.
PyObject* convoy_add(PyConvoy& self, Args& a) {
  const double offset = a.get<double>(0);
  auto v = a.instance<PyVehicle>(1);
  // Since the convoy stores the vehicle itself and not the Python object, it does not depend on
  // how long that object lives.
  self.c.vehicles.emplace_back(offset, v->v);
  return py_none();
}

// A static method with no `self`: it fills a C++ convoy first, and wrap then moves it into a new
// Python object.
PyObject* convoy_single(Args& a) {
  auto v = a.instance<PyVehicle>(0);
  PyConvoy out;
  out.c.vehicles.emplace_back(0.0, v->v);
  return wrap(std::move(out));
}

// A spacing of 20 with a count of 3 puts the copies at 0, 20 and 40. A spacing of 0 is accepted
// and stacks all copies in one place.
PyObject* convoy_repeated(Args& a) {
  auto v = a.instance<PyVehicle>(0);
  const double spacing = a.get<double>(1);
  const uint64_t count = a.get<uint64_t>(2);
  // Copies overlapping backwards or at undefined places are a typo.
  if (!std::isfinite(spacing) || spacing < 0.0)
    raise_value_error(vlx_text::format("spacing must be finite and >= 0 (got {})", spacing));
  // The engine takes count before spacing, the reverse of the Python signature. Both are numbers
  // that convert into each other implicitly, so a swap would still compile and give a different
  // convoy.
  return wrap(PyConvoy{tr::Convoy::repeated(v->v, count, spacing)});
}

// A vehicle added at 10 with an axle at 3 puts its point load at 13. The convoy is const here, so
// it can be extended afterwards and lowered again.
PyObject* convoy_to_pattern(const PyConvoy& self) {
  auto p = self.c.to_pattern();
  // As with railway_err, the dereference below relies on traffic_err not returning.
  if (!p) traffic_err(p.error());
  // The same conversion as for the railway trains, so road and rail patterns have one Python form
  // and can go to the same influence-line methods.
  return pattern_to_python(*p);
}

// `single` and `repeated` are static and build new convoys, while `add` and `to_pattern` work on
// an existing one. The null row ends the table for CPython and must stay last.
PyMethodDef convoy_methods[] = {
    method<"add($self, offset, vehicle)\n--\n\n"
           "Append a copy of the `Vehicle` `vehicle` at longitudinal `offset` (m).",
           convoy_add>(),
    static_method<"single(vehicle)\n--\n\nA convoy of one copy of `vehicle` at offset 0.", convoy_single>(),
    static_method<"repeated(vehicle, spacing, count)\n--\n\n"
                  "A convoy of `count` copies of `vehicle` at 0, `spacing`, 2·`spacing`, ... (`spacing` finite and\n"
                  ">= 0).",
                  convoy_repeated>(),
    method_noargs<"to_pattern($self)\n--\n\n"
                  "`(axles, [])`: one point load per axle with wheels, at vehicle offset + axle offset, in the\n"
                  "order added. A convoy with no load is refused.",
                  convoy_to_pattern>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- Remanence -----------------------------------------------------------------

PyObject* remanence_none() { return wrap(PyRemanence{}); }

// With a prior effect of (120, -40) and a fraction of 0.5 the carried pair is (60, -20). Each
// bound keeps its sign.
PyObject* remanence_from_prior(Args& a) {
  const auto [pmax, pmin] = a.get<std::tuple<double, double>>(0);
  const double f = a.get<double>(1);
  // The condition is written as the accepted range and then negated, so a NaN, which fails each
  // comparison, is refused. Both ends are allowed: 0 carries nothing over and 1 carries the whole
  // effect.
  if (!(std::isfinite(f) && f >= 0.0 && f <= 1.0)) traffic_err(tr::TrafficError{tr::RemanenceFraction{f}});
  // The braces fill the members in declaration order, carried_max and then carried_min, so
  // reordering the struct would swap the bounds here.
  return wrap(PyRemanence{pmax * f, pmin * f});
}

// There is no return statement because the error call does not come back. The error names
// `from_prior` as the way to supply a fraction.
PyObject* remanence_regulatory() {
  traffic_err(tr::TrafficError{tr::NoBundledData{
      "traffic remanence",
      "no regulatory remanence (carry-over) coefficient is held by the module; supply the residual fraction "
      "explicitly via Remanence::from_prior"}});
}

PyObject* remanence_carried(const PyRemanence& s) { return py_tuple(py_f64(s.carried_max), py_f64(s.carried_min)); }

// A current effect of (200, -80) with (60, -20) carried gives (260, -100). The remanence itself is
// not changed, so repeated calls do not accumulate.
PyObject* remanence_envelope(const PyRemanence& s, Args& a) {
  const auto [cmax, cmin] = a.get<std::tuple<double, double>>(0);
  return py_tuple(py_f64(cmax + s.carried_max), py_f64(cmin + s.carried_min));
}

PyGetSetDef remanence_getsets[] = {
    property<PyRemanence, remanence_carried>("carried",
                                             "`(max, min)`: the residual contribution to the envelope's bounds."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// `none` and `from_prior` are the entries that produce an object; `envelope` is the one that needs
// an existing object.
PyMethodDef remanence_methods[] = {
    static_noargs<"none()\n--\n\nNo carry-over: `carried` is `(0.0, 0.0)`.", remanence_none>(),
    static_method<"from_prior(prior, fraction)\n--\n\n"
                  "Carry `fraction` (finite, in [0, 1]) of the prior effect `(max, min)`, each bound scaled on its own.",
                  remanence_from_prior>(),
    static_noargs<"regulatory()\n--\n\n"
                  "Always raises: no regulatory remanence coefficient is held; use `from_prior` with an explicit\n"
                  "fraction.",
                  remanence_regulatory>(),
    method<"envelope($self, current)\n--\n\n"
           "`(current max + carried max, current min + carried min)`, bound by bound.",
           remanence_envelope>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* PyVehicle::py_type() {
  // The one docstring serves both as the class documentation and as a template argument of the
  // constructor, so the signature line is written in one place. It must stay in step with the
  // arguments vehicle_new reads, name at 0 and axles at 1.
  return class_object<PyVehicle>({.name = "builtins.Vehicle",
                                  .doc = kVehicleDoc.s,
                                  .methods = vehicle_methods,
                                  .getsets = vehicle_getsets,
                                  .tp_new = constructor<kVehicleDoc, vehicle_new>});
}

// No getsets are given, so Python code sees the contents of a convoy only through `to_pattern`.
PyTypeObject* PyConvoy::py_type() {
  return class_object<PyConvoy>({.name = "builtins.Convoy",
                                 .doc = kConvoyDoc.s,
                                 .methods = convoy_methods,
                                 .tp_new = constructor<kConvoyDoc, convoy_new>});
}

// No `tp_new` is passed, in contrast to the two classes above, which fits a class whose objects
// come from its static methods.
PyTypeObject* PyRemanence::py_type() {
  return class_object<PyRemanence>(
      {.name = "builtins.Remanence",
       .doc = "A residual fraction of a prior load effect carried into the envelope of the current one\n"
              "(`vantelorix.Remanence`). Made by the static methods `none` and `from_prior`; the fraction is\n"
              "always the caller's.",
       .methods = remanence_methods,
       .getsets = remanence_getsets});
}

}  // namespace vantelorix
