// Typed envelope evaluation: term resolution on the caller's thread, then one
// pool task per node or bar writing its own slot; a shared stop flag ends the
// remaining work once any place fails.
#include "analysis/statics/typed_envelope.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "analysis/statics/end_internal_forces.hpp"
#include "pool/pool.hpp"
#include "scheduler/concomitant.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics {

namespace {

using vlx_scheduler::Extremes;
using vlx_scheduler::FactoredSource;

// A resolved term: a case, or a nested envelope of the same evaluation kind.
template <class Nested>
struct Src {
  // One of case_ref and nested is set, and schedule_place relies on it: without a case_ref it
  // dereferences nested unchecked.
  std::optional<CaseRef> case_ref;
  std::optional<Nested> nested;
  double cfmin = 0.0;
  // Read only when the envelope combines its terms; otherwise cfmin alone scales the term.
  double cfmax = 0.0;
};

// Resolves terms in declaration order and gives up on the first that fails, so a result holds one
// entry per term. The evaluator of nested envelopes is passed in, which lets the node and the bar
// evaluation share this code while each recurses into itself.
template <class Nested, class EvalNested>
std::optional<std::vector<Src<Nested>>> resolve_terms(const TypedEnvelope& envelope, const ResultDb& db,
                                                      const std::vector<TypedCombination>& combinations,
                                                      const std::vector<TypedEnvelope>& envelopes, uint64_t depth,
                                                      EvalNested&& eval_nested) {
  std::vector<Src<Nested>> out;
  out.reserve(envelope.terms.size());
  for (const TypedEnvTerm& t : envelope.terms) {
    Src<Nested> s;
    s.cfmin = t.cfmin;
    s.cfmax = t.cfmax;
    if (t.kind == ResultRefKind::Env) {
      // A combining envelope needs one vector per term to multiply by a factor range, whereas a
      // nested envelope offers a minimum and a maximum.
      if (envelope.comb) return std::nullopt;
      auto decl = std::find_if(envelopes.begin(), envelopes.end(), [&](const TypedEnvelope& e) { return e.id == t.id; });
      if (decl == envelopes.end()) return std::nullopt;
      // Evaluates the nested envelope for all its places before the outer one starts on any. The
      // raised depth is what ends a chain of envelopes that refer back to themselves, through the
      // limit checked on entry to the evaluators.
      auto nested = eval_nested(*decl, depth + 1);
      if (!nested) return std::nullopt;
      s.nested = std::move(*nested);
    } else {
      auto r = db.resolve_depth(t.kind, t.id, combinations, 0);
      if (!r) return std::nullopt;
      s.case_ref = std::move(*r);
    }
    out.push_back(std::move(s));
  }
  return out;
}

Vec6 scaled(double f, const Vec6& x) {
  Vec6 r{};
  for (size_t c = 0; c < 6; ++c) r[c] = f * x[c];
  return r;
}

// Schedules one place.  case_vec(case) gives a case's six values there and
// nested_vecs(nested) a nested envelope's (min, max) there; either may fail.
template <class Nested, class CaseVec, class NestedVecs>
std::optional<Extremes> schedule_place(bool comb, const std::vector<Src<Nested>>& srcs, size_t k, CaseVec&& case_vec,
                                       NestedVecs&& nested_vecs) {
  // An envelope without terms has no extreme to report, so the place fails, and with it the whole
  // evaluation.
  if (srcs.empty()) return std::nullopt;
  if (comb) {
    std::vector<FactoredSource> terms;
    terms.reserve(srcs.size());
    for (const Src<Nested>& s : srcs) {
      if (!s.case_ref) return std::nullopt;
      std::optional<Vec6> x = case_vec(s.case_ref->get());
      if (!x) return std::nullopt;
      // The vector goes in unscaled along with its factor range, since the factor is to be chosen
      // for each extreme, not fixed here.
      terms.push_back(FactoredSource{*x, s.cfmin, s.cfmax});
    }
    return vlx_scheduler::combine_extremes(terms, k);
  }
  std::vector<Vec6> candidates;
  // A nested envelope contributes two candidates, a case one.
  candidates.reserve(srcs.size() * 2);
  for (const Src<Nested>& s : srcs) {
    if (s.case_ref) {
      std::optional<Vec6> x = case_vec(s.case_ref->get());
      if (!x) return std::nullopt;
      candidates.push_back(scaled(s.cfmin, *x));
    } else {
      std::optional<std::pair<Vec6, Vec6>> mm = nested_vecs(*s.nested);
      if (!mm) return std::nullopt;
      // A negative cfmin swaps the roles of the two: -1 times a minimum of 2 and a maximum of 5
      // gives -2 and -5. Both therefore go in as plain candidates.
      candidates.push_back(scaled(s.cfmin, mm->first));
      candidates.push_back(scaled(s.cfmin, mm->second));
    }
  }
  return vlx_scheduler::candidate_extremes(candidates, k);
}

// Runs f(i) for every place into slot i; absent as soon as one place fails.
// Places run in blocks, `stop` asked between them on the calling thread.
template <class Entry, class F>
std::optional<std::vector<Entry>> evaluate_places(size_t n, F&& f, vlx_base::StopCheck& stop) {
  // Sets how often a stop request is noticed: 150 places run as blocks of 64, 64 and 22, with a
  // check before each.
  constexpr size_t kBlock = 64;
  std::vector<std::optional<Entry>> slots(n);
  std::atomic<bool> failed{false};
  for (size_t start = 0; start < n; start += kBlock) {
    // Stopping gives the same absent result as a failed place, so a caller that must tell them
    // apart has to ask `stop` itself.
    if (stop.requested()) return std::nullopt;
    // The tasks use `start`, `slots` and `failed` by reference, so this depends on parallel_for
    // returning only once they have finished. Each task writes only slot i, so the slots need no
    // lock.
    vlx_pool::parallel_for(std::min(kBlock, n - start), [&](size_t j) {
      const size_t i = start + j;
      // Relaxed order is enough because the flag only saves work and guards no data. A place
      // skipped here leaves its slot empty, which is harmless as the check after the block returns
      // before any slot is read.
      if (failed.load(std::memory_order_relaxed)) return;
      std::optional<Entry> e = f(i);
      if (!e) {
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      slots[i] = std::move(*e);
    });
    if (failed.load()) return std::nullopt;
  }
  std::vector<Entry> out;
  out.reserve(n);
  // No place failed, so every slot is filled and can be dereferenced. Entries come out in place
  // order, whatever order the tasks ran in.
  for (auto& s : slots) out.push_back(std::move(*s));
  return out;
}

}  // namespace

// Also false when a case or combination cannot be resolved. Nested envelopes are passed over
// because their own evaluation makes this check on their terms.
bool envelope_sources_admissible(const TypedEnvelope& envelope, const ResultDb& db,
                                 const std::vector<TypedCombination>& combinations) {
  for (const TypedEnvTerm& t : envelope.terms) {
    if (t.kind == ResultRefKind::Env) continue;
    auto r = db.resolve_depth(t.kind, t.id, combinations, 0);
    if (!r) return false;
    if (!r->get().non_superposable) continue;
    // An enveloped (non-superposable) state can only be taken as it is.
    if (envelope.comb || !(t.cfmin == 1.0)) return false;
  }
  return true;
}

// Checks the request, fixes the node order, resolves the terms and then schedules every node.
// Absent covers a wrong kind of privileged value, an unusable term, too deep a nesting, a failed
// place and a stop request alike.
std::optional<NodeEnvelope> eval_node_envelope_depth(const StaticResults& results, const TypedEnvelope& envelope,
                                                     const ResultDb& db,
                                                     const std::vector<TypedCombination>& combinations,
                                                     const std::vector<TypedEnvelope>& envelopes, uint64_t depth,
                                                     vlx_base::StopCheck& stop) {
  if (depth > kResolveDepthLimit) return std::nullopt;
  if (!envelope.privileged) return std::nullopt;
  bool reactions = false;
  uint64_t dof = 0;
  if (auto d = std::get_if<PrivDepla>(&*envelope.privileged)) {
    dof = d->dof;
  } else if (auto r = std::get_if<PrivReaction>(&*envelope.privileged)) {
    dof = r->dof;
    reactions = true;
  } else {
    return std::nullopt;
  }
  // dof selects one of the six values of a node vector, so 0 to 5 are the valid choices.
  if (dof > 5) return std::nullopt;
  if (!envelope_sources_admissible(envelope, db, combinations)) return std::nullopt;

  NodeEnvelope out;
  out.privileged = *envelope.privileged;
  out.id = envelope.id;
  // Without nodes the answer is a valid envelope with no entries, given before any nested envelope
  // is evaluated.
  if (results.node_index.empty()) return out;

  // Node order is position order; the id breaks a (malformed) position tie so
  // that the hash map's iteration order never shows.
  std::vector<std::pair<int64_t, size_t>> nodes(results.node_index.begin(), results.node_index.end());
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });

  auto srcs = resolve_terms<NodeEnvelope>(envelope, db, combinations, envelopes, depth,
                                          [&](const TypedEnvelope& nested, uint64_t d) {
                                            return eval_node_envelope_depth(results, nested, db, combinations,
                                                                            envelopes, d, stop);
                                          });
  if (!srcs) return std::nullopt;

  auto entries = evaluate_places<NodeEnvelopeEntry>(nodes.size(), [&](size_t i) -> std::optional<NodeEnvelopeEntry> {
    const auto [node_id, p] = nodes[i];
    auto case_vec = [&, p = p](const CaseResult& c) -> std::optional<Vec6> {
      const std::vector<double>& v = reactions ? c.reactions : c.u_full;
      Vec6 x{};
      for (size_t k = 0; k < 6; ++k) {
        const size_t at = 6 * p + k;
        // A value beyond the end of the stored vector counts as zero instead of failing the node.
        // The layout is six per node, so position 3 and k = 2 read index 20.
        x[k] = at < v.size() ? v[at] : 0.0;
      }
      return x;
    };
    // A nested envelope is evaluated on the same results, so its entries
    // follow the same node list: place i is entry i, no search needed.
    auto nested_vecs = [&, node_id = node_id](const NodeEnvelope& n) -> std::optional<std::pair<Vec6, Vec6>> {
      // The id comparison confirms that entry i really belongs to this node, and a mismatch fails
      // the evaluation instead of mixing two nodes.
      if (i >= n.entries.size() || n.entries[i].node != node_id) return std::nullopt;
      return std::pair<Vec6, Vec6>{n.entries[i].min, n.entries[i].max};
    };
    auto ex = schedule_place(envelope.comb, *srcs, static_cast<size_t>(dof), case_vec, nested_vecs);
    if (!ex) return std::nullopt;
    // Initialised by position: minimum, maximum, node id. Each extreme keeps all six values, not
    // just component dof.
    return NodeEnvelopeEntry{ex->min.values, ex->max.values, node_id};
  }, stop);
  if (!entries) return std::nullopt;
  out.entries = std::move(*entries);
  return out;
}

