// Algebra of static results: linear combinations of cases (COMB), the
// per-component envelope over combinations (ENV, ENV COMB by its corners),
// and the wrapping of case results computed elsewhere.
// A request that cannot be answered is an absent result; the caller words it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::statics {

// (case index in `cases`, factor); a combination sums its terms in list order.
using CombTerm = std::pair<uint64_t, double>;
using CombTerms = std::vector<CombTerm>;

// The first term whose factor is not finite, as "term {k} (case {i}): factor
// = {f} is not finite", or nothing.  A NaN factor would make its combination
// NaN, which an envelope passes over as if it were not there.
std::optional<std::string> factor_defect(const CombTerms& terms);

// Wraps states computed elsewhere: node index from the model's nodes (a
// repeated id maps to its last position), the cases taken over as given.
StaticResults from_snapshots(const vlx_model::Model& model, std::vector<CaseResult> cases);

// Factor-weighted sum of the cases the terms name.  Absent for no term, an
// index out of range, a non-superposable case, a case whose bar list is
// shorter than case 0's, or a sum the factors carry beyond the range of
// numbers (combination_overflow names it; a value that is not finite in a
// case is carried as it is).  Bar ids, lengths and rigidities come from case 0;
// the result has case id -1 and is superposable.
// A stop asked between terms gives an absent result too.
std::optional<CaseResult> combine_cases(const StaticResults& results, const CombTerms& terms,
                                        vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The first value of the terms' sum that is not finite, named with where it
// is ("the reaction dy at node 3 (inf)"), or nothing (also for terms
// combine_cases refuses for another reason).
std::optional<std::string> combination_overflow(const StaticResults& results, const CombTerms& terms);

// The first value of `c` (a case of `results`' nodes and bars) that is not
// finite, named the same way: a weighted or combined state checks it.
std::optional<std::string> case_overflow(const StaticResults& results, const CaseResult& c);

// combine_cases wrapped as one-case results with the same node index.
std::optional<StaticResults> combination(const StaticResults& results, const CombTerms& terms,
                                         vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Per-component envelope over the combinations: case 0 the minimum, case 1 the
// maximum, both non-superposable.  Absent for no combination, any absent
// combination (an overflowing one included), or combinations of different
// shapes; a stop asked between
// combinations or terms gives an absent result.
std::optional<StaticResults> envelope(const StaticResults& results, const std::vector<CombTerms>& combos,
                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::statics
