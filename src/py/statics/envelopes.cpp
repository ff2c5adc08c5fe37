// Typed combination and envelope declarations, their evaluation from a
// `Results` object, and the envelope result classes.
#include "py/statics/envelopes.hpp"

#include <string>
#include <tuple>
#include <vector>

#include "analysis/statics/combinations.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/parsers.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
using vlx_analysis::statics::PrivilegedComponent;
using vlx_analysis::statics::ResultRefKind;

// Matches without regard to ASCII case by lowering the word once and comparing it with the
// engine's own word for each kind. Both Envelope and Combination terms pass through here, so they
// accept the same words. A new kind must be added to the array and to the hand-written list in the
// error text.
vlx_analysis::statics::ResultRefKind parse_result_ref(std::string_view word) {
  const std::string w = ascii_lower(word);
  static constexpr ResultRefKind kinds[] = {ResultRefKind::Case,    ResultRefKind::Comb,    ResultRefKind::Env,
                                            ResultRefKind::Etat,    ResultRefKind::Phasage, ResultRefKind::Spectre,
                                            ResultRefKind::Historique};
  for (ResultRefKind k : kinds)
    if (w == vlx_analysis::statics::result_ref_word(k)) return k;
  // The message shows the lowered word, not the caller's spelling. The raise throws, so the
  // function needs no return after it.
  raise_value_error(
      vlx_text::format("unknown result-ref kind '{}' (case/comb/env/etat/phasage/spectre/historique)", w));
}

namespace {

// A DOF written as a decimal number 0..5: ASCII digits with at most one
// leading '+'.
std::optional<uint64_t> small_decimal(std::string_view s) {
  // One sign is dropped and the emptiness test comes after it, so "+" alone is refused just like
  // an empty text, and "++3" fails on its second sign.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros do no harm: "05" gives 0, then 5. For "12" the value is 1, then 12, which is
    // beyond the last DOF, so the text is not taken as a number.
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 5) return std::nullopt;  // stops before any overflow
  }
  return v;
}

}  // namespace

vlx_analysis::statics::PrivilegedComponent parse_privileged(std::string_view text) {
  // Splits at the first colon, so any later colon belongs to the component text. The word before
  // the colon is lowered here; the part after it goes to its parser as the caller wrote it.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    raise_value_error("privileged must be 'effort:<comp>'/'depla:<dof>'/'reaction:<dof>'");
  const std::string head = ascii_lower(text.substr(0, colon));
  const std::string_view rest = text.substr(colon + 1);
  if (head == "effort") return vlx_analysis::statics::PrivEffort{static_cast<uint8_t>(parse_component(rest))};
  if (head == "depla" || head == "reaction") {
    // The number is tried first and the DOF parser gets whatever is not a decimal from 0 to 5. So
    // "depla:2" selects DOF 2 directly, while a DOF name, or a number such as 7, goes to
    // dof_index. An effort component has no such numeric step and goes straight to
    // parse_component.
    const auto n = small_decimal(rest);
    const uint64_t dof = n ? *n : static_cast<uint64_t>(dof_index(rest));
    if (head == "depla") return vlx_analysis::statics::PrivDepla{dof};
    return vlx_analysis::statics::PrivReaction{dof};
  }
  raise_value_error(vlx_text::format("unknown privileged kind '{}'", head));
}

