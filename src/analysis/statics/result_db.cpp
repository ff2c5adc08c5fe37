// Resolution of typed source references.
#include "analysis/statics/result_db.hpp"

#include <cmath>
#include <utility>

#include "text/format.hpp"

namespace vlx_analysis::statics {

// Turns a typed source reference (kind and id) into a case result and finds the first non-finite
// factor in a declaration. ResultDb::from_static indexes the plain cases by id and leaves the
// other tables empty. resolve_depth then answers from the table of the kind, or for a combination
// resolves each term recursively and combines the results. Plain lookups borrow from the
// StaticResults, while a combined case is owned by the CaseRef returned.
const char* result_ref_word(ResultRefKind kind) {
  switch (kind) {
    case ResultRefKind::Case: return "case";
    case ResultRefKind::Comb: return "comb";
    case ResultRefKind::Env: return "env";
    case ResultRefKind::Etat: return "etat";
    case ResultRefKind::Phasage: return "phasage";
    case ResultRefKind::Spectre: return "spectre";
    case ResultRefKind::Historique: return "historique";
  }
  // Reached only by a value outside the enumerators, which then reads as a plain case.
  return "case";
}

std::optional<std::string> factor_defect(const TypedCombination& combination) {
  for (size_t k = 0; k < combination.terms.size(); ++k) {
    const TypedCombTerm& t = combination.terms[k];
    if (!std::isfinite(t.coef))
      return vlx_text::format("term {} ({} {}): coef = {} is not finite", k, result_ref_word(t.kind), t.id, t.coef);
  }
  return std::nullopt;
}

std::optional<std::string> factor_defect(const TypedEnvelope& envelope) {
  for (size_t k = 0; k < envelope.terms.size(); ++k) {
    const TypedEnvTerm& t = envelope.terms[k];
    // cfmin is tested first, so a term with both factors non-finite is reported by its cfmin.
    for (const auto& [name, v] : {std::pair{"cfmin", t.cfmin}, std::pair{"cfmax", t.cfmax}})
      if (!std::isfinite(v))
        return vlx_text::format("term {} ({} {}): {} = {} is not finite", k, result_ref_word(t.kind), t.id, name, v);
  }
  return std::nullopt;
}

ResultDb ResultDb::from_static(const StaticResults& results) {
  ResultDb db;
  std::unordered_map<int64_t, size_t> holders;
  for (const CaseResult& c : results.cases) {
    db.cases[c.case_id] = &c;
    ++holders[c.case_id];
  }
  // Only repeated ids are kept: cases 3, 3, 5 give the single entry 3 -> 2.
  for (const auto& [id, n] : holders)
    if (n > 1) db.shared_cases.emplace(id, n);
  return db;
}

namespace {

std::optional<CaseRef> table_entry(const std::unordered_map<int64_t, const CaseResult*>& table, int64_t id) {
  auto it = table.find(id);
  if (it == table.end()) return std::nullopt;
  return CaseRef::borrowed(*it->second);
}

}  // namespace

std::optional<CaseRef> ResultDb::resolve_depth(ResultRefKind kind, int64_t id,
                                               const std::vector<TypedCombination>& combinations,
                                               uint64_t depth) const {
  if (depth > kResolveDepthLimit) return std::nullopt;
  switch (kind) {
    case ResultRefKind::Case:
      // Must precede the lookup: the table holds the last case of a repeated id and would return
      // it as if it were the only one.
      if (shared_cases.contains(id)) return std::nullopt;
      return table_entry(cases, id);
    case ResultRefKind::Comb: {
      const TypedCombination* decl = nullptr;
      for (const TypedCombination& c : combinations)
        if (c.id == id) {
          decl = &c;
          break;
        }
      // From depth 0, nested combinations sit at 0, 2, up to 62, whose terms at 64 may still be
      // plain cases but not combinations.
      if (!decl || depth == kResolveDepthLimit) return std::nullopt;
      // A self-referencing combination climbs the depth until the bound.
      std::vector<CaseRef> resolved;
      resolved.reserve(decl->terms.size());
      for (const TypedCombTerm& t : decl->terms) {
        auto r = resolve_depth(t.kind, t.id, combinations, depth + 2);
        // One unresolved term makes the whole combination absent, so no partial sum is returned.
        if (!r) return std::nullopt;
        resolved.push_back(std::move(*r));
      }
      // Pointers are taken only once `resolved` is complete, since an owned case lives inside its
      // element and moves with it.
      std::vector<std::pair<const CaseResult*, double>> terms;
      terms.reserve(resolved.size());
      for (size_t k = 0; k < resolved.size(); ++k) terms.emplace_back(&resolved[k].get(), decl->terms[k].coef);
      auto combined = combine_caseresults(terms);
      if (!combined) return std::nullopt;
      return CaseRef::owning(std::move(*combined));
    }
    case ResultRefKind::Env: return std::nullopt;
    case ResultRefKind::Etat: return table_entry(etat, id);
    case ResultRefKind::Phasage: return table_entry(phasage, id);
    case ResultRefKind::Spectre: return table_entry(spectre, id);
    case ResultRefKind::Historique: return table_entry(historique, id);
  }
  return std::nullopt;
}

}  // namespace vlx_analysis::statics
