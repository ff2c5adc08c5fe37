// One friction profile per tendon over several bars: the per-bar calls of
// one tendon are gathered before the run so that the first bar tensioned
// already loses what the whole tendon's draw-in gives at its abscissa.  The
// plan of a run: each stressing operation's order, the shares of its calls,
// and the tendons and strand it leaves open.
#include "analysis/phasing/tendon_groups.hpp"

#include <algorithm>
#include <numeric>

#include "analysis/phasing/tendon_calls.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

namespace tendon_calls {
namespace {

TendonPlan plan_in_order(std::span<const PhaseEvent> events, std::span<const OpenTendon> open_before,
                         const TendonBarLookup& bars, const std::optional<OpenStrand>& strand_before) {
  TendonPlan plan;
  auto& out = plan.shares;
  out.resize(events.size());
  // The last tendon the run before left open, which this run's first call
  // must not go on with.
  const OpenTendon* before = open_before.empty() ? nullptr : &open_before.back();
  // The events of operations whose calls are gathered whatever their order.
  std::vector<bool> gathered(events.size(), false);
  for (size_t i = 0; i < events.size();) {
    if (!std::holds_alternative<events::PrestressLosses>(events[i])) {
      ++i;
      continue;
    }
    const Operation op = operation_at(events, i);
    if (op.single) std::fill(gathered.begin() + static_cast<std::ptrdiff_t>(i),
                             gathered.begin() + static_cast<std::ptrdiff_t>(op.stop), true);
    i = op.stop;
  }
  // The tendons of the operation so far, the current one aside, that a later
  // call of it could still go on with: the tendons the run before left open
  // until this run's first operation ends, and, in an operation whose calls
  // are gathered, those it closed.
  std::vector<OpenTendon> held(open_before.begin(), open_before.end());
  std::vector<Call> tendon;
  std::vector<size_t> saves;  // save points since the tendon's last call
  // The tendon the run before left open, as a call of no event of this one.
  const Call previous{0, 0, before ? &before->tendon : nullptr, before ? &before->losses : nullptr,
                      before ? before->p0 : 0.0};
  bool previous_open = before != nullptr;
  // A call that repeats the one before it (same inputs, bar and s) starts a
  // second tendon beside the first; should the next call go on with it, the
  // calls of the two alternate and which tendon each belongs to is lost.
  std::optional<Call> repeats;
  // A tendon's calls go on over bars while those before leave room for it
  // (`goes_on_past`): a call on a bar beyond them starts another one.  A bar
  // whose length is not known counts for nothing.
  double covered = 0.0;
  std::vector<int64_t> covered_bars;
  const auto bar_length = [&](int64_t bar) {
    if (!bars) return 0.0;
    const auto b = bars(bar);
    return b && std::isfinite(b->length) && b->length > 0.0 ? b->length : 0.0;
  };
  const auto within = [&](double before, const std::vector<int64_t>& on, const Call& c) {
    const bool new_bar = std::find(on.begin(), on.end(), c.tendon->bar) == on.end();
    return !new_bar || on.empty() || goes_on_past(bar_length(on.front()), before, *c.losses->tendon_length,
                                                            lookup_tol(bars, c.tendon->bar));
  };
  // Past its length, the bars between its end bars must lie wholly on it
  // (`bars_between_hold`): a call that would leave one of them short is not
  // this tendon's.  It begins the next tendon where the call after it turns
  // back (that tendon written from its far end towards the jack, or from the
  // jack at the far end of the girder); where s runs on past it, the calls
  // are cut as by the tendon's length, and read so from either end.
  const auto keeps_bars_whole = [&](const Call& c) {
    std::vector<ChainCall> chain;
    for (const Call& x : tendon) chain.push_back({x.losses->s, x.tendon->bar, bar_length(x.tendon->bar)});
    chain.push_back({c.losses->s, c.tendon->bar, bar_length(c.tendon->bar)});
    return bars_between_hold(chain, *c.losses->tendon_length, lookup_tol(bars, c.tendon->bar));
  };
  // Calls that would go on with one tendon but for its length, cut so into
  // several, or into none: the bars of the whole run of them, where the
  // cuts fall, and the run's first call.  Read from the run's other end the
  // cuts must fall at the same bars, or which bars are whose follows the
  // order of the calls.
  std::vector<double> run_bars;
  std::vector<size_t> run_cuts;
  std::optional<Call> run_head;
  const auto cut_by_length = [&] {
    if (run_cuts.empty()) {
      run_bars.clear();
      run_head = tendon.front();
    }
    for (int64_t b : covered_bars) run_bars.push_back(bar_length(b));
    run_cuts.push_back(run_bars.size());
  };
  // The run ends with the tendon now closed: the refusal when its cuts
  // depend on the end it is read from.
  const auto end_of_run = [&]() -> std::optional<std::string> {
    if (tendon.empty()) return std::nullopt;
    if (run_cuts.empty()) {
      run_bars.clear();
      run_head = tendon.front();
    }
    for (int64_t b : covered_bars) run_bars.push_back(bar_length(b));
    const double length = *run_head->losses->tendon_length;
    std::vector<size_t> back;
    double on = 0.0, head = 0.0;
    bool fresh = true;
    for (size_t j = run_bars.size(); j-- > 0;) {
      if (!fresh && !goes_on_past(head, on, length, lookup_tol(bars, run_head->tendon->bar))) {
        back.push_back(j + 1);
        fresh = true;
        on = 0.0;
      }
      if (fresh) head = run_bars[j];
      fresh = false;
      on += run_bars[j];
    }
    std::reverse(back.begin(), back.end());
    const bool alike = back == run_cuts;
    double total = 0.0;
    for (double x : run_bars) total += x;
    const size_t n = run_bars.size();
    run_bars.clear();
    run_cuts.clear();
    if (alike) return std::nullopt;
    return vlx_text::format(
        "phasage PrestressLosses tendon on bar {}: the calls from s = {} on bar {} have the inputs of one tendon "
        "over several bars and run over {} bars, {} long in all against its tendon_length {}: where one tendon ends "
        "and the next begins is not the same read from either end of them, so which bars are whose is not known: "
        "put nodes at the anchors",
        run_head->tendon->bar, run_head->losses->s, run_head->tendon->bar, n, total, length);
  };
  const auto refuse_run = [&] {
    auto refused = end_of_run();
    if (refused) out[run_head->event][run_head->pair].refusal = std::move(refused);
    return refused.has_value();
  };
  const auto join = [&](const Call& c) {
    if (std::find(covered_bars.begin(), covered_bars.end(), c.tendon->bar) == covered_bars.end()) {
      covered_bars.push_back(c.tendon->bar);
      covered += bar_length(c.tendon->bar);
    }
    tendon.push_back(c);
  };
  const auto close = [&] {
    if (!tendon.empty() && gathered[tendon.back().event])
      held.push_back(OpenTendon{*tendon.back().tendon, *tendon.back().losses, tendon.back().p0,
                                direction_of(tendon), {}});
    share_out(tendon, out, bars);
    tendon.clear();
    covered = 0.0;
    covered_bars.clear();
    saves.clear();
    previous_open = false;
    repeats.reset();
  };
  for (size_t i = 0; i < events.size(); ++i) {
    // A state recorded between two calls changes nothing; a save point there
    // could not resume, its suffix holding only part of the tendon.
    if (std::holds_alternative<events::Etat>(events[i])) continue;
    if (const auto* sv = std::get_if<events::Sauver>(&events[i])) {
      for (const OpenTendon& o : held) {
        plan.open_at_save.emplace_back(i, o);
        plan.open_at_save.back().second.saved_at = sv->label;
      }
      if (!tendon.empty()) {
        saves.push_back(i);
        plan.open_at_save.emplace_back(i, OpenTendon{*tendon.back().tendon, *tendon.back().losses,
                                                     tendon.back().p0, direction_of(tendon), sv->label});
      }
      continue;
    }
    const auto* e = std::get_if<events::PrestressLosses>(&events[i]);
    if (!e) {
      if (refuse_run()) return plan;
      close();
      held.clear();
      continue;
    }
    out[i].resize(e->tendons.size());
    for (size_t j = 0; j < e->tendons.size(); ++j) {
      const auto& [t, l] = e->tendons[j];
      const Call c{i, j, &t, &l, l.p0 > 0.0 ? l.p0 : t.force};
      if (!gathered[i]) held.clear();
      if (previous_open) {
        previous_open = false;
        // A call too near the open tendon's last one to leave its bar whole
        // begins the next tendon where the call after it turns back (as
        // `keeps_bars_whole` reads it in one run).
        const auto begins_anew = [&] {
          return nearer_than_half(previous, bar_length(previous.tendon->bar), c, lookup_tol(bars, t.bar)) &&
                 next_turns_back(c, call_after(events, i, j), before->direction);
        };
        if (joinable(c) && same_tendon(previous, c, before->direction) &&
            within(bar_length(previous.tendon->bar), {previous.tendon->bar}, c) && !begins_anew()) {
          out[i][j].refusal = open_tendon_refusal(t.bar, *before);
          return plan;
        }
      }
      bool runs_on = !tendon.empty() && joinable(c) && same_tendon(tendon.back(), c, direction_of(tendon));
      bool goes_on = runs_on && within(covered, covered_bars, c);
      if (goes_on && !keeps_bars_whole(c)) {
        goes_on = false;
        if (next_turns_back(c, call_after(events, i, j), direction_of(tendon))) runs_on = false;
      }
      if (runs_on && goes_on) {
        for (size_t k : saves)
          out[k] = {TendonShare{std::nullopt,
                                vlx_text::format("phasage SAUVER '{}' lies between the calls of the tendon over "
                                                 "several bars that runs on bars {} and {}: a run resumed from it "
                                                 "would not know the tendon's first bars (save before or after "
                                                 "the whole tendon)",
                                                 std::get<events::Sauver>(events[k]).label, tendon.back().tendon->bar,
                                                 t.bar),
                                0, {}, false, {}, {}, {}}};
        if (repeats) {
          const Call& first = tendon.front();
          out[first.event][first.pair].refusal = vlx_text::format(
              "phasage PrestressLosses tendon on bar {}: the calls of two tendons over several bars alternate (s = {} "
              "twice on bar {} with the same inputs, then s = {} on bar {}): give each tendon's calls one after the "
              "other",
              first.tendon->bar, first.losses->s, first.tendon->bar, l.s, t.bar);
          return plan;
        }
        saves.clear();
        join(c);
        continue;
      }
      // Only a tendon of one call so far can have a twin alternating with it.
      const std::optional<Call> last = tendon.size() == 1 ? std::optional<Call>(tendon.back()) : std::nullopt;
      if (runs_on)
        cut_by_length();
      else if (refuse_run())
        return plan;
      close();
      if (joinable(c)) {
        if (last && same_inputs(*last, c) && last->losses->s == l.s && last->tendon->bar == t.bar) repeats = last;
        join(c);
      }
    }
  }
  // Nothing but states and save points in this run: the tendons the run
  // before left open.
  plan.open = held;
  if (!tendon.empty())
    plan.open.push_back(
        OpenTendon{*tendon.back().tendon, *tendon.back().losses, tendon.back().p0, direction_of(tendon), {}});
  if (refuse_run()) return plan;
  close();
  alone_out(events, bars, out);
  plan.open_strand = strand_pieces(events, bars, strand_before, out, plan.open_strand_at_save);
  return plan;
}

}  // namespace
}  // namespace tendon_calls

