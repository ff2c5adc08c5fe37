// Arithmetic of full-layout cases: sums, scaling and the bookkeeping of the
// rigidities each bar's values along the bar are read with.
#include "analysis/statics/case_arithmetic.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "elements/force_flow.hpp"

namespace vlx_analysis::statics {

namespace {

bool any_nonzero(const std::array<double, 12>& f) {
  for (double v : f)
    if (!(v == 0.0)) return true;  // NaN counts as non-zero
  return false;
}

// Whether the values along bar b of `r` (read with the constants c it holds)
// would change if it were read with the constants `other`: span loads and
// span actions are divided by the rigidities, and end shears by the shear
// rigidities when these differ.
bool bound_to(const CaseResult& r, size_t b, const BarConstants& c, const BarConstants& other) {
  if (r.bar_forces.has_span_load(b) || r.spans.find(b)) return true;
  if (c.gasy == other.gasy && c.gasz == other.gasz) return false;
  return any_nonzero(r.bar_forces.f_local(b));
}

// The bar data of two span entries, their actions aside.
bool same_bar_data(const SpanBar& a, const SpanBar& b) {
  return a.ea == b.ea && a.gj == b.gj && a.e == b.e && a.g == b.g && a.varying == b.varying && a.bed == b.bed;
}

void mark_ends_only(CaseResult& c, size_t b) {
  auto it = std::lower_bound(c.ends_only.begin(), c.ends_only.end(), b);
  if (it == c.ends_only.end() || *it != b) c.ends_only.insert(it, b);
}

bool is_ends_only(const CaseResult& c, size_t b) {
  return std::binary_search(c.ends_only.begin(), c.ends_only.end(), b);
}

}  // namespace

bool same_rigidities(const BarConstants& a, const BarConstants& b) {
  return a.ea == b.ea && a.eiy == b.eiy && a.eiz == b.eiz && a.gasy == b.gasy && a.gasz == b.gasz;
}

void add_nodal(CaseResult& target, const CaseResult& part) {
  const size_t nu = std::min(target.u_full.size(), part.u_full.size());
  for (size_t i = 0; i < nu; ++i) target.u_full[i] += part.u_full[i];
  const size_t nr = std::min(target.reactions.size(), part.reactions.size());
  for (size_t i = 0; i < nr; ++i) target.reactions[i] += part.reactions[i];
}

void add_bar(CaseResult& t, size_t p, const CaseResult& inc, size_t k, MovedSpans& moved) {
  BarResults& tb = t.bar_forces;
  const BarResults& ib = inc.bar_forces;
  const BarConstants& ci = ib.constants(k);
  const BarConstants& ct = tb.constants(p);
  if (!same_rigidities(ci, ct)) {
    if (!bound_to(t, p, ct, ci)) {
      BarConstants c = ci;
      c.bar = ct.bar;
      c.length = ct.length;
      tb.set_constants(p, c);
    } else if (bound_to(inc, k, ci, ct)) {
      mark_ends_only(t, p);
    }
  }
  auto& of = tb.f_local(p);
  auto& od = tb.d_local(p);
  const auto& wf = ib.f_local(k);
  const auto& wd = ib.d_local(k);
  for (size_t j = 0; j < 12; ++j) {
    of[j] += wf[j];
    od[j] += wd[j];
  }
  if (ib.has_span_load(k)) {
    auto sum = tb.span_load(p);
    const auto add = ib.span_load(k);
    for (size_t j = 0; j < 9; ++j) sum[j] += add[j];
    tb.set_span_load(p, sum);
  }
  if (const SpanBar* span = inc.spans.find(k, moved.next)) moved.entries.emplace_back(p, span);
  if (!inc.ends_only.empty() && is_ends_only(inc, k)) mark_ends_only(t, p);
}

bool flows_in_one_plane(const double* cx, const double* ca) {
  if (cx[0] == 0.0 || ca[0] == 0.0) return false;
  const double rx[2] = {cx[1] / cx[0], cx[2] / cx[0]}, ra[2] = {ca[1] / ca[0], ca[2] / ca[0]};
  for (int k = 0; k < 2; ++k)
    if (std::abs(rx[k] - ra[k]) > 1e-14 * (std::abs(rx[k]) + std::abs(ra[k]))) return false;
  return true;
}

namespace {

// Deletes the flows join_flows makes: its mark on a record it made as a
// modifiable object, which it may sum into in place while it holds the only
// reference to it.
struct JoinedFlowDelete {
  void operator()(const vlx_elements::ForceFlow* f) const { delete f; }
};

}  // namespace

bool join_flows(SpanAction& x, const SpanAction& a) {
  if (x.kind != a.kind || !x.flow || !a.flow || !flows_in_one_plane(x.c.data(), a.c.data())) return false;
  if (!vlx_elements::summable(*x.flow, *a.flow)) return false;
  const double rx[2] = {x.c[1] / x.c[0], x.c[2] / x.c[0]};
  // A sum of many increments sums into the record it made the step before,
  // the same numbers without a new record each time.
  const bool mine = x.flow.use_count() == 1 && std::get_deleter<JoinedFlowDelete>(x.flow) != nullptr;
  if (!mine || !vlx_elements::resum_flow_in_place(const_cast<vlx_elements::ForceFlow&>(*x.flow), x.c[0], *a.flow,
                                                  a.c[0]))
    x.flow = std::shared_ptr<const vlx_elements::ForceFlow>(
        new vlx_elements::ForceFlow(vlx_elements::summed_flows(*x.flow, x.c[0], *a.flow, a.c[0])), JoinedFlowDelete{});
  x.c[0] = 1.0;
  x.c[1] = rx[0];
  x.c[2] = rx[1];
  return true;
}

namespace {

// Adds action a into a bar's list: into the action of the same kind over the
// same stretch (following the same pressure) when there is one (every action
// is linear in its coefficients), else at the end.  A state summed from many increments thus
// keeps one action per kind and stretch of a bar, however many increments
// (creep steps, losses) it adds.
void add_action(std::vector<SpanAction>& actions, const SpanAction& a) {
  for (SpanAction& x : actions)
    if (x.same_shape(a)) {
      for (size_t k = 0; k < x.c.size(); ++k) x.c[k] += a.c[k];
      return;
    }
  if (a.kind == SpanAction::Kind::Flow || a.kind == SpanAction::Kind::FlowStrain ||
      a.kind == SpanAction::Kind::FlowRigidityStrain)
    for (SpanAction& x : actions)
      if (join_flows(x, a)) return;
  actions.push_back(a);
}

// Adds every action of `from` into `actions` as `add_action` does, one after
// the other.  A bar carrying many stretches (a strand's force read along it)
// finds each stretch by its kind and ends instead of by a walk of the list.
void add_actions(std::vector<SpanAction>& actions, const std::vector<SpanAction>& from) {
  if (from.size() < 16) {
    for (const SpanAction& a : from) add_action(actions, a);
    return;
  }
  // An open-addressed table of the first action of each shape that follows
  // no pressure nor force flow (positions into `actions`), sized for what the merge can add:
  // no allocation per entry.
  // The bits of an abscissa mixed through (a finalizer of splitmix64): the
  // abscissae of a bar cut in equal parts differ in their high bits alone,
  // and the table reads the low ones.
  const auto mix = [](uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  };
  const auto hash = [&mix](const SpanAction& a) {
    const auto h = [](double x) { return std::bit_cast<uint64_t>(x == 0.0 ? 0.0 : x); };
    return static_cast<size_t>(mix(h(a.lo) ^ mix(h(a.hi) + static_cast<uint64_t>(a.kind))));
  };
  const auto same = [](const SpanAction& x, const SpanAction& a) {
    return x.kind == a.kind && x.lo == a.lo && x.hi == a.hi;
  };
  constexpr size_t kEmpty = std::numeric_limits<size_t>::max();
  const size_t mask = std::bit_ceil(2 * (actions.size() + from.size())) - 1;
  std::vector<size_t> slots(mask + 1, kEmpty);
  // The slot of a's shape: the one that holds it, or the empty one where it
  // would go.
  const auto slot_of = [&](const SpanAction& a) {
    size_t s = hash(a) & mask;
    while (slots[s] != kEmpty && !same(actions[slots[s]], a)) s = (s + 1) & mask;
    return s;
  };
  for (size_t i = 0; i < actions.size(); ++i) {
    if (actions[i].pressure || actions[i].flow) continue;
    const size_t s = slot_of(actions[i]);
    if (slots[s] == kEmpty) slots[s] = i;
  }
  for (const SpanAction& a : from) {
    if (a.pressure || a.flow) {
      add_action(actions, a);
      continue;
    }
    const size_t s = slot_of(a);
    if (slots[s] == kEmpty) {
      slots[s] = actions.size();
      actions.push_back(a);
      continue;
    }
    SpanAction& x = actions[slots[s]];
    for (size_t k = 0; k < x.c.size(); ++k) x.c[k] += a.c[k];
  }
}

}  // namespace

void merge_spans(CaseResult& t, MovedSpans& moved) {
  auto& in = moved.entries;
  if (in.empty()) return;
  const auto by_position = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(in.begin(), in.end(), by_position)) std::stable_sort(in.begin(), in.end(), by_position);
  std::vector<SpanBar>& dst = t.spans.bars;
  // Bars already there take their actions in place, in one walk of both
  // ascending lists; the others are counted.
  size_t fresh = 0;
  for (size_t i = 0, j = 0; j < in.size(); ++j) {
    const auto& [p, span] = in[j];
    while (i < dst.size() && dst[i].bar < p) ++i;
    if (i == dst.size() || dst[i].bar != p) {
      ++fresh;
      continue;
    }
    if (!same_bar_data(dst[i], *span)) mark_ends_only(t, p);
    add_actions(dst[i].actions, span->actions);
  }
  if (fresh == 0) return;
  // Bars new to t: one merge pass that moves t's entries and copies the new
  // ones, a repeated position joining the entry just made.
  std::vector<SpanBar> merged;
  merged.reserve(dst.size() + fresh);
  size_t i = 0;
  for (const auto& [p, span] : in) {
    while (i < dst.size() && dst[i].bar < p) merged.push_back(std::move(dst[i++]));
    if (i < dst.size() && dst[i].bar == p) continue;  // joined above
    if (!merged.empty() && merged.back().bar == p) {
      if (!same_bar_data(merged.back(), *span)) mark_ends_only(t, p);
      add_actions(merged.back().actions, span->actions);
      continue;
    }
    SpanBar b = *span;
    b.bar = p;
    b.actions.clear();
    add_actions(b.actions, span->actions);
    merged.push_back(std::move(b));
  }
  while (i < dst.size()) merged.push_back(std::move(dst[i++]));
  dst = std::move(merged);
}

