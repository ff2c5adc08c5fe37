// One friction profile per tendon over several bars: the per-bar calls of
// one tendon are gathered before the run so that the first bar tensioned
// already loses what the whole tendon's draw-in gives at its abscissa.
#include "analysis/phasing/tendon_groups.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "model/prestress_draw_in_profile.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

namespace {

namespace ps = vlx_model::prestress;

struct Call {
  size_t event, pair;
  const ps::Tendon* tendon;
  const ps::TendonLosses* losses;
  double p0;
};

bool finite_non_negative(double v) { return std::isfinite(v) && v >= 0.0; }
bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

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

bool falls_short(double covered, double tendon_length) { return covered < tendon_length * (1.0 - 1e-9); }

// Whether a tendon whose bars so far run `covered` along them, the first of
// them `first` long, goes on into a bar beyond them.  Its anchors may lie
// inside its end bars: it goes on while its first bar alone falls short of
// its length and so do the bars after the first (the tendon then reaches
// past them, into the next bar or beyond).  A bar that reaches its length
// alone is a tendon of its own: consecutive bars each with a tendon of its
// own length and the same inputs are as many tendons.
bool goes_on_past(double first, double covered, double tendon_length) {
  return falls_short(first, tendon_length) && falls_short(covered - first, tendon_length);
}

// Whether calls along a tendon, each (its s, its bar, that bar's length),
// can be one tendon where their bars run past its length.  Its anchors then
// lie inside its end bars and each bar between lies wholly on it, its s at
// its middle: the s on either side of such a bar lie at least half of it
// away.  A call nearer than that is another tendon's with the same inputs
// (one jacked from the girder's far end, its dead end inside the bar next to
// this one's, its s at that bar's middle), or the calls leap along the bars.
// Bars whose lengths are not known, or that hold two calls, tell nothing.
struct ChainCall {
  double s;
  int64_t bar;
  double length;
};
bool bars_between_hold(const std::vector<ChainCall>& chain, double tendon_length) {
  double total = 0.0;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (!(chain[i].length > 0.0) || (i > 0 && chain[i].bar == chain[i - 1].bar)) return true;
    total += chain[i].length;
  }
  if (chain.size() < 3 || total <= tendon_length * (1.0 + 1e-9)) return true;
  const double tol = 1e-9 * tendon_length;
  for (size_t i = 1; i + 1 < chain.size(); ++i) {
    const double half = 0.5 * chain[i].length - tol;
    if (std::abs(chain[i].s - chain[i - 1].s) < half || std::abs(chain[i + 1].s - chain[i].s) < half) return false;
  }
  return true;
}

int direction_of(const std::vector<Call>& calls) {
  if (calls.size() < 2) return 0;
  return calls[1].losses->s > calls[0].losses->s ? 1 : -1;
}

// f of the profile at x, linear between its points (held beyond them).
double friction_at(const ps::FrictionProfile& p, double x) {
  if (x <= p.x.front()) return p.f.front();
  if (x >= p.x.back()) return p.f.back();
  const size_t i = static_cast<size_t>(std::upper_bound(p.x.begin(), p.x.end(), x) - p.x.begin());
  const double t = (x - p.x[i - 1]) / (p.x[i] - p.x[i - 1]);
  return p.f[i - 1] + t * (p.f[i] - p.f[i - 1]);
}

// The largest change of the friction exponent between two knots of a force
// profile: the chord of exp(f) over it stays within 8e-7 of the curve.
constexpr double kKnotExponent = 0.0025;

