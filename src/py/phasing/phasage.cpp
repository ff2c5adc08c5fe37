// The `Phasage` class: the states of a run as Results objects (etats, final
// state, origin ledgers, weighted state, envelope over etats) and the run's
// records.
#include "py/phasing/phasage.hpp"

#include "analysis/phasing/envelope_states.hpp"
#include "analysis/statics/combinations.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/phasing/phasing_options.hpp"
#include "py/statics/results.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;
using vlx_analysis::statics::CaseResult;

// Takes the result by value so that its parts can be moved into the Phasage. The order of steps
// matters: the cases for `results` are copied out of `etats` and `final_state` first, because both
// are moved from further down.
PyPhasage phasage_to_py(const vlx_model::Model& model, ph::PhasageResult r) {
  PyPhasage p;
  std::vector<CaseResult> cases;
  // One slot per etat plus one for the final state: three etats give four cases, with the final
  // state at index 3.
  cases.reserve(r.etats.size() + 1);
  // Label and state are pushed in the same pass, which keeps etat_labels[i] the name of case i.
  // The final state gets no label, so `results` has one case more than there are labels.
  for (const auto& [label, state] : r.etats) {
    p.etat_labels.push_back(label);
    cases.push_back(state);
  }
  cases.push_back(r.final_state);
  p.results = vlx_analysis::statics::from_snapshots(model, std::move(cases));
  // This can raise when the writer refuses a snapshot; the whole Phasage is then given up, even
  // though the run itself succeeded.
  p.snapshot_texts = snapshot_texts_of(r.snapshots);
  p.etats = std::move(r.etats);
  // Later calls to envelope, ledgers and weighted build new Results against this copy, so they do
  // not depend on the caller's model object.
  p.model = model.clone();
  p.ledgers = std::move(r.ledgers);
  p.final_state = std::move(r.final_state);
  p.placements = std::move(r.placements);
  p.section_stages = std::move(r.section_stages);
  p.regime_stamps = std::move(r.regime_stamps);
  // Stays empty for a fresh run, which resumed_from() then reports as None.
  if (r.resumed_from) p.resumed_from.emplace(r.resumed_from->label, r.resumed_from->date);
  return p;
}