void accumulate(CaseResult& acc, const CaseResult& inc) {
  if (&acc == &inc) {
    // The span entries are read from the increment while the target changes.
    const CaseResult copy = inc;
    return accumulate(acc, copy);
  }
  add_nodal(acc, inc);
  const size_t nb = std::min(acc.bar_forces.size(), inc.bar_forces.size());
  MovedSpans moved;
  for (size_t b = 0; b < nb; ++b) add_bar(acc, b, inc, b, moved);
  merge_spans(acc, moved);
}

void add_along_bars(CaseResult& out, const CaseResult& part, double a) {
  const size_t nb = std::min(out.bar_forces.size(), part.bar_forces.size());
  for (const auto& [b, load] : part.bar_forces.span_loads()) {
    if (b >= nb) break;
    auto sum = out.bar_forces.span_load(b);
    for (size_t j = 0; j < 9; ++j) sum[j] = sum[j] + a * load[j];
    out.bar_forces.set_span_load(b, sum);
  }
  add_scaled(out.spans, part.spans, a);
  for (size_t b : part.ends_only)
    if (b < nb) mark_ends_only(out, b);
  for (size_t b = 0; b < nb; ++b) {
    const BarConstants& co = out.bar_forces.constants(b);
    const BarConstants& cp = part.bar_forces.constants(b);
    if (same_rigidities(co, cp)) continue;
    if (bound_to(part, b, cp, co)) mark_ends_only(out, b);
  }
}