// The force profile of every call's bar (ascending s), when the bars lie end
// to end along the tendon: consecutive bars share a node, and each call's s
// falls inside its bar once the chain is placed where it best fits the s.
void profiles(const std::vector<Call>& calls, const TendonBarLookup& bars, const ps::FrictionProfile& profile,
              const ps::ProfileDrawIn& d, double sigma0, double tendon_length,
              std::vector<std::vector<TendonShare>>& out, std::optional<std::string>& refusal) {
  const size_t n = calls.size();
  std::vector<TendonBar> b;
  for (const Call& c : calls) {
    auto bar = bars(c.tendon->bar);
    if (!bar || !(std::isfinite(bar->length) && bar->length > 0.0)) return;
    b.push_back(*bar);
  }
  // Which way each bar runs along the tendon, from the node it shares with
  // its neighbour.
  std::vector<int> forward(n, -1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const TendonBar &x = b[i], &y = b[i + 1];
    const bool ends_at_n2 = x.n2 == y.n1 || x.n2 == y.n2;
    const bool ends_at_n1 = x.n1 == y.n1 || x.n1 == y.n2;
    if (ends_at_n1 == ends_at_n2) return;  // not chained, or the same two nodes
    const int here = ends_at_n2 ? 1 : 0;
    if (forward[i] >= 0 && forward[i] != here) return;
    forward[i] = here;
    const int64_t shared = ends_at_n2 ? x.n2 : x.n1;
    forward[i + 1] = y.n1 == shared ? 1 : 0;
  }
  std::vector<double> start(n);
  double total = 0.0;
  for (size_t i = 0; i < n; ++i) {
    start[i] = total;
    total += b[i].length;
  }
  // The chain lies within the tendon, or (bars longer than it: its anchors
  // inside its end bars) the tendon within the chain; each bar past an
  // anchor keeps the anchor's force to its end.  The calls' s place it, each
  // at its bar's middle on average; with the anchors inside the end bars,
  // an end bar's s may be the middle of the bar or of the tendon's part in
  // it, which differ by half the anchor's depth, while the bars between lie
  // wholly on the tendon wherever it is placed: they alone place it.  Over
  // two bars, the middles of the tendon's parts lie half its length apart
  // (the bars' middles half the bars' length): the part in the first bar is
  // then twice the first s long, from the jack to that bar's far end.
  const double slack = tendon_length - total;
  const size_t first = slack < 0.0 && n >= 3 ? 1 : 0, last = slack < 0.0 && n >= 3 ? n - 1 : n;
  double shift = 0.0;
  for (size_t i = first; i < last; ++i) shift += calls[i].losses->s - (start[i] + 0.5 * b[i].length);
  double placed = shift / static_cast<double>(last - first);
  if (slack < 0.0 && n == 2) {
    // Each end bar's s at the middle of the bar or of the tendon's part in
    // it: the jack `placed` from the first bar's s and from the second's by
    // either reading, the first pair that agrees (both at the parts' middles,
    // both at the bars', or one of each), within the bars.
    const double s0 = calls[0].losses->s, s1 = calls[1].losses->s, b0 = b[0].length, b1 = b[1].length;
    const double tol = 1e-9 * tendon_length;
    const std::array<std::pair<double, double>, 4> readings{{{2.0 * s0 - b0, 2.0 * s1 - tendon_length - b0},
                                                             {s0 - 0.5 * b0, s1 - b0 - 0.5 * b1},
                                                             {2.0 * s0 - b0, s1 - b0 - 0.5 * b1},
                                                             {s0 - 0.5 * b0, 2.0 * s1 - tendon_length - b0}}};
    std::optional<double> first_reading;
    for (size_t r = 0; r < readings.size(); ++r) {
      const auto& [from_first, from_second] = readings[r];
      const bool agree = r == 0 ? std::abs((s1 - s0) - 0.5 * tendon_length) <= tol
                                : std::abs(from_first - from_second) <= tol && from_first >= slack - tol &&
                                      from_first <= tol;
      if (!agree) continue;
      if (!first_reading) {
        first_reading = from_first;
        placed = from_first;
      } else if (std::abs(from_first - *first_reading) > tol) {
        // One end bar's s at its bar's middle and the other's at its part's,
        // or the other way round, and the jack deeper: both fit.
        refusal = vlx_text::format(
            "phasage PrestressLosses tendon on bar {}: its two bars run past its tendon_length {}, and its s = {} "
            "on bar {} and s = {} on bar {}, read at the middles of the bars or of the tendon's parts in them, "
            "place its jack {} or {} inside bar {}: which is not known: give both s at the middles of the bars, "
            "or both at the middles of the tendon's parts",
            calls.front().tendon->bar, tendon_length, s0, calls[0].tendon->bar, s1, calls[1].tendon->bar,
            std::min(-*first_reading, -from_first), std::max(-*first_reading, -from_first), calls[0].tendon->bar);
        return;
      }
    }
  }
  const double a0 = std::clamp(placed, std::min(slack, 0.0), std::max(slack, 0.0));
  const double tol = 1e-9 * tendon_length;
  for (size_t i = 0; i < n; ++i) {
    start[i] += a0;
    const double s = calls[i].losses->s;
    if (s < start[i] - tol || s > start[i] + b[i].length + tol) return;
  }
  // The friction along a bar is read between the calls' alpha, linear in
  // between; a tendon kinked at profile points inside a bar turns there, all
  // at once, which that reading does not follow.
  if (calls.front().losses->mu > 0.0)
    for (const Call& c : calls)
      if (!c.tendon->points.empty()) {
        refusal = vlx_text::format(
            "phasage PrestressLosses tendon on bar {}: the tendon runs over several bars and has profile points "
            "inside bar {} (x = {}), whose kinks would change its friction there at once, where its force along "
            "the bar is read from the calls' alpha, linear between them; put a node at each profile point (one "
            "call per bar), or give the tendon mu = 0",
            calls.front().tendon->bar, c.tendon->bar, c.tendon->points.front().first);
        return;
      }
  // The chain's two ends: the tendon's anchors, at its jack and its
  // length along it or short of them (no call goes on beyond).
  std::vector<int64_t> anchors;
  if (calls.front().losses->tendon_length)
    anchors = {forward.front() ? b.front().n1 : b.front().n2, forward.back() ? b.back().n2 : b.back().n1};
  const double ap = calls.front().losses->ap;
  const auto stress = [&](double x) {
    const double f = friction_at(profile, x);
    return sigma0 * std::exp(-f) - ps::profile_draw_in_loss(d, sigma0, f);
  };
  for (size_t i = 0; i < n; ++i) {
    const double lo = start[i], hi = start[i] + b[i].length;
    std::vector<double> breaks{lo, hi};
    for (double x : profile.x)
      if (x > lo && x < hi) breaks.push_back(x);
    if (!d.full_length && d.omega > lo && d.omega < hi) breaks.push_back(d.omega);
    std::sort(breaks.begin(), breaks.end());
    const double at_s = stress(calls[i].losses->s);
    std::vector<ForceKnot> knots;
    for (size_t j = 0; j + 1 < breaks.size(); ++j) {
      const double u = breaks[j], w = breaks[j + 1];
      if (!(w > u)) continue;
      const double df = std::abs(friction_at(profile, w) - friction_at(profile, u));
      const int m = std::max(1, static_cast<int>(std::ceil(df / kKnotExponent)));
      for (int q = 0; q < m; ++q) {
        const double x = u + (w - u) * q / m;
        knots.push_back({(x - lo) / b[i].length, ap * (stress(x) - at_s)});
      }
    }
    knots.push_back({1.0, ap * (stress(hi) - at_s)});
    knots.front()[0] = 0.0;
    if (!forward[i]) {
      std::reverse(knots.begin(), knots.end());
      for (auto& k : knots) k[0] = 1.0 - k[0];
      knots.front()[0] = 0.0;
      knots.back()[0] = 1.0;
    }
    out[calls[i].event][calls[i].pair].profile = std::move(knots);
    // The bar placed along its tendon (its ends' distances from the jack)
    // where the tendon's length is given; one whose length is its bar's own
    // is read on the bar's grid.
    if (calls[i].losses->tendon_length) {
      out[calls[i].event][calls[i].pair].along = forward[i] ? std::array{lo, hi} : std::array{hi, lo};
      out[calls[i].event][calls[i].pair].anchors = anchors;
    }
  }
}

