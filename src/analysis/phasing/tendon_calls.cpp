// The calls of the tensioning events as the grouping of tendons and strands
// reads them: what each holds, when two can be one tendon, where its bars run
// and what refuses a call that goes on with a tendon or strand a run before
// left open.
#include "analysis/phasing/tendon_calls.hpp"

#include <algorithm>
#include <cmath>

#include "text/format.hpp"

namespace vlx_analysis::phasing::tendon_calls {



// A call that can be part of a tendon of several: a given tendon length,
// the steel's ap and ep, every input of the profile sound (the run refuses
// the others by name before it reads a share).  A tendon without draw-in
// (delta 0) is one tendon all the same, a post-tensioned one at least:
// stressed in one operation, its force along each bar the friction
// profile's.
bool joinable(const Call& c) {
  const auto& l = *c.losses;
  const bool draw_in = finite_positive(l.delta) || (l.delta == 0.0 && !l.pretension);
  return l.tendon_length && finite_positive(*l.tendon_length) && draw_in &&
         finite_positive(l.ep) && finite_positive(l.ap) && finite_positive(c.p0) && finite_non_negative(l.mu) &&
         finite_non_negative(l.k) && finite_non_negative(l.alpha) && finite_non_negative(l.s) &&
         l.s <= *l.tendon_length;
}

// The same tendon goes on: the same inputs and the same jack, at another s
// on the side the tendon's calls have been moving (either side after its
// first call).
bool same_inputs(const Call& a, const Call& b) {
  const auto& x = *a.losses;
  const auto& y = *b.losses;
  return *x.tendon_length == *y.tendon_length && a.p0 == b.p0 && x.ap == y.ap && x.ep == y.ep && x.mu == y.mu &&
         x.k == y.k && x.delta == y.delta;
}

bool same_tendon(const Call& a, const Call& b, int direction) {
  const double x = a.losses->s, y = b.losses->s;
  if (!(same_inputs(a, b) && y != x)) return false;
  return direction == 0 || (y > x) == (direction > 0);
}

double lookup_tol(const TendonBarLookup& bars, int64_t bar) {
  if (!bars) return 0.0;
  const auto b = bars(bar);
  return b ? b->tol : 0.0;
}

bool falls_short(double covered, double tendon_length, double model_tol) {
  return AlongTol::of(model_tol, tendon_length).shorter(covered, tendon_length);
}

// Whether a tendon whose bars so far run `covered` along them, the first of
// them `first` long, goes on into a bar beyond them.  Its anchors may lie
// inside its end bars: it goes on while its first bar alone falls short of
// its length and so do the bars after the first (the tendon then reaches
// past them, into the next bar or beyond).  A bar that reaches its length
// alone is a tendon of its own: consecutive bars each with a tendon of its
// own length and the same inputs are as many tendons.
bool goes_on_past(double first, double covered, double tendon_length, double model_tol) {
  return falls_short(first, tendon_length, model_tol) && falls_short(covered - first, tendon_length, model_tol);
}

// Whether calls along a tendon, each (its s, its bar, that bar's length),
// can be one tendon where their bars run past its length.  Its anchors then
// lie inside its end bars and each bar between lies wholly on it, its s at
// its middle: the s on either side of such a bar lie at least half of it
// away.  A call nearer than that is another tendon's with the same inputs
// (one jacked from the girder's far end, its dead end inside the bar next to
// this one's, its s at that bar's middle), or the calls leap along the bars.
// Bars whose lengths are not known, or that hold two calls, tell nothing.
bool bars_between_hold(const std::vector<ChainCall>& chain, double tendon_length, double model_tol) {
  double total = 0.0;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (!(chain[i].length > 0.0) || (i > 0 && chain[i].bar == chain[i - 1].bar)) return true;
    total += chain[i].length;
  }
  const AlongTol along = AlongTol::of(model_tol, tendon_length);
  if (chain.size() < 3 || !along.longer(total, tendon_length)) return true;
  for (size_t i = 1; i + 1 < chain.size(); ++i) {
    const double half = 0.5 * chain[i].length - along.tol;
    if (std::abs(chain[i].s - chain[i - 1].s) < half || std::abs(chain[i + 1].s - chain[i].s) < half) return false;
  }
  return true;
}

int direction_of(const std::vector<Call>& calls) {
  if (calls.size() < 2) return 0;
  return calls[1].losses->s > calls[0].losses->s ? 1 : -1;
}

// Where a strand call's tendon lies at a node of its bar, in global
// coordinates: the bar's end there (past its rigid offset) and the
// eccentricity off its axis.  Two pieces of one strand meet at one point.
std::array<double, 3> strand_offset(const Call& c, const TendonBar& bar, int64_t node) {
  const auto& t = *c.tendon;
  const bool origin = node == bar.n1;
  const double e = origin ? t.e_start : t.e_end;
  const auto& end = origin ? bar.p1 : bar.p2;
  std::array<double, 3> v{};
  for (int k = 0; k < 3; ++k) v[k] = end[k] + e * (t.dir_y * bar.y[k] + t.dir_z * bar.z[k]);
  return v;
}


