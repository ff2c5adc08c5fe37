// EXEC: the analyses of a deck.  On the strict path the supported analyses
// run at once on the model built so far and their results stay in the
// interpreter for GET and RESU; on the converter path most verbs only record
// what was asked (or leave a NOTE), while DYNAM/MASSE and SPECTRE DIR run
// their modal analysis all the same.
#include <algorithm>
#include <cmath>

#include "analysis/stability/buckling.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "rk5/strict_state.hpp"
#include "rk5/words.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;
namespace dyn = vlx_analysis::dynamics;

// A count written as a number: rounded, at least 1.
size_t count_of(double x) {
  // 2.6 gives 3, while 0 and -4 give 1. The test comes before the cast because a negative number
  // would turn into a huge unsigned count.
  const int64_t n = to_i64_rounded(x);
  return n < 1 ? 1 : static_cast<size_t>(n);
}

// Turns the id written in the deck into the position the buckling request stores. Should two cases
// share an id, the first is taken.
BuildResult<size_t> resolve_load_case(const std::vector<vlx_model::LoadCase>& cases, int64_t id) {
  for (size_t k = 0; k < cases.size(); ++k)
    if (cases[k].id == id) return k;
  return Err{BuildError::malformed("exec flambement", "unknown reference load case " + std::to_string(id))};
}

// The ids of `values`, or of `universe` for TOUT, truncated.
BuildResult<std::vector<int64_t>> read_id_list(const Builder& b, const Toks& toks,
                                               const std::vector<int64_t>& universe) {
  // The caller chooses what TOUT stands for by passing `universe`, which is returned in its own
  // order; ids written out are truncated, not rounded.
  auto parsed = parse_list(toks, b.env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  if (parsed->first.all) return universe;
  return ids_truncated(parsed->first.values);
}

// Reads what follows the verb: TEMPS and one word after it are stepped over, then comes the list,
// with TOUT standing for all accelerograms defined so far. When nothing is left the result is an
// empty list, not all of them.
BuildResult<std::vector<int64_t>> parse_historique_list(const Builder& b, const Toks& args) {
  size_t i = 0;
  if (args.is_word(0, "temps")) {
    i = 1;
    if (i < args.size() && args.kind(i) == Tok::Ident) ++i;
  }
  if (i >= args.size()) return std::vector<int64_t>{};
  std::vector<int64_t> universe;
  for (const Accelerogram& a : b.accelerograms) universe.push_back(a.id);
  return read_id_list(b, args.from(i), universe);
}

constexpr const char* kIncendieNote =
    "EXEC INCENDIE deferred -- the EXPOSITION fire boundary conditions are lowered onto the vlx-fire "
    "ExposureCurve/EdgeBc surface (Deck::fire_defs); drive the thermal-then-structural fire solve with the vlx-fire "
    "fire_solve facade (ThermalSolver + solve_fire).";

BuildError unknown_verb(const std::string& verb) {
  return BuildError::malformed("exec", "unknown EXEC verb '" + verb + "' (expected CHARG, FLAMBEMENT, DYNAM/MASSE or SPECTRE)");
}

}  // namespace

// Creates the result store on first use, so a null `strict` means that nothing has been stored
// yet. Code that only reads must test the pointer, as current_static does, rather than call this
// and create an empty store.
StrictState& Builder::strict_state() {
  if (!strict) strict = std::make_shared<StrictState>();
  return *strict;
}

// Finds the static results that `current_results` designates, or null when there are none. The
// pointer leads into the strict state, so it must not be kept across a command that replaces those
// results.
const vlx_analysis::statics::StaticResults* current_static(const Builder& b) {
  if (!b.strict) return nullptr;
  switch (b.current_results.kind) {
    case CurrentResults::Kind::None: return nullptr;
    case CurrentResults::Kind::Charg: return b.strict->charg_results ? &*b.strict->charg_results : nullptr;
    case CurrentResults::Kind::Phase:
      // The phase is an index, checked against the number of stored phases; one beyond the end
      // gives null.
      return b.current_results.phase < b.strict->phase_results.size() ? &b.strict->phase_results[b.current_results.phase]
                                                                       : nullptr;
  }
  return nullptr;
}

// Works on a copy, because the static solves go on reading the undivided densities from the
// builder's model. With rho 25 and g_dyn 10 the copy holds 2.5; a material without rho is left
// alone. Applied to its own result it would divide a second time.
vlx_model::Model modal_mass_model(const Builder& b) {
  vlx_model::Model m = b.model;
  for (vlx_model::Material& mat : m.materials)
    if (mat.rho) *mat.rho /= mat.g_dyn;
  return m;
}