// The one friction profile through the calls (ascending s) of a tendon of
// the given length, the draw-in each call loses at its s on it and, with
// `bars`, the force profile along each call's bar.
void profile_out(const std::vector<Call>& calls, double tendon_length, std::vector<std::vector<TendonShare>>& out,
                 const TendonBarLookup& bars, std::optional<std::string>& refusal) {
  std::vector<double> s, alpha;
  for (const Call& c : calls) {
    s.push_back(c.losses->s);
    alpha.push_back(c.losses->alpha);
  }
  const auto& head = *calls.front().losses;
  const double sigma0 = calls.front().p0 / head.ap;
  const ps::FrictionProfile profile = ps::friction_profile(s, alpha, head.mu, head.k, tendon_length);
  const ps::ProfileDrawIn d = ps::profile_draw_in(profile, sigma0, head.ep * head.delta);
  for (const Call& c : calls) {
    const auto& l = *c.losses;
    out[c.event][c.pair].draw_in = ps::profile_draw_in_loss(d, sigma0, l.mu * std::abs(l.alpha) + l.k * l.s);
  }
  if (bars) profiles(calls, bars, profile, d, sigma0, tendon_length, out, refusal);
}

void share_out(std::vector<Call> calls, std::vector<std::vector<TendonShare>>& out, const TendonBarLookup& bars) {
  if (calls.size() < 2) return;
  // The refusal goes to the call the run meets first, so that none of the
  // tendon is tensioned.
  TendonShare& first = out[calls.front().event][calls.front().pair];
  // The calls are in timeline order here: those of earlier events come first.
  for (size_t i = 1, from = 0; i < calls.size(); ++i) {
    if (calls[i].event != calls[i - 1].event) from = i;
    out[calls[i].event][calls[i].pair].earlier_pieces = from;
    out[calls[i].event][calls[i].pair].goes_on = true;
  }
  if (direction_of(calls) < 0) std::reverse(calls.begin(), calls.end());
  const auto& head = *calls.front().losses;
  for (size_t i = 1; i < calls.size(); ++i) {
    const auto& prev = *calls[i - 1].losses;
    const auto& cur = *calls[i].losses;
    if (cur.alpha < prev.alpha) {
      first.refusal = vlx_text::format(
          "phasage PrestressLosses tendon on bar {}: alpha = {} at s = {} is below the alpha = {} the same tendon "
          "reached at s = {} on bar {} (the angular deviation accumulates from the jack)",
          calls[i].tendon->bar, cur.alpha, cur.s, prev.alpha, prev.s, calls[i - 1].tendon->bar);
      return;
    }
  }
  std::optional<std::string> refusal;
  profile_out(calls, *head.tendon_length, out, bars, refusal);
  if (refusal) first.refusal = std::move(refusal);
}

