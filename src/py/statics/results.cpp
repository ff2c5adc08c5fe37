// The `Results` class: node displacements and reactions, and forces and
// displacements at any abscissa along a bar, read from the owned results.
#include "py/statics/results.hpp"

#include <cmath>

#include "analysis/statics/bar_reads.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/statics/envelopes.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/results_tables.hpp"
#include "py/statics/statics_options.hpp"
#include "py/statics/study.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

// Reads solved cases for Python: node values by node id, and forces, displacements and bed forces
// by bar id. The bar readers below share one path: convert the arguments, call this function to
// check the case index and turn the bar id into a position, run the analysis read, and raise its
// error as ValueError. They index `cases` without a check of their own, so this call must come
// first. Force and displacement values then pass `check_bar_read`. Separately,
// `extract_results_of` serves callers that need results matching a given model.
size_t PyResults::bar_position(const vlx_analysis::statics::StaticResults& results, int64_t bar, uint64_t case_index) {
  if (case_index >= results.cases.size()) raise_value_error(vlx_text::format("case {} out of range", case_index));
  if (const auto p = results.bar_position(case_index, bar)) return *p;
  raise_value_error(vlx_text::format("no bar {} in results", bar));
}

// Checks the argument's type alone. A caller that reads the results side by side with a model
// needs `extract_results_of`, which also compares the two.
vlx_py::Borrowed<PyResults> extract_results_argument(const Args& a, size_t i) { return a.instance<PyResults>(i); }

namespace {

// Node ids at their model positions, then per case one displacement per
// model DOF and the model's bars in order.
bool ids_fit(const vlx_model::Model& model, const vlx_analysis::statics::StaticResults& r) {
  // Equal counts matter as much as the lookups below: together they prove that the index holds the
  // model's nodes and no others. Without this line, results with extra nodes would pass the loop.
  if (r.node_index.size() != model.nodes.size()) return false;
  for (size_t p = 0; p < model.nodes.size(); ++p) {
    auto it = r.node_index.find(model.nodes[p].id);
    // The position must match, not just the id, because the per-case vectors are addressed by
    // position. For model nodes 10, 20 and an index of 20 at 0 and 10 at 1, the loop stops at p =
    // 0, since node 10 is found at 1. A node id repeated in the model fails too, as one id has a
    // single position.
    if (it == r.node_index.end() || it->second != p) return false;
  }
  for (const vlx_analysis::statics::CaseResult& c : r.cases) {
    // Six displacements per node: a model of 4 nodes needs 24 entries in `u_full`. The bar count
    // is compared before the loop so that `bar(k)` stays within the record for each k.
    if (c.u_full.size() != 6 * model.nodes.size() || c.bar_forces.size() != model.bars.size()) return false;
    for (size_t k = 0; k < model.bars.size(); ++k)
      if (c.bar_forces.bar(k) != model.bars[k].id) return false;
  }
  return true;
}

}  // namespace

// Compares in two steps, ids first and geometry second, so that each mismatch gets its own
// message. `what` opens both messages and names the operation that was refused. The returned
// handle is the same one that a plain type check gives.
vlx_py::Borrowed<PyResults> extract_results_of(const vlx_model::Model& model, const Args& a, size_t i,
                                               std::string_view what) {
  auto results = extract_results_argument(a, i);
  if (!ids_fit(model, results->results))
    raise_value_error(vlx_text::format("{}: the results do not belong to this model (node or bar ids differ)", what));
  // The digest is taken from the model as it is now and compared with the one stored by
  // `Model.solve`, so moving a node after the solve is refused although all ids still fit. Results
  // that carry no digest are accepted on their ids alone.
  if (results->mesh_digest && *results->mesh_digest != vlx_model::mesh_digest(model))
    raise_value_error(vlx_text::format(
        "{}: the results do not belong to this model (node coordinates or bar ends differ from the model they were "
        "solved on)",
        what));
  return results;
}