// Follows the same steps as the node evaluation, with bars as places and two schedules per bar.
// Results without any case are absent, while a first case without bars gives an envelope with no
// entries.
std::optional<EffortEnvelope> eval_effort_envelope_depth(const StaticResults& results, const TypedEnvelope& envelope,
                                                         const ResultDb& db,
                                                         const std::vector<TypedCombination>& combinations,
                                                         const std::vector<TypedEnvelope>& envelopes, uint64_t depth,
                                                         vlx_base::StopCheck& stop) {
  if (depth > kResolveDepthLimit) return std::nullopt;
  if (!envelope.privileged) return std::nullopt;
  auto eff = std::get_if<PrivEffort>(&*envelope.privileged);
  if (!eff) return std::nullopt;
  const uint8_t component = eff->component;
  if (!envelope_sources_admissible(envelope, db, combinations)) return std::nullopt;
  if (results.cases.empty()) return std::nullopt;

  EffortEnvelope out;
  out.id = envelope.id;
  out.component = component;
  const BarResults& bars0 = results.cases.front().bar_forces;
  if (bars0.empty()) return out;

  auto srcs = resolve_terms<EffortEnvelope>(envelope, db, combinations, envelopes, depth,
                                            [&](const TypedEnvelope& nested, uint64_t d) {
                                              return eval_effort_envelope_depth(results, nested, db, combinations,
                                                                                envelopes, d, stop);
                                            });
  if (!srcs) return std::nullopt;

  auto entries = evaluate_places<EffortEnvelopeEntry>(bars0.size(), [&](size_t b) -> std::optional<EffortEnvelopeEntry> {
    // The ends are scheduled independently, so the terms behind the extreme at the origin may
    // differ from those at the extremity.
    std::optional<Extremes> ends[2];
    for (int end = 0; end < 2; ++end) {
      auto case_vec = [&](const CaseResult& c) -> std::optional<Vec6> {
        // Bars are matched by position in the list of the first case, and a case with a shorter
        // list fails the evaluation.
        if (c.bar_forces.size() < b + 1) return std::nullopt;
        return end_internal_forces(c.bar_forces.f_local(b), static_cast<size_t>(end));
      };
      auto nested_vecs = [&](const EffortEnvelope& n) -> std::optional<std::pair<Vec6, Vec6>> {
        if (b >= n.entries.size()) return std::nullopt;
        const EffortEnvelopeEntry& e = n.entries[b];
        // End 0 must read the origin pair and end 1 the extremity pair, the same numbering that
        // end_internal_forces receives above.
        return end == 0 ? std::pair<Vec6, Vec6>{e.min_origin, e.max_origin}
                        : std::pair<Vec6, Vec6>{e.min_extremity, e.max_extremity};
      };
      ends[end] = schedule_place(envelope.comb, *srcs, component, case_vec, nested_vecs);
      if (!ends[end]) return std::nullopt;
    }
    // Initialised by position: both minima, then both maxima, origin before extremity each time,
    // and the bar id last.
    return EffortEnvelopeEntry{ends[0]->min.values, ends[1]->min.values, ends[0]->max.values, ends[1]->max.values,
                               bars0[b].bar};
  }, stop);
  if (!entries) return std::nullopt;
  out.entries = std::move(*entries);
  return out;
}

