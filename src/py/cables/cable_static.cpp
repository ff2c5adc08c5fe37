// Model.solve_cable_static, Model.solve_cable_static_about,
// Model.tangent_of_cable_state and the `CableStaticResults` class.  The
// catenary settings are fixed (100, 1e-12, 200, 1e-13) and so is the
// line-search cap (40).
#include "py/cables/cable_static.hpp"

#include <optional>

#include "analysis/tangent/tangent_state.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/cables/cables_options.hpp"
#include "py/statics/results.hpp"
#include "py/statics/tangent_state.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace cs = vlx_analysis::cable_static;

namespace {

// Used for the coupled solve and for the tangent of its result, so that both evaluate a cable with
// the same tolerances. A different setting in one of them could give a tangent that does not quite
// belong to the converged state.
const vlx_cable::kernel::CableSolveOptions kStaticCatenary{100, 1e-12, 200, 1e-13};

using ResultsObj = Obj<PyCableStaticResults>;

// The arguments given over the struct's defaults, with the fixed settings.
template <class Table>
cs::CableStaticOptions cable_options(const Args& a, const Table& table) {
  // Defaults come first, then the arguments given, then the fixed settings. Assigning the catenary
  // settings and the backtrack cap last means that no entry of an option table can change them.
  cs::CableStaticOptions o = options_from(a, table);
  o.catenary = kStaticCatenary;
  o.max_backtracks = 40;
  return o;
}

PyObject* results_results(const PyCableStaticResults& self) {
  // The frame state is cloned because this object keeps its own and can be asked again. The digest
  // goes along, so the new Results carries the same mesh identity as the solve.
  return wrap(PyResults{self.value.results.clone(), self.mesh_digest, {}});
}

PyObject* results_iterations(const PyCableStaticResults& s) { return py_u64(s.value.iterations); }

PyObject* results_u_full(const PyCableStaticResults& self) {
  // front() needs at least one case; the coupled solve yields a single one, at index 0.
  return py_f64_list(self.value.results.cases.front().u_full);
}

PyObject* xyz_tuple(const std::array<double, 3>& v) { return py_tuple(py_f64(v[0]), py_f64(v[1]), py_f64(v[2])); }

PyObject* results_cable_forces(const PyCableStaticResults& self) {
  return py_list(self.value.cable_forces, [](const cs::CableForceRecord& r) {
    // Python callers take this record apart by position, so the order must match the
    // `cable_forces` doc text.
    return py_tuple(py_i64(r.cable_id), xyz_tuple(r.f1), xyz_tuple(r.f2), py_f64(r.h), py_f64(r.t1), py_f64(r.t2),
                    py_str(vlx_cable::kernel::regime_name(r.regime)), py_bool(r.taut_series));
  });
}

PyGetSetDef results_getsets[] = {
    property<PyCableStaticResults, results_iterations>("iterations",
                                                       "Newton iterations (tangent solves) summed over the substeps."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef results_methods[] = {
    method_noargs<"results($self)\n--\n\n"
                  "A new `Results` holding a copy of the frame state: one case (index 0), non-superposable, so\n"
                  "it enters no combination. Reactions include the pull of the cables anchored at supports.",
                  results_results>(),
    method_noargs<"u_full($self)\n--\n\n"
                  "The converged displacements, 6 global components per node in node creation order: the\n"
                  "warm start of `Model.solve_cable_static_about`.",
                  results_u_full>(),
    method_noargs<"cable_forces($self)\n--\n\n"
                  "One tuple per cable element in model order: `(cable_id, f1, f2, h, t1, t2, regime,\n"
                  "taut_series)`, `f1`/`f2` the forces `(fx, fy, fz)` the cable exerts on its first and second\n"
                  "anchor (global axes), `h` the horizontal tension, `t1`/`t2` the end tensions, `regime`\n"
                  "`\"exact\"` or `\"linear_surrogate\"`, `taut_series` whether the small-sag series was used.",
                  results_cable_forces>(),
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec results_spec() {
  ClassSpec s = class_spec<PyCableStaticResults>(
      "builtins.CableStaticResults",
      "The converged result of coupled cable-frame statics (`vantelorix.CableStaticResults`): the frame\n"
      "solution, the per-cable force channel and the Newton iteration count.");
  s.getsets = results_getsets;
  s.methods = results_methods;
  return s;
}

// The Newton iteration runs without the interpreter lock (the model stays
// borrowed for reading); Ctrl-C between iterations stops it with
// KeyboardInterrupt.
PyObject* run(const PyModel& self, const cs::CableStaticOptions& o, const std::vector<double>* u0,
              const char* prefix) {
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return cs::solve_cable_static_impl(self.model, o, u0, stop);
  });
  // The interpreter lock is held again from here on. The error is raised and the result wrapped
  // only now because both create Python objects, which the callable above must not touch. `prefix`
  // tells the user which of the two entry points failed.
  if (!r) raise_value_error(vlx_text::format("{}{}", prefix, r.error().message()));
  // The model stayed borrowed for reading during the solve, so the digest taken here describes the
  // mesh that was solved.
  return wrap(PyCableStaticResults{std::move(r).value(), vlx_model::mesh_digest(self.model)});
}

}  // namespace

// Makes an independent Python object from a C++ state. The frame results are cloned, the cable
// records and iteration count are copied, and the fourth member starts out empty instead of being
// taken from `s`. The digest is the caller's and may be absent.
PyObject* cable_state_copy(const cs::CableStaticResults& s, std::optional<uint64_t> mesh_digest) {
  return wrap(
      PyCableStaticResults{cs::CableStaticResults{s.results.clone(), s.cable_forces, s.iterations, {}}, mesh_digest});
}

PyObject* model_solve_cable_static(const PyModel& self, Args& a) {
  const cs::CableStaticOptions o = cable_options(a, cables_options::cable_static);
  // The null pointer means that no starting displacements are supplied.
  return run(self, o, nullptr, "cable-static analysis failed: ");
}

PyObject* model_solve_cable_static_about(const PyModel& self, Args& a) {
  // The state is converted to a C++ vector while the lock is still held. The solver then reads
  // this local copy through a pointer, and it outlives the call because run returns only after the
  // solve has ended.
  const std::vector<double> u0 = a.get<std::vector<double>>(0);
  const cs::CableStaticOptions o = cable_options(a, cables_options::cable_static_about);
  return run(self, o, &u0, "cable-static (about state) failed: ");
}

PyObject* model_tangent_of_cable_state(const PyModel& self, Args& a) {
  auto results = a.instance<PyCableStaticResults>(0);
  // Linearizes about the stored frame results with the model passed in. Unlike run, this does not
  // go through without_gil, so other Python threads wait until it finishes.
  auto t = vlx_analysis::tangent::TangentState::of_cable_state(self.model, results->value.results, kStaticCatenary);
  if (!t) raise_value_error(vlx_text::format("cable tangent failed: {}", t.error().message()));
  return wrap(PyTangentState{std::move(t).value()});
}

PyTypeObject* PyCableStaticResults::py_type() {
  // Built on the first call and then reused, as for the other cable classes.
  static ClassSlot slot;
  static ClassSpec spec = results_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