// A tendon of one call, post-tensioned, that runs over its bar alone (its
// `tendon_length` absent or the bar's own, its s inside the bar) from its
// jack at the bar's origin: its friction exponent grows along the bar as
// the call gives it, linear in the angle from the jack to its s and on at
// that rate to the dead end, and it takes its draw-in and its force along
// the bar from that one profile, as a tendon of several calls does; the
// tendon's length, or nothing when the call cannot be placed so (a tendon
// longer than its bar, profile points whose kinks would turn the friction
// inside the bar, inputs the run refuses) or when nothing would vary along
// the bar (no friction): the force at s then stands for the whole bar.
std::optional<double> alone_on_its_bar(const Call& c, const TendonBarLookup& bars) {
  const auto& l = *c.losses;
  if (l.pretension || !finite_positive(l.ep) || !finite_positive(l.ap) || !finite_positive(c.p0) ||
      !finite_non_negative(l.delta) || !finite_non_negative(l.mu) || !finite_non_negative(l.k) ||
      !finite_non_negative(l.alpha) || !finite_non_negative(l.s))
    return std::nullopt;
  if (!(l.k > 0.0 || (l.s > 0.0 && l.mu * l.alpha > 0.0))) return std::nullopt;
  if (l.mu > 0.0 && !c.tendon->points.empty()) return std::nullopt;
  const auto bar = bars(c.tendon->bar);
  if (!bar || !(std::isfinite(bar->length) && bar->length > 0.0)) return std::nullopt;
  const double length = l.tendon_length.value_or(bar->length);
  if (!(finite_positive(length) && length <= bar->length * (1.0 + 1e-9) && l.s <= length)) return std::nullopt;
  return length;
}