// What refuses a call on `bar` that goes on with the tendon `o` a run before
// this one left open: at a save point the one run would have refused, or at
// the end of the timeline before it in a chain.
std::string open_tendon_refusal(int64_t bar, const OpenTendon& o) {
  if (!o.saved_at.empty())
    return vlx_text::format(
        "phasage PrestressLosses tendon on bar {} goes on with the tendon over several bars whose calls end "
        "on bar {} at save point '{}': that save point lies between the tendon's calls, and a run resumed "
        "from it would not know the tendon's first bars (save before or after the whole tendon)",
        bar, o.tendon.bar, o.saved_at);
  return vlx_text::format(
      "phasage PrestressLosses tendon on bar {} goes on with the tendon over several bars that the "
      "timeline before it left on bar {}: its draw-in would miss that timeline's bars (give the whole "
      "tendon in one timeline)",
      bar, o.tendon.bar);
}

// The same for a strand piece on `bar` that goes on with the strand `o` at
// its end on bar `end`.  Without a save point, the piece goes on from the
// strand's first piece (from its last the run takes it in): only the one run
// can put it before the others.
std::string open_strand_refusal(int64_t bar, const OpenStrand& o, int64_t end) {
  if (!o.saved_at.empty())
    return vlx_text::format(
        "phasage PrestressLosses pre-tensioned strand on bar {} goes on with the strand whose pieces end on bar "
        "{} at save point '{}': that save point lies between the strand's pieces, and a run resumed from it "
        "would release the strand's last pieces on their own (save before or after the whole strand)",
        bar, end, o.saved_at);
  return vlx_text::format(
      "phasage PrestressLosses pre-tensioned strand on bar {} goes on from its first piece, on bar {}, with the "
      "strand that the timeline before it left open: its pieces would be released apart (give the whole strand "
      "in one timeline)",
      bar, end);
}


// Whether post-tensioned call c on `bar` passes, at the node its bar
// shares with bar x of call a, the point a's tendon passes there.
bool passes_alike(const Call& a, const TendonBar& x, const Call& c, const TendonBar& bar) {
  const int64_t joint = x.n1 == bar.n1 || x.n1 == bar.n2 ? x.n1 : x.n2;
  const double tol = AlongTol::of(std::max(x.tol, bar.tol), x.length + bar.length).tol;
  const auto at_a = strand_offset(a, x, joint), at_c = strand_offset(c, bar, joint);
  return std::abs(at_a[0] - at_c[0]) <= tol && std::abs(at_a[1] - at_c[1]) <= tol &&
         std::abs(at_a[2] - at_c[2]) <= tol;
}

Call call_of(std::span<const PhaseEvent> events, size_t k) {
  const auto& [t, l] = std::get<events::PrestressLosses>(events[k]).tendons.front();
  return Call{k, 0, &t, &l, l.p0 > 0.0 ? l.p0 : t.force};
}

bool is_marker(const PhaseEvent& e) {
  return std::holds_alternative<events::Etat>(e) || std::holds_alternative<events::Sauver>(e);
}

// The call after call j of event i: the next of that event, or the first of
// the next event, states and save points aside, where that is a call.
std::optional<Call> call_after(std::span<const PhaseEvent> events, size_t i, size_t j) {
  const auto& here = std::get<events::PrestressLosses>(events[i]).tendons;
  if (j + 1 < here.size()) {
    const auto& [t, l] = here[j + 1];
    return Call{i, j + 1, &t, &l, l.p0 > 0.0 ? l.p0 : t.force};
  }
  for (size_t k = i + 1; k < events.size(); ++k) {
    if (is_marker(events[k])) continue;
    const auto* e = std::get_if<events::PrestressLosses>(&events[k]);
    if (!e || e->tendons.empty()) return std::nullopt;
    return call_of(events, k);
  }
  return std::nullopt;
}

// Whether call c, which a tendon whose calls run one way (`direction`) would
// take but for its s, begins the next tendon: the call after it, with the
// same inputs, turns back (that tendon written from its far end towards the
// jack, or from the jack at the far end of the girder).
bool next_turns_back(const Call& c, const std::optional<Call>& next, int direction) {
  return direction != 0 && next && joinable(*next) && same_inputs(c, *next) && next->losses->s != c.losses->s &&
         (next->losses->s > c.losses->s) != (direction > 0);
}

// Whether the s of call c lies nearer than half the bar of `last` (another
// bar, which c would leave between the tendon's end bars) to that call's s.
bool nearer_than_half(const Call& last, double last_length, const Call& c, double model_tol) {
  return c.tendon->bar != last.tendon->bar && last_length > 0.0 &&
         std::abs(c.losses->s - last.losses->s) <
             0.5 * last_length - AlongTol::of(model_tol, *c.losses->tendon_length).tol;
}


Operation operation_at(std::span<const PhaseEvent> events, size_t i) {
  Operation op{i, i, true};
  for (; op.stop < events.size(); ++op.stop) {
    if (const auto* e = std::get_if<events::PrestressLosses>(&events[op.stop])) {
      op.end = op.stop + 1;
      op.single = op.single && e->tendons.size() == 1;
    } else if (!is_marker(events[op.stop])) {
      break;
    }
  }
  return op;
}

}  // namespace vlx_analysis::phasing::tendon_calls
