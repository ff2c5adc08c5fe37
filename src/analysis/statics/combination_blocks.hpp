// The arithmetic of combinations and envelopes, run on the pool over blocks
// of places (node components, reaction components, bars).  A block is one
// task and writes only its own places; at every place the terms are summed
// in list order from +0.0 and the combinations folded in list order, as the
// plain loop over whole combinations does, so the values are the same bits
// whatever the number of workers.  The callers check their arguments first:
// these only compute.
#pragma once
#include <cmath>
#include <span>
#include <vector>

#include "analysis/statics/combinations.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::statics {

// The fold of one value into a running minimum or maximum: the later value
// wins unless it is NaN or beyond the current one; a NaN current value
// always gives way to a number.
inline void take_min(double& cur, double v) {
  if (std::isnan(v)) return;
  if (std::isnan(cur) || v <= cur) cur = v;
}
inline void take_max(double& cur, double v) {
  if (std::isnan(v)) return;
  if (std::isnan(cur) || v >= cur) cur = v;
}

// Adds factor * case to `out` for every term, over the first
// min(out, case) displacement and reaction entries and the first
// out.bar_forces.size() bars (end forces and end displacements), and to
// `span_sums` (one per bar, zeros at the start) the span-load polynomials,
// which the caller keeps.  `out` holds zeros at the start, its end
// displacements stored.  False when `stop` was asked (between rounds of
// blocks); the sums are then partial.
bool add_terms_by_blocks(const StaticResults& results, const CombTerms& terms, CaseResult& out,
                         std::vector<BarResults::SpanLoad>& span_sums, vlx_base::StopCheck& stop);

// Folds every combination of `combos` into the per-component extremes `lo`
// and `hi` (the rule of the envelope of states: the later value wins on a
// tie, NaN never wins), each combination formed place by place as
// add_terms_by_blocks forms it.  Every combination must be one that
// combine_cases accepts, with the shape of `lo` (caller's checks); `lo` and
// `hi` keep their end displacements stored.  `overflowed` is set when some
// combination holds a value that is not finite.  False when `stop` was asked.
bool fold_combinations_by_blocks(const StaticResults& results, std::span<const CombTerms> combos, CaseResult& lo,
                                 CaseResult& hi, bool& overflowed, vlx_base::StopCheck& stop);

// Marks a pair of per-component extremes as an envelope's: no case id, not
// superposable, bars read at the ends only (an extreme belongs to no state,
// so it keeps nothing between the ends), the origin end forces exchanged so
// that `lo` holds the least internal forces at both ends and `hi` the greatest.
void mark_extremes(CaseResult& lo, CaseResult& hi);

}  // namespace vlx_analysis::statics
