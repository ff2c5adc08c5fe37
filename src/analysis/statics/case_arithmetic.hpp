// Arithmetic of full-layout cases (6 values per node, one bar record per bar
// position), as the staged analyses sum their increments: add, scale, clear.
// A bar keeps the rigidities its values along the bar are read with; a bar
// whose parts need different ones (a section changed between loaded
// increments) is read at its ends only (`CaseResult::ends_only`).
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "analysis/statics/static_results.hpp"

namespace vlx_analysis::statics {

// Whether two records were solved with the same EA, EIy, EIz, GAsy and GAsz.
bool same_rigidities(const BarConstants& a, const BarConstants& b);

// Adds the displacements and reactions of `part` into `target` over their
// common prefix.
void add_nodal(CaseResult& target, const CaseResult& part);

// Adds bar k of `inc` (end vectors, span load, span actions) into bar p of
// `t`, keeping or marking the rigidities as above.  The span entry, moved to
// position p, is appended to `moved`: one merge_spans per increment then
// joins every moved entry into `t`.
void add_bar(CaseResult& t, size_t p, const CaseResult& inc, size_t k, SpanActions& moved);
// Joins the moved span entries (any order) into t's, each action into the
// action of the same kind over the same stretch when there is one, so a sum
// of many increments keeps one action per kind and stretch of a bar.
void merge_spans(CaseResult& t, SpanActions& moved);

// acc += inc, position by position over the common prefix.
void accumulate(CaseResult& acc, const CaseResult& inc);
// Multiplies displacements, reactions and bar records by x.
void scale_case(CaseResult& c, double x);
// What out += a * part adds along the bars besides the end vectors: span
// loads and span actions; a bar of part solved with other rigidities than
// out's is read at its ends only.
void add_along_bars(CaseResult& out, const CaseResult& part, double a);
// Adds a case of a working model (the model's nodes in the model's order,
// some of its bars) into a full-layout state, each bar placed by its id.
void add_case_by_id(CaseResult& target, const CaseResult& w, const std::unordered_map<int64_t, size_t>& bar_pos);
// Bar b carries nothing: zero end vectors, no span load, no span actions.
void clear_bar(CaseResult& c, size_t b);

}  // namespace vlx_analysis::statics
