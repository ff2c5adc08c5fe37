// The calls of one stressing operation gathered into the tendons and
// strands they stress, whatever the order they are written in, and the run's
// order of them; or the refusal of calls whose grouping is not known.
#include <algorithm>
#include <cmath>

#include "analysis/phasing/tendon_calls.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing::tendon_calls {


// The calls of one stressing operation (events lo..hi, each PrestressLosses
// event holding one call) gathered into what they stress: the calls of one
// post-tensioned tendon over several bars, by its inputs and the way its s
// runs, over the bar next to its last one (where two tendons with the same
// inputs could take a call, the one that passes where it does); the pieces of one
// pre-tensioned strand drawn bar by bar, as the chain they form, however
// they are written; every other call on its own.  Each stands in the run at
// its first call, its calls together: one tendon's pieces are stressed
// together whatever calls of other tendons are written between them, and
// two tendons take their sequential losses in the order they were begun.
// `order` (event indices in run order) gets the operation's place; a
// refusal names the event it stops.  `open` / `open_strand`: the tendons and
// the strand the run before left open, when the operation begins the run: a
// call gathered into one of them is refused, as the one run refuses the save
// point between them (a strand's piece going on at its last end without a
// save point is the next run's to take on).
std::optional<std::pair<size_t, std::string>> operation_order(std::span<const PhaseEvent> events, size_t lo,
                                                              size_t hi, const TendonBarLookup& bars,
                                                              std::vector<size_t>& order,
                                                              std::span<const OpenTendon> open,
                                                              const std::optional<OpenStrand>& open_strand) {
  enum class Kind { Single, Tendon, Strand };
  struct Group {
    Kind kind = Kind::Single;
    std::vector<size_t> ev;  // a tendon's calls in their order, a strand's pieces along it
    int dir = 0;
    std::vector<TendonBar> on;   // a strand's bars along it
    std::vector<int64_t> joints;  // the nodes its consecutive pieces share
    size_t id = 0;
    // The tendon of one call whose call this tendon's first call repeats
    // (bar and s), the call just before it: a twin begun beside it.
    std::optional<size_t> twin_of;
    // A tendon the run before left open, its last call standing for it (no
    // call of this run is ever added to it).
    const OpenTendon* was_open = nullptr;
    size_t first() const { return *std::min_element(ev.begin(), ev.end()); }
  };
  // The call standing for a tendon left open, of no event of this run.
  constexpr size_t kOpen = static_cast<size_t>(-1);
  const auto open_call = [](const OpenTendon& o) { return Call{kOpen, 0, &o.tendon, &o.losses, o.p0}; };
  std::vector<Group> groups;
  size_t ids = 0;
  std::optional<size_t> prev;  // the group that took the call before
  // The first call that went on with the tendon of the call before only
  // because that one did, another tendon able to take it too.
  std::optional<std::pair<size_t, std::string>> guessed;
  // The calls that began a tendon because the tendons they could go on with
  // by their inputs end on bars apart from theirs: that tendon, the call,
  // and that tendon's last call then.
  struct Apart {
    size_t tendon, call, last;
  };
  std::vector<Apart> apart;
  const auto begin = [&](Kind kind, size_t k) -> Group& {
    groups.push_back(Group{kind, {k}, 0, {}, {}, ids, std::nullopt});
    prev = ids++;
    return groups.back();
  };
  const auto by_id = [&](std::optional<size_t> id) -> const Group* {
    for (const Group& g : groups)
      if (id && g.id == *id) return &g;
    return nullptr;
  };
  const auto bar_of = [&](size_t k) -> std::optional<TendonBar> {
    if (!bars) return std::nullopt;
    auto b = bars(call_of(events, k).tendon->bar);
    if (!b || !(std::isfinite(b->length) && b->length > 0.0)) return std::nullopt;
    return b;
  };
  const auto chained = [](const TendonBar& x, const TendonBar& y) {
    return (x.n1 == y.n1 || x.n1 == y.n2) + (x.n2 == y.n1 || x.n2 == y.n2) == 1;
  };
  const auto last_call = [&](const Group& g) {
    return g.was_open ? open_call(*g.was_open) : call_of(events, g.ev.back());
  };
  const auto last_bar = [&](const Group& g) -> std::optional<TendonBar> {
    if (!g.was_open) return bar_of(g.ev.back());
    if (!bars) return std::nullopt;
    auto b = bars(g.was_open->tendon.bar);
    if (!b || !(std::isfinite(b->length) && b->length > 0.0)) return std::nullopt;
    return b;
  };
  // The earlier of two tendons' first calls, one left open standing before
  // any of this run; and the event a refusal naming it stops (call k's when
  // it is of no event of this run).
  const auto first_of = [&](const Group& a, const Group& b) {
    if (a.was_open) return last_call(a);
    if (b.was_open) return last_call(b);
    return call_of(events, std::min(a.ev.front(), b.ev.front()));
  };
  const auto at_event = [](const Call& first, size_t k) { return first.event == kOpen ? k : first.event; };
  // The refusal of call c that two tendons with the same inputs, a and b,
  // could both take, set at the event of the first of them.
  const auto either_of_two = [&](const Group& a, const Group& b, const Call& c) {
    const Call x = last_call(a), y = last_call(b);
    const Call first = first_of(a, b);
    return std::pair{at_event(first, c.event),
                     vlx_text::format("phasage PrestressLosses tendon on bar {}: its call at s = {} could go on with "
                                      "either of two tendons over several bars with the same inputs (the one last at "
                                      "s = {} on bar {}, the one last at s = {} on bar {}): give each tendon's calls "
                                      "one after the other, in order along it",
                                      c.tendon->bar, c.losses->s, x.losses->s, x.tendon->bar, y.losses->s,
                                      y.tendon->bar)};
  };
  // The tendons left open stand first, as the run before began them; as
  // there, a call goes on with one only within its length (of which the
  // last bar is known).
  for (const OpenTendon& o : open) {
    groups.push_back(Group{Kind::Tendon, {}, o.direction, {}, {}, ids++, std::nullopt, &o});
  }
  const auto bar_length = [&](int64_t bar) {
    if (!bars) return 0.0;
    const auto b = bars(bar);
    return b && std::isfinite(b->length) && b->length > 0.0 ? b->length : 0.0;
  };
  const auto within_open = [&](const Group& g, const Call& c) {
    if (!g.was_open) return true;
    const int64_t last = g.was_open->tendon.bar;
    if (nearer_than_half(open_call(*g.was_open), bar_length(last), c, lookup_tol(bars, last)) &&
        next_turns_back(c, call_after(events, c.event, 0), g.dir))
      return false;
    return c.tendon->bar == last || goes_on_past(bar_length(last), bar_length(last), *c.losses->tendon_length,
                                                                   lookup_tol(bars, last));
  };
  // A tendon's calls with call c (event k) after them can be one tendon
  // (`bars_between_hold`).
  const auto holds = [&](const Group& g, const Call& c, size_t k) {
    if (g.was_open) return true;
    std::vector<ChainCall> chain;
    for (size_t e : g.ev) {
      const auto b = bar_of(e);
      chain.push_back({call_of(events, e).losses->s, call_of(events, e).tendon->bar, b ? b->length : 0.0});
    }
    const auto b = bar_of(k);
    chain.push_back({c.losses->s, c.tendon->bar, b ? b->length : 0.0});
    return bars_between_hold(chain, *c.losses->tendon_length, lookup_tol(bars, c.tendon->bar));
  };
  for (size_t k = lo; k < hi; ++k) {
    if (!std::holds_alternative<events::PrestressLosses>(events[k])) continue;
    const Call c = call_of(events, k);
    const auto& l = *c.losses;
    if (joinable(c)) {
      std::vector<size_t> cand;
      for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].kind == Kind::Tendon && same_tendon(last_call(groups[g]), c, groups[g].dir) &&
            within_open(groups[g], c) && holds(groups[g], c, k))
          cand.push_back(g);
      // Where the bars are known, a tendon goes on over the bar next to its
      // last one; of two that could, the one that passes where the call's
      // tendon does at the node they share.
      if (const auto bar = bar_of(k)) {
        std::vector<size_t> on_chain, meeting;
        for (size_t g : cand) {
          const auto last = last_bar(groups[g]);
          if (last && !chained(*last, *bar)) continue;
          on_chain.push_back(g);
          if (last && passes_alike(last_call(groups[g]), *last, c, *bar)) meeting.push_back(g);
        }
        // A tendon its inputs would let the call go on with, none over the bar
        // next to its last one: the call begins a tendon of its own, which
        // holds only where the calls stay in the order written (written so,
        // a tendon's consecutive calls go on whatever their bars) or where
        // the two share a bar (no tendon passes a bar twice).
        if (on_chain.empty())
          for (size_t g : cand)
            if (!groups[g].was_open) apart.push_back({groups[g].id, k, groups[g].ev.back()});
        cand = std::move(on_chain);
        if (cand.size() > 1 && !meeting.empty()) cand = std::move(meeting);
      }
      // Still several: the tendon of the call before goes on, as when the
      // calls are written tendon by tendon; unless it was begun as the twin
      // of another that could go on too (two identical tendons alternating
      // bar by bar), or none of them took the call before.  Taken so, it
      // holds only where the calls stay in the order written.
      const Group* last_taker = by_id(prev);
      if (cand.size() > 1 && last_taker) {
        const auto at = std::find_if(cand.begin(), cand.end(), [&](size_t g) { return &groups[g] == last_taker; });
        const Group* twin = by_id(last_taker->twin_of);
        const bool twin_too =
            twin && std::any_of(cand.begin(), cand.end(), [&](size_t g) { return &groups[g] == twin; });
        if (at != cand.end() && twin_too) {
          const Call first = call_of(events, twin->ev.front());
          return std::pair{first.event,
                           vlx_text::format("phasage PrestressLosses tendon on bar {}: the calls of two tendons over "
                                            "several bars alternate (s = {} twice on bar {} with the same inputs, "
                                            "then s = {} on bar {}): give each tendon's calls one after the "
                                            "other, in order along it",
                                            first.tendon->bar, first.losses->s, first.tendon->bar, l.s,
                                            c.tendon->bar)};
        }
        if (at != cand.end()) {
          if (!guessed) {
            const Group* other = &groups[cand[0]] == last_taker ? &groups[cand[1]] : &groups[cand[0]];
            guessed = either_of_two(*last_taker, *other, c);
          }
          cand = {*at};
        }
      }
      if (cand.size() > 1) {
        return either_of_two(groups[cand[0]], groups[cand[1]], c);
      }
      if (cand.empty()) {
        const Group* before = by_id(prev);
        const bool twin = before && before->kind == Kind::Tendon && before->ev.size() == 1 && [&] {
          const Call x = call_of(events, before->ev.front());
          return same_inputs(x, c) && x.losses->s == l.s && x.tendon->bar == c.tendon->bar;
        }();
        const std::optional<size_t> of = twin ? std::optional<size_t>(before->id) : std::nullopt;
        begin(Kind::Tendon, k).twin_of = of;
      } else {
        Group& g = groups[cand[0]];
        if (g.was_open) return std::pair{k, open_tendon_refusal(c.tendon->bar, *g.was_open)};
        if (g.ev.size() == 1) g.dir = l.s > call_of(events, g.ev.front()).losses->s ? 1 : -1;
        g.ev.push_back(k);
        prev = g.id;
      }
      continue;
    }
    const auto bar = bar_of(k);
    if (!(bar && l.pretension && finite_positive(l.ap) && finite_positive(l.ep) && finite_positive(c.p0))) {
      begin(Kind::Single, k);
      continue;
    }
    // The strands this piece goes on with, at their last piece or at their
    // first (a strand of one piece at either node of its bar).
    struct Link {
      size_t group;
      bool at_tail;
      int64_t joint;
    };
    // The strand the run before left open takes the piece before any other:
    // refused at a save point, or at its first piece (its last goes on in
    // the run that follows, its pieces counted on).
    if (open_strand) {
      const OpenStrand& o = *open_strand;
      const Call tail{kOpen, 0, &o.tendon, &o.losses, o.p0};
      int64_t joint = -1;
      if (!o.saved_at.empty() && o.bar.length > 0.0 && strand_goes_on(tail, o.bar, o.last_joint, c, *bar, joint))
        return std::pair{k, open_strand_refusal(c.tendon->bar, o, o.tendon.bar)};
      if (o.first && o.first->bar.length > 0.0) {
        const Call head{kOpen, 0, &o.first->tendon, &o.first->losses, o.first->p0};
        if (strand_goes_on(head, o.first->bar, o.first->joint, c, *bar, joint))
          return std::pair{k, open_strand_refusal(c.tendon->bar, o, o.first->tendon.bar)};
      }
    }
    std::vector<Link> links;
    for (size_t g = 0; g < groups.size(); ++g) {
      Group& s = groups[g];
      if (s.kind != Kind::Strand) continue;
      int64_t joint = -1;
      if (strand_goes_on(call_of(events, s.ev.back()), s.on.back(), s.joints.empty() ? -1 : s.joints.back(), c,
                         *bar, joint))
        links.push_back({g, true, joint});
      else if (s.ev.size() > 1 && strand_goes_on(call_of(events, s.ev.front()), s.on.front(), s.joints.front(), c,
                                                 *bar, joint))
        links.push_back({g, false, joint});
    }
    const auto orient = [](Group& s, bool tail_first) {
      if (!tail_first) return;
      std::reverse(s.ev.begin(), s.ev.end());
      std::reverse(s.on.begin(), s.on.end());
      std::reverse(s.joints.begin(), s.joints.end());
    };
    if (links.empty()) {
      begin(Kind::Strand, k).on = {*bar};
      continue;
    }
    // At its other node it may join a second strand: the two are one.
    const auto other = std::find_if(links.begin() + 1, links.end(),
                                    [&](const Link& x) { return x.joint != links.front().joint; });
    Group& s = groups[links.front().group];
    prev = s.id;
    orient(s, !links.front().at_tail);
    s.ev.push_back(k);
    s.on.push_back(*bar);
    s.joints.push_back(links.front().joint);
    if (other != links.end()) {
      Group t = std::move(groups[other->group]);
      orient(t, other->at_tail);
      s.joints.push_back(other->joint);
      s.ev.insert(s.ev.end(), t.ev.begin(), t.ev.end());
      s.on.insert(s.on.end(), t.on.begin(), t.on.end());
      s.joints.insert(s.joints.end(), t.joints.begin(), t.joints.end());
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(other->group));
    }
  }
  std::erase_if(groups, [](const Group& g) { return g.was_open != nullptr; });
  // A strand runs from the end whose piece was written first.
  for (Group& g : groups)
    if (g.kind == Kind::Strand && g.ev.back() < g.ev.front()) std::reverse(g.ev.begin(), g.ev.end());
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.first() < b.first(); });
  // Two tendons with one tendon's inputs whose bars meet end to end and
  // together would be that tendon's, and whose s run on from one to the
  // other, may be that one tendon written out of order along it (its calls
  // taken two by two backwards, say), its anchors at the chain's ends or
  // inside its end bars: which it is is not known.
  const auto out_of_order = [&]() -> std::optional<std::pair<size_t, std::string>> {
    if (!bars) return std::nullopt;
    struct Reach {
      double length = 0.0, s_lo = 0.0, s_hi = 0.0;
      std::optional<TendonBar> head, tail;
    };
    const auto reach = [&](const Group& g) -> std::optional<Reach> {
      Reach r;
      r.s_lo = r.s_hi = call_of(events, g.ev.front()).losses->s;
      for (size_t e : g.ev) {
        const auto b = bar_of(e);
        if (!b) return std::nullopt;
        r.length += b->length;
        r.s_lo = std::min(r.s_lo, call_of(events, e).losses->s);
        r.s_hi = std::max(r.s_hi, call_of(events, e).losses->s);
      }
      r.head = bar_of(g.ev.front());
      r.tail = bar_of(g.ev.back());
      return r;
    };
    for (size_t a = 0; a < groups.size(); ++a)
      for (size_t b = a + 1; b < groups.size(); ++b) {
        const Group &x = groups[a], &y = groups[b];
        if (x.kind != Kind::Tendon || y.kind != Kind::Tendon || x.was_open || y.was_open) continue;
        const Call cx = call_of(events, x.ev.front()), cy = call_of(events, y.ev.front());
        if (!same_inputs(cx, cy)) continue;
        const auto rx = reach(x), ry = reach(y);
        if (!rx || !ry) continue;
        const double length = *cx.losses->tendon_length;
        if (!(rx->s_hi < ry->s_lo || ry->s_hi < rx->s_lo)) continue;
        // Read as one tendon, s runs on across the node where they meet: the
        // end of x there holds its s nearest y's, the end of y its s nearest x's.
        const double sx_head = cx.losses->s, sx_tail = call_of(events, x.ev.back()).losses->s;
        const double sy_head = cy.losses->s, sy_tail = call_of(events, y.ev.back()).losses->s;
        const bool x_below = rx->s_hi < ry->s_lo;
        const auto runs_on = [&](const TendonBar& bx, double sx, const TendonBar& by, double sy) {
          return chained(bx, by) && sx == (x_below ? rx->s_hi : rx->s_lo) && sy == (x_below ? ry->s_lo : ry->s_hi);
        };
        // And the bars of the two together would be one tendon's, its anchors
        // at or inside the far end bars of each (`goes_on_past` from either
        // end).
        const auto one_tendon = [&](const TendonBar& far_x, const TendonBar& far_y) {
          const double tol = std::max(far_x.tol, far_y.tol);
          return falls_short(far_x.length, length, tol) && falls_short(far_y.length, length, tol) &&
                 falls_short(rx->length + ry->length - far_x.length - far_y.length, length, tol);
        };
        bool meet = false;
        for (const bool x_head : {true, false})
          for (const bool y_head : {true, false}) {
            const TendonBar &bx = x_head ? *rx->head : *rx->tail, &by = y_head ? *ry->head : *ry->tail;
            if (runs_on(bx, x_head ? sx_head : sx_tail, by, y_head ? sy_head : sy_tail) &&
                one_tendon(x_head ? *rx->tail : *rx->head, y_head ? *ry->tail : *ry->head))
              meet = true;
          }
        if (!meet) continue;
        return std::pair{cx.event,
                         vlx_text::format("phasage PrestressLosses tendon on bar {}: the calls on bars {} to {} and "
                                          "on bars {} to {} have the inputs of one tendon over several bars, their "
                                          "bars meet end to end and their s run on from one to the other, as "
                                          "those of one tendon of tendon_length {} would: whether they are that "
                                          "tendon written "
                                          "out of order or two tendons is not known: give the tendon's calls one "
                                          "after the other along it",
                                          cx.tendon->bar, cx.tendon->bar, call_of(events, x.ev.back()).tendon->bar,
                                          cy.tendon->bar, call_of(events, y.ev.back()).tendon->bar, length)};
      }
    return std::nullopt;
  };
  std::vector<size_t> calls, seq;
  for (size_t k = lo; k < hi; ++k)
    if (std::holds_alternative<events::PrestressLosses>(events[k])) calls.push_back(k);
  for (const Group& g : groups) seq.insert(seq.end(), g.ev.begin(), g.ev.end());
  if (seq == calls) return out_of_order();
  if (guessed) return guessed;
  for (const auto& [id, k, last] : apart) {
    const Group* a = by_id(id);
    const auto own = std::find_if(groups.begin(), groups.end(), [k](const Group& g) { return g.ev.front() == k; });
    if (!a || own == groups.end()) continue;
    const auto on_bars_of = [&](const Group& g, int64_t bar) {
      return std::any_of(g.ev.begin(), g.ev.end(), [&](size_t e) { return call_of(events, e).tendon->bar == bar; });
    };
    if (std::any_of(own->ev.begin(), own->ev.end(),
                    [&](size_t e) { return on_bars_of(*a, call_of(events, e).tendon->bar); }))
      continue;
    const Call x = call_of(events, last), first = call_of(events, a->ev.front()), c = call_of(events, k);
    return std::pair{first.event,
                     vlx_text::format("phasage PrestressLosses tendon on bar {}: its call at s = {} has the inputs of "
                                      "the tendon over several bars last at s = {} on bar {}, but bar {} is not next "
                                      "to that one and the calls are written in turn with those of other tendons or "
                                      "strands, so whether it goes on with that tendon is not known: give each "
                                      "tendon's calls one after the other, in order along it",
                                      c.tendon->bar, c.losses->s, x.losses->s, x.tendon->bar, c.tendon->bar)};
  }
  // Two tendons written one after the other in the run's order would be read
  // as one; which calls are whose is then lost.
  for (size_t g = 0; g + 1 < groups.size(); ++g) {
    const Group &a = groups[g], &b = groups[g + 1];
    if (a.kind != Kind::Tendon || b.kind != Kind::Tendon) continue;
    const Call x = call_of(events, a.ev.back()), y = call_of(events, b.ev.front());
    if (same_tendon(x, y, a.dir))
      return std::pair{a.ev.front(),
                       vlx_text::format("phasage PrestressLosses tendon on bar {}: its call at s = {} could go on "
                                        "with either of two tendons over several bars with the same inputs (the one "
                                        "last at s = {} on bar {}, the one begun at s = {} on bar {}): give each "
                                        "tendon's calls one after the other, in order along it",
                                        y.tendon->bar, y.losses->s, x.losses->s, x.tendon->bar, y.losses->s,
                                        y.tendon->bar)};
  }
  // A state or a save point between the calls stays where it is written:
  // after the same calls in the run's order, or refused.
  for (size_t p = lo, q = 0; p < hi; ++p) {
    if (std::holds_alternative<events::PrestressLosses>(events[p])) {
      ++q;
      continue;
    }
    if (std::all_of(seq.begin(), seq.begin() + static_cast<std::ptrdiff_t>(q), [p](size_t k) { return k < p; }))
      continue;
    const auto it = std::find_if(seq.begin(), seq.begin() + static_cast<std::ptrdiff_t>(q),
                                 [p](size_t k) { return k > p; });
    const int64_t later = call_of(events, *it).tendon->bar;
    size_t before = *it;  // a call of the same group written before p
    for (const Group& g : groups)
      if (std::find(g.ev.begin(), g.ev.end(), *it) != g.ev.end())
        for (size_t k : g.ev)
          if (k < p) before = k;
    const int64_t earlier = call_of(events, before).tendon->bar;
    if (const auto* e = std::get_if<events::Etat>(&events[p]))
      return std::pair{p, vlx_text::format("phasage ETAT '{}' lies between the calls on bars {} and {} of one "
                                           "tendon or strand written out of order (its calls in turn with "
                                           "another's, or a strand's pieces not along its chain): each tendon "
                                           "and strand is stressed whole, in one operation, so "
                                           "no state of the run stands there (record it before or after the "
                                           "calls, or give each tendon's calls one after the other, in order "
                                           "along it)",
                                           e->label, earlier, later)};
    return std::pair{p, vlx_text::format("phasage SAUVER '{}' lies between the calls on bars {} and {} of one "
                                         "tendon or strand: a run resumed from it would not know the first ones "
                                         "(save before or after the whole tendon)",
                                         std::get<events::Sauver>(events[p]).label, earlier, later)};
  }
  if (auto refused = out_of_order()) return refused;
  for (size_t m = 0; m < calls.size(); ++m) order[calls[m]] = seq[m];
  return std::nullopt;
}

}  // namespace vlx_analysis::phasing::tendon_calls
