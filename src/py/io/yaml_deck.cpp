// The deck entry functions of the module: read a deck file, solve all its
// load cases, and hand back the results (and the rows at the study sections
// the deck declares).  The model lives only for the call.
#include "py/io/yaml_deck.hpp"

#include <algorithm>
#include <optional>

#include "analysis/statics/static_pipeline.hpp"
#include "analysis/statics/study_sections.hpp"
#include "io/deck_load.hpp"
#include "io/deck_schema.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/model.hpp"
#include "py/statics/results.hpp"
#include "py/statics/study.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

// Turns an I/O error into a Python ValueError. Because it never returns, callers can use the
// loaded value on the next line without an else branch. It touches the interpreter's error state,
// so it is called after `without_gil` has come back.
[[noreturn]] void load_failed(const vlx_io::IoError& e) {
  raise_value_error(vlx_text::format("load failed: {}", e.message()));
}

// Takes the message text instead of an error object, since both the solver's AnalysisError and the
// StudyError of `solve_yaml_study` are reported through it.
[[noreturn]] void analysis_failed(const std::string& message) {
  raise_value_error(vlx_text::format("analysis failed: {}", message));
}

// Reading, lowering and solving touch no Python object, so they run without
// the interpreter lock, asking for Ctrl-C between steps (KeyboardInterrupt);
// failures are raised once it is held again.
PyObject* solve_yaml(Args& a) {
  // The path is copied out of its Python argument while the lock is still held; the lambda below
  // then works on a plain string.
  const std::string path = a.get<Path>(0).text;
  // Both results are filled inside the lambda and read after it, hence the optionals. There are
  // two levels to test: the optional says whether the step ran, the Result inside it whether the
  // step succeeded.
  std::optional<vlx_base::Result<vlx_model::Model, vlx_io::IoError>> model;
  std::optional<vlx_base::Result<vlx_analysis::statics::StaticResults, vlx_analysis::AnalysisError>> solved;
  without_gil([&](vlx_base::StopCheck& stop) {
    model.emplace(vlx_io::load_yaml(path, stop));
    if (*model) solved.emplace(vlx_analysis::statics::solve_static(model->value(), stop));
    // The outcome leaves through the captured optionals, so this value carries nothing.
    return 0;
  });
  // This check must stay first: after a failed load `solved` is still empty, and dereferencing it
  // on the next line would be undefined.
  if (!*model) load_failed(model->error());
  if (!*solved) analysis_failed(solved->error().message());
  // The digest is taken here because the model is a local that dies on return, while the results
  // are moved out to Python.
  return wrap(PyResults{std::move(*solved).value(), vlx_model::mesh_digest(model->value()), {}});
}

// The deck's model as a Model object, whose ids continue after the largest
// of each kind in the deck.  Nothing is checked beyond the lowering: the
// model is validated by the analysis that solves it.
PyObject* load_yaml(Args& a) {
  const std::string path = a.get<Path>(0).text;
  // With a single step the Result can be returned straight through `without_gil`, so no optional
  // is needed.
  auto model = without_gil([&](vlx_base::StopCheck& stop) { return vlx_io::load_yaml(path, stop); });
  if (!model) load_failed(model.error());
  PyModel m;
  m.model = std::move(model).value();
  // Gives the first free id of one kind. Records with ids 3, 7 and 5 give 8, whatever their order;
  // an empty list gives 1.
  auto after = [](const auto& records) {
    int64_t next = 1;
    for (const auto& r : records) next = std::max(next, r.id + 1);
    return next;
  };
  // These counters supply the ids of records added later, as `next_case` does in
  // `Model.load_case`. Left at their initial values they could hand out an id the deck already
  // uses.
  m.next_node = after(m.model.nodes);
  m.next_section = after(m.model.sections);
  m.next_material = after(m.model.materials);
  m.next_bar = after(m.model.bars);
  m.next_cable = after(m.model.cable_elements);
  m.next_case = after(m.model.load_cases);
  return wrap(std::move(m));
}

