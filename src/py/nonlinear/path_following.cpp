// Both path-following analyses run without the interpreter lock and look
// for a pending signal between their steps (Ctrl-C: KeyboardInterrupt, the
// model unchanged); the result classes copy out what they are asked for.
#include "py/nonlinear/path_following.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/parsers.hpp"
#include "py/nonlinear/nonlinear_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

namespace al = vlx_analysis::arc_length;
using TraceObj = Obj<PyArcTrace>;
using RuinObj = Obj<PyRuinLoad>;

// ---- ArcTrace -------------------------------------------------------------

PyObject* trace_lambdas(const PyArcTrace& self) {
  return py_list(self.trace.points, [](const al::ArcPoint& p) { return py_f64(p.lambda); });
}

// Has one entry per path point, in the same order as `lambdas`, so the index into either list is
// also the `point` that `node_disp` takes.
PyObject* trace_n_neg(const PyArcTrace& self) {
  return py_list(self.trace.points, [](const al::ArcPoint& p) { return py_u64(p.n_neg); });
}

// The indices are read from the trace and not worked out here. By the rule in the docstring,
// counts of 0, 0, 1, 1 would give the single index 2.
PyObject* trace_crossings(const PyArcTrace& self) {
  return py_list(self.trace.crossings, [](uint64_t i) { return py_u64(i); });
}

// The point selects a displacement vector and the node a block of six within it; one `node_ids`
// list serves all points. For point 3, the third node and "dz", this is entry 12 + 2 = 14 of the
// fourth point's vector.
PyObject* trace_node_disp(const PyArcTrace& self, Args& a) {
  const uint64_t point = a.get<uint64_t>(0);
  const int64_t node = a.get<int64_t>(1);
  const size_t comp = dof_index(a.get<std::string>(2));
  const al::ArcTrace& t = self.trace;
  // The point is checked before it is used as an index. A point past the end skips the search and
  // falls through to the error below.
  if (point < t.points.size())
    for (size_t j = 0; j < t.node_ids.size(); ++j)
      if (t.node_ids[j] == node) return py_f64(t.points[point].displacements[6 * j + comp]);
  // Shared by a point out of range and a node that was not found, which is why the message names
  // both.
  raise_value_error(vlx_text::format("unknown node {} or point {}", node, point));
}

PyObject* trace_total_iterations(const PyArcTrace& t) { return py_u64(t.trace.total_iterations); }
PyObject* trace_total_cuts(const PyArcTrace& t) { return py_u64(t.trace.total_cuts); }

// The interpreter calls this slot directly with a bare object, so it does its own error guarding
// and takes its own read access. On failure it returns -1, the value by which CPython recognises
// an error from a length slot.
Py_ssize_t trace_len_slot(PyObject* o) {
  return guarded<Py_ssize_t>(
      [&]() -> Py_ssize_t {
        auto* self = as_obj<PyArcTrace>(o);
        auto g = self->read();
        // The unloaded first point is counted too, so a path with four further points has length
        // 5.
        return static_cast<Py_ssize_t>(self->value.trace.points.size());
      },
      -1);
}

