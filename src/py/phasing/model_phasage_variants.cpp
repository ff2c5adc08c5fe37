// Model.solve_phasage_chain, Model.solve_phasage_variants and
// Model.solve_phasage_pse: the timelines' events are copied out under their
// borrows, the runs go without the interpreter lock (Ctrl-C is looked for
// between the events run on the calling thread), and each result becomes a
// Phasage.
#include "analysis/phasing/phasage_variants.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/phasing/concrete.hpp"
#include "py/phasing/phasage.hpp"
#include "py/phasing/timeline.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;

namespace {

// The events of every Timeline of a sequence argument (text refused), copied
// in sequence order.
std::vector<std::vector<ph::PhaseEvent>> timeline_events(const Args& a, size_t i) {
  std::vector<std::vector<ph::PhaseEvent>> out;
  try {
    check_list(a.raw(i));
    for (const Ref& item : seq_items(a.raw(i))) out.push_back(borrow_instance<PyTimeline>(item.get())->events);
  } catch (const PyErrSet&) {
    add_processing_note(a.name(i));
    throw;
  }
  return out;
}

}  // namespace

PyObject* model_solve_phasage_chain(const PyModel& self, Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const double t0 = a.get<double>(1);
  const auto stages = timeline_events(a, 2);

  const vlx_model::Model& model = self.model;
  std::optional<vlx_base::Result<ph::PhasageResult, ph::PhasingError>> result;
  // An interrupted run leaves `result` empty; without_gil then raises.
  vlx_py::without_gil([&](vlx_base::StopCheck& stop) {
    if (stages.empty()) {
      result.emplace(ph::chain_phasage(model, concrete->law, t0, stages));
    } else {
      // The chain's own loop, with a look for Ctrl-C between events.
      auto run = ph::PhasageRun::make(model, concrete->law, ph::CreepKernel::one_shot(), t0);
      if (!run) result.emplace(vlx_base::Err{std::move(run).error()});
      for (size_t s = 0; run && s < stages.size() && !result && !run->was_interrupted(); ++s) {
        auto r = run->run(stages[s], stop);
        if (!r) result.emplace(vlx_base::Err{std::move(r).error()});
      }
      if (run && !result && !run->was_interrupted()) result.emplace(std::move(run).value().into_result());
    }
  });
  if (!*result) raise_value_error(vlx_text::format("phasage chain failed: {}", result->error().message()));
  return wrap(phasage_to_py(model, std::move(*result).value()));
}

PyObject* model_solve_phasage_variants(const PyModel& self, Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const double t0 = a.get<double>(1);
  auto prefix = extract_timeline_argument(a, 2);
  const auto branches = timeline_events(a, 3);

  const vlx_model::Model& model = self.model;
  std::optional<vlx_base::Result<std::vector<ph::PhasageResult>, ph::PhasingError>> result;
  // An interrupted run leaves `result` empty; without_gil then raises.
  vlx_py::without_gil([&](vlx_base::StopCheck& stop) {
    auto run = ph::PhasageRun::make(model, concrete->law, ph::CreepKernel::one_shot(), t0);
    if (!run) {
      result.emplace(vlx_base::Err{std::move(run).error()});
    } else {
      auto r = run->run(prefix->events, stop);
      if (!r) result.emplace(vlx_base::Err{std::move(r).error()});
      else if (!run->was_interrupted()) result.emplace(ph::run_variants(*run, branches));
    }
  });
  if (!*result) raise_value_error(vlx_text::format("phasage variants failed: {}", result->error().message()));
  auto results = std::move(*result).value();
  Ref list = checked(PyList_New(static_cast<Py_ssize_t>(results.size())));
  for (size_t k = 0; k < results.size(); ++k)
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), check(wrap(phasage_to_py(model, std::move(results[k])))));
  return list.release();
}

PyObject* model_solve_phasage_pse(const PyModel&, Args& a) {
  extract_concrete_argument(a, 0);
  a.get<double>(1);
  extract_timeline_argument(a, 2);
  raise_value_error(
      "EXEC PHASAGE PSE (staged construction on a PLASTIC/yielding soil bed) is not implemented: the plastic-soil "
      "mechanism (SoilSpring / solve_static_plastic_soil) is wired into the STATIC solver only, and a staged "
      "plastic-soil increment-wise active-set is future work — recognized as a distinct execution mode and rejected, "
      "NOT silently run through the linear-elastic phasage path. A LINEAR-elastic Bar.soil bed runs correctly "
      "through the plain EXEC PHASAGE (solve_phasage)");
}

}  // namespace vantelorix