namespace {

using ResultsObj = Obj<PyResults>;

// ---- Envelope and Combination -----------------------------------------------

constexpr Lit kEnvelopeDoc =
    "Envelope(id, kind, terms, privileged=None, name=None)\n--\n\n"
    "A typed envelope (`vantelorix.Envelope`): per-component or privileged-component extremes over its\n"
    "terms. `kind` is `\"env\"` (each source at the single coef cfmin; cfmax is not read) or `\"comb\"`\n"
    "(ENV COMB — factor each term over `[cfmin, cfmax]`). `terms` is a list of `(source_kind, id, cfmin,\n"
    "cfmax)`. `privileged` is\n"
    "`None` (plain per-component min/max) or `\"effort:<comp>\"` / `\"depla:<dof>\"` / `\"reaction:<dof>\"`\n"
    "to track concomitant values.";

PyEnvelope envelope_new(Args& a) {
  // All five arguments are converted before any of them is interpreted, so a wrong type is
  // reported ahead of a wrong word. `name` is not const because it is moved into the envelope at
  // the end.
  const int64_t id = a.get<int64_t>(0);
  const std::string kind = a.get<std::string>(1);
  const auto terms = a.get<std::vector<std::tuple<std::string, int64_t, double, double>>>(2);
  const auto privileged = a.get<std::optional<std::string>>(3);
  auto name = a.get<std::optional<std::string>>(4);

  PyEnvelope out;
  // The checks run in a fixed order that decides which error a caller sees first: the envelope
  // kind, each term's source kind, the factors, then the privileged component.
  const std::string k = ascii_lower(kind);
  if (k == "env") {
    out.env.comb = false;
  } else if (k == "comb") {
    out.env.comb = true;
  } else {
    raise_value_error(vlx_text::format("unknown envelope kind '{}' (use 'env' or 'comb')", k));
  }
  for (const auto& [word, src, cfmin, cfmax] : terms)
    out.env.terms.push_back(vlx_analysis::statics::TypedEnvTerm{parse_result_ref(word), src, cfmin, cfmax});
  // factor_defect receives the whole envelope, so the comb flag and the terms must both be set
  // before this call. It gives a text only when it finds a defect, and the prefix tells the caller
  // which constructor refused.
  if (auto d = vlx_analysis::statics::factor_defect(out.env)) raise_value_error("Envelope: " + *d);
  if (privileged) out.env.privileged = parse_privileged(*privileged);
  out.env.id = id;
  out.env.name = std::move(name);
  return out;
}

PyObject* envelope_id(const PyEnvelope& e) { return py_i64(e.env.id); }

PyGetSetDef envelope_getsets[] = {
    property<PyEnvelope, envelope_id>("id", nullptr),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr Lit kCombinationDoc =
    "Combination(id, terms, name=None)\n--\n\n"
    "A typed load combination (`vantelorix.Combination`): `Σ coef · source`. Build `terms` as a list of\n"
    "`(kind, id, coef)`, where `kind` is `\"case\"|\"comb\"|\"env\"|\"etat\"|\"phasage\"|\"spectre\"|\"historique\"`\n"
    "and `id` is the referenced entity's id.";

// Follows the same steps as envelope_new with a single coefficient per term. The object is
// returned only after its terms and factors have been accepted, so Python never receives a
// half-built combination.
PyCombination combination_new(Args& a) {
  const int64_t id = a.get<int64_t>(0);
  const auto terms = a.get<std::vector<std::tuple<std::string, int64_t, double>>>(1);
  auto name = a.get<std::optional<std::string>>(2);
  PyCombination out;
  for (const auto& [word, src, coef] : terms)
    out.comb.terms.push_back(vlx_analysis::statics::TypedCombTerm{parse_result_ref(word), src, coef});
  if (auto d = vlx_analysis::statics::factor_defect(out.comb)) raise_value_error("Combination: " + *d);
  out.comb.id = id;
  out.comb.name = std::move(name);
  return out;
}

PyObject* combination_id(const PyCombination& c) { return py_i64(c.comb.id); }

PyGetSetDef combination_getsets[] = {
    property<PyCombination, combination_id>("id", nullptr),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- NodeEnvelope and EffortEnvelope ----------------------------------------

PyObject* node_env_ids(const PyNodeEnvelope& self) {
  // Ids come out in the order of the entries, not in that of the lookup index, so the list follows
  // the engine's own order.
  return py_list(self.env.entries, [](const vlx_analysis::statics::NodeEnvelopeEntry& e) { return py_i64(e.node); });
}
PyObject* node_env_at(const PyNodeEnvelope& self, Args& a) {
  const int64_t id = a.get<int64_t>(0);
  // The index turns a node id into a position in `entries`, which avoids a scan on each lookup. An
  // id that the envelope does not cover raises ValueError, not KeyError.
  auto it = self.index.find(id);
  if (it == self.index.end()) raise_value_error(vlx_text::format("node {} not in envelope", id));
  const auto& e = self.env.entries[it->second];
  return py_tuple(py_f64_list(e.min), py_f64_list(e.max));
}

PyMethodDef node_env_methods[] = {
    method_noargs<"node_ids($self)\n--\n\nThe node ids covered.", node_env_ids>(),
    method<"at($self, node_id)\n--\n\n`(min[6], max[6])` at a node.", node_env_at>(),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* effort_env_ids(const PyEffortEnvelope& self) {
  return py_list(self.env.entries, [](const vlx_analysis::statics::EffortEnvelopeEntry& e) { return py_i64(e.bar); });
}
// Works like node_env_at, but each extreme is a pair of six-value lists, one for each end of the
// bar. The result nests as ((min origin, min extremity), (max origin, max extremity)).
PyObject* effort_env_at(const PyEffortEnvelope& self, Args& a) {
  const int64_t id = a.get<int64_t>(0);
  auto it = self.index.find(id);
  if (it == self.index.end()) raise_value_error(vlx_text::format("bar {} not in envelope", id));
  const auto& e = self.env.entries[it->second];
  return py_tuple(py_tuple(py_f64_list(e.min_origin), py_f64_list(e.min_extremity)),
                  py_tuple(py_f64_list(e.max_origin), py_f64_list(e.max_extremity)));
}

PyMethodDef effort_env_methods[] = {
    method_noargs<"bar_ids($self)\n--\n\nThe bar ids covered.", effort_env_ids>(),
    method<"at($self, bar_id)\n--\n\n"
           "Concomitant `(min, max)` end forces at a bar, each as `[origin[6], extremity[6]]`.",
           effort_env_at>(),
    {nullptr, nullptr, 0, nullptr},
};

using TermList = std::vector<std::tuple<CaseIndex, double>>;

// Unwraps each CaseIndex into the plain index the engine takes. Order and repeated cases are kept
// as given, so errors about a term refer to the caller's own list.
vlx_analysis::statics::CombTerms to_terms(const TermList& t) {
  vlx_analysis::statics::CombTerms out;
  out.reserve(t.size());
  for (const auto& [i, f] : t) out.emplace_back(i.value, f);
  return out;
}

}  // namespace

// The argument is moved into `env` first, so the body must read `env` and not `e`, which has been
// emptied by then. The index stores positions, not pointers; it stays right as long as the entries
// are neither reordered nor removed.
PyNodeEnvelope::PyNodeEnvelope(vlx_analysis::statics::NodeEnvelope e) : env(std::move(e)) {
  index.reserve(env.entries.size());
  for (size_t k = 0; k < env.entries.size(); ++k) index.emplace(env.entries[k].node, k);
}

PyEffortEnvelope::PyEffortEnvelope(vlx_analysis::statics::EffortEnvelope e) : env(std::move(e)) {
  index.reserve(env.entries.size());
  for (size_t k = 0; k < env.entries.size(); ++k) index.emplace(env.entries[k].bar, k);
}

namespace {

// Why a combination has no answer: a term on a case that is not there, or on
// a state that cannot be summed (an envelope extreme, a nonlinear or staged
// state), or on a case holding fewer bars than case 0; nothing when none of
// these holds.  `who` names the combination ("combine", "envelope:
// combination 2").
// A combination whose factors carry a value beyond the range of numbers.
std::string overflow_text(const std::string& who, const std::string& where) {
  // Only builds the text and does not raise, because combination_refusal returns its reason as a
  // string while refuse_overflow raises it at once. Both then give the same wording.
  return vlx_text::format(
      "{}: the combination overflows at {}: its factors bring values beyond the range of double-precision numbers "
      "(give the factors or the loads in other units)",
      who, where);
}

// Returns the first reason found, and the order of the checks matters. The index test covers every
// term before anything else, so the later loops can read cases[index] without testing it again.
std::optional<std::string> combination_refusal(const vlx_analysis::statics::StaticResults& results,
                                               const vlx_analysis::statics::CombTerms& terms, const std::string& who) {
  const auto& cases = results.cases;
  for (const auto& [index, factor] : terms)
    if (index >= cases.size()) return who + ": a case index is out of range";
  // Both flags are tested term by term, so with several unusable cases the message names the one
  // that comes first in the caller's list. The case is given by its index, the same number the
  // caller wrote in the term.
  for (const auto& [index, factor] : terms) {
    const vlx_analysis::statics::CaseResult& c = cases[index];
    if (c.envelope_extreme)
      return vlx_text::format(
          "{}: case {} is the minimum or maximum of an envelope, which is not superposable: a combination sums "
          "states linearly, and the extremes of an envelope come from different states — combine the cases first, "
          "then envelope the combinations",
          who, index);
    if (c.non_superposable)
      return vlx_text::format(
          "{}: case {} is a non-superposable state (a nonlinear or staged state, or a ledger of one), which "
          "cannot be linearly summed: each such state holds the whole history that led to it — read each state "
          "as it is by its case index, envelope the etat states of a phasing run with Phasage.envelope, which "
          "takes them as they are, and apply a further load to a staged state as one more stage or timeline "
          "increment",
          who, index);
  }
  // Case 0 sets the number of bar records expected, and only a shorter case is refused. If case 0
  // holds 10 records, a case with 8 is named here and one with 12 passes. Reading front() is valid
  // because a term that passed the index test proves that there is at least one case.
  for (const auto& [index, factor] : terms)
    if (cases[index].bar_forces.size() < cases.front().bar_forces.size())
      return vlx_text::format(
          "{}: case {} holds {} bar records where case 0 holds {}: the cases do not have the same bars", who, index,
          cases[index].bar_forces.size(), cases.front().bar_forces.size());
  // This comes last because it evaluates the terms on the results, which makes sense only once the
  // indices, the kinds of state and the bar counts have been accepted.
  if (auto overflow = vlx_analysis::statics::combination_overflow(results, terms))
    return overflow_text(who, *overflow);
  return std::nullopt;
}

[[noreturn]] void refuse_overflow(const std::string& who, const std::string& where) {
  raise_value_error(overflow_text(who, where));
}

[[noreturn]] void refuse_combination(const vlx_analysis::statics::StaticResults& results,
                                     const vlx_analysis::statics::CombTerms& terms, const std::string& who) {
  // Called after the engine has given no result, to find out why. The closing raise makes sure the
  // function never returns, as [[noreturn]] requires, even when combination_refusal finds no
  // reason.
  if (auto why = combination_refusal(results, terms, who)) raise_value_error(*why);
  raise_value_error(who + ": a case index is out of range");
}

}  // namespace

PyObject* results_combine(const PyResults& self, Args& a) {
  const auto terms = to_terms(a.get<TermList>(0));
  // The empty list and the factors are checked before the computation starts, so these mistakes
  // get a precise message. For [(0, 1.35), (1, 1.5)] the engine then sums 1.35 times case 0 and
  // 1.5 times case 1.
  if (terms.empty())
    raise_value_error("combine: no terms given (a combination needs at least one (case index, coefficient) pair)");
  if (auto d = vlx_analysis::statics::factor_defect(terms)) raise_value_error("combine: " + *d);
  // The sum runs without the interpreter lock, so the lambda must not touch Python objects: the
  // terms were converted to plain C++ values beforehand. The engine says only that it has no
  // answer; the reason is worked out afterwards, with the lock held again.
  auto r = without_gil(
      [&](vlx_base::StopCheck& stop) { return vlx_analysis::statics::combination(self.results, terms, stop); });
  if (!r) refuse_combination(self.results, terms, "combine");
  // The new results carry the mesh digest of their source, since they describe the same mesh.
  return wrap(PyResults{std::move(*r), self.mesh_digest, {}});
}

PyObject* results_envelope(const PyResults& self, Args& a) {
  std::vector<vlx_analysis::statics::CombTerms> combos;
  // Every combination is converted before the first one is checked, so a wrong type in the last
  // list is reported ahead of a bad factor in the first.
  for (const TermList& t : a.get<std::vector<TermList>>(0)) combos.push_back(to_terms(t));
  if (combos.empty()) raise_value_error("envelope: no combinations given");
  // Combinations are numbered from 0 in the messages, which matches their position in the caller's
  // list.
  for (size_t c = 0; c < combos.size(); ++c)
    if (auto d = vlx_analysis::statics::factor_defect(combos[c]))
      raise_value_error(vlx_text::format("envelope: combination {}: {}", c, *d));
  auto r = without_gil(
      [&](vlx_base::StopCheck& stop) { return vlx_analysis::statics::envelope(self.results, combos, stop); });
  if (!r) {
    // The first combination with no answer says why; past them, the
    // combinations differ in shape.
    for (size_t c = 0; c < combos.size(); ++c) {
      const std::string who = vlx_text::format("envelope: combination {}", c);
      // An empty combination is tested first because combination_refusal has no term to examine in
      // it. The loop stops at the first combination with a reason, so later ones are not reported
      // in the same call.
      if (combos[c].empty()) raise_value_error(who + " has no term");
      if (auto why = combination_refusal(self.results, combos[c], who)) raise_value_error(*why);
    }
    raise_value_error("envelope: the combinations differ in shape (node or bar count): they cannot be enveloped");
  }
  // The envelope comes back as ordinary results labelled "min" and "max", with the source's mesh
  // digest. An envelope extreme is refused by combination_refusal if it is later used as a term.
  return wrap(PyResults{std::move(*r), self.mesh_digest, {"min", "max"}});
}

namespace {

// An evaluation with no answer: a case id the envelope names that several
// cases hold (the stages of a staged or phased run, an envelope's minimum
// and maximum) is refused by name, as a stored result refuses it; any other
// failure with `otherwise`.
[[noreturn]] void refuse_envelope(const vlx_analysis::statics::StaticResults& results,
                                  const vlx_analysis::statics::TypedEnvelope& declared, const char* who,
                                  const char* otherwise) {
  // The lookup is built again here because the one used for the evaluation was local to the lambda
  // and is gone. The cost falls on the failure path only.
  const auto db = vlx_analysis::statics::ResultDb::from_static(results);
  for (const auto& t : declared.terms) {
    // Only terms that name a case directly can be ambiguous in this way; other kinds are skipped.
    // The map gives the number of cases holding an id, so if id 3 is shared by four stages, the
    // message says that 3 is held by 4 cases. The first shared id found is the one reported.
    if (t.kind != vlx_analysis::statics::ResultRefKind::Case) continue;
    auto it = db.shared_cases.find(t.id);
    if (it == db.shared_cases.end()) continue;
    raise_value_error(vlx_text::format(
        "{} evaluation failed: case id {} is held by {} cases of these results: the envelope cannot tell which one "
        "is meant (read each state by its case index with node_disp, reaction or bar_force_at)",
        who, t.id, it->second));
  }
  raise_value_error(otherwise);
}

}  // namespace

PyObject* results_eval_node_envelope(const PyResults& self, Args& a) {
  // `declared` is a reference into the envelope that `env` holds, so `env` must stay in scope
  // until the last use, which is the call to refuse_envelope after the evaluation.
  auto env = a.instance<PyEnvelope>(0);
  const vlx_analysis::statics::TypedEnvelope& declared = env->env;
  // Building the lookup inside the lambda keeps that work outside the interpreter lock too. The
  // lookup is a local that the evaluation borrows, so it must be made before the call and live
  // until it returns.
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    const auto db = vlx_analysis::statics::ResultDb::from_static(self.results);
    return vlx_analysis::statics::eval_node_envelope_depth(self.results, declared, db, {}, {}, 0, stop);
  });
  if (!r)
    refuse_envelope(self.results, declared, "node envelope",
                    "node envelope evaluation failed (a referenced case id is absent or the privileged component is "
                    "not a displacement/reaction)");
  // An evaluation can succeed and still hold values beyond the range of doubles, so the result is
  // tested before it is wrapped. Python then gets a ValueError saying where the overflow occurred,
  // and no envelope object.
  if (auto overflow = vlx_analysis::statics::envelope_overflow(*r)) refuse_overflow("node envelope", *overflow);
  return wrap(PyNodeEnvelope(std::move(*r)));
}

// Takes the same path as the node envelope with the engine's effort evaluation: release the lock,
// evaluate, explain a failure, test for overflow, wrap. The fallback message differs because here
// the privileged component has to be an effort.
PyObject* results_eval_effort_envelope(const PyResults& self, Args& a) {
  auto env = a.instance<PyEnvelope>(0);
  const vlx_analysis::statics::TypedEnvelope& declared = env->env;
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    const auto db = vlx_analysis::statics::ResultDb::from_static(self.results);
    return vlx_analysis::statics::eval_effort_envelope_depth(self.results, declared, db, {}, {}, 0, stop);
  });
  if (!r)
    refuse_envelope(self.results, declared, "effort envelope",
                    "effort envelope evaluation failed (a referenced case id is absent or the privileged component is "
                    "not an effort)");
  if (auto overflow = vlx_analysis::statics::envelope_overflow(*r)) refuse_overflow("effort envelope", *overflow);
  return wrap(PyEffortEnvelope(std::move(*r)));
}

