// Model.resume_phasage and Model.tangent_of_snapshot_json: a phasing run or
// a saved tangent started from a snapshot's JSON text.
#include "analysis/phasing/snapshot_tangent.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "py/binding/error.hpp"
#include "py/phasing/concrete.hpp"
#include "py/phasing/phasage.hpp"
#include "py/statics/tangent_state.hpp"
#include "py/phasing/timeline.hpp"
#include "py/binding/unlocked.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;

// Law, snapshot text and timeline are extracted while the interpreter lock is held, so a bad
// argument or a refused snapshot raises before the run starts. In contrast to solve_phasage,
// neither t0 nor a kernel word is read: `PhasageRun::resume` gets the model, the law and the
// snapshot.
PyObject* model_resume_phasage(const PyModel& self, Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const std::string text = a.get<std::string>(1);
  auto timeline = extract_timeline_argument(a, 2);
  const ph::PhasingSnapshot snapshot = parse_snapshot(text);

  const vlx_model::Model& model = self.model;
  std::optional<ph::PhasageResult> result;
  // The message is kept as a plain C++ string because a Python exception cannot be raised without
  // the interpreter lock; the raise waits until without_gil has returned.
  std::optional<std::string> failure;
  // An interrupted run leaves both empty; without_gil then raises.
  vlx_py::without_gil([&](vlx_base::StopCheck& stop) {
    auto run = ph::PhasageRun::resume(model, concrete->law, snapshot);
    if (!run) {
      failure = vlx_text::format("resume failed: {}", run.error().message());
    } else {
      auto r = run->run(timeline->events, stop);
      if (!r) failure = vlx_text::format("phasage failed: {}", r.error().message());
      else if (!run->was_interrupted()) result.emplace(std::move(run).value().into_result());
    }
  });
  if (failure) raise_value_error(*failure);
  // The dereference relies on the two exits before it: an interrupted run has raised in
  // without_gil, and a failed one just above.
  return wrap(phasage_to_py(model, std::move(*result)));
}

PyObject* model_tangent_of_snapshot_json(const PyModel& self, Args& a) {
  const std::string text = a.get<std::string>(0);
  const ph::PhasingSnapshot snapshot = parse_snapshot(text);
  // Computed with the interpreter lock held and without a StopCheck, unlike the resumed run.
  auto t = vlx_analysis::phasing::tangent_of_snapshot(self.model, snapshot);
  if (!t) raise_value_error(vlx_text::format("staged tangent failed: {}", t.error().message()));
  return wrap(PyTangentState{std::move(t).value()});
}

}  // namespace vantelorix
