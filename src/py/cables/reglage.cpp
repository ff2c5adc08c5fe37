// Model.solve_reglage and its result class.  The binding parses the unknown
// and target tuples and the objective word, fixes the inner cable-statics
// settings besides the two tolerances it exposes (catenary caps 100 and 200,
// bracketing tolerance 1e-13, 60 Newton iterations, one substep, 40
// line-search trials) and the SVD rank tolerance (1e-10).
#include "py/cables/reglage.hpp"

#include <string>
#include <tuple>
#include <vector>

#include "analysis/reglage/reglage.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/cables/cable_static.hpp"
#include "py/cables/cables_options.hpp"
#include "py/cables/trace_error.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace rg = vlx_analysis::reglage;

namespace {

// ValueError with the failure's text; a run that did not converge carries
// its violation trace (one entry per outer pass) as the attribute `trace`.
[[noreturn]] void raise_reglage_error(const rg::ReglageError& e) {
  const std::string text = vlx_text::format("reglage failed: {}", e.message());
  // Only a run that went through its passes without converging has a trace worth handing on; for
  // the other kinds the text alone is raised. raise_value_error does not return, so the line below
  // is reached for NoConvergence alone.
  if (e.kind() != rg::ReglageError::Kind::NoConvergence) raise_value_error(text);
  raise_with_trace(text, e.trace());
}

PyObject* rr_factors(const PyReglageResults& s) { return py_f64_list(s.value.factors); }
PyObject* rr_observables(const PyReglageResults& s) { return py_f64_list(s.value.observables); }
PyObject* rr_objective(const PyReglageResults& s) { return py_f64(s.value.objective); }
PyObject* rr_iterations(const PyReglageResults& s) { return py_u64(s.value.iterations); }
PyObject* rr_max_violation(const PyReglageResults& s) { return py_f64(s.value.max_violation); }
PyObject* rr_trace(const PyReglageResults& s) { return py_f64_list(s.value.violation_trace); }
PyObject* rr_target_multipliers(const PyReglageResults& s) { return py_f64_list(s.value.target_multipliers); }
PyObject* rr_bound_multipliers(const PyReglageResults& s) { return py_f64_list(s.value.bound_multipliers); }
PyObject* rr_kkt(const PyReglageResults& s) {
  const auto& k = s.value.kkt;
  // Python code unpacks this tuple by position, so the order is part of the interface and must
  // match the one given in the `kkt` help text.
  return py_tuple(py_f64(k.stationarity), py_f64(k.primal), py_f64(k.dual), py_f64(k.complementarity));
}
PyObject* rr_state(const PyReglageResults& self) {
  const auto& st = self.value.state;
  // The state is present only when the cable path was taken. Testing it first matters, since
  // dereferencing an empty optional is undefined; the linear path gives None instead.
  return st ? cable_state_copy(*st, self.mesh_digest) : py_none();
}

// The table ends at the entry with a null name, which must stay last when properties are added.
PyGetSetDef rr_getsets[] = {
    property<PyReglageResults, rr_factors>(
        "factors", "list: converged factors, in `unknowns` order (case amplitudes / cable L0 deltas)"),
    property<PyReglageResults, rr_observables>(
        "observables", "list: final measured observables on the re-analysed state, in `targets` order"),
    property<PyReglageResults, rr_objective>("objective", "float: the chosen norm of the weighted factors"),
    property<PyReglageResults, rr_iterations>("iterations", "int: outer passes performed"),
    property<PyReglageResults, rr_max_violation>("max_violation",
                                                 "float: final maximum scaled constraint violation"),
    property<PyReglageResults, rr_trace>("violation_trace",
                                         "list: maximum scaled violation after each re-analysis"),
    property<PyReglageResults, rr_target_multipliers>(
        "target_multipliers",
        "list: per-target net multipliers of the last optimisation (the equality multiplier, or\n"
        "mu_upper - mu_lower for ranges; positive = upper side active)"),
    property<PyReglageResults, rr_bound_multipliers>(
        "bound_multipliers", "list: per-unknown net bound multipliers (positive = upper bound active)"),
    property<PyReglageResults, rr_kkt>(
        "kkt", "tuple (stationarity, primal, dual, complementarity) of the last optimisation, each at most 1e-9"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef rr_methods[] = {
    method_noargs<"state($self)\n--\n\n"
                  "A new `CableStaticResults` holding a copy of the final converged equilibrium on the cable\n"
                  "path; None on the linear path (a model without cable elements).",
                  rr_state>(),
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec rr_spec() {
  ClassSpec s = class_spec<PyReglageResults>(
      "builtins.ReglageResults", "The converged reglage result from `Model.solve_reglage` (constrained tuning).");
  s.getsets = rr_getsets;
  s.methods = rr_methods;
  return s;
}

using UnknownTuple = std::tuple<std::string, int64_t, double, double, double>;
using TargetTuple = std::tuple<std::string, int64_t, uint64_t, uint64_t, double, double>;

}  // namespace

PyObject* model_solve_reglage(const PyModel& self, Args& a) {
  // Each tuple must have the full shape of its alias, so a target always carries both b and c,
  // even for kinds that use neither.
  const auto unknown_tuples = a.get<std::vector<UnknownTuple>>(0);
  const auto target_tuples = a.get<std::vector<TargetTuple>>(1);
  // A copy that can be changed, because the word is lowered in place further down. The objective
  // has a table of its own, since the option struct read next does not hold it.
  std::string objective_text = options_from(a, cables_options::reglage_objective).objective;
  rg::ReglageOptions o = options_from(a, cables_options::reglage);
  // This has to follow the table read: the caller's catenary tolerance is taken from the old value
  // and put back in its place, while the other three entries are replaced by fixed ones. The right
  // side is built in full before the assignment.
  o.cable_statics.catenary = {100, o.cable_statics.catenary.tol, 200, 1e-13};
  o.cable_statics.max_iterations = 60;
  o.cable_statics.substeps = 1;
  o.cable_statics.max_backtracks = 40;
  o.svd_rank_tol = 1e-10;

  std::vector<rg::RegUnknownSpec> unknowns;
  unknowns.reserve(unknown_tuples.size());
  // One entry is pushed per tuple and in the same order, which is what lets `factors` and
  // `bound_multipliers` be read against the caller's list.
  for (const auto& [kind, id, weight, lower, upper] : unknown_tuples) {
    rg::RegUnknown u;
    // Kinds must match exactly, so "Case" is refused, although the objective word below is
    // accepted in either case.
    if (kind == "case")
      u = rg::RegUnknown::case_factor(id);
    else if (kind == "cable_l0")
      u = rg::RegUnknown::cable_l0(id);
    else
      raise_value_error(vlx_text::format("unknown kind \"{}\": use \"case\" or \"cable_l0\"", kind));
    unknowns.push_back({u, weight, lower, upper});
  }
  std::vector<rg::RegTarget> targets;
  targets.reserve(target_tuples.size());
  // The meaning of b and c depends on the kind: bar_force uses both (end and component), disp and
  // reaction use only b (the dof), and cable_tension uses neither. A number in an unused place is
  // dropped, so ("disp", 5, 2, 0, ...) and ("disp", 5, 2, 7, ...) ask for the same thing.
  for (const auto& [kind, id, b, c, lower, upper] : target_tuples) {
    rg::RegObservable ob;
    if (kind == "disp")
      ob = rg::RegObservable::displacement(id, b);
    else if (kind == "reaction")
      ob = rg::RegObservable::reaction(id, b);
    else if (kind == "bar_force")
      ob = rg::RegObservable::bar_force(id, b, c);
    else if (kind == "cable_tension")
      ob = rg::RegObservable::cable_tension(id);
    else
      raise_value_error(vlx_text::format(
          "unknown target kind \"{}\": use \"disp\", \"reaction\", \"bar_force\" or \"cable_tension\"", kind));
    // The comparison is exact. Bounds (-0.01, -0.01) become an equality, while (-0.011, -0.009)
    // stay a range, as do two bounds that differ only by rounding.
    const rg::RegGoal goal = lower == upper ? rg::RegGoal::equal(lower) : rg::RegGoal::range(lower, upper);
    targets.push_back({goal, ob});
  }
  // Only the ASCII letters are lowered, without regard to locale, so "LINF" and "Linf" both become
  // "linf". The error text below shows the lowered word: "L3" is reported as "l3".
  for (char& ch : objective_text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Left without a value on purpose of the chain below: each branch either sets it or raises, so a
  // new branch must do one or the other.
  rg::ReglageObjective objective;
  if (objective_text == "l1")
    objective = rg::ReglageObjective::L1;
  else if (objective_text == "l2")
    objective = rg::ReglageObjective::L2;
  else if (objective_text == "linf")
    objective = rg::ReglageObjective::Linf;
  else
    raise_value_error(vlx_text::format("unknown objective \"{}\": use \"l1\", \"l2\" or \"linf\"", objective_text));

  // The solver works on the C++ copies made above while the interpreter lock is released, and the
  // stop check lets Ctrl-C end the run between passes.
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return rg::solve_reglage(self.model, unknowns, targets, objective, o, stop);
  });
  // The call never returns, so the value is taken from `r` only after success.
  if (!r) raise_reglage_error(r.error());
  return wrap(PyReglageResults{std::move(r).value(), vlx_model::mesh_digest(self.model)});
}

PyTypeObject* PyReglageResults::py_type() {
  // Function-local statics delay building the class until its type is first asked for, and C++
  // guarantees that they are initialised once even if threads race to get here.
  static ClassSlot slot;
  static ClassSpec spec = rr_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