TendonPlan tendon_shares(std::span<const PhaseEvent> events, std::span<const OpenTendon> before,
                         const TendonBarLookup& bars, const std::optional<OpenStrand>& strand_before) {
  std::vector<size_t> order(events.size());
  std::iota(order.begin(), order.end(), size_t{0});
  for (size_t i = 0; i < events.size();) {
    if (!std::holds_alternative<events::PrestressLosses>(events[i])) {
      ++i;
      continue;
    }
    // One operation; one with several calls in an event keeps its order.
    // The first, when nothing but states and save points come before it,
    // goes on from what the run before left open.
    const tendon_calls::Operation op = tendon_calls::operation_at(events, i);
    const bool first = std::all_of(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(i), tendon_calls::is_marker);
    if (op.single)
      if (auto refusal = tendon_calls::operation_order(events, i, op.end, bars, order, first ? before : std::span<const OpenTendon>{},
                                         first ? strand_before : std::optional<OpenStrand>{})) {
        TendonPlan plan;
        plan.shares.resize(events.size());
        auto& at = plan.shares[refusal->first];
        at.resize(std::holds_alternative<events::PrestressLosses>(events[refusal->first])
                      ? std::get<events::PrestressLosses>(events[refusal->first]).tendons.size()
                      : 1);
        at.front().refusal = std::move(refusal->second);
        return plan;
      }
    i = op.stop;
  }
  bool identity = true;
  for (size_t k = 0; k < order.size() && identity; ++k) identity = order[k] == k;
  if (identity) return tendon_calls::plan_in_order(events, before, bars, strand_before);
  // The events in the run's order; the plan comes back in the timeline's.
  std::vector<PhaseEvent> ordered;
  ordered.reserve(events.size());
  for (size_t k : order) ordered.push_back(events[k]);
  TendonPlan run = tendon_calls::plan_in_order(ordered, before, bars, strand_before);
  TendonPlan plan;
  plan.shares.resize(events.size());
  for (size_t k = 0; k < order.size(); ++k) plan.shares[order[k]] = std::move(run.shares[k]);
  plan.open = std::move(run.open);
  plan.open_strand = std::move(run.open_strand);
  plan.open_at_save = std::move(run.open_at_save);
  plan.open_strand_at_save = std::move(run.open_strand_at_save);
  for (auto& [k, o] : plan.open_at_save) k = order[k];
  for (auto& [k, o] : plan.open_strand_at_save) k = order[k];
  plan.order = std::move(order);
  return plan;
}

}  // namespace vlx_analysis::phasing
