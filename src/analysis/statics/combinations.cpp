// Combinations and per-component envelopes of static results.
#include "analysis/statics/combinations.hpp"

#include <cmath>
#include <functional>

#include "analysis/statics/combination_blocks.hpp"
#include "model/index.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics {

std::optional<std::string> factor_defect(const CombTerms& terms) {
  for (size_t k = 0; k < terms.size(); ++k)
    if (!std::isfinite(terms[k].second))
      return vlx_text::format("term {} (case {}): factor = {} is not finite", k, terms[k].first, terms[k].second);
  return std::nullopt;
}

StaticResults from_snapshots(const vlx_model::Model& model, std::vector<CaseResult> cases) {
  StaticResults r;
  for (size_t p = 0; p < model.nodes.size(); ++p) r.node_index[model.nodes[p].id] = p;
  r.cases = std::move(cases);
  r.dofs_per_node = 6;
  r.index_bars();
  return r;
}

namespace {

// Whether combine_cases can sum these terms.
bool terms_admissible(const StaticResults& results, const CombTerms& terms) {
  // No term or no case would leave nothing to size the sums from; a case
  // that does not exist must not be read.
  if (terms.empty() || results.cases.empty()) return false;
  const size_t n_cases = results.cases.size();
  for (const auto& [index, factor] : terms)
    if (index >= n_cases) return false;
  for (const auto& [index, factor] : terms)
    if (results.cases[index].non_superposable) return false;

  const size_t n_bars = results.cases.front().bar_forces.size();
  // Every term reads its own case's bars at case 0's positions.
  for (const auto& [index, factor] : terms)
    if (results.cases[index].bar_forces.size() < n_bars) return false;
  return true;
}

// The terms summed, unchecked beyond terms_admissible; absent when stopped.
std::optional<CaseResult> sum_terms(const StaticResults& results, const CombTerms& terms, vlx_base::StopCheck& stop) {

  const CaseResult& case0 = results.cases.front();
  const size_t n_bars = case0.bar_forces.size();
  const CaseResult& first = results.cases[terms.front().first];
  CaseResult out;
  out.u_full.assign(first.u_full.size(), 0.0);
  out.reactions.assign(first.reactions.size(), 0.0);
  // Bar ids, lengths and rigidities are case 0's, shared with it.
  out.bar_forces = BarResults(case0.bar_forces.constants_table());
  // Displacements, reactions, bar end values and span loads, block by block
  // on the pool.
  std::vector<BarResults::SpanLoad> span_sums(n_bars, BarResults::SpanLoad{});
  if (!add_terms_by_blocks(results, terms, out, span_sums, stop)) return std::nullopt;
  // Kept in bar order: an all-zero sum keeps nothing.
  for (size_t b = 0; b < n_bars; ++b) out.bar_forces.set_span_load(b, span_sums[b]);
  // Each term's span actions, scaled, on its own bars (the positions are case 0's).
  for (const auto& [index, factor] : terms) add_scaled(out.spans, results.cases[index].spans, factor);
  out.case_id = -1;
  out.non_superposable = false;
  return out;
}

const char* const kDofs[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};

template <class Values>
bool all_finite(const Values& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// What a value of a case is: a place of one of these lists (a node or
// reaction component, or a bar).
enum class Part { Displacement, Reaction, EndForces, EndDisplacements, AlongBar };

// The first value of c that is not finite at a place `counts` accepts, named.
std::optional<std::string> overflow_at(const StaticResults& results, const CaseResult& c,
                                       const std::function<bool(Part, size_t)>& counts) {
  for (size_t i = 0; i < c.u_full.size(); ++i)
    if (!std::isfinite(c.u_full[i]) && counts(Part::Displacement, i))
      return vlx_text::format("the displacement {} of node {} ({})", kDofs[i % 6],
                              vlx_model::id_at(results.node_index, i / 6), c.u_full[i]);
  for (size_t i = 0; i < c.reactions.size(); ++i)
    if (!std::isfinite(c.reactions[i]) && counts(Part::Reaction, i))
      return vlx_text::format("the reaction {} at node {} ({})", kDofs[i % 6],
                              vlx_model::id_at(results.node_index, i / 6), c.reactions[i]);
  const BarResults& bars = c.bar_forces;
  for (size_t b = 0; b < bars.size(); ++b) {
    if (!all_finite(bars.f_local(b)) && counts(Part::EndForces, b))
      return vlx_text::format("the end forces of bar {}", bars.bar(b));
    if (!all_finite(bars.d_local(b)) && counts(Part::EndDisplacements, b))
      return vlx_text::format("the end displacements of bar {}", bars.bar(b));
  }
  std::optional<std::string> out;
  bars.for_each_span_load([&](size_t b, const BarResults::SpanLoad& load) {
    if (!out && !all_finite(load) && counts(Part::AlongBar, b))
      out = vlx_text::format("the loads along bar {}", bars.bar(b));
  });
  if (out) return out;
  for (const SpanBar& span : c.spans.bars)
    for (const SpanAction& a : span.actions)
      if (!all_finite(a.c) && counts(Part::AlongBar, span.bar))
        return vlx_text::format("the loads along bar {}", bars.bar(span.bar));
  return std::nullopt;
}

// Whether every value the terms read at a place is finite: a place the
// factors made non-finite overflows, one a case brought in does not.
bool sources_finite(const StaticResults& results, const CombTerms& terms, Part part, size_t i) {
  for (const auto& [index, factor] : terms) {
    const CaseResult& src = results.cases[index];
    switch (part) {
      case Part::Displacement:
        if (i < src.u_full.size() && !std::isfinite(src.u_full[i])) return false;
        break;
      case Part::Reaction:
        if (i < src.reactions.size() && !std::isfinite(src.reactions[i])) return false;
        break;
      case Part::EndForces:
        if (!all_finite(src.bar_forces.f_local(i))) return false;
        break;
      case Part::EndDisplacements:
        if (!all_finite(src.bar_forces.d_local(i))) return false;
        break;
      case Part::AlongBar:
        if (!all_finite(src.bar_forces.span_load(i))) return false;
        if (const SpanBar* span = src.spans.find(i))
          for (const SpanAction& a : span->actions)
            if (!all_finite(a.c)) return false;
        break;
    }
  }
  return true;
}

std::optional<std::string> sum_overflow(const StaticResults& results, const CombTerms& terms, const CaseResult& sum) {
  return overflow_at(results, sum, [&](Part part, size_t i) { return sources_finite(results, terms, part, i); });
}

}  // namespace

std::optional<std::string> case_overflow(const StaticResults& results, const CaseResult& c) {
  return overflow_at(results, c, [](Part, size_t) { return true; });
}

std::optional<CaseResult> combine_cases(const StaticResults& results, const CombTerms& terms,
                                        vlx_base::StopCheck& stop) {
  if (!terms_admissible(results, terms)) return std::nullopt;
  auto out = sum_terms(results, terms, stop);
  // Factors whose products leave the range of numbers give no answer.
  if (out && sum_overflow(results, terms, *out)) return std::nullopt;
  return out;
}

std::optional<std::string> combination_overflow(const StaticResults& results, const CombTerms& terms) {
  if (!terms_admissible(results, terms)) return std::nullopt;
  auto sums = sum_terms(results, terms, vlx_base::StopCheck::never());
  if (!sums) return std::nullopt;
  return sum_overflow(results, terms, *sums);
}

std::optional<StaticResults> combination(const StaticResults& results, const CombTerms& terms,
                                         vlx_base::StopCheck& stop) {
  auto c = combine_cases(results, terms, stop);
  if (!c) return std::nullopt;
  StaticResults r;
  r.node_index = results.node_index;
  r.dofs_per_node = results.dofs_per_node;
  r.cases.push_back(std::move(*c));
  r.index_bars();
  return r;
}

std::optional<StaticResults> envelope(const StaticResults& results, const std::vector<CombTerms>& combos,
                                      vlx_base::StopCheck& stop) {
  if (combos.empty()) return std::nullopt;
  // Each combination is folded into the running extremes as soon as it is
  // formed: only the two extremes and the combination at hand are held.
  auto first = combine_cases(results, combos.front(), stop);
  if (!first) return std::nullopt;
  CaseResult lo = *first;
  CaseResult hi = std::move(*first);
  lo.spans = {};
  hi.spans = {};
  // Every later combination must be one combine_cases forms, of the first
  // one's shape (its sums are sized by its first term's case).
  for (size_t k = 1; k < combos.size(); ++k) {
    if (!terms_admissible(results, combos[k])) return std::nullopt;
    const CaseResult& sizer = results.cases[combos[k].front().first];
    if (sizer.u_full.size() != lo.u_full.size() || sizer.reactions.size() != lo.reactions.size())
      return std::nullopt;
  }
  // The later combinations are formed and folded place by place on the
  // pool, never held whole: the same values as forming each and folding it.
  bool overflowed = false;
  if (!fold_combinations_by_blocks(results, std::span<const CombTerms>(combos).subspan(1), lo, hi, overflowed, stop))
    return std::nullopt;
  // A value that is not finite: refused when the factors made it.
  if (overflowed)
    for (size_t k = 1; k < combos.size(); ++k)
      if (combination_overflow(results, combos[k])) return std::nullopt;
  mark_extremes(lo, hi);
  StaticResults r;
  r.node_index = results.node_index;
  r.dofs_per_node = results.dofs_per_node;
  r.cases.push_back(std::move(lo));
  r.cases.push_back(std::move(hi));
  r.index_bars();
  return r;
}

}  // namespace vlx_analysis::statics