namespace {

using PhasageObj = Obj<PyPhasage>;

// Shared by envelope and ledgers. The weighted state does not go through here because it must look
// at the built results before they are wrapped.
PyObject* results_of(const PyPhasage& p, std::vector<CaseResult> cases) {
  return wrap(PyResults{vlx_analysis::statics::from_snapshots(p.model, std::move(cases)), {}});
}

PyObject* results(const PyPhasage& self) {
  // A clone is handed out so that the Phasage keeps its own results for the next call.
  return wrap(PyResults{self.results.clone(), {}});
}

PyObject* etat_labels(const PyPhasage& self) {
  return py_list(self.etat_labels, [](const std::string& s) { return py_str(s); });
}

// Works in three steps: copy the chosen etat states, refuse them if `comb` forbids one, then hand
// the list to envelope_states. The final state is not in `etats`, so it cannot be selected.
PyObject* envelope(const PyPhasage& self, Args& a) {
  const auto states = options_from(a, phasing_options::phasage_envelope);
  const auto& labels = states.labels;
  const bool comb = states.comb;
  const PyPhasage& p = self;
  std::vector<CaseResult> selected;
  // No labels means all etats. A run without any etat leaves `selected` empty, and envelope_states
  // decides what to make of that.
  if (labels.empty()) {
    for (const auto& e : p.etats) selected.push_back(e.second);
  } else {
    for (const auto& label : labels) {
      const CaseResult* found = nullptr;
      // The search stops at the first match, so when two etats share a label the name selects the
      // earlier one; the later one takes part only when `labels` is empty.
      for (const auto& e : p.etats)
        if (e.first == label) {
          found = &e.second;
          break;
        }
      // One unknown label ends the whole call, so a misspelt name cannot quietly narrow the
      // envelope.
      if (!found) raise_value_error(vlx_text::format("no ETAT labelled '{}' in this phasage run", label));
      selected.push_back(*found);
    }
  }
  // `comb` adds only this refusal. States that pass it go through the same envelope_states call as
  // with comb=False.
  if (comb)
    for (const auto& s : selected)
      if (s.non_superposable)
        raise_value_error(
            "ENV COMB over phasing states is rejected: a non-superposable (nonlinear staged) state cannot be "
            "linearly summed — use a pointwise ENV envelope (comb=False), which reads "
            "each staged state as-is");
  auto env = ph::envelope_states(selected);
  if (!env) raise_value_error(vlx_text::format("phasage envelope failed: {}", env.error().message()));
  // The order of the pair becomes the case order, which the docstring fixes as minimum in case 0
  // and maximum in case 1.
  return results_of(p, {std::move(env->first), std::move(env->second)});
}

PyObject* resumed_from(const PyPhasage& self) {
  const auto& r = self.resumed_from;
  if (!r) return py_none();
  return py_tuple(py_str(r->first), py_f64(r->second));
}

// The event names are held as bare `const char*`, not as owned strings, so the text they point to
// must outlive the Phasage.
PyObject* regime_stamps(const PyPhasage& self) {
  return py_list(self.regime_stamps, [](const std::pair<const char*, ph::AnalysisRegime>& s) {
    return py_tuple(py_str(s.first), py_str(ph::regime_word(s.second)));
  });
}

// Both words come from two-way tests: a mode other than Rel reads "abs", and a rule other than
// RigidLever reads "qvd_compat". A new enum value would need its own branch here.
PyObject* placements(const PyPhasage& self) {
  return py_list(self.placements, [](const ph::PlacementRecord& r) {
    return py_tuple(py_i64(r.node), py_str(r.mode == ph::PlacementMode::Rel ? "rel" : "abs"),
                    py_str(r.rule == ph::RepercussionRule::RigidLever ? "rigid_lever" : "qvd_compat"),
                    py_f64_list(r.offset), r.carrier ? py_i64(*r.carrier) : py_none());
  });
}

// The case order G, Po, DeltaP must stay in step with ledger_labels. The invalidation note is not
// consulted, so the ledgers can be read even when weighted() is refused.
PyObject* ledgers(const PyPhasage& self) {
  const auto& l = self.ledgers;
  return results_of(self, {l.ledger_g, l.ledger_po, l.ledger_dp});
}

PyObject* ledger_labels(const PyPhasage& self) {
  return py_list(std::vector<std::string>{"S(G)", "S(Po)", "S(DeltaP)"}, [](const std::string& s) { return py_str(s); });
}

PyObject* ledger_note(const PyPhasage& self) {
  const auto& n = self.ledgers.ledger_invalidated_by;
  return n ? py_str(*n) : py_none();
}

// With ledgers S(G)=60, S(Po)=30 and S(DeltaP)=10 the final value is 100; weights 1.35, 1, 1 give
// 100 + 0.35 * 60 = 121. Weights of 1 give the final state back.
PyObject* weighted(const PyPhasage& self, Args& a) {
  const double w_g = a.get<double>(0);
  const double w_po = a.get<double>(1);
  const double w_dp = a.get<double>(2);
  auto w = self.ledgers.weighted(self.final_state, w_g, w_po, w_dp);
  if (!w) raise_value_error(vlx_text::format("weighted state failed: {}", w.error().message()));
  auto results = vlx_analysis::statics::from_snapshots(self.model, {std::move(w).value()});
  // Finite weights can still leave the range of a double: a weight of 1e300 on a value of 1e10
  // would need 1e310, above the limit of about 1.8e308. The check comes before wrapping, so Python
  // does not receive such a state.
  if (auto overflow = vlx_analysis::statics::case_overflow(results, results.cases.front()))
    raise_value_error(vlx_text::format(
        "weighted state failed: the weights overflow at {}: they bring values beyond the range of "
        "double-precision numbers (give the weights or the loads in other units)",
        *overflow));
  return wrap(PyResults{std::move(results), {}});
}

PyObject* section_stages(const PyPhasage& self) {
  return py_list(self.section_stages, [](const ph::SectionStage& s) {
    return py_tuple(py_i64(s.bar), py_i64(s.old_section), py_i64(s.new_section), py_f64(s.date),
                    py_f64_list(s.locked_f_local), py_f64_list(s.locked_d_local));
  });
}

// The all-null entry at the end marks the end of the table for Python; new methods go before it.
PyMethodDef phasage_methods[] = {
    method_noargs<"results($self)\n--\n\n"
                  "The accumulated states as a `Results`: one case per `etat` in timeline order, the final state last.",
                  results>(),
    method_noargs<"etat_labels($self)\n--\n\nThe `etat` labels in timeline order (the label of case i of `results`).",
                  etat_labels>(),
    method<"envelope($self, labels=..., comb=False)\n--\n\n"
           "Per-component minimum (case 0) and maximum (case 1) over the `etat` states named in `labels` (all of\n"
           "them when empty; the final state is never part of it), as a `Results`. `comb=True` refuses\n"
           "non-superposable states.",
           envelope>(),
    method<"snapshot_json($self, label)\n--\n\n"
           "The JSON text of the save point `label` (the first `sauver` event of that label), the input of\n"
           "`Model.resume_phasage` and `Model.tangent_of_snapshot_json`.",
           phasage_snapshot_json>(),
    method<"write_snapshot($self, label, path)\n--\n\n"
           "Write the save point `label` to the file `path`, created or replaced whole (a failed write leaves\n"
           "the old file as it was); the file's bytes equal `snapshot_json(label)`, and `read_snapshot(path)`\n"
           "reads it back.",
           phasage_write_snapshot>(),
    method_noargs<"resumed_from($self)\n--\n\n"
                  "`(label, date)` of the snapshot a resumed run started from, or `None` for a fresh run.",
                  resumed_from>(),
    method_noargs<"regime_stamps($self)\n--\n\n"
                  "One `(event, regime)` pair per increment accumulated into the master state, timeline order.",
                  regime_stamps>(),
    method_noargs<"placements($self)\n--\n\n"
                  "The placement ledger: `(node, mode, rule, offset, carrier)` tuples, ascending by node.",
                  placements>(),
    method_noargs<"ledgers($self)\n--\n\n"
                  "The origin ledgers S(G), S(Po), S(DeltaP) as a three-case `Results`; their sum is the final state.\n"
                  "They stay readable after an event invalidated the split.",
                  ledgers>(),
    method_noargs<"ledger_labels($self)\n--\n\nThe case labels of `ledgers`: [\"S(G)\", \"S(Po)\", \"S(DeltaP)\"].",
                  ledger_labels>(),
    method_noargs<"ledger_note($self)\n--\n\n"
                  "The note of the event that invalidated the origin split, or `None` while it holds.",
                  ledger_note>(),
    method<"weighted($self, w_g, w_po, w_dp)\n--\n\n"
           "The final state with the origin ledgers weighted: final + (w_g - 1) S(G) + (w_po - 1) S(Po) +\n"
           "(w_dp - 1) S(DeltaP), as a one-case `Results`. Refused after an event that invalidated the split.",
           weighted>(),
    method_noargs<"section_stages($self)\n--\n\n"
                  "One `(bar, old_section, new_section, date, locked_f_local, locked_d_local)` tuple per section swap.",
                  section_stages>(),
    {nullptr, nullptr, 0, nullptr},
};

// No tp_new is set here, in contrast to PhaseLoads: the objects come from phasage_to_py, not from
// a constructor defined with the class.
ClassSpec make_spec() {
  ClassSpec s = class_spec<PyPhasage>(
      "builtins.Phasage",
      "The result of a phasing run (`vantelorix.Phasage`) of a `Timeline`: its accumulated states with the final\n"
      "state last, the save points of its `sauver` events as JSON snapshots, the run's origin and the\n"
      "S(G)/S(Po)/S(DeltaP) origin ledgers with their weighting.");
  s.methods = phasage_methods;
  return s;
}

}  // namespace

// The function-local statics are built on the first call and live until the program ends, so later
// calls find the same slot and spec.
PyTypeObject* PyPhasage::py_type() {
  static ClassSlot slot;
  static ClassSpec spec = make_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
