// The one friction profile of a tendon over several bars: its calls share
// it, and the draw-in and force along each bar it gives; so does a tendon of
// one call alone on its bar.
#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/phasing/tendon_calls.hpp"
#include "model/prestress_draw_in_profile.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing::tendon_calls {

namespace {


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
void tendon_bar_profiles(const std::vector<Call>& calls, const TendonBarLookup& bars,
                         const ps::FrictionProfile& profile, const ps::ProfileDrawIn& d, double sigma0,
                         double tendon_length, std::vector<std::vector<TendonShare>>& out,
                         std::optional<std::string>& refusal) {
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
  // Lengths within the model's tolerance are one (`AlongTol`): a tendon
  // whose length rounds a hair short of its bars' is anchored at their ends.
  const AlongTol along = AlongTol::of(b.front().tol, tendon_length);
  const bool inside = along.shorter(tendon_length, total);
  const double slack = along.same(tendon_length, total) ? 0.0 : tendon_length - total;
  const size_t first = inside && n >= 3 ? 1 : 0, last = inside && n >= 3 ? n - 1 : n;
  double shift = 0.0;
  for (size_t i = first; i < last; ++i) shift += calls[i].losses->s - (start[i] + 0.5 * b[i].length);
  double placed = shift / static_cast<double>(last - first);
  if (inside && n == 2) {
    // Each end bar's s at the middle of the bar or of the tendon's part in
    // it: the jack `placed` from the first bar's s and from the second's by
    // either reading, the first pair that agrees (both at the parts' middles,
    // both at the bars', or one of each), within the bars.
    const double s0 = calls[0].losses->s, s1 = calls[1].losses->s, b0 = b[0].length, b1 = b[1].length;
    const double tol = along.tol;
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
  for (size_t i = 0; i < n; ++i) {
    start[i] += a0;
    const double s = calls[i].losses->s;
    if (along.shorter(s, start[i]) || along.longer(s, start[i] + b[i].length)) return;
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
    // A knot of the force within the tolerance of a bar end (the tendon's
    // length a rounding short of its bars', say) is that end: a sliver
    // beyond it would hold a slope of its own.
    std::vector<double> breaks{lo, hi};
    const auto strictly_inside = [&](double x) { return along.longer(x, lo) && along.shorter(x, hi); };
    for (double x : profile.x)
      if (strictly_inside(x)) breaks.push_back(x);
    if (!d.full_length && strictly_inside(d.omega)) breaks.push_back(d.omega);
    std::sort(breaks.begin(), breaks.end());
    const double at_s = stress(calls[i].losses->s);
    std::vector<ForceKnot> knots;
    for (size_t j = 0; j + 1 < breaks.size(); ++j) {
      const double u = breaks[j], w = breaks[j + 1];
      if (!(w > u)) continue;
      const double df = std::abs(friction_at(profile, w) - friction_at(profile, u));
      // A count within a rounding of a whole one is that one: a bar a
      // rounding longer (the girder placed or turned otherwise) keeps its
      // knots.
      const int m = std::max(1, static_cast<int>(std::ceil(df / kKnotExponent - 1e-9)));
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
  if (bars) tendon_bar_profiles(calls, bars, profile, d, sigma0, tendon_length, out, refusal);
}

}  // namespace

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

namespace {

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
  const AlongTol along = AlongTol::of(bar->tol, bar->length);
  double length = l.tendon_length.value_or(bar->length);
  if (along.same(length, bar->length)) length = bar->length;
  if (!(finite_positive(length) && !along.longer(length, bar->length) && l.s <= length))
    return std::nullopt;
  return length;
}

}  // namespace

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

}  // namespace vlx_analysis::phasing::tendon_calls