// The null entry closes the table for CPython, so new methods go above it.
PyMethodDef trace_methods[] = {
    method_noargs<"lambdas($self)\n--\n\nThe load factor of every path point, the unloaded point first.", trace_lambdas>(),
    method_noargs<"n_neg($self)\n--\n\n"
                  "The negative-pivot count of the LDLT factor of the tangent at every path point.",
                  trace_n_neg>(),
    method_noargs<"crossings($self)\n--\n\n"
                  "The indices i where n_neg changed between points i-1 and i (a fold or bifurcation was passed\n"
                  "there).",
                  trace_crossings>(),
    method<"node_disp($self, point, node, dof)\n--\n\n"
           "Displacement component `dof` (\"dx\"..\"rz\") of node `node` at path point `point`; the rotation\n"
           "components are those of the node's total rotation vector.",
           trace_node_disp>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef trace_getsets[] = {
    property<PyArcTrace, trace_total_iterations>("total_iterations",
                                                 "Corrector iterations over the whole trace, failed attempts included."),
    property<PyArcTrace, trace_total_cuts>("total_cuts", "Step-length halvings over the whole trace."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- RuinLoad -------------------------------------------------------------

PyObject* ruin_lambda_lower(const PyRuinLoad& r) { return py_f64(r.ruin.lambda_lower); }
PyObject* ruin_lambda_upper(const PyRuinLoad& r) { return py_f64(r.ruin.lambda_upper); }
PyObject* ruin_probes(const PyRuinLoad& r) { return py_u64(r.ruin.probes); }
// The evidence is stored as a value and turned into text each time the property is read.
PyObject* ruin_oracle(const PyRuinLoad& r) { return py_str(al::oracle_text(r.ruin.oracle)); }

// The result holds a single state, so there is no point argument as in `trace_node_disp`. For the
// second node and "rx" the entry read is 6 + 3 = 9.
PyObject* ruin_node_disp(const PyRuinLoad& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const size_t comp = dof_index(a.get<std::string>(1));
  const al::RuinLoad& r = self.ruin;
  for (size_t j = 0; j < r.node_ids.size(); ++j)
    if (r.node_ids[j] == node) return py_f64(r.displacements[6 * j + comp]);
  raise_value_error(vlx_text::format("unknown node {}", node));
}

PyMethodDef ruin_methods[] = {
    method<"node_disp($self, node, dof)\n--\n\n"
           "Displacement component `dof` (\"dx\"..\"rz\") of a node at the lambda_lower state, the last\n"
           "certified-stable equilibrium below the ruin load.",
           ruin_node_disp>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef ruin_getsets[] = {
    property<PyRuinLoad, ruin_lambda_lower>(
        "lambda_lower", "The largest certified-stable multiplier: an equilibrium with a positive-definite tangent."),
    property<PyRuinLoad, ruin_lambda_upper>("lambda_upper",
                                            "The smallest multiplier at which the stability monitor fired."),
    property<PyRuinLoad, ruin_probes>("probes", "Probe solves performed, growth and bisection."),
    property<PyRuinLoad, ruin_oracle>(
        "oracle",
        "The evidence at lambda_upper: \"tangent_indefinite(...)\" or \"singular_tangent(...)\" (a structural\n"
        "limit point) or \"diverged(...)\" (Newton did not converge there: conservative solver evidence)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* PyArcTrace::py_type() {
  // `.len` is what gives the class its `len()`. Instances are made by `model_arc_length_trace`,
  // both for a finished path and for the partial one attached to an error.
  return class_object<PyArcTrace>({.name = "builtins.ArcTrace",
                                   .doc = "The traced equilibrium path from `Model.arc_length_trace`, through limit points, with the LDLT\n" "inertia stamp (negative-pivot count of the tangent) of every point; `len()` is the number of points.",
                                   .methods = trace_methods, .getsets = trace_getsets, .len = trace_len_slot});
}

PyTypeObject* PyRuinLoad::py_type() {
  return class_object<PyRuinLoad>({.name = "builtins.RuinLoad",
                                   .doc = "The certified ruin-load bracket from `Model.ruin_load`: a stable equilibrium at lambda_lower, the\n" "stability monitor fired at lambda_upper, the evidence in `oracle`.",
                                   .methods = ruin_methods, .getsets = ruin_getsets});
}

PyObject* model_arc_length_trace(const PyModel& self, Args& a) {
  al::ArcOptions o;
  // Read by position and set first; the option table has no entry for it, so the next step cannot
  // overwrite it.
  o.arc_length = a.get<double>(0);
  // Lays the given options over the existing struct. Building a new one with `options_from`, as
  // `model_ruin_load` does, would lose the arc length just stored.
  apply_given(a, o, nonlinear_options::arc_length_trace);
  // Ctrl-C between iterations raises KeyboardInterrupt.
  auto r = vlx_py::without_gil([&](vlx_base::StopCheck& stop) { return al::arc_length_trace(self.model, o, stop); });
  if (!r) {
    // Built once because both raises below use it, with or without the partial trace.
    const std::string text = vlx_text::format("arc-length trace failed: {}", r.error().message());
    // A trace that ended on a failed step hands back the points it reached.
    if (const al::ArcStepFailure* f = r.error().step_failure())
      raise_value_error_with(text, "trace", Ref::steal(wrap(PyArcTrace{f->trace})));
    // Reached when the error carries no step failure, and so no trace to attach; the raise above
    // does not come back here.
    raise_value_error(text);
  }
  return wrap(PyArcTrace{std::move(r).value()});
}

PyObject* model_ruin_load(const PyModel& self, Args& a) {
  // The options are read before the fibre-section check, so a failure in reading them is reported
  // first.
  al::RuinOptions o = options_from(a, nonlinear_options::ruin_load);
  // The search runs on the elastic co-rotational frame: a bar given fibre
  // sections would be read elastic, and its bracket would stand above the
  // plastic collapse without a word.
  if (!self.fiber_bars.empty())
    raise_value_error(vlx_text::format(
        "ruin-load failed: bar {} has fibre sections (add_fiber_bar / add_fiber_hinge), which the ruin load does "
        "not read: its bracket is that of the elastic co-rotational frame; solve_material_nl gives the response "
        "with the fibre sections",
        self.fiber_bars.front().bar));
  // These three are set after the options are read and have no keyword in the `ruin_load` table,
  // so no choice of the caller is overwritten. `tol_rel` stays as the caller gave it. They must be
  // in place before the search starts, since it reads `o` by reference.
  o.newton.tol_abs = 0.0;
  o.newton.tol_energy_rel = 1e-12;
  o.newton.tol_energy_abs = 0.0;
  auto r = vlx_py::without_gil([&](vlx_base::StopCheck& stop) { return al::ruin_load(self.model, o, stop); });
  // A failed search raises its message alone; unlike the arc-length trace, no partial result is
  // attached.
  if (!r) raise_value_error(vlx_text::format("ruin-load failed: {}", r.error().message()));
  // The bracket, its evidence and the displacements at the lower end move together into one
  // object, so its properties describe the same search.
  return wrap(PyRuinLoad{std::move(r).value()});
}

}  // namespace vantelorix