// A value read along a bar that leaves the range of numbers while the case
// holds only finite values for the bar: refused by name, not handed out as
// an infinity (or as one in place of a value within range, when only the
// reading overflowed).
void check_bar_read(const vlx_analysis::statics::CaseResult& c, size_t bf, int64_t bar, std::string_view what,
                    double xi, double value) {
  // The cheap test comes first: a finite value returns without a scan of the bar's record. NaN
  // counts as not finite, just like an infinity. If the record itself already holds such a number,
  // the value is passed on unchanged, since the reading did not cause it.
  if (std::isfinite(value) || !vlx_analysis::statics::bar_record_finite(c, bf)) return;
  raise_value_error(vlx_text::format(
      "the {} of bar {} at xi = {} leaves the range of double-precision numbers ({}), though every value the case "
      "holds for the bar is finite: its loads or its combination's factors are too large (give them in other units)",
      what, bar, xi, value));
}

namespace {

using ResultsObj = Obj<PyResults>;

// node_disp and reaction share everything but the stored vector they read.
template <auto Query>
PyObject* node_query(const PyResults& self, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  const std::string dof = a.get<std::string>(1);
  // Both instantiations use the `node_disp` option list, so `reaction` takes the same `case`
  // keyword with the same default. A change to that list changes both methods.
  const uint64_t case_index = options_from(a, statics_options::node_disp).case_index.value;
  const size_t comp = dof_index(dof);
  const auto v = (self.results.*Query)(case_index, node, comp);
  // An empty answer does not tell whether the node or the case was at fault, so the message names
  // both.
  if (!v) raise_value_error(vlx_text::format("no result for node {} case {}", node, case_index));
  return py_f64(*v);
}

PyObject* results_node_disp(const PyResults& self, Args& a) {
  return node_query<&vlx_analysis::statics::StaticResults::node_disp>(self, a);
}
PyObject* results_reaction(const PyResults& self, Args& a) {
  return node_query<&vlx_analysis::statics::StaticResults::reaction>(self, a);
}

// Follows the shared path for one force component at `xi`. The component word is kept next to its
// parsed index: the index selects the value, the word goes into the error text.
PyObject* results_bar_force_at(const PyResults& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const std::string comp_word = a.get<std::string>(1);
  const double xi = a.get<double>(2);
  const uint64_t case_index = options_from(a, statics_options::bar_force_at).case_index.value;
  const size_t comp = parse_component(comp_word);
  // Must stay ahead of the first use of `cases[case_index]`. With 2 cases, `case=2` raises "case 2
  // out of range" here; without this call the next line would read past the end of the vector.
  const size_t bf = PyResults::bar_position(self.results, bar, case_index);
  // `bf` is the bar's position within this case, not its id; the id is needed from here on for the
  // message alone. An error of the read itself is raised with its own text, without a prefix.
  const auto v = vlx_analysis::statics::case_force_at(self.results.cases[case_index], bf, comp, xi);
  if (!v) raise_value_error(v.error().message());
  check_bar_read(self.results.cases[case_index], bf, bar, comp_word, xi, *v);
  return py_f64(*v);
}

// Same order of steps as `results_bar_force_at`, but the word goes through `dof_index`, the parser
// that the node queries use, so node and bar displacements accept the same names.
PyObject* results_bar_disp_at(const PyResults& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const std::string dof = a.get<std::string>(1);
  const double xi = a.get<double>(2);
  const uint64_t case_index = options_from(a, statics_options::bar_disp_at).case_index.value;
  const size_t comp = dof_index(dof);
  const size_t bf = PyResults::bar_position(self.results, bar, case_index);
  const auto v = vlx_analysis::statics::case_disp_at(self.results.cases[case_index], bf, comp, xi);
  if (!v) raise_value_error(v.error().message());
  // Passes the word as the caller wrote it, so that a refusal speaks of "dx" and not of a
  // component number.
  check_bar_read(self.results.cases[case_index], bf, bar, dof, xi, *v);
  return py_f64(*v);
}

// Takes neither a component nor an `xi`: the bed force is one vector for the whole bar, returned
// as a tuple of three floats. The case and bar checks are those of the other bar readers.
PyObject* results_bed_reaction(const PyResults& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const uint64_t case_index = options_from(a, statics_options::bed_reaction).case_index.value;
  const size_t bf = PyResults::bar_position(self.results, bar, case_index);
  const auto v = vlx_analysis::statics::case_bed_force(self.results.cases[case_index], bf);
  if (!v) raise_value_error(v.error().message());
  return py_tuple(py_f64((*v)[0]), py_f64((*v)[1]), py_f64((*v)[2]));
}

// Binds Python names to bodies that partly live elsewhere: combinations and envelopes are declared
// in envelopes.hpp, the tables in results_tables.hpp. A parameter changed there needs its
// signature text changed here. One docstring breaks its literal between `\xb7` and `force_at` on
// purpose: a hex escape takes in all hex digits that follow, so the `f` would become part of it.
// Keep such breaks when editing the text.
PyMethodDef results_methods[] = {
    method<"node_disp($self, node, dof, case=0)\n--\n\n"
           "Displacement component (`\"dx\"..\"rz\"`) at a node, for a load case (default 0).",
           results_node_disp>(),
    method<"reaction($self, node, dof, case=0)\n--\n\n"
           "Reaction component (`\"dx\"..\"rz\"`) at a node, for a load case (default 0).",
           results_reaction>(),
    method<"combine($self, terms)\n--\n\n"
           "Linear combination (`COMB`) of load cases: `terms` is a list of `(case_index, coefficient)`.\n"
           "Returns a new `Results` with the combination as its single case (index 0). A coefficient that is\n"
           "not finite raises `ValueError` naming its term.",
           results_combine>(),
    method<"envelope($self, combos)\n--\n\n"
           "Pointwise per-component min/max **envelope** (`ENV`) over a list of linear combinations: `combos` is\n"
           "a list of combinations, each a list of `(case_index, coefficient)` terms. Returns a new `Results`\n"
           "whose **case 0 is the per-component MIN** and **case 1 the per-component MAX**. A plain ENV of cases\n"
           "is one single-term combo per source; a favourable/unfavourable ENV COMB is the envelope over its\n"
           "corner combinations (so the interval is exact). A node displacement or reaction, and an internal\n"
           "force at either end of a bar (the origin included), reads its minimum from case 0 and its maximum\n"
           "from case 1; inside a bar an envelope has no value. Raises `ValueError` naming the combination and\n"
           "its reason: an out-of-range index, a source that is not superposable, a coefficient that is not\n"
           "finite, an empty combo list.",
           results_envelope>(),
    method<"bar_force_at($self, bar, comp, xi, case=0)\n--\n\n"
           "Internal force component (`\"N\"..\"Mz\"`) at a **study section** `xi \xe2\x88\x88 [0,1]` on a bar, for a "
           "load\ncase (default 0). Exact EFFORT recovery \xe2\x80\x94 see `BarForces::force_at`. **Sign convention:** "
           "this returns\nthe internal **tension-positive** axial `N` (N < 0 in compression), NOT the RESU\n"
           "compression-positive convention \xe2\x80\x94 the Python API exposes the internal FE convention throughout.",
           results_bar_force_at>(),
    method<"bar_disp_at($self, bar, dof, xi, case=0)\n--\n\n"
           "Local-frame displacement component (`\"dx\"..\"rz\"`) at a **study section** `xi \xe2\x88\x88 [0,1]` on a "
           "bar,\nfor a load case (default 0). DEPLA recovery \xe2\x80\x94 see `BarForces::local_disp_at`.",
           results_bar_disp_at>(),
    method<"bed_reaction($self, bar, case=0)\n--\n\n"
           "The force `(Fx, Fy, Fz)` the Winkler bed (`bar_soil`, `bar_soil_zones`) exerts on a bar, in global\n"
           "axes, for a load case (default 0); `(0, 0, 0)` for a bar without a bed. `reaction` at the bar's end\n"
           "nodes holds the supports alone: supports and beds together balance the loads. Forces only: the\n"
           "moment of the bed pressure and the torque of a `kmx` bed are not given.",
           results_bed_reaction>(),
    method<"generalized_stress_at($self, bar, coeffs, constant=0.0, xi=0.0, case=0)\n--\n\n"
           "**CONTRG** generalized stress `\xce\xa3 coeff\xc2\xb7" "force_at(xi) + constant` at a study section "
           "`xi \xe2\x88\x88 [0,1]` on a\nbar (default case 0). `coeffs` is the 6-list `[cfn, cfty, cftz, cfmx, "
           "cfmy, cfmz]` already resolved\nfor this section \xe2\x80\x94 use `contrg_coeffs(...)` to evaluate a "
           "CTE/LIN/PARA variation first.",
           results_generalized_stress_at>(),
    method<"table($self, family, case=0, end=\"origin\", nodes=None, bars=None)\n--\n\n"
           "**RESU / LISTER** \xe2\x80\x94 extract a presentation table over the solved results.\n\n"
           "`family`: `\"depla\"` (nodal displacements), `\"contr\"` (bar end internal forces `[N..Mz]`,\n"
           "tension-positive), or `\"press\"` (support pressures / reactions). `case` is the load-case index\n"
           "(default 0). `end`: `\"origin\"` (default) or `\"extremity\"` for `contr`. Optional `nodes` /\n"
           "`bars` lists restrict the table to those entities (LISTER selection; output is always\n"
           "canonically id-sorted for byte-stability). Raises on an unknown entity / out-of-range case /\n"
           "unknown family (typed reject). For `\"contrg\"` (fibre stresses) use `contrg_table`.",
           results_table>(),
    method<"contrg_table($self, fibres, props_by_bar, case=0, end=\"origin\")\n--\n\n"
           "**RESU CONTRG** \xe2\x80\x94 normal-fibre stress table at the section fibre points of each bar, at\n"
           "`end` (`\"origin\"`/`\"extremity\"`), for `case`. `fibres` is a list of `(label, y, z)` fibre\n"
           "points (one column each); `props_by_bar` maps a bar id to its section properties as\n"
           "`(sx, iy, iz)` (the area + the two bending inertias used by the normal-stress recovery \xe2\x80\x94\n"
           "`\xcf\x83 = N/Sx + My\xc2\xb7z/Iy \xe2\x88\x92 Mz\xc2\xb7y/Iz`). Bit-identical to the section machinery's value. "
           "A bar with no\nsupplied props raises (no fibre is silently dropped).",
           results_contrg_table>(),
    method<"eval_node_envelope($self, env)\n--\n\n"
           "Evaluate a typed node (displacement / reaction) **envelope** over CHARG sources \xe2\x80\x94 returns a\n"
           "`NodeEnvelope` with per-node concomitant `(min, max)`. Sources are referenced by load-case id.",
           results_eval_node_envelope>(),
    method<"eval_effort_envelope($self, env)\n--\n\n"
           "Evaluate a typed **effort** (bar-force) envelope over CHARG sources \xe2\x80\x94 returns an\n"
           "`EffortEnvelope` with per-bar concomitant `(min, max)` end forces.",
           results_eval_effort_envelope>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// No constructor is registered: `Results` objects are made in C++ by wrapping a finished
// `PyResults`, as `Model.solve` does, so a script gets them from methods that compute something.
PyTypeObject* PyResults::py_type() {
  return class_object<PyResults>(
      {.name = "builtins.Results", .doc = "Static-analysis results (`vantelorix.Results`).", .methods = results_methods});
}

}  // namespace vantelorix