namespace {

// The modal analysis every modal verb runs: on the mass model, no lumped masses.
BuildResult<dyn::ModalResult> run_modal(const Builder& b, const char* what) {
  // `what` names the command in the error, so a failed analysis is reported under the verb the
  // deck used. The result is moved out and belongs to the caller, which decides whether to store
  // it.
  auto r = dyn::modal_analysis(modal_mass_model(b), {}, *b.stop);
  if (!r.ok()) return Err{BuildError::malformed(what, r.error().message())};
  return std::move(r).value();
}

// Solves the static cases at once on the strict path; the converter path has nothing to record
// here and returns success.
BuildStatus exec_charg(Builder& b) {
  if (b.lenient) return Unit{};
  auto r =
      with_weight_model(b, [&](const vlx_model::Model& m) { return vlx_analysis::statics::solve_static(m, *b.stop); });
  if (!r.ok()) return Err{BuildError::malformed("exec", r.error().message())};
  // The results are stored before `current_results` points at them, and both steps follow the
  // error test, so a failed solve leaves the earlier results current.
  b.strict_state().charg_results = std::move(r).value();
  b.current_results = CurrentResults{CurrentResults::Kind::Charg, 0};
  return Unit{};
}

// `args` still holds the verb at index 0, so reading starts at 1: an optional count, then keywords
// each followed by one expression.
BuildStatus exec_mode(Builder& b, const Toks& args) {
  ModeRequest req;
  size_t i = 1;
  if (i < args.size() && args.kind(i) == Tok::Number) req.count = count_of(args[i].value), ++i;
  while (i < args.size()) {
    if (args.kind(i) != Tok::Ident)
      return Err{BuildError::malformed("exec mode", "expected METHODE/FREQUENCE/RATIO/AVANCE, got " + args.opt_debug(i))};
    const std::string w = lower_word(args.text(i));
    if (w != "methode" && w != "frequence" && w != "ratio" && w != "avance")
      return Err{BuildError::malformed("exec mode", "unexpected token '" + w + "' in EXEC MODE")};
    // The expression is evaluated only to find where it ends: `v.second` is the next position, and
    // the value is not used.
    VLX_TRY(v, b.take_expr(args, i + 1));
    i = v.second;
  }
  // Recorded on both paths and before the analysis, so the request stays even if the strict run
  // then fails.
  b.mode_request = req;
  if (b.lenient) return Unit{};
  VLX_TRY(modes, run_modal(b, "exec mode"));
  b.strict_state().modal_result = std::move(modes);
  return Unit{};
}

// Accepts MASSE and PROPRE in any order and number, and refuses other words before the costly
// analysis starts. There is no test for the converter path, so a failing modal analysis is an
// error there too.
BuildStatus exec_dynam(Builder& b, const Toks& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (!args.is_word(i, "masse") && !args.is_word(i, "propre"))
      return Err{BuildError::malformed("exec dynam", "unexpected token " + args.debug(i) + " (only MASSE/PROPRE may follow)")};
  VLX_TRY(modes, run_modal(b, "exec dynam"));
  b.strict_state().modal_result = std::move(modes);
  return Unit{};
}

BuildStatus exec_spectre_reponse(Builder& b, const Toks& args) {
  if (!b.lenient)
    return Err{BuildError::malformed("exec spectre",
                         "EXEC SPECTRE REPONSE references SPECTRE/AMORTISSEMENT block definitions not parsed on the "
                         "strict interpreter path; only EXEC SPECTRE DIR ... (EC8 design) is wired")};
  std::vector<int64_t> universe;
  for (const ResponseDef& r : b.responses) universe.push_back(r.id);
  // Index 2 is the first token after SPECTRE REPONSE. TOUT stands for the responses defined up to
  // this command; later ones are not included.
  VLX_TRY(ids, read_id_list(b, args.from(2), universe));
  // Ids are added to those of earlier commands, repeats included, whereas HISTORIQUE replaces its
  // list.
  b.spectre_runs.insert(b.spectre_runs.end(), ids.begin(), ids.end());
  return Unit{};
}

// Keywords may come in any order and a repeated one overrides the earlier value. S, Q and BETA
// have defaults; DIR, AG, TB, TC and TD must be given.
BuildStatus exec_spectre_dir(Builder& b, const Toks& args) {
  double s = 1.0, q = 1.0, beta = 0.2;
  std::optional<size_t> dir;
  std::optional<double> ag, tb, tc, td;
  size_t i = 1;
  while (i < args.size()) {
    if (args.kind(i) != Tok::Ident)
      return Err{BuildError::malformed("exec spectre", "expected a keyword, got " + args.opt_debug(i))};
    const std::string w = lower_word(args.text(i));
    // DIR is handled ahead of the shared reading below because its operand is a letter, which must
    // not be evaluated as an expression.
    if (w == "dir") {
      if (i + 1 >= args.size() || args.kind(i + 1) != Tok::Ident)
        return Err{BuildError::malformed("exec spectre", "DIR needs X, Y or Z")};
      const std::string d = lower_word(args.text(i + 1));
      if (d == "x") dir = 0;
      else if (d == "y") dir = 1;
      else if (d == "z") dir = 2;
      else return Err{BuildError::malformed("exec spectre", "DIR must be X, Y or Z, got '" + d + "'")};
      i += 2;
      continue;
    }
    // The value is read before the keyword is looked up, so an unknown keyword with no valid
    // expression after it is reported as a bad expression.
    VLX_TRY(v, b.take_expr(args, i + 1));
    i = v.second;
    if (w == "ag") ag = v.first;
    else if (w == "tb") tb = v.first;
    else if (w == "tc") tc = v.first;
    else if (w == "td") td = v.first;
    else if (w == "s") s = v.first;
    else if (w == "q") q = v.first;
    else if (w == "beta") beta = v.first;
    else return Err{BuildError::malformed("exec spectre", "unknown keyword '" + w + "'")};
  }
  if (!dir) return Err{BuildError::malformed("exec spectre", "missing DIR <X|Y|Z>")};
  // The table holds pointers to the optionals, and the first one missing in this order is named in
  // the error. The test asks whether a value was given, not whether it is non-zero: AG 0 passes.
  const std::pair<const char*, const std::optional<double>*> needed[] = {{"AG", &ag}, {"TB", &tb}, {"TC", &tc},
                                                                         {"TD", &td}};
  for (const auto& [name, value] : needed)
    if (!*value) return Err{BuildError::malformed("exec spectre", std::string("missing ") + name + " <value>")};
  const dyn::Spectrum spectrum{dyn::Ec8Design{*ag, s, *tb, *tc, *td, q, beta}};
  VLX_TRY(modes, run_modal(b, "exec spectre"));
  // Recorded only once the modal analysis has succeeded, so a failed command leaves no run behind
  // for the converter.
  b.spectre_dir_runs.push_back(SpectreDirRun{*dir, *ag, s, *tb, *tc, *td, q, beta});
  // The response must be computed before `modes` is moved into the strict state two lines further
  // on. Modes and response are stored together, so they belong to the same run.
  dyn::SpectralResponse response = dyn::response_spectrum(modes, *dir, spectrum, false, 0.05);
  StrictState& st = b.strict_state();
  st.modal_result = std::move(modes);
  st.spectral_response = std::move(response);
  return Unit{};
}

// The CTE or VAR source at `pos`: (load-case position or none, next position).
BuildResult<std::pair<std::optional<size_t>, size_t>> flambement_source(Builder& b, const Toks& args, size_t pos) {
  // `pos` is the token after CTE or VAR. Success always returns the position after the source's
  // number, so the caller can go on reading whether or not the source could be used.
  if (pos >= args.size() || args.kind(pos) != Tok::Ident)
    return Err{BuildError::malformed("exec flambement", "expected a CHARG/COMB/ETAT/PHASAGE source, got " + args.opt_debug(pos))};
  const std::string w = lower_word(args.text(pos));
  VLX_TRY(v, b.take_expr(args, pos + 1));
  const int64_t id = to_i64_rounded(v.first);
  if (w == "charg") {
    VLX_TRY(at, resolve_load_case(b.model.load_cases, id));
    return std::pair<std::optional<size_t>, size_t>{at, v.second};
  }
  // These sources are known but not converted: an error on the strict path, a note with an empty
  // position on the converter path. An unknown word is an error on both.
  if (w == "comb" || w == "etat" || w == "phasage") {
    std::string text = "EXEC FLAMBEMENT " + upper_word(w) + " reference (id " + std::to_string(id) +
                       ") deferred -- only a CHARG buckling reference is converted today; supply the component via "
                       "the vantelorix buckling API.";
    if (!b.lenient) return Err{BuildError::malformed("exec flambement", std::move(text))};
    record_note(b, std::move(text));
    return std::pair<std::optional<size_t>, size_t>{std::nullopt, v.second};
  }
  return Err{BuildError::malformed("exec flambement", "unknown FLAMBEMENT source '" + w + "'")};
}

// Reads the whole request first, then records it, and solves only on the strict path. A reference
// to an unknown load case is therefore an error even when converting.
BuildStatus exec_flambement(Builder& b, const Toks& args) {
  FlambementRequest req;
  size_t i = 1;
  if (i < args.size() && args.kind(i) == Tok::Number) req.modes = count_of(args[i].value), ++i;
  std::optional<size_t> var;
  while (i < args.size()) {
    if (args.kind(i) != Tok::Ident)
      return Err{BuildError::malformed("exec flambement", "expected METHODE/CTE/VAR/CHARG, got " + args.opt_debug(i))};
    const std::string w = lower_word(args.text(i));
    if (w == "cte" || w == "var") {
      VLX_TRY(src, flambement_source(b, args, i + 1));
      (w == "cte" ? req.cte : var) = src.first;
      i = src.second;
    } else if (w == "charg") {
      // A bare CHARG means the same as VAR CHARG. The last one read wins: after VAR CHARG 2 CHARG
      // 5, `var` is the position of case 5.
      VLX_TRY(v, b.take_expr(args, i + 1));
      VLX_TRY(at, resolve_load_case(b.model.load_cases, to_i64_rounded(v.first)));
      var = at;
      i = v.second;
    } else if (w == "methode") {
      VLX_TRY(v, b.take_expr(args, i + 1));
      i = v.second;
    } else {
      return Err{BuildError::malformed("exec flambement", "unexpected token '" + w + "' in EXEC FLAMBEMENT")};
    }
  }
  // Without a variable source, or when the last one was deferred with a note, the request falls
  // back on position 0, the first load case.
  req.var = var.value_or(0);
  b.flambement_request = req;
  if (b.lenient) return Unit{};
  // Solved through with_weight_model like EXEC CHARG, so both analyses see the model prepared in
  // the same way. `current_results` is left alone, and static results stay available after a
  // buckling run.
  auto r = with_weight_model(b, [&](const vlx_model::Model& m) { return vlx_analysis::stability::buckling_loads(m, req.var, *b.stop); });
  if (!r.ok()) return Err{BuildError::malformed("exec flambement", r.error().message())};
  b.strict_state().buckling_multipliers = std::move(r).value();
  return Unit{};
}

BuildStatus exec_historique(Builder& b, const Toks& args) {
  if (!b.lenient)
    return Err{BuildError::malformed("exec",
                         "EXEC HISTORIQUE (direct time integration) is not wired on the strict interpreter path; "
                         "reach it via the legacy-deck converter")};
  // These forms leave a note and return before the list is read, so a request recorded by an
  // earlier ACCELEROGRAMME command is kept.
  if (args.is_word(1, "convoi") || args.is_word(1, "charge")) {
    record_note(b,
                "EXEC HISTORIQUE CONVOI/CHARGE (moving-load / forced-load time history) deferred -- only the "
                "ACCELEROGRAMME ground-motion form is converted.");
    return Unit{};
  }
  VLX_TRY(ids, parse_historique_list(b, args.from(1)));
  // Replaces the list of any earlier command. An empty list is recorded too, and counts as a
  // request.
  b.historique_runs = std::move(ids);
  return Unit{};
}

}  // namespace