namespace {

// Indexed by component, so the order must match that of the node vectors. The names serve
// displacement and reaction envelopes alike.
const char* const kNodeComponents[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
const char* const kForces[6] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};

// Gives the lowest component that is infinite or NaN, or nothing when all six are finite.
std::optional<size_t> non_finite_in(const Vec6& v) {
  for (size_t k = 0; k < 6; ++k)
    if (!std::isfinite(v[k])) return k;
  return std::nullopt;
}

}  // namespace

// Reports only the first bad value, going through the entries in order and taking the minimum
// before the maximum. The text names node, side and component and ends with the value itself, as
// in "node 12, max dz (...)".
std::optional<std::string> envelope_overflow(const NodeEnvelope& envelope) {
  for (const NodeEnvelopeEntry& e : envelope.entries)
    for (const auto& [side, v] : {std::pair{"min", &e.min}, std::pair{"max", &e.max}})
      if (auto k = non_finite_in(*v))
        return vlx_text::format("node {}, {} {} ({})", e.node, side, kNodeComponents[*k], (*v)[*k]);
  return std::nullopt;
}

// For each bar both minima are searched before the maxima, so an entry with several bad values is
// reported by the earliest in that order.
std::optional<std::string> envelope_overflow(const EffortEnvelope& envelope) {
  for (const EffortEnvelopeEntry& e : envelope.entries)
    for (const auto& [side, v] : {std::pair{"min at the origin", &e.min_origin},
                                  std::pair{"min at the extremity", &e.min_extremity},
                                  std::pair{"max at the origin", &e.max_origin},
                                  std::pair{"max at the extremity", &e.max_extremity}})
      if (auto k = non_finite_in(*v))
        return vlx_text::format("bar {}, {} {} ({})", e.bar, side, kForces[*k], (*v)[*k]);
  return std::nullopt;
}

}  // namespace vlx_analysis::statics