// Chains load, solve and study in one stretch without the lock; each step runs only if the one
// before it succeeded.
PyObject* solve_yaml_study(Args& a) {
  const std::string path = a.get<Path>(0).text;
  using Rows = std::vector<std::vector<vlx_analysis::statics::StudySectionForces>>;
  std::optional<vlx_base::Result<vlx_io::DeckWithStudy, vlx_io::IoError>> deck;
  std::optional<vlx_base::Result<vlx_analysis::statics::StaticResults, vlx_analysis::AnalysisError>> solved;
  std::optional<vlx_base::Result<Rows, vlx_analysis::statics::StudyError>> rows;
  without_gil([&](vlx_base::StopCheck& stop) {
    deck.emplace(vlx_io::load_deck_yaml(path, stop));
    if (*deck) {
      solved.emplace(vlx_analysis::statics::solve_static(deck->value().first, stop));
      // The study reads both the solved results and the model, so it has to run before the results
      // are moved into the Python object below.
      if (*solved) rows.emplace(vlx_analysis::statics::study(solved->value(), deck->value().second, &deck->value().first));
    }
    return 0;
  });
  // Checked in the order the steps ran: an optional further down is filled only if the earlier
  // Results hold values.
  if (!*deck) load_failed(deck->error());
  if (!*solved) analysis_failed(solved->error().message());
  if (!*rows) analysis_failed(rows->error().message());
  // Builds the nested list, one inner list per load case and one StudySection object per row. The
  // Ref owns the list, so it is released if building the results object throws.
  Ref per_case =
      Ref::steal(py_list(rows->value(), [](const std::vector<vlx_analysis::statics::StudySectionForces>& rs) {
        return py_list(rs, [](const vlx_analysis::statics::StudySectionForces& r) { return wrap(PyStudySection{r}); });
      }));
  Ref res = Ref::steal(wrap(PyResults{std::move(*solved).value(), vlx_model::mesh_digest(deck->value().first), {}}));
  // Both references are handed over to the tuple, results first and rows second, as the docstring
  // promises.
  return py_tuple(res.release(), per_case.release());
}

// CPython reads the text before `--` as the signature shown by `inspect` and keeps a pointer to
// this definition, so it must outlive the function object.
PyMethodDef solve_yaml_method = function<
    "solve_yaml(path)\n--\n\n"
    "Load a YAML model deck and return a solved `Results` (convenience for scripting). Uses\n"
    "`load_yaml`, so any `study:` block in the deck is parsed-and-discarded — use `solve_yaml_study`\n"
    "to recover the declared study sections.",
    solve_yaml>();

PyMethodDef load_yaml_method = function<
    "load_yaml(path)\n--\n\n"
    "Read a YAML model deck into a `Model` (the `study:` block is dropped, as `solve_yaml` drops it):\n"
    "solve it, run any analysis on it, and write its results with `results_to_json`, `write_vtu` or\n"
    "`write_xdmf`. New records take ids after the largest of their kind in the deck.",
    load_yaml>();

PyMethodDef solve_yaml_study_method = function<
    "solve_yaml_study(path)\n--\n\n"
    "Load a YAML model **deck** (model + `study:` block) and return the solved `Results` together\n"
    "with the recovered study sections. Unlike `solve_yaml` (which uses `load_yaml` and silently\n"
    "drops the `study:` block), this routes the full deck through `load_deck_yaml`, so declared\n"
    "ETUDE/SUP/SEUL sections are reachable from Python. The study result is `list[list[StudySection]]`:\n"
    "the outer list is per load case (same order as the cases), the inner list the EFFORT + DEPLA rows\n"
    "at every resolved abscissa of every declared section (spec then abscissa order).",
    solve_yaml_study>();

PyObject* model_schema_json() { return py_str(vlx_io::model_schema_json()); }

PyMethodDef model_schema_json_method = function_noargs<
    "model_schema_json()\n--\n\n"
    "The JSON Schema (draft 2020-12) of the YAML model deck consumed by `solve_yaml` — the same schema\n"
    "the CLI emits. Useful for editor validation / tooling.",
    model_schema_json>();

}  // namespace

// The definitions have internal linkage; these accessors are how the registration code reaches
// them.
PyMethodDef* solve_yaml_def() { return &solve_yaml_method; }
PyMethodDef* load_yaml_def() { return &load_yaml_method; }
PyMethodDef* solve_yaml_study_def() { return &solve_yaml_study_method; }
PyMethodDef* model_schema_json_def() { return &model_schema_json_method; }

}  // namespace vantelorix