// Every call that no tendon of several calls took (nor refused), alone on
// its bar as above, gets its share of its own profile.
void alone_out(std::span<const PhaseEvent> events, const TendonBarLookup& bars,
               std::vector<std::vector<TendonShare>>& out) {
  if (!bars) return;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto* e = std::get_if<events::PrestressLosses>(&events[i]);
    if (!e || out[i].size() != e->tendons.size()) continue;
    for (size_t j = 0; j < e->tendons.size(); ++j) {
      const TendonShare& share = out[i][j];
      if (share.draw_in || share.refusal || share.earlier_pieces > 0 || !share.profile.empty()) continue;
      const auto& [t, l] = e->tendons[j];
      const Call c{i, j, &t, &l, l.p0 > 0.0 ? l.p0 : t.force};
      const auto length = alone_on_its_bar(c, bars);
      if (!length) continue;
      std::optional<std::string> refusal;  // none: the call has no profile points
      profile_out({c}, *length, out, bars, refusal);
    }
  }
}

// The pieces of one pre-tensioned strand drawn bar by bar: consecutive calls
// (nothing but Etat between) of a strand with the same inputs, each on a bar
// that goes on from the one before at a node they share, where both place
// the strand's two free ends alike and neither at the node (a strand whose
// free end is at the node is cut there: two strands).  The strand is released at
// once, so none of its pieces loses force to the shortening the others
// cause: what the member reads does not depend on how it is cut into bars.
bool same_strand_inputs(const Call& a, const Call& b) {
  const auto& x = *a.losses;
  const auto& y = *b.losses;
  const auto& bx = *x.pretension;
  const auto& by = *y.pretension;
  return a.p0 == b.p0 && x.ap == y.ap && x.ep == y.ep && x.mu == y.mu && x.k == y.k && x.delta == y.delta &&
         x.sigma_pi == y.sigma_pi && x.fpk == y.fpk && x.relaxation == y.relaxation && x.bonded == y.bonded &&
         x.tendon_length == y.tendon_length && bx.state == by.state && bx.law == by.law && bx.l_bt == by.l_bt;
}

// The two free ends a strand call gives, seen from a node of its bar: the
// one beyond that node, away from the bar, and the one beyond the bar's
// other end, each with whether the call places it (its transfer) and its
// distance from the node along the strand.  An end the call does not place
// is one the bond does not reach: at least the transmission length past
// the bar's end on that side (the bond reads such a side as fully
// developed, as it reads a placed end that far away).
struct StrandEnds {
  bool beyond = false;
  double beyond_at = 0.0;
  bool across = false;
  double across_at = 0.0;
};
StrandEnds strand_ends(const Call& c, const TendonBar& bar, int64_t node) {
  const auto& b = *c.losses->pretension;
  const bool origin = node == bar.n1;
  const bool near = origin ? b.origin_transfer : b.extremity_transfer;
  const bool far = origin ? b.extremity_transfer : b.origin_transfer;
  const double near_at = near ? (origin ? b.origin_offset : b.extremity_offset) : b.l_bt;
  const double far_at = far ? (origin ? b.extremity_offset : b.origin_offset) : b.l_bt;
  return StrandEnds{near, near_at, far, far_at + bar.length};
}