PyTypeObject* PyEnvelope::py_type() {
  return class_object<PyEnvelope>({.name = "builtins.Envelope",
                                   .doc = kEnvelopeDoc.s, .getsets = envelope_getsets,
                                   .tp_new = constructor<kEnvelopeDoc, envelope_new>});
}

PyTypeObject* PyCombination::py_type() {
  return class_object<PyCombination>({.name = "builtins.Combination",
                                      .doc = kCombinationDoc.s, .getsets = combination_getsets,
                                      .tp_new = constructor<kCombinationDoc, combination_new>});
}

// The two result classes are given no constructor. They are made by the evaluation functions
// above, through C++ constructors that also build the id lookup used by `at`.
PyTypeObject* PyNodeEnvelope::py_type() {
  return class_object<PyNodeEnvelope>({.name = "builtins.NodeEnvelope",
                                       .doc = "A node-displacement / reaction envelope result (`vantelorix.NodeEnvelope`).",
                                       .methods = node_env_methods});
}

PyTypeObject* PyEffortEnvelope::py_type() {
  return class_object<PyEffortEnvelope>({.name = "builtins.EffortEnvelope",
                                         .doc = "A bar-effort envelope result (`vantelorix.EffortEnvelope`) with concomitant end forces.",
                                         .methods = effort_env_methods});
}

}  // namespace vantelorix
