// Typed combination and envelope declarations (the legacy COMB and ENV
// records, naming their sources by kind and id) and the result database that
// resolves a source reference to a case result, combinations of combinations
// included, within a depth bound.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "analysis/statics/static_results.hpp"

namespace vlx_analysis::statics {

// Kind of a result source; the order is part of the interface.
enum class ResultRefKind : uint8_t { Case, Comb, Env, Etat, Phasage, Spectre, Historique };

// "case", "comb", "env", "etat", "phasage", "spectre", "historique".
const char* result_ref_word(ResultRefKind kind);

// The component an envelope follows, with its concomitant values.
struct PrivEffort {
  uint8_t component = 0;  // 0..5 = N, Ty, Tz, Mx, My, Mz
  bool operator==(const PrivEffort&) const = default;
};
struct PrivDepla {
  uint64_t dof = 0;  // 0..5 = dx .. rz
  bool operator==(const PrivDepla&) const = default;
};
struct PrivReaction {
  uint64_t dof = 0;
  bool operator==(const PrivReaction&) const = default;
};
// Alternative order: Effort, Depla, Reaction.
using PrivilegedComponent = std::variant<PrivEffort, PrivDepla, PrivReaction>;

struct TypedCombTerm {
  ResultRefKind kind = ResultRefKind::Case;
  int64_t id = 0;
  double coef = 0.0;
  bool operator==(const TypedCombTerm&) const = default;
};

// Sum of coef * source over the terms, in order.
struct TypedCombination {
  std::vector<TypedCombTerm> terms;
  std::optional<std::string> name;  // carried only
  int64_t id = 0;
  bool operator==(const TypedCombination&) const = default;
};

struct TypedEnvTerm {
  ResultRefKind kind = ResultRefKind::Case;
  int64_t id = 0;
  double cfmin = 0.0;
  double cfmax = 0.0;
  bool operator==(const TypedEnvTerm&) const = default;
};

struct TypedEnvelope {
  std::vector<TypedEnvTerm> terms;
  std::optional<std::string> name;  // carried only
  std::optional<PrivilegedComponent> privileged;
  int64_t id = 0;
  // true: ENV COMB, each term factored over [cfmin, cfmax]; false: ENV, each
  // source at cfmin alone.
  bool comb = false;
  bool operator==(const TypedEnvelope&) const = default;
};

// The first term of a declaration whose factor is not finite, as "term {k}
// ({kind} {id}): cfmin = {f} is not finite" (coef for a combination), or
// nothing.  Both factors of an envelope term are checked, cfmax also where
// an "env" envelope does not read it.
std::optional<std::string> factor_defect(const TypedCombination& combination);
std::optional<std::string> factor_defect(const TypedEnvelope& envelope);

// A resolved case: a case held by the database's results, or one computed
// during resolution and owned here.
class CaseRef {
 public:
  static CaseRef borrowed(const CaseResult& c) { return CaseRef(&c); }
  static CaseRef owning(CaseResult c) { return CaseRef(std::move(c)); }
  const CaseResult& get() const {
    if (auto p = std::get_if<const CaseResult*>(&v_)) return **p;
    return std::get<CaseResult>(v_);
  }
  bool owned() const { return v_.index() == 1; }

 private:
  explicit CaseRef(const CaseResult* p) : v_(p) {}
  explicit CaseRef(CaseResult&& c) : v_(std::move(c)) {}
  std::variant<const CaseResult*, CaseResult> v_;
};

// Nesting bound of combinations (each level adds 2) and of envelopes.
inline constexpr uint64_t kResolveDepthLimit = 64;

// Source tables keyed by id.  Entries point into the StaticResults the
// database was built from, which must outlive it.
class ResultDb {
 public:
  // Registers every case under its case id (a later equal id replaces) and
  // counts the ids several cases hold.
  static ResultDb from_static(const StaticResults& results);

  // The case a reference names.  Absent: depth beyond the bound, an unknown
  // id, a case id several cases hold (the stages of a staged or phased run,
  // an envelope's minimum and maximum: which one is meant cannot be told), an
  // Env reference (not a case), or a combination that cannot be formed.
  std::optional<CaseRef> resolve_depth(ResultRefKind kind, int64_t id,
                                       const std::vector<TypedCombination>& combinations, uint64_t depth) const;

  std::unordered_map<int64_t, const CaseResult*> cases;
  // Case id -> number of cases holding it, for the ids held by more than one.
  std::unordered_map<int64_t, size_t> shared_cases;
  std::unordered_map<int64_t, const CaseResult*> etat;
  std::unordered_map<int64_t, const CaseResult*> phasage;
  std::unordered_map<int64_t, const CaseResult*> spectre;
  std::unordered_map<int64_t, const CaseResult*> historique;
};

}  // namespace vlx_analysis::statics