// Whether two calls that share node `joint` place the strand's free ends
// alike: the end beyond the joint seen from one is the end across the
// other, at the same distance where both place it, out of the reach of the
// one that does not place it otherwise, both ways; and the joint is no free
// end.  Both then read the same bond along the strand.
bool same_free_ends(const StrandEnds& a, const StrandEnds& b, double tol) {
  const auto alike = [tol](bool free_1, double at_1, bool free_2, double at_2) {
    if (free_1 && free_2) return at_1 > tol && std::abs(at_1 - at_2) <= tol;
    if (free_1) return at_1 >= at_2 - tol;
    if (free_2) return at_2 >= at_1 - tol;
    return true;
  };
  return alike(a.beyond, a.beyond_at, b.across, b.across_at) && alike(b.beyond, b.beyond_at, a.across, a.across_at);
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

// Whether strand call c on `bar` goes on with the piece `a` on bar x, whose
// node `used` already joins it to the piece before (-1: none): the same
// inputs, the two bars sharing one node other than `used`, where both
// pieces place the strand's free ends alike and the strand meets itself.
// `joint`: that node.
bool strand_goes_on(const Call& a, const TendonBar& x, int64_t used, const Call& c, const TendonBar& bar,
                    int64_t& joint) {
  if (!same_strand_inputs(a, c)) return false;
  const int shared = (x.n1 == bar.n1 || x.n1 == bar.n2) + (x.n2 == bar.n1 || x.n2 == bar.n2);
  if (shared != 1) return false;
  joint = x.n1 == bar.n1 || x.n1 == bar.n2 ? x.n1 : x.n2;
  const double tol = 1e-9 * (x.length + bar.length);
  const bool ends_alike = same_free_ends(strand_ends(a, x, joint), strand_ends(c, bar, joint), tol);
  const auto at_a = strand_offset(a, x, joint), at_b = strand_offset(c, bar, joint);
  const bool meets = std::abs(at_a[0] - at_b[0]) <= tol && std::abs(at_a[1] - at_b[1]) <= tol &&
                     std::abs(at_a[2] - at_b[2]) <= tol;
  return joint != used && ends_alike && meets;
}

std::optional<OpenStrand> strand_pieces(std::span<const PhaseEvent> events, const TendonBarLookup& bars,
                                        const std::optional<OpenStrand>& before,
                                        std::vector<std::vector<TendonShare>>& out,
                                        std::vector<std::pair<size_t, OpenStrand>>& at_saves) {
  if (!bars) return std::nullopt;
  std::vector<Call> strand;
  std::vector<TendonBar> on;
  std::vector<size_t> saves;  // save points since the strand's last piece
  int64_t last_joint = -1;  // the node the last two pieces share
  int64_t first_joint = -1;  // the node the first two pieces share
  std::vector<int64_t> joints;  // the node each piece shares with the next
  // The strand the run before left open stands first, as the last of its
  // pieces (of no event of this run), until this run's first piece.
  constexpr size_t kBefore = static_cast<size_t>(-1);
  size_t carried = 0;  // its pieces but the last
  if (before) {
    strand.push_back(Call{kBefore, 0, &before->tendon, &before->losses, before->p0});
    on.push_back(before->bar);
    last_joint = before->last_joint;
    carried = before->pieces - 1;
  }
  const auto label = [&](size_t k) { return std::get<events::Sauver>(events[k]).label; };
  // The strand as it stands open now.
  const auto open_now = [&](std::string saved_at) {
    OpenStrand o = strand.back().event == kBefore
                       ? *before
                       : OpenStrand{*strand.back().tendon, *strand.back().losses, strand.back().p0, on.back(),
                                    last_joint, carried + strand.size(), {}, std::nullopt};
    if (strand.back().event != kBefore) {
      if (strand.front().event == kBefore && before->pieces > 1)
        o.first = before->first;
      else if (strand.size() > 1)
        o.first = StrandEnd{*strand.front().tendon, *strand.front().losses, strand.front().p0, on.front(),
                            first_joint};
    }
    o.saved_at = std::move(saved_at);
    return o;
  };
  // A strand without free ends, all of whose pieces this run draws and
  // releases, carries its force all along them: each piece is placed along
  // the chain (from its first piece's free node), the chain's length
  // standing for the tendon's, so that its losses are read at the same
  // places however the strand is cut into bars.
  const auto place = [&] {
    if (strand.empty() || strand.front().event == kBefore) return;
    for (const Call& c : strand) {
      const auto& b = *c.losses->pretension;
      if (b.origin_transfer || b.extremity_transfer) return;
    }
    const size_t n = strand.size();
    double total = 0.0;
    for (const TendonBar& b : on) total += b.length;
    double at = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const bool forward = n == 1 || (i == 0 ? joints[0] == on[0].n2 : joints[i - 1] == on[i].n1);
      const double lo = at, hi = at + on[i].length;
      TendonShare& share = out[strand[i].event][strand[i].pair];
      share.along = forward ? std::array{lo, hi} : std::array{hi, lo};
      share.strand_length = total;
      at = hi;
    }
  };
  const auto close = [&](bool placed) {
    if (placed) place();
    saves.clear();
    for (size_t i = 1, from = 0; i < strand.size(); ++i) {
      if (strand[i].event != strand[i - 1].event) from = i;
      out[strand[i].event][strand[i].pair].earlier_pieces = carried + from;
    }
    strand.clear();
    on.clear();
    joints.clear();
    last_joint = -1;
    first_joint = -1;
    carried = 0;
  };
  for (size_t i = 0; i < events.size(); ++i) {
    if (std::holds_alternative<events::Etat>(events[i])) continue;
    // A save point between two pieces of one strand could not resume: the
    // run from it would release the strand's last pieces on their own.
    if (std::holds_alternative<events::Sauver>(events[i])) {
      if (!strand.empty()) {
        saves.push_back(i);
        at_saves.emplace_back(i, open_now(label(i)));
      }
      continue;
    }
    const auto* e = std::get_if<events::PrestressLosses>(&events[i]);
    if (!e || out[i].size() != e->tendons.size()) {
      close(true);
      continue;
    }
    for (size_t j = 0; j < e->tendons.size(); ++j) {
      const auto& [t, l] = e->tendons[j];
      const Call c{i, j, &t, &l, l.p0 > 0.0 ? l.p0 : t.force};
      const TendonShare& share = out[i][j];
      const auto bar = bars(t.bar);
      const bool strand_call = l.pretension && finite_positive(l.ap) && finite_positive(l.ep) &&
                               finite_positive(c.p0) && !joinable(c) && share.earlier_pieces == 0 &&
                               !share.draw_in && !share.refusal && bar &&
                               std::isfinite(bar->length) && bar->length > 0.0;
      if (!strand_call) {
        close(true);
        continue;
      }
      int64_t joint = -1;
      const bool goes_on = !strand.empty() && strand_goes_on(strand.back(), on.back(), last_joint, c, *bar, joint);
      // The strand stood open at the save point this run resumes from (or at
      // one the run before ended with): the one run would refuse that point.
      if (goes_on && strand.back().event == kBefore && !before->saved_at.empty()) {
        out[i][j].refusal = open_strand_refusal(t.bar, *before, before->tendon.bar);
        return std::nullopt;
      }
      if (goes_on)
        for (size_t k : saves)
          out[k] = {TendonShare{std::nullopt,
                                vlx_text::format("phasage SAUVER '{}' lies between the pieces of the pre-tensioned "
                                                 "strand that runs on bars {} and {}: a run resumed from it would "
                                                 "release the strand's last pieces on their own (save before or "
                                                 "after the whole strand)",
                                                 std::get<events::Sauver>(events[k]).label,
                                                 strand.back().tendon->bar, t.bar),
                                0, {}, false}};
      saves.clear();
      if (!goes_on) close(true);
      if (goes_on) joints.push_back(joint);
      strand.push_back(c);
      on.push_back(*bar);
      last_joint = goes_on ? joint : -1;
      if (strand.size() == 2) first_joint = joint;
    }
  }
  // Open at the end of the run, with the save point after its last piece
  // if there is one; only states and save points in this run: the strand
  // the run before left open.
  std::optional<OpenStrand> open;
  if (!strand.empty() && (strand.back().event != kBefore || strand.size() == 1))
    open = open_now(saves.empty() ? (strand.back().event == kBefore ? before->saved_at : std::string())
                                  : label(saves.front()));
  // A strand still open may go on in the next run: not placed along.
  close(!open);
  return open;
}

