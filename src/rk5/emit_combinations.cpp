// ENV / COMB, EXEC FLAMBEMENT and EXEC MODE sections of a converted script.
#include "rk5/emit_combinations.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "rk5/emit_literals.hpp"
#include "rk5/emit_sections.hpp"

namespace vlx_rk5 {

namespace {

using Pair = std::pair<size_t, double>;

// One load case with its lower and upper factor. Equal factors make the term fixed; different ones
// give it two alternatives to envelope.
struct Term {
  size_t pos;
  double f1, f2;
};

// The tolerance is absolute, so only factors that are equal up to rounding noise count as one.
bool same_factor(double a, double b) { return std::abs(a - b) < 1e-15; }

const char* upstream_word(EnvSource k) {
  switch (k) {
    case EnvSource::Env: return "ENV";
    case EnvSource::Comb: return "COMB";
    case EnvSource::Surch: return "SURCH (traffic)";
    case EnvSource::Spectre: return "SPECTRE";
    case EnvSource::Etat: return "ETAT (phasing)";
    case EnvSource::Phasage: return "PHASAGE";
    case EnvSource::Charg:
    case EnvSource::Unrecognised: break;
  }
  return "(unrecognized)";
}

// The resolved CHARG terms, or the reason the definition cannot be built.
std::pair<std::vector<Term>, std::string> resolve_terms(const EnvDef& def, const SolvedCases& cases) {
  // All or nothing: the first source that cannot be resolved discards the terms gathered so far,
  // so a definition is never emitted with part of its loads missing.
  std::vector<Term> out;
  for (const auto& t : def.terms) {
    if (t.kind != EnvSource::Charg)
      return {{},
              std::string("references an upstream ") + upstream_word(t.kind) +
                  " result -- the converter does not build that source (only CHARG load cases are solved); add it "
                  "via the vantelorix traffic/phasing/spectrum API"};
    // One term may name several cases. Each becomes its own entry with the same two factors, and
    // so varies independently in a factored combination.
    for (int64_t id : t.ids) {
      const auto pos = cases.position(id);
      if (!pos) return {{}, "references CHARG " + id_text(id) + ", which is not a solved load case"};
      out.push_back({*pos, t.cfmin, t.cfmax});
    }
  }
  // Ensures that an empty list comes with a reason, which lets the caller test the list alone.
  if (out.empty()) return {{}, "has no resolvable source terms"};
  return {std::move(out), {}};
}

std::string combo(const std::vector<Pair>& pairs) { return py_combo(pairs); }

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += ", ";
    out += parts[k];
  }
  return out;
}

}  // namespace

// Appends the script text for one definition and takes one of four ways: a NOTE when its sources
// do not resolve, an envelope of single cases for ENV, a plain combination for COMB with fixed
// factors, or an envelope over all factor corners for COMB with varying ones. Skipped definitions
// leave no entry in env_results.
void emit_one_env_def(std::string& s, const EnvDef& def, const SolvedCases& cases) {
  const std::string label = def.comb ? "ENV COMB" : "ENV";
  const std::string id = id_text(def.id);
  const std::string title = def.title ? *def.title : std::string();
  // The title inside a comment line and inside a double-quoted print text.
  const std::string head = label + " " + id + " ('" + py_comment_text(title) + "')";
  const std::string shown = py_string_body(title);

  auto [terms, reason] = resolve_terms(def, cases);
  if (terms.empty()) {
    s += "# NOTE: " + head + " " + reason + " -- skipped.\n";
    return;
  }
  const std::string lhs = "env_results[" + id + "] = ";

  if (!def.comb) {
    std::vector<std::string> sources;
    for (const auto& t : terms) {
      sources.push_back(combo({{t.pos, t.f1}}));
      // A second source is needed only when the factors differ: 1.0 and 1.35 give two sources for
      // the case, 1.0 and 1.0 only one.
      if (!same_factor(t.f1, t.f2)) sources.push_back(combo({{t.pos, t.f2}}));
    }
    s += "# " + head + " -- envelope of load cases\n";
    s += lhs + "res.envelope([" + joined(sources) + "])\n";
    s += "print(\"ENV " + id + " ('" + shown + "') defined (min,max over " + id_text(sources.size()) + " sources)\")\n";
    return;
  }

  // Fixed terms go unchanged into every corner, so only the varied ones count towards the number
  // of corners.
  std::vector<Pair> fixed;
  std::vector<Term> varied;
  for (const auto& t : terms) {
    if (same_factor(t.f1, t.f2)) fixed.push_back({t.pos, t.f1});
    else varied.push_back(t);
  }
  if (varied.empty()) {
    s += "# " + head + " -- linear combination\n";
    s += lhs + "res.combine(" + combo(fixed) + ")\n";
    s += "print(\"COMB " + id + " ('" + shown + "') defined (1 case)\")\n";
    return;
  }
  const size_t n = varied.size();
  // Each varied term doubles the emitted list, so eight already give 256 combinations. The limit
  // also keeps the shift below well inside the range of size_t.
  if (n > 8) {
    s += "# NOTE: " + head + " has " + id_text(n) + " favourable/unfavourable factored sources (2^" + id_text(n) +
         " corners) -- too many to emit; build it with the engine `Envelope` API instead.\n";
    return;
  }
  const size_t corners = size_t{1} << n;
  std::vector<std::string> texts;
  texts.reserve(corners);
  for (size_t k = 0; k < corners; ++k) {
    std::vector<Pair> pairs = fixed;
    // Bit j of k picks the factor of varied term j: the lower for 0, the upper for 1. With two
    // terms, k = 2 takes f1 for the first and f2 for the second, and k from 0 to 3 covers each
    // pairing once.
    for (size_t j = 0; j < n; ++j)
      pairs.push_back({varied[j].pos, (k >> j) & 1 ? varied[j].f2 : varied[j].f1});
    texts.push_back(combo(pairs));
  }
  s += "# " + head + " -- factored combination: per-component min/max over " + id_text(corners) + " corners\n";
  s += lhs + "res.envelope([" + joined(texts) + "])\n";
  s += "print(\"ENV COMB " + id + " ('" + shown + "') defined (min,max over " + id_text(corners) + " corners)\")\n";
}

