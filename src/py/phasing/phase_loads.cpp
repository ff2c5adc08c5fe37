// The `PhaseLoads` class: four load makers that append one record each.
// Nothing is compared with a model or a range here; the run does that.
#include "py/phasing/phase_loads.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/options.hpp"
#include "py/model/load_options.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

using LoadsObj = Obj<PyPhaseLoads>;

constexpr Lit kPhaseLoadsDoc =
    "PhaseLoads()\n--\n\n"
    "The load list of one phasing `charg` increment (`vantelorix.PhaseLoads`), the phasing counterpart of the\n"
    "legacy `Stage` load surface. Every load added here is applied **simultaneously, as one single increment**,\n"
    "which is what the elastic redistribution of that increment onto the live tendons sees.";

// Reads no arguments; the list starts empty and is filled by the four makers.
PyPhaseLoads phase_loads_new(Args&) { return PyPhaseLoads{}; }

// Like the other makers, it fills a local record and appends it last, so an argument that raises
// on the way leaves the list as it was.
PyObject* bar_uniform(PyPhaseLoads& self, Args& a) {
  vlx_model::BarUniform l;
  l.bar = a.get<int64_t>(0);
  apply_given(a, l, load_options::phase_bar_uniform);
  // The two flags are read apart from the force components because they combine into the single
  // field `frame` instead of each filling a field of its own.
  const auto f = options_from(a, load_options::phase_bar_uniform_frame);
  l.frame = vlx_model::frame_from_flags(f.local, f.projected);
  self.loads.push_back(l);
  return py_none();
}

PyObject* nodal_force(PyPhaseLoads& self, Args& a) {
  vlx_model::NodalForce l;
  l.node = a.get<int64_t>(0);
  apply_given(a, l, load_options::phase_nodal_force);
  self.loads.push_back(l);
  return py_none();
}

PyObject* self_weight(PyPhaseLoads& self, Args& a) {
  vlx_model::SelfWeight l = options_from(a, load_options::phase_self_weight);
  // Read separately because its default is not zero. Index 2 is the third parameter after gx and
  // gy: a call without arguments gives gravity (0, 0, -9.81), while gz=0 switches the vertical
  // part off.
  l.gz = a.get_or<double>(2, -9.81);
  self.loads.push_back(l);
  return py_none();
}

PyObject* bar_concentrated(PyPhaseLoads& self, Args& a) {
  vlx_model::BarConcentrated l;
  l.bar = a.get<int64_t>(0);
  // A fraction of the bar, not a length: 0.25 on a bar 8 long lies 2 from the origin. The value is
  // stored as given, so 1.5 is accepted at this point.
  l.at = a.get<double>(1);
  apply_given(a, l, load_options::phase_bar_concentrated);
  const auto f = options_from(a, load_options::phase_bar_concentrated_frame);
  l.frame = vlx_model::frame_from_flags(f.local, f.projected);
  self.loads.push_back(l);
  return py_none();
}

// The parameter order in each signature must match the indices the makers read, for example `bar`
// at 0 and `at` at 1 in bar_concentrated. The null entry ends the table.
PyMethodDef phase_loads_methods[] = {
    method<"bar_uniform($self, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)\n--\n\n"
           "Add a uniformly distributed load on bar `bar` (force per unit length). The components are global by\n"
           "default, in the bar's local axes with `local=True`, or global densities per projected length with\n"
           "`projected=True` (which wins over `local`).",
           bar_uniform>(),
    method<"nodal_force($self, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)\n--\n\n"
           "Add a nodal force and moment at node `node`, in the global frame.",
           nodal_force>(),
    method<"self_weight($self, gx=0.0, gy=0.0, gz=...)\n--\n\n"
           "Add the self-weight of the active bars under gravity `(gx, gy, gz)` (`gz` defaults to -9.81); it\n"
           "needs the density `rho` on the materials. Every bar active when the `charg` runs is weighed, those\n"
           "cast before included: weigh only newly cast bars with `bar_uniform`.",
           self_weight>(),
    method<"bar_concentrated($self, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)\n--\n\n"
           "Add a concentrated force on bar `bar` at relative abscissa `at` (0 at the origin, 1 at the extremity);\n"
           "frames as for `bar_uniform`.",
           bar_concentrated>(),
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec make_spec() {
  ClassSpec s = class_spec<PyPhaseLoads>("builtins.PhaseLoads", kPhaseLoadsDoc.s);
  s.methods = phase_loads_methods;
  // This makes the class constructible from Python, with phase_loads_new supplying the empty list.
  s.tp_new = new_tramp<PyPhaseLoads, kPhaseLoadsDoc, phase_loads_new>;
  return s;
}

}  // namespace

// The slot and spec are static, so the spec is made once, on the first call, and remains in place
// for every later one.
PyTypeObject* PyPhaseLoads::py_type() {
  static ClassSlot slot;
  static ClassSpec spec = make_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