// Dispatches on the first word, in lower case; a bare EXEC means CHARG. The verb stays in `args`,
// which is why the handlers start at index 1 or 2.
BuildStatus Builder::cmd_exec(const Toks& args) {
  if (args.empty()) return exec_charg(*this);
  if (args.kind(0) != Tok::Ident)
    return Err{BuildError::malformed("exec", "expected an analysis verb keyword, got " + args.debug(0))};
  const std::string verb = lower_word(args.text(0));
  if (verb == "charg") return exec_charg(*this);
  if (verb == "mode") return exec_mode(*this, args);
  if (verb == "dynam" || verb == "masse") return exec_dynam(*this, args);
  if (verb == "spectre") {
    // Whatever follows SPECTRE other than REPONSE goes to the DIR form, whose own errors then say
    // what is missing.
    if (args.is_word(1, "reponse")) return exec_spectre_reponse(*this, args);
    return exec_spectre_dir(*this, args);
  }
  if (verb == "flambement") return exec_flambement(*this, args);
  if (verb == "historique") return exec_historique(*this, args);
  // The strict path refuses here instead of solving something else, because a plain static result
  // would look like an answer to the uplift question.
  if (verb == "surch" || verb == "decol") {
    if (lenient) {
      record_note(*this, "EXEC " + upper_word(verb) +
                             " deferred -- uplift / compression-only-support analysis is not wired in the converter.");
      return Unit{};
    }
    return Err{BuildError::malformed("exec", "EXEC " + upper_word(verb) +
                                     " (uplift / compression-only supports) is not wired: the builder cannot emit "
                                     "Unilateral supports yet; refusing to fall back to a static solve")};
  }
  // The converter test is part of the condition, so on the strict path INCENDIE and PHASAGE fall
  // through to the unknown-verb error.
  if (verb == "incendie" && lenient) {
    record_note(*this, kIncendieNote);
    return Unit{};
  }
  // Accepted without a note, unlike the other verbs that the converter does not run.
  if (verb == "phasage" && lenient) return Unit{};
  // Must stay after all the known verbs. What is left is an error on the strict path; the
  // converter notes it and carries on with the rest of the deck.
  if (!lenient) return Err{unknown_verb(verb)};
  record_note(*this, "EXEC " + upper_word(verb) + " deferred -- unrecognized analysis verb in the converter.");
  return Unit{};
}

}  // namespace vlx_rk5