void emit_combinations(std::string& s, const Deck& deck) {
  if (deck.env_defs.empty()) return;
  s += "\n# ===== ENV / COMB post-solve combinations & envelopes (manual s.13) =====\n";
  const SolvedCases cases = solved_cases(deck);
  // Tested before env_results is written, because without solved cases no definition could resolve
  // and one NOTE replaces a NOTE per definition.
  if (cases.ids.empty()) {
    s += "# NOTE: the deck solved no load cases (`res`), so no ENV/COMB can be evaluated.\n";
    return;
  }
  s += "env_results = {}\n";
  for (const auto& def : deck.env_defs) emit_one_env_def(s, def, cases);
}

// With fire scenarios the buckling case positions of the deck go through
// their case ids to the solved model; a case it lacks gives a NOTE.
static std::optional<std::string> buckling_case_note(const Deck& deck, size_t& pos) {
  if (deck.incendies.empty()) return std::nullopt;  // the deck's own positions
  const auto& deck_cases = deck.model.load_cases;
  // The position indexes the deck's own case list, so it is checked before the lookup of the id.
  if (pos >= deck_cases.size())
    return "# NOTE: EXEC FLAMBEMENT load case position " + id_text(pos) +
           " is not in the fire-reduced model -- buckling not emitted.";
  const int64_t id = deck_cases[pos].id;
  const auto at = solved_cases(deck).position(id);
  if (!at)
    return "# NOTE: EXEC FLAMBEMENT load case " + id_text(id) + " is not in the fire-reduced model -- buckling not emitted.";
  // Rewrites the caller's position for the solved model. If the last fire scenario keeps the
  // deck's third case, position 2 becomes 0.
  pos = *at;
  return std::nullopt;
}

// Tells whether emit_stability_modes writes the buckling_loads call and thereby defines lam. A
// request with a constant case takes the bisection branch, which defines lam1 instead, so it gives
// false. The conditions here must stay in step with the branches there.
bool buckling_loads_emitted(const Deck& deck) {
  if (!deck.flambement_request || deck.flambement_request->cte) return false;
  size_t var = deck.flambement_request->var;
  return !buckling_case_note(deck, var);
}

void emit_stability_modes(std::string& s, const Deck& deck) {
  if (const auto& req = deck.flambement_request) {
    s += "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n";
    // Local copies, because the note check may rewrite them and the request in the deck is const.
    size_t var = req->var;
    size_t cte = req->cte.value_or(0);
    auto note = buckling_case_note(deck, var);
    // The constant case is checked only if the variable one passed, so at most one NOTE is
    // written. Either case missing suppresses the whole buckling call.
    if (!note && req->cte) note = buckling_case_note(deck, cte);
    if (note) {
      s += *note + "\n";
    } else if (req->cte) {
      s += "lam1 = m.buckling_lambda_bisection(" + id_text(var) + ", cte_case=" + id_text(cte) + ")\n";
      s += "print(\"critical buckling factor lambda_1 =\", lam1)\n";
    } else {
      s += "lam = m.buckling_loads(" + id_text(var) + ")\n";
      // The requested number of modes limits only what is printed; lam keeps all the returned
      // values.
      s += "print(\"buckling lambda (ascending):\", lam[:" + id_text(req->modes) + "])\n";
      s += "print(\"critical buckling factor lambda_1 =\", lam[0])\n";
    }
  }
  if (const auto& req = deck.mode_request) {
    s += "\n# EXEC MODE -- modal analysis (manual ch.10): [K]phi = omega^2 [M]phi, consistent mass from rho\n";
    s += "modal = m.modal_analysis()\n";
    // The emitted line needs the __vlx_solves__ list to exist already in the script, just as the
    // calls need the model m.
    s += "__vlx_solves__.append((\"modal\", modal))\n";
    // Without a count the slice is empty and all frequencies and periods are printed; a count of 3
    // appends [:3] to both.
    const std::string slice = req->count ? "[:" + id_text(*req->count) + "]" : std::string();
    s += "print(\"modal frequencies (Hz):\", modal.frequencies()" + slice + ")\n";
    s += "print(\"modal periods (s):\", modal.periods()" + slice + ")\n";
  }
}

}  // namespace vlx_rk5
