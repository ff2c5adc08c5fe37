// Model.solve_phasage_cables and Model.resume_phasage_cables: the cable-aware
// run without the interpreter lock (Ctrl-C stops it between events with
// KeyboardInterrupt, nothing changed), then its Phasage and the final state
// of every active cable; and the CablePhaseState class.
#include "py/phasing/cable_phasage.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/unlocked.hpp"
#include "py/phasing/concrete.hpp"
#include "py/phasing/phasage.hpp"
#include "py/phasing/timeline.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;

namespace {

// Makes a new tuple at each call, which suits a read-only class because the caller cannot alter
// it.
PyObject* triple(const std::array<double, 3>& v) { return py_tuple(py_f64(v[0]), py_f64(v[1]), py_f64(v[2])); }

PyObject* state_cable(const PyCablePhaseState& s) { return py_i64(s.state.cable); }
PyObject* state_l0(const PyCablePhaseState& s) { return py_f64(s.state.l0); }
PyObject* state_h(const PyCablePhaseState& s) { return py_f64(s.state.h); }
PyObject* state_t1(const PyCablePhaseState& s) { return py_f64(s.state.t1); }
PyObject* state_t2(const PyCablePhaseState& s) { return py_f64(s.state.t2); }
PyObject* state_force_anchor1(const PyCablePhaseState& s) { return triple(s.state.force_anchor1); }
PyObject* state_force_anchor2(const PyCablePhaseState& s) { return triple(s.state.force_anchor2); }

PyGetSetDef state_getsets[] = {
    property<PyCablePhaseState, state_cable>("cable", "The cable element id."),
    property<PyCablePhaseState, state_l0>(
        "l0", "The current unstrained length: the pool length at activation, moved by `tension_cables` and\n"
              "`cable_thermal`."),
    property<PyCablePhaseState, state_h>("h", "The horizontal tension H, constant along the cable."),
    property<PyCablePhaseState, state_t1>("t1", "The tension magnitude at anchor 1."),
    property<PyCablePhaseState, state_t2>("t2", "The tension magnitude at anchor 2."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The anchor forces are methods while the scalars are properties, so Python code writes
// `s.force_anchor1()` but `s.t1`.
PyMethodDef state_methods[] = {
    method_noargs<"force_anchor1($self)\n--\n\n"
                  "`(fx, fy, fz)`: the force the cable exerts on anchor 1, global axes.",
                  state_force_anchor1>(),
    method_noargs<"force_anchor2($self)\n--\n\n"
                  "`(fx, fy, fz)`: the force the cable exerts on anchor 2, global axes.",
                  state_force_anchor2>(),
    {nullptr, nullptr, 0, nullptr},
};

// Stores pointers to the two static tables above, so the spec stays usable for as long as the
// program runs.
ClassSpec state_spec() {
  ClassSpec s = class_spec<PyCablePhaseState>(
      "builtins.CablePhaseState",
      "The final state of one active cable of a cable-aware phasing run (`vantelorix.CablePhaseState`):\n"
      "its unstrained length and the exact elastic catenary of that length between the accumulated anchor\n"
      "positions. Made by `Model.solve_phasage_cables` and `Model.resume_phasage_cables`; read-only.");
  s.getsets = state_getsets;
  s.methods = state_methods;
  return s;
}

// (Phasage, [CablePhaseState, ...]).
PyObject* pair_to_py(const vlx_model::Model& model, ph::PhasageResult result,
                     const std::vector<ph::CablePhaseState>& states) {
  // The first object is held by a `Ref` while the list is built, so it is released if building the
  // list fails. Only when both exist does `release` hand their references to the tuple.
  Ref phasage = checked(wrap(phasage_to_py(model, std::move(result))));
  Ref list = checked(py_list(states, [](const ph::CablePhaseState& s) { return wrap(PyCablePhaseState{s}); }));
  return py_tuple(phasage.release(), list.release());
}

// The run of `events` on `make()`'s run, its cable states and its result;
// `failure` names the step that failed.
struct CableRunOutcome {
  // Filled only by a run that finished and whose cable states could be evaluated. It stays empty
  // after a failure and after an interruption.
  std::optional<ph::PhasageResult> result;
  std::vector<ph::CablePhaseState> states;
  // Failures travel as text because a Python exception cannot be raised while the interpreter lock
  // is released. The callers raise it once `run_unlocked` has returned.
  std::optional<std::string> failure;
};

// `make` is a callable, not a finished run, so that setting up the run also happens without the
// lock. It must touch C++ data only. The two prefixes let solve and resume word their errors
// differently, while a failure in the events themselves reads the same for both.
template <class Make>
CableRunOutcome run_unlocked(Make&& make, const std::vector<ph::PhaseEvent>& events, const char* start_prefix,
                             const char* states_prefix) {
  return vlx_py::without_gil([&](vlx_base::StopCheck& stop) {
    CableRunOutcome out;
    auto run = make();
    if (!run) {
      out.failure = vlx_text::format("{}{}", start_prefix, run.error().message());
      return out;
    }
    auto r = run->run(events, stop);
    if (!r) {
      out.failure = vlx_text::format("cable phasage failed: {}", r.error().message());
      return out;
    }
    // Tested before the cable states are asked for, because a stopped run has not reached its
    // final state. The outcome then holds neither a result nor a failure, and the callers can
    // still dereference `result` since control does not come back to them in this case.
    if (run->was_interrupted()) return out;  // without_gil raises
    auto states = run->cable_states();
    if (!states) {
      out.failure = vlx_text::format("{}{}", states_prefix, states.error().message());
      return out;
    }
    // The states have to be taken before the next statement, which moves the run away to turn it
    // into its result.
    out.states = std::move(states).value();
    out.result.emplace(std::move(run).value().into_result());
    return out;
  });
}

}  // namespace

PyTypeObject* PyCablePhaseState::py_type() {
  // Both are function-local statics, set up on the first call and kept from then on. Later calls
  // go through the same slot and spec, so the class keeps one identity.
  static ClassSlot slot;
  static ClassSpec spec = state_spec();
  return slot.get(spec);
}

PyObject* model_solve_phasage_cables(const PyModel& self, Args& a) {
  // The arguments are unpacked while the lock is held, and `concrete` and `timeline` stay in
  // locals until the run is over, because the unlocked code reads the law and the events through
  // them by reference.
  auto concrete = extract_concrete_argument(a, 0);
  const double t0 = a.get<double>(1);
  auto timeline = extract_timeline_argument(a, 2);
  const vlx_model::Model& model = self.model;
  CableRunOutcome out = run_unlocked([&] { return ph::PhasageRun::make_with_cables(model, concrete->law, t0); },
                                     timeline->events, "cable phasage failed: ", "cable phasage failed: ");
  // Has to come before `out.result` is dereferenced, since the result is empty whenever a failure
  // is set.
  if (out.failure) raise_value_error(*out.failure);
  return pair_to_py(model, std::move(*out.result), out.states);
}

PyObject* model_resume_phasage_cables(const PyModel& self, Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const std::string text = a.get<std::string>(1);
  auto timeline = extract_timeline_argument(a, 2);
  // Parsed before the lock is released, so a bad text can be reported as a Python error and no run
  // is started. The snapshot takes the place of the `t0` that `model_solve_phasage_cables` reads
  // at the same position.
  const ph::PhasingSnapshot snapshot = parse_snapshot(text);
  const vlx_model::Model& model = self.model;
  // Differs from a fresh solve only in how the run is made and in its prefixes. A snapshot that
  // cannot be resumed reports "resume failed: ", and cable states that cannot be evaluated
  // afterwards report "cable state evaluation failed: ", so the text tells which step went wrong.
  CableRunOutcome out =
      run_unlocked([&] { return ph::PhasageRun::resume_with_cables(model, concrete->law, snapshot); },
                   timeline->events, "resume failed: ", "cable state evaluation failed: ");
  if (out.failure) raise_value_error(*out.failure);
  return pair_to_py(model, std::move(*out.result), out.states);
}

}  // namespace vantelorix
