// The `TangentState` class: read-only views of a saved tangent.  The model
// fingerprint it carries is not exposed; Model.model_fingerprint gives the
// current model's.
#include "py/statics/tangent_state.hpp"

#include "py/binding/class_builder.hpp"

namespace vantelorix {

using namespace vlx_py;

// The borrow is handed back to the caller, who must keep it alive for as long as the tangent
// inside is read, because it refers to the Python object's own state and not to a copy.
Borrowed<PyTangentState> extract_tangent_argument(const Args& a, size_t i) { return a.instance<PyTangentState>(i); }

namespace {

using vlx_analysis::tangent::TangentState;

// The pointer to member selects which list of the active set is read, so bars and supports share
// one rule. A tangent without an active set gives None, while an active set whose list is empty
// gives an empty list. Callers rely on that difference to tell a whole-model tangent from a stage
// with nothing active.
PyObject* ids_or_none(const TangentState& t, std::vector<int64_t> vlx_analysis::tangent::ActiveSet::*list) {
  if (!t.provenance.active) return py_none();
  return py_list(*t.provenance.active.*list, [](int64_t id) { return py_i64(id); });
}

PyObject* tangent_source(const PyTangentState& s) {
  return py_str(vlx_analysis::tangent::source_text(s.tangent.provenance.source));
}
PyObject* tangent_converged(const PyTangentState& s) { return py_bool(s.tangent.converged); }
PyObject* tangent_regularized(const PyTangentState& s) { return py_bool(s.tangent.regularized); }
PyObject* tangent_active_bars(const PyTangentState& s) {
  return ids_or_none(s.tangent, &vlx_analysis::tangent::ActiveSet::bars);
}
PyObject* tangent_active_supports(const PyTangentState& s) {
  return ids_or_none(s.tangent, &vlx_analysis::tangent::ActiveSet::supports);
}
// Each stored pair becomes a two-element tuple, first the bar and then the section. The list is
// walked as stored, without sorting or merging, so a bar that was rebound twice shows up twice.
PyObject* tangent_section_overrides(const PyTangentState& s) {
  return py_list(s.tangent.provenance.section_overrides,
                 [](const std::pair<int64_t, int64_t>& o) { return py_tuple(py_i64(o.first), py_i64(o.second)); });
}
PyObject* tangent_n_free(const PyTangentState& s) { return py_u64(s.tangent.n_free()); }

// Python descriptors keep pointers to these entries, so the table must have static storage and
// stay in place as long as the class exists. The all-null entry ends the table; a property added
// after it would not be found. No entry offers a setter, which fits a state that never changes.
PyGetSetDef tangent_getsets[] = {
    property<PyTangentState, tangent_source>(
        "source", "Where the state came from: `\"static_case:{id}\"`, `\"etat:{label}\"` or `\"cable_state:{id}\"`."),
    property<PyTangentState, tangent_converged>("converged", "Whether the state is a converged equilibrium."),
    property<PyTangentState, tangent_regularized>(
        "regularized", "Whether a numerical regularization was still active when the state was saved."),
    property<PyTangentState, tangent_active_bars>(
        "active_bars", "The active bar ids of a staged (phasing) tangent; `None` for a tangent of the whole model."),
    property<PyTangentState, tangent_active_supports>(
        "active_supports",
        "The node ids of the active supports of a staged (phasing) tangent; `None` for a tangent of the whole model."),
    property<PyTangentState, tangent_section_overrides>(
        "section_overrides", "The `(bar, section)` rebindings applied to the working model, in stored order."),
    property<PyTangentState, tangent_n_free>("n_free", "The free-DOF count of the saved operator."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kTangentDoc =
    "A structure linearized at one state (`vantelorix.TangentState`): the assembled operator, the state, its\n"
    "provenance and the model fingerprint. Built by the tangent makers (`Model.tangent_of_case`, ...) and consumed\n"
    "by the on-state modal, buckling and influence analyses, which re-check the provenance gates (model\n"
    "fingerprint, convergence, regularization) on every call.";

}  // namespace

PyTypeObject* PyTangentState::py_type() {
  return class_object<PyTangentState>({.name = "builtins.TangentState", .doc = kTangentDoc, .getsets = tangent_getsets});
}

}  // namespace vantelorix