void add_case_by_id(CaseResult& target, const CaseResult& w, const std::unordered_map<int64_t, size_t>& bar_pos) {
  if (&target == &w) {
    const CaseResult copy = w;
    return add_case_by_id(target, copy, bar_pos);
  }
  add_nodal(target, w);
  MovedSpans moved;
  for (size_t k = 0; k < w.bar_forces.size(); ++k) {
    auto it = bar_pos.find(w.bar_forces.bar(k));
    if (it == bar_pos.end() || it->second >= target.bar_forces.size()) continue;
    add_bar(target, it->second, w, k, moved);
  }
  merge_spans(target, moved);
}

void clear_bar(CaseResult& c, size_t b) {
  c.bar_forces.f_local(b).fill(0.0);
  c.bar_forces.d_local(b).fill(0.0);
  c.bar_forces.set_span_load(b, BarResults::SpanLoad{});
  std::erase_if(c.spans.bars, [b](const SpanBar& s) { return s.bar == b; });
  std::erase(c.ends_only, b);
}

void scale_case(CaseResult& c, double x) {
  for (double& v : c.u_full) v *= x;
  for (double& v : c.reactions) v *= x;
  for (size_t b = 0; b < c.bar_forces.size(); ++b)
    for (size_t k = 0; k < 12; ++k) {
      c.bar_forces.f_local(b)[k] *= x;
      c.bar_forces.d_local(b)[k] *= x;
    }
  for (const auto& [b, load] : std::vector(c.bar_forces.span_loads())) {
    auto s = load;
    for (double& v : s) v *= x;
    c.bar_forces.set_span_load(b, s);
  }
  SpanActions scaled;
  add_scaled(scaled, c.spans, x);
  c.spans = std::move(scaled);
}

}  // namespace vlx_analysis::statics
