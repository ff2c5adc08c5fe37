// Model.solve_initial_state, Model.solve_uelm, Model.solve_deck_camber,
// Model.linearized_increment_about, uelm_stage1 and the three result classes.
// The inner cable statics take fixed settings besides the tolerances the
// methods expose: catenary caps 100 and 200, bracketing tolerance 1e-13, 40
// line-search trials; form finding also fixes the SVD rank tolerance (1e-10),
// the step halvings (8), the inner Newton cap (60) and one substep.
#include "py/cables/form_finding.hpp"

#include <optional>
#include <tuple>

#include "analysis/suspension/about_state.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/cables/cables_options.hpp"
#include "py/cables/trace_error.hpp"
#include "py/cables/cable_static.hpp"
#include "py/statics/results.hpp"
#include "py/statics/tangent_state.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ff = vlx_analysis::form_finding;
namespace sp = vlx_analysis::suspension;
namespace cs = vlx_analysis::cable_static;

namespace {

// Settings for the cable statics that run inside the form-finding and camber solvers. The caller
// chooses the iteration cap, the substep count and two tolerances: form_finding_options passes 60
// iterations and one substep, while model_solve_deck_camber passes on what its own arguments say.
// A field of CableStaticOptions that is not assigned here keeps its struct default.
cs::CableStaticOptions inner_options(uint64_t max_iterations, double tol_rel, uint64_t substeps, double newton_tol) {
  cs::CableStaticOptions o;
  // The braces fill the catenary options by position, so reordering the fields of that struct
  // would silently change what these numbers mean. The tolerance of the single catenary solve is
  // the second of them.
  o.catenary = {100, newton_tol, 200, 1e-13};
  o.max_iterations = max_iterations;
  o.tol_rel = tol_rel;
  o.substeps = substeps;
  o.max_backtracks = 40;
  return o;
}

// The table's arguments given over the struct's defaults, with the fixed
// settings; then the inner tolerances (their defaults are tighter than the
// cable statics' own).
template <class Table, class InnerTable>
ff::FormFindingOptions form_finding_options(const Args& a, const Table& table, const InnerTable& inner_table) {
  // Both tables read the same arguments but pick out different names. For solve_uelm the argument
  // max_passes fills max_iterations, and least_squares, which its table does not list, stays at
  // the struct default.
  ff::FormFindingOptions o = options_from(a, table);
  o.svd_rank_tol = 1e-10;
  o.max_step_halvings = 8;
  const auto inner = options_from(a, inner_table);
  // This replaces `inner` as a whole, so a table entry that wrote into `inner` on the first read
  // would be lost here. With only inner_tol_rel=1e-11 given, the statics tolerance becomes 1e-11
  // and the catenary tolerance stays at the 1e-13 of InnerTolerances.
  o.inner = inner_options(60, inner.inner_tol_rel, 1, inner.inner_newton_tol_rel);
  return o;
}

// A run that did not converge ("trace attached") carries its deviation
// trace as the exception's attribute `trace`.
template <class E>
void raise_failure(const E& e, const char* prefix) {
  // Control does not come back from here, and the callers rely on that: they take the solver's
  // value on the next line. The trace is handed over whatever the failure was, unlike in
  // raise_reglage_error, which first looks at the kind.
  raise_with_trace(vlx_text::format("{}{}", prefix, e.message()), e.trace());
}

// ---- FormFindingResults ---------------------------------------------------

PyObject* ff_values(const PyFormFindingResults& s) { return py_f64_list(s.value.values); }
PyObject* ff_deviations(const PyFormFindingResults& s) { return py_f64_list(s.value.deviations); }
PyObject* ff_max_deviation(const PyFormFindingResults& s) { return py_f64(s.value.max_deviation); }
PyObject* ff_span_scale(const PyFormFindingResults& s) { return py_f64(s.value.span_scale); }
PyObject* ff_iterations(const PyFormFindingResults& s) { return py_u64(s.value.iterations); }
PyObject* ff_trace(const PyFormFindingResults& s) { return py_f64_list(s.value.deviation_trace); }
PyObject* ff_sigma_ratio(const PyFormFindingResults& s) { return py_f64(s.value.sigma_ratio); }
// mesh_digest is a plain integer here and becomes an engaged optional in the call, so the copied
// state carries a digest in every case.
PyObject* ff_state(const PyFormFindingResults& self) { return cable_state_copy(self.value.state, self.mesh_digest); }

// CPython reads this table up to the entry with a null name, and the descriptors it makes keep
// pointers into it. The null entry must therefore stay last, and the array must live as long as
// the type, which its static storage ensures.
PyGetSetDef ff_getsets[] = {
    property<PyFormFindingResults, ff_values>("values",
                                              "The converged unknowns, in `unknowns` order (cable L0 / bar delta)."),
    property<PyFormFindingResults, ff_deviations>(
        "deviations", "The final per-target deviations (position + u - value), in `targets` order."),
    property<PyFormFindingResults, ff_max_deviation>("max_deviation", "The largest absolute deviation."),
    property<PyFormFindingResults, ff_span_scale>(
        "span_scale", "The model bounding-box diagonal the tolerance was taken against (at least 1)."),
    property<PyFormFindingResults, ff_iterations>("iterations", "Gauss-Newton iterations performed."),
    property<PyFormFindingResults, ff_trace>(
        "deviation_trace", "The largest deviation after each equilibrium solve (length `iterations + 1`)."),
    property<PyFormFindingResults, ff_sigma_ratio>(
        "sigma_ratio", "sigma_min/sigma_max of the last deviation Jacobian (1.0 when no step was needed)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef ff_methods[] = {
    method_noargs<"state($self)\n--\n\n"
                  "A new `CableStaticResults` holding a copy of the converged equilibrium (frame and per-cable\n"
                  "channel) at the found values.",
                  ff_state>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- UelmResults -----------------------------------------------------------

PyObject* ue_h(const PyUelmResults& s) { return py_f64(s.value.h); }
PyObject* ue_segment_l0(const PyUelmResults& s) { return py_f64_list(s.value.segment_l0); }
PyObject* ue_target_z(const PyUelmResults& s) { return py_f64_list(s.value.target_z); }
// One entry longer than target_z, because the sag node's x deviation is appended: three cable
// nodes give three target elevations and four deviations.
PyObject* ue_deviations(const PyUelmResults& s) { return py_f64_list(s.value.deviations); }
PyObject* ue_max_deviation(const PyUelmResults& s) { return py_f64(s.value.max_deviation); }
PyObject* ue_span_scale(const PyUelmResults& s) { return py_f64(s.value.span_scale); }
PyObject* ue_passes(const PyUelmResults& s) { return py_u64(s.value.passes); }
PyObject* ue_trace(const PyUelmResults& s) { return py_f64_list(s.value.deviation_trace); }
PyObject* ue_state(const PyUelmResults& self) { return cable_state_copy(self.value.state, self.mesh_digest); }

PyGetSetDef ue_getsets[] = {
    property<PyUelmResults, ue_h>("h", "The stage-1 horizontal force of the last pass: the input the outer loop "
                                       "corrected, not the converged cable's tension (read that from "
                                       "`state().cable_forces()`)."),
    property<PyUelmResults, ue_segment_l0>("segment_l0", "The converged segment unstrained lengths, left to right."),
    property<PyUelmResults, ue_target_z>(
        "target_z", "The fixed target profile: the first pass's funicular elevations, in `cable_nodes` order."),
    property<PyUelmResults, ue_deviations>(
        "deviations", "The final deviations: the `cable_nodes` z deviations, then the sag node's x deviation."),
    property<PyUelmResults, ue_max_deviation>("max_deviation", "The largest absolute deviation."),
    property<PyUelmResults, ue_span_scale>("span_scale", "The span scale the tolerance was taken against."),
    property<PyUelmResults, ue_passes>("passes", "Outer fixed-point correction passes performed."),
    property<PyUelmResults, ue_trace>(
        "deviation_trace", "The largest deviation after each equilibrium solve (length `passes + 1`)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef ue_methods[] = {
    method_noargs<"state($self)\n--\n\n"
                  "A new `CableStaticResults` holding a copy of the converged equilibrium at the final L0 set.",
                  ue_state>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- CamberResults -----------------------------------------------------------

PyObject* cb_camber(const PyCamberResults& s) { return py_f64_list(s.value.camber); }
PyObject* cb_deviations(const PyCamberResults& s) { return py_f64_list(s.value.deviations); }
PyObject* cb_max_deviation(const PyCamberResults& s) { return py_f64(s.value.max_deviation); }
PyObject* cb_span_scale(const PyCamberResults& s) { return py_f64(s.value.span_scale); }
// The engine counts `passes`, and Python sees the same number under the name `iterations`.
PyObject* cb_iterations(const PyCamberResults& s) { return py_u64(s.value.passes); }
PyObject* cb_trace(const PyCamberResults& s) { return py_f64_list(s.value.deviation_trace); }
// The variant's index tells which analysis made the state: 0 is cable statics, 1 the linear solve.
// cb_results branches on the same index, so reordering the alternatives means changing both.
PyObject* cb_state_kind(const PyCamberResults& s) { return py_str(s.value.state.index() == 0 ? "cable" : "linear"); }
PyObject* cb_results(const PyCamberResults& self) {
  const auto& st = self.value.state;
  // A cable state keeps its frame results in a member, while the linear alternative is the frame
  // results themselves. Only this frame part goes out, so the per-cable values of a cable state
  // are not reachable through `results()`.
  const vlx_analysis::statics::StaticResults& frame = st.index() == 0 ? std::get<0>(st).results : std::get<1>(st);
  // The clone gives the Python object results of its own, so it does not depend on this
  // CamberResults staying alive.
  return wrap(PyResults{frame.clone(), self.mesh_digest, {}});
}

PyGetSetDef cb_getsets[] = {
    property<PyCamberResults, cb_camber>(
        "camber", "The converged fabrication camber per target: vertical offset from the model geometry,\n"
                  "positive = fabricated high, in `targets` order."),
    property<PyCamberResults, cb_deviations>("deviations",
                                             "The final profile deviations (deformed z) - target, in `targets` order."),
    property<PyCamberResults, cb_max_deviation>("max_deviation", "The largest absolute deviation."),
    property<PyCamberResults, cb_span_scale>(
        "span_scale", "The model bounding-box diagonal the tolerance was taken against (at least 1)."),
    property<PyCamberResults, cb_iterations>(
        "iterations", "Passes after the first dead-load solve (camber updates, retries included)."),
    property<PyCamberResults, cb_trace>(
        "deviation_trace", "The largest deviation after each equilibrium solve (length `iterations + 1`); a solve\n"
                           "that failed and was retried with a shorter step reads inf."),
    property<PyCamberResults, cb_state_kind>(
        "state_kind", "\"cable\" (the dead-load state came from cable statics) or \"linear\" (frame-only linear solve)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef cb_methods[] = {
    method_noargs<"results($self)\n--\n\n"
                  "A new `Results` holding a copy of the dead-load equilibrium at the converged camber (frame\n"
                  "results, one case).",
                  cb_results>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- the span arguments -------------------------------------------------------

ff::UelmSpan span_from(const Args& a) {
  // The indices are the places of the arguments in the signature. uelm_stage1 and solve_uelm both
  // begin with these ten in this order, so adding or moving one means changing both signatures,
  // this function and the places 10 and 11 read in model_solve_uelm.
  ff::UelmSpan s;
  s.x_left = a.get<double>(0);
  s.z_left = a.get<double>(1);
  s.x_right = a.get<double>(2);
  s.z_right = a.get<double>(3);
  s.hanger_x = a.get<std::vector<double>>(4);
  s.hanger_load = a.get<std::vector<double>>(5);
  // This picks one of the hangers, not a model node id; the model's own nodes arrive separately
  // through `cable_nodes`.
  s.sag_node = a.get<uint64_t>(6);
  s.sag = a.get<double>(7);
  s.ea = a.get<double>(8);
  s.w = a.get<double>(9);
  return s;
}

// Worked case: level supports at z = 0 and x = 0 and 100, one hanger at x = 50 with load 10, w = 0
// and sag 5. The beam moment at the hanger is 5 x 50 = 250, so h = 250 / 5 = 50, node_z holds the
// single value -5, and segment_l0 has two entries.
PyObject* uelm_stage1(Args& a) {
  const ff::UelmSpan span = span_from(a);
  // This runs with the interpreter lock held and without a stop check, unlike the model solves
  // below. Its tolerance of 1e-12 is fixed, whereas solve_uelm defaults to 1e-13, so the last
  // digits of the two can differ.
  auto r = ff::stage1_with(span, std::nullopt, {100, 1e-12, 200, 1e-13});
  if (!r) raise_value_error(vlx_text::format("UELM stage 1 failed: {}", r.error().message()));
  return py_tuple(py_f64(r->h), py_f64_list(r->node_z), py_f64_list(r->segment_l0));
}

PyMethodDef uelm_stage1_method = function<
    "uelm_stage1(x_left, z_left, x_right, z_right, hanger_x, hanger_load, sag_node, sag, ea, w)\n--\n\n"
    "Stage 1 of `Model.solve_uelm` alone, without a model: `(h, node_z, segment_l0)` with `h` the\n"
    "horizontal tension that gives the prescribed `sag` at hanger `sag_node` (simple-beam moment of the\n"
    "hanger loads and the weight `w` there, divided by `sag`), `node_z` the funicular elevations of the\n"
    "hanger nodes and `segment_l0` the unstrained lengths of the `len(hanger_x) + 1` catenary segments\n"
    "between consecutive points at that `h`. Exact for `w = 0`.",
    uelm_stage1>();

ClassSpec ff_spec() {
  ClassSpec s = class_spec<PyFormFindingResults>(
      "builtins.FormFindingResults", "The converged initial state from `Model.solve_initial_state`.");
  s.getsets = ff_getsets;
  s.methods = ff_methods;
  return s;
}

ClassSpec ue_spec() {
  ClassSpec s = class_spec<PyUelmResults>("builtins.UelmResults", "The converged UELM result from `Model.solve_uelm`.");
  s.getsets = ue_getsets;
  s.methods = ue_methods;
  return s;
}

ClassSpec cb_spec() {
  ClassSpec s =
      class_spec<PyCamberResults>("builtins.CamberResults", "The converged camber result from `Model.solve_deck_camber`.");
  s.getsets = cb_getsets;
  s.methods = cb_methods;
  return s;
}

}  // namespace

PyObject* model_solve_initial_state(const PyModel& self, Args& a) {
  // Arguments are copied into C++ containers while the interpreter lock is held, because the
  // solver runs without it and must not touch Python objects. The order of the lists is kept
  // throughout: `init` and the resulting `values` line up with `unknowns`, and `deviations` with
  // `targets`.
  const auto pairs = a.get<std::vector<std::tuple<std::string, int64_t>>>(0);
  const auto triples = a.get<std::vector<std::tuple<int64_t, uint64_t, double>>>(1);
  const auto init = a.get<std::vector<double>>(2);
  const auto o = form_finding_options(a, cables_options::initial_state, cables_options::initial_state_inner);
  std::vector<ff::FormFindingUnknown> unknowns;
  unknowns.reserve(pairs.size());
  for (const auto& [kind, id] : pairs) {
    // The match is exact and case-sensitive, so "Cable" is refused. Nothing has been solved yet
    // when a bad kind raises.
    if (kind == "cable")
      unknowns.push_back({ff::FormFindingUnknown::Kind::Cable, id});
    else if (kind == "bar")
      unknowns.push_back({ff::FormFindingUnknown::Kind::Bar, id});
    else
      raise_value_error(vlx_text::format("unknown kind \"{}\": use \"cable\" or \"bar\"", kind));
  }
  std::vector<ff::FormFindingTarget> targets;
  targets.reserve(triples.size());
  for (const auto& [node, comp, value] : triples) targets.push_back({node, comp, value});
  // The lambda captures by reference, which is sound because the call finishes before these locals
  // go out of scope. The stop check it receives is what lets Ctrl-C end a long run.
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return ff::solve_initial_state(self.model, unknowns, targets, init, o, stop);
  });
  if (!r) raise_failure(r.error(), "form finding failed: ");
  // The digest comes from the same model that was solved and travels with the result, so that a
  // state copied out later can still be tied to its mesh.
  return wrap(PyFormFindingResults{std::move(r).value(), vlx_model::mesh_digest(self.model)});
}

PyObject* model_solve_uelm(const PyModel& self, Args& a) {
  const ff::UelmSpan span = span_from(a);
  ff::UelmMap map;
  // Segments outnumber interior nodes by one: three hangers need three cable nodes and four
  // segment cables, listed left to right.
  map.segment_cables = a.get<std::vector<int64_t>>(10);
  map.cable_nodes = a.get<std::vector<int64_t>>(11);
  const auto o = form_finding_options(a, cables_options::uelm, cables_options::uelm_inner);
  auto r = without_gil([&](vlx_base::StopCheck& stop) { return ff::solve_uelm(self.model, span, map, o, stop); });
  if (!r) raise_failure(r.error(), "UELM form finding failed: ");
  return wrap(PyUelmResults{std::move(r).value(), vlx_model::mesh_digest(self.model)});
}

PyObject* model_solve_deck_camber(const PyModel& self, Args& a) {
  const auto targets = a.get<std::vector<std::tuple<int64_t, double>>>(0);
  sp::CamberOptions o = options_from(a, cables_options::deck_camber);
  // The three exposed inner values are read back from `o.inner` before it is overwritten, and the
  // fixed settings are filled in around them. The catenary tolerance is not an argument of this
  // method and is set to 1e-12.
  o.inner = inner_options(o.inner.max_iterations, o.inner.tol_rel, o.inner.substeps, 1e-12);
  std::vector<sp::CamberTarget> t;
  t.reserve(targets.size());
  for (const auto& [node, z] : targets) t.push_back({node, z});
  auto r = without_gil([&](vlx_base::StopCheck& stop) { return sp::solve_deck_camber(self.model, t, o, stop); });
  if (!r) raise_failure(r.error(), "camber failed: ");
  return wrap(PyCamberResults{std::move(r).value(), vlx_model::mesh_digest(self.model)});
}

PyObject* model_linearized_increment_about(const PyModel& self, Args& a) {
  auto tangent = extract_tangent_argument(a, 0);
  const uint64_t c = a.get<CaseIndex>(1).value;
  const auto& cases = self.model.load_cases;
  // The check must come before cases[c], which does no range check of its own. Indices count from
  // zero: with 3 cases, 0 to 2 pass and 3 raises; a model without load cases refuses any index.
  if (c >= cases.size())
    raise_value_error(vlx_text::format("case index {} out of range ({} cases)", c, cases.size()));
  // Only the chosen case is handed over, so the model's other cases cannot affect the increment. A
  // failure here is a plain ValueError with no trace.
  auto r = sp::linearized_increment_about(self.model, tangent->tangent, cases[c]);
  if (!r) raise_value_error(vlx_text::format("linearized increment failed: {}", r.error().message()));
  return py_f64_list(*r);
}

// The definition has internal linkage, so other sources reach it through this pointer. CPython
// function objects keep the pointer rather than a copy, which is why it refers to a static object.
PyMethodDef* uelm_stage1_def() { return &uelm_stage1_method; }

PyTypeObject* PyFormFindingResults::py_type() {
  // The slot and spec are built on the first call and then kept for the life of the process. Each
  // result class needs a slot of its own, since the slot is what stands for that one Python type.
  static ClassSlot slot;
  static ClassSpec spec = ff_spec();
  return slot.get(spec);
}

PyTypeObject* PyUelmResults::py_type() {
  static ClassSlot slot;
  static ClassSpec spec = ue_spec();
  return slot.get(spec);
}

PyTypeObject* PyCamberResults::py_type() {
  static ClassSlot slot;
  static ClassSpec spec = cb_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