// Whether post-tensioned call c on `bar` passes, at the node its bar
// shares with bar x of call a, the point a's tendon passes there.
bool passes_alike(const Call& a, const TendonBar& x, const Call& c, const TendonBar& bar) {
  const int64_t joint = x.n1 == bar.n1 || x.n1 == bar.n2 ? x.n1 : x.n2;
  const double tol = 1e-9 * (x.length + bar.length);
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
bool nearer_than_half(const Call& last, double last_length, const Call& c) {
  return c.tendon->bar != last.tendon->bar && last_length > 0.0 &&
         std::abs(c.losses->s - last.losses->s) < 0.5 * last_length - 1e-9 * *c.losses->tendon_length;
}

// One stressing operation, from a PrestressLosses event: the PrestressLosses
// events with nothing but states and save points between them.  `end`: one
// past its last PrestressLosses event; `stop`: the first event after it that
// is none of these (or the end of the events); `single`: each of its events
// holds one call, so that its calls are gathered whatever their order.
struct Operation {
  size_t end, stop;
  bool single;
};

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
                     vlx_text::format("phasage PrestressLosses tendon on bar {}: the call at s = {} on bar {} could go "
                                      "on with either of two tendons over several bars with the same inputs (the one "
                                      "last at s = {} on bar {}, the one last at s = {} on bar {}): give each "
                                      "tendon's calls one after the other",
                                      first.tendon->bar, c.losses->s, c.tendon->bar, x.losses->s, x.tendon->bar,
                                      y.losses->s, y.tendon->bar)};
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
    if (nearer_than_half(open_call(*g.was_open), bar_length(last), c) &&
        next_turns_back(c, call_after(events, c.event, 0), g.dir))
      return false;
    return c.tendon->bar == last || goes_on_past(bar_length(last), bar_length(last), *c.losses->tendon_length);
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
    return bars_between_hold(chain, *c.losses->tendon_length);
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
                                            "then s = {} on bar {}): give each tendon's calls one after the other",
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
          return falls_short(far_x.length, length) && falls_short(far_y.length, length) &&
                 falls_short(rx->length + ry->length - far_x.length - far_y.length, length);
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
                     vlx_text::format("phasage PrestressLosses tendon on bar {}: the call at s = {} on bar {} has the "
                                      "inputs of the tendon over several bars last at s = {} on bar {}, but its bar "
                                      "is not next to that one and the calls are written in turn with those of other "
                                      "tendons or strands, so whether it goes on with that tendon is not known: give "
                                      "each tendon's calls one after the other",
                                      first.tendon->bar, c.losses->s, c.tendon->bar, x.losses->s, x.tendon->bar)};
  }
  // Two tendons written one after the other in the run's order would be read
  // as one; which calls are whose is then lost.
  for (size_t g = 0; g + 1 < groups.size(); ++g) {
    const Group &a = groups[g], &b = groups[g + 1];
    if (a.kind != Kind::Tendon || b.kind != Kind::Tendon) continue;
    const Call x = call_of(events, a.ev.back()), y = call_of(events, b.ev.front());
    if (same_tendon(x, y, a.dir))
      return std::pair{a.ev.front(),
                       vlx_text::format("phasage PrestressLosses tendon on bar {}: the call at s = {} on bar {} "
                                        "could go on with either of two tendons over several bars with the same "
                                        "inputs (the one last at s = {} on bar {}, the one begun at s = {} on bar "
                                        "{}): give each tendon's calls one after the other",
                                        call_of(events, a.ev.front()).tendon->bar, y.losses->s, y.tendon->bar,
                                        x.losses->s, x.tendon->bar, y.losses->s, y.tendon->bar)};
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
                                           "calls, or give each tendon's calls one after the other)",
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
    return !new_bar || on.empty() || goes_on_past(bar_length(on.front()), before, *c.losses->tendon_length);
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
    return bars_between_hold(chain, *c.losses->tendon_length);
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
      if (!fresh && !goes_on_past(head, on, length)) {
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
          return nearer_than_half(previous, bar_length(previous.tendon->bar), c) &&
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
                                0, {}, false}};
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
    const Operation op = operation_at(events, i);
    const bool first = std::all_of(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(i), is_marker);
    if (op.single)
      if (auto refusal = operation_order(events, i, op.end, bars, order, first ? before : std::span<const OpenTendon>{},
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
  if (identity) return plan_in_order(events, before, bars, strand_before);
  // The events in the run's order; the plan comes back in the timeline's.
  std::vector<PhaseEvent> ordered;
  ordered.reserve(events.size());
  for (size_t k : order) ordered.push_back(events[k]);
  TendonPlan run = plan_in_order(ordered, before, bars, strand_before);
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
