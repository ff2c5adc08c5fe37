// The `StoredResults` class, `results_from_json`, `read_results` and
// Model.results_to_json.  Every file-format failure is raised with the text
// of its IoError unchanged.
#include "py/io/stored_results.hpp"

#include "io/results_sampling.hpp"
#include "io/text_file.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/io/io_options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/results.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

// Works in two fallible steps: the solved results are sampled into a store together with the model
// and the case labels, then the store is turned into JSON. Either failure raises before a string
// is returned.
PyObject* model_results_to_json(const PyModel& self, Args& a) {
  auto results = extract_results_of(self.model, a, 0, "results_to_json");
  // The provenance fields are filled through the option table, which ties the names `generator`
  // and `note` to the members of `Provenance`.
  vlx_io::Provenance provenance = options_from(a, io_options::results_to_json);
  auto store = vlx_io::sample_results(self.model, results->results, std::move(provenance), results->labels);
  if (!store) verr(store.error());
  auto text = vlx_io::results_to_json(*store);
  if (!text) verr(text.error());
  return py_str(*text);
}

namespace {

// Common end of `results_from_json` and `read_results`: parses the text and moves the store into a
// new Python object, so both entry points report a bad document alike.
PyObject* stored_from_text(std::string_view text) {
  auto store = vlx_io::results_from_json(text);
  if (!store) verr(store.error());
  return wrap(PyStoredResults{std::move(store).value()});
}

PyObject* results_from_json(Args& a) { return stored_from_text(a.get<std::string>(0)); }

PyObject* read_results(Args& a) {
  const std::string path = a.get<Path>(0).text;
  // The file is read without the interpreter lock, and `stop` is passed along so the read can be
  // interrupted. The path is already a C++ string, and errors are raised after the lock is back.
  auto text = without_gil([&](vlx_base::StopCheck& stop) { return vlx_io::read_text_file(path, stop); });
  if (!text) verr(text.error());
  return stored_from_text(*text);
}

PyObject* stored_schema_version(const PyStoredResults& s) { return py_u64(s.store.schema_version); }

// Gives one id per stored case and keeps duplicates, so position k here matches position k in
// `case_labels` and `case_names`.
PyObject* stored_case_ids(const PyStoredResults& s) {
  return py_list(s.store.cases, [](const vlx_io::CaseRecord& c) { return py_i64(c.case_id); });
}

// Per stored case, in order: a text, or None where the case has none.
template <std::optional<std::string> vlx_io::CaseRecord::*Text>
PyObject* stored_case_texts(const PyStoredResults& s) {
  // The member to read is a template parameter, so labels and names share this code. A missing
  // text becomes None instead of being left out, which keeps the positions aligned.
  return py_list(s.store.cases,
                 [](const vlx_io::CaseRecord& c) { return (c.*Text) ? py_str(*(c.*Text)) : py_none(); });
}

PyObject* stored_node_disp(const PyStoredResults& s, Args& a) {
  const int64_t case_id = a.get<int64_t>(0);
  const int64_t node = a.get<int64_t>(1);
  const size_t dof = dof_index(a.get<std::string>(2));
  // Several cases may share an id (an envelope's minimum and maximum, the
  // stages of a phased run): reading the first of them would pass off one
  // for the other, so a shared id is refused.
  const vlx_io::CaseRecord* found = nullptr;
  // Counting goes on after the first match, since a shared id can be recognised only by looking at
  // all cases. With ids 1, 2, 2 a request for 1 proceeds, while 2 counts two holders and is
  // refused.
  size_t holders = 0;
  for (const vlx_io::CaseRecord& c : s.store.cases) {
    if (c.case_id != case_id) continue;
    if (!found) found = &c;
    ++holders;
  }
  if (holders > 1)
    raise_value_error(vlx_text::format(
        "case id {} is held by {} stored cases: node_disp cannot tell which one is meant (to_json() holds them all)",
        case_id, holders));
  // Returns the component of the first record with this node id.
  if (found)
    for (const vlx_io::NodeRecord& n : found->displacements)
      if (n.node == node) return py_f64(n.values[dof]);
  // Reached both when no case has the id and when the case exists but lacks the node, so the
  // message names both numbers.
  raise_value_error(vlx_text::format("no stored result for node {} case {}", node, case_id));
}

// Serializes the store afresh for `to_json` and `write`, so the string and the file hold the same
// text. A failure raises here.
std::string stored_text(const PyStoredResults& s) {
  auto text = vlx_io::results_to_json(s.store);
  if (!text) verr(text.error());
  return std::move(text).value();
}

PyObject* stored_to_json(const PyStoredResults& s) { return py_str(stored_text(s)); }

PyObject* stored_write(const PyStoredResults& s, Args& a) {
  const std::string path = a.get<Path>(0).text;
  // `stored_text` is evaluated before `write_text_file` is entered, so a store that cannot be
  // serialized raises without the file being touched.
  if (auto w = vlx_io::write_text_file(path, stored_text(s)); !w) verr(w.error());
  return py_none();
}

// `case_labels` and `case_names` are two instances of one template, told apart by the member
// pointer. The empty last entry ends the table for CPython.
PyMethodDef stored_methods[] = {
    method_noargs<"case_ids($self)\n--\n\nThe case ids present in the store.", stored_case_ids>(),
    method_noargs<"case_labels($self)\n--\n\n"
                  "The label of every stored case, in stored order: the etat label of a staged state, \"final\",\n"
                  "\"min\" or \"max\" of an envelope; None for a case written without one.",
                  stored_case_texts<&vlx_io::CaseRecord::label>>(),
    method_noargs<"case_names($self)\n--\n\n"
                  "The name of the load case of every stored case, in stored order; None where the case is no\n"
                  "named load case of the model.",
                  stored_case_texts<&vlx_io::CaseRecord::name>>(),
    method<"node_disp($self, case_id, node, dof)\n--\n\n"
           "Displacement component (`\"dx\"..\"rz\"`) at a node in a case (by case id + node id).",
           stored_node_disp>(),
    method_noargs<"to_json($self)\n--\n\nRe-serialize to a JSON string.", stored_to_json>(),
    method<"write($self, path)\n--\n\nWrite to a file path.", stored_write>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef stored_getsets[] = {
    property<PyStoredResults, stored_schema_version>("schema_version", "Schema version of the stored file."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kStoredDoc =
    "A persisted static-results set (`vantelorix.StoredResults`) — read back from JSON via\n"
    "`results_from_json`; write one with `Model.results_to_json`.";

PyMethodDef results_from_json_method =
    function<"results_from_json(text)\n--\n\nRead a `StoredResults` set back from a JSON string.", results_from_json>();
PyMethodDef read_results_method =
    function<"read_results(path)\n--\n\nRead a `StoredResults` set back from a JSON file path.", read_results>();

}  // namespace

// No `tp_new` is set: objects are made by `stored_from_text`, after the text has been parsed
// successfully.
PyTypeObject* PyStoredResults::py_type() {
  return class_object<PyStoredResults>(
      {.name = "builtins.StoredResults", .doc = kStoredDoc, .methods = stored_methods, .getsets = stored_getsets});
}

// Hands out the address of a static definition, which stays valid for the life of the module's
// functions.
PyMethodDef* results_from_json_def() { return &results_from_json_method; }
PyMethodDef* read_results_def() { return &read_results_method; }

}  // namespace vantelorix
