// Arithmetic of full-layout cases (6 values per node, one bar record per bar
// position), as the staged analyses sum their increments: add, scale, clear.
// A bar keeps the rigidities its values along the bar are read with; a bar
// whose parts need different ones (a section changed between loaded
// increments) is read at its ends only (`CaseResult::ends_only`).
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/statics/static_results.hpp"

namespace vlx_analysis::statics {

// Whether two records were solved with the same EA, EIy, EIz, GAsy and GAsz.
bool same_rigidities(const BarConstants& a, const BarConstants& b);

// Adds the displacements and reactions of `part` into `target` over their
// common prefix.
void add_nodal(CaseResult& target, const CaseResult& part);

// The span entries an increment brings to a target, gathered bar by bar and
// joined into the target once.  They point into the increment, which must
// outlive the join and be another case than the target.
struct MovedSpans {
  std::vector<std::pair<size_t, const SpanBar*>> entries;  // (target position, the increment's entry)
  size_t next = 0;  // where the next lookup in the increment's entries starts
};

// Adds bar k of `inc` (end vectors, span load, span actions) into bar p of
// `t`, keeping or marking the rigidities as above.  The span entry of bar k,
// bound for position p, is noted in `moved`: one merge_spans per increment
// then joins every noted entry into `t`.  Visiting the bars of `inc` in
// ascending order finds each entry in one step.
void add_bar(CaseResult& t, size_t p, const CaseResult& inc, size_t k, MovedSpans& moved);
// Joins the noted span entries (any order of positions) into t's, each action
// into the action of the same kind over the same stretch when there is one, so
// a sum of many increments keeps one action per kind and stretch of a bar.
// Bars t already holds take them in place; the list is rebuilt only when
// bars new to it arrive.  A bar whose bar data differ from t's is read at its
// ends only.
void merge_spans(CaseResult& t, MovedSpans& moved);

// Joins the force flow a into the force flow x (both Flow actions) when
// both act in one plane (their transverse parts in the same ratio to their
// axial ones): one record, their polynomials summed on the pieces between
// the knots of either, so that a sum of a tendon's transfer and the losses
// of many steps keeps one record per plane and bar.  False, x untouched,
// when they do not.
bool join_flows(SpanAction& x, const SpanAction& a);
// Whether two flows of coefficients cx and ca (x, y, z) act in one plane, as
// join_flows reads it: both with an axial part, their transverse parts in
// the same ratio to it.
bool flows_in_one_plane(const double* cx, const double* ca);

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
