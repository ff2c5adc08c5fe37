// Where a pre-tensioned strand bonded into the member reads its losses
// along its bar (a grid measured from its free ends, and where the other
// strands in the same bar turn), and how the losses at a bar's ends and
// middle off that grid are laid, so that a strand loses the same however its
// member is cut into bars.
#include "analysis/phasing/strand_losses.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/phasing/tendon_flow.hpp"

namespace vlx_analysis::phasing {

using vlx_model::prestress::BenchState;
using vlx_model::prestress::BondLaw;
using vlx_model::prestress::PretensionBond;

namespace {

// The step of a strand's loss grid past its transmission zones: an eighth
// of the transmission length, wider where the strand would hold more than
// kPlateauKnots of them.  Measured on the strand between its two free ends
// where it has both (their distances and the bar's length), so that the
// grid is the same on every bar of a member however it is cut (a count
// within a rounding of a whole one is that one).  A strand with one free
// end gives no length every bar of it shares (its bars know their distance
// from that end only), so it keeps the eighth: a step widened by the bar's
// own length would lay its loss differently on a long bar than on the
// same stretch cut into short ones.
double strand_grid_step(const PretensionBond& bond, double L) {
  constexpr double kPlateauKnots = 256.0;
  const double plateau = 0.125 * bond.l_bt;
  if (!(bond.origin_transfer && bond.extremity_transfer)) return plateau;
  const double along = bond.origin_offset + L + bond.extremity_offset;
  return plateau * std::max(1.0, std::ceil(along / (kPlateauKnots * plateau) - 1e-9));
}

}  // namespace

bool strand_along_its_chain(const LiveTendon& t) {
  return t.losses.pretension && !t.losses.pretension->origin_transfer && !t.losses.pretension->extremity_transfer &&
         t.along && t.losses.tendon_length;
}

std::vector<double> strand_loss_knots(const PretensionBond& bond, double length, std::span<const double> turns) {
  const double L = length, l_bt = bond.l_bt;
  if (!(L > 0.0) || !(bond.origin_transfer || bond.extremity_transfer) || !(std::isfinite(l_bt) && l_bt > 0.0))
    return {0.0, 0.5, 1.0};
  // Where the law turns and the middle, which carries the tendon's own force.
  std::vector<double> anchors = strand_ramp_cuts(bond, L);
  anchors.push_back(0.5);
  std::sort(anchors.begin(), anchors.end());
  anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
  // Where the other strands bonded into the bar turn: the concrete's stress
  // bends there, so the loss is read there too (a turn within a rounding of
  // a knot, or of a bar end, is that knot).
  if (!turns.empty()) {
    constexpr double kSame = 1e-9;
    const auto n = static_cast<std::ptrdiff_t>(anchors.size());
    double last = -1.0;
    for (double x : turns) {
      if (!(x > kSame && x < 1.0 - kSame) || x - last <= kSame) continue;
      const auto near = std::lower_bound(anchors.begin(), anchors.begin() + n, x - kSame);
      if (near != anchors.begin() + n && *near <= x + kSame) continue;
      anchors.push_back(x);
      last = x;
    }
    std::inplace_merge(anchors.begin(), anchors.begin() + n, anchors.end());
  }
  // A grid by the distance from each free end, the same however the member
  // is cut: sixteenths of the transmission length along it, then the steps
  // of `strand_grid_step`.  A loss that follows a parabola (a uniform
  // load's moment) is then read along a simple span to well within 1e-6 of
  // the strand's force.
  constexpr int kRampKnots = 16;
  const double step = strand_grid_step(bond, L);
  // A step no bond profile the run takes gives (its tensioning and its save
  // points refuse a transmission zone the bar cannot hold): no grid.
  if (!(std::isfinite(step) && step * kRampKnots >= kShortestTransmission * L)) return {0.0, 0.5, 1.0};
  std::vector<double> xs;
  const auto grid = [&](double offset, bool from_origin) {
    const auto put = [&](double s) {
      const double xi = from_origin ? (s - offset) / L : 1.0 - (s - offset) / L;
      if (xi > 0.0 && xi < 1.0) xs.push_back(xi);
    };
    xs.reserve(xs.size() + kRampKnots + static_cast<size_t>(std::max(0.0, L / step)) + 2);
    for (int j = 1; j < kRampKnots; ++j) put(l_bt * j / kRampKnots);
    const double first = std::max(1.0, std::floor((offset - l_bt) / step));
    for (double j = first;; j += 1.0) {
      const double s = l_bt + j * step;
      if (s > offset + L) break;
      put(s);
    }
  };
  // Each grid comes ascending from its own free end: the origin's along
  // the bar, the extremity's against it.  Merged, not sorted.
  if (bond.origin_transfer) grid(bond.origin_offset, true);
  const auto own = static_cast<std::ptrdiff_t>(xs.size());
  if (bond.extremity_transfer) {
    grid(bond.extremity_offset, false);
    std::reverse(xs.begin() + own, xs.end());
  }
  if (std::is_sorted(xs.begin(), xs.begin() + own) && std::is_sorted(xs.begin() + own, xs.end()))
    std::inplace_merge(xs.begin(), xs.begin() + own, xs.end());
  else
    std::sort(xs.begin(), xs.end());
  // A grid knot within a rounding of another knot is that knot.
  constexpr double kSame = 1e-9;
  std::vector<double> out;
  out.reserve(anchors.size() + xs.size());
  out = anchors;
  double last = -1.0;
  for (double x : xs) {
    const auto near = std::lower_bound(anchors.begin(), anchors.end(), x - kSame);
    if (near != anchors.end() && *near <= x + kSame) continue;
    if (x - last <= kSame) continue;
    out.push_back(x);
    last = x;
  }
  std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(anchors.size()), out.end());
  return out;
}

BondedStrands::BondedStrands(std::span<const LiveTendon> all) : all_(all) {
  for (size_t i = 0; i < all.size(); ++i) {
    const LiveTendon& t = all[i];
    if (t.losses.bonded && t.losses.pretension && t.losses.pretension->state == BenchState::Transferred)
      by_bar_.emplace_back(t.tendon.bar, i);
  }
  std::sort(by_bar_.begin(), by_bar_.end());
}

std::vector<double> BondedStrands::turns_besides(const LiveTendon& own, double length) const {
  std::vector<double> out;
  if (!(length > 0.0)) return out;
  const auto [lo, hi] = std::equal_range(
      by_bar_.begin(), by_bar_.end(), std::pair<vlx_model::Id, size_t>{own.tendon.bar, 0},
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = lo; it != hi; ++it) {
    const LiveTendon& t = all_[it->second];
    if (&t == &own) continue;
    const PretensionBond& bond = *t.losses.pretension;
    if (!(std::isfinite(bond.l_bt) && bond.l_bt > 0.0)) continue;
    strand_marks(bond, length, [&](double xi) { out.push_back(xi); });
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// The places along the strand measured from its free ends (its free ends,
// the ends of its transmission zones, bilinear breakpoints, where the
// governing free end changes and the grid of `strand_loss_knots`) and
// `turns`, where the other strands bonded into the bar turn, as relative
// abscissae of a bar of length L that lie in [lo, hi], ascending.
void strand_free_points(const PretensionBond& bond, double L, double lo, double hi, std::span<const double> turns,
                        std::vector<double>& out) {
  const double l_bt = bond.l_bt, step = strand_grid_step(bond, L);
  out.clear();
  if (!(std::isfinite(step) && 16.0 * step >= kShortestTransmission * L)) return;
  const auto side = [&](double offset, bool from_origin) {
    const auto put = [&](double s) {
      const double xi = from_origin ? (s - offset) / L : 1.0 - (s - offset) / L;
      if (xi >= lo && xi <= hi) out.push_back(xi);
    };
    for (int j = 0; j <= 16; ++j) put(l_bt * j / 16);
    if (bond.law.kind == BondLaw::Kind::Bilineaire) put(bond.law.lg1);
    // Past the zone, the grid's knots that can fall in [lo, hi].
    const double s_lo = from_origin ? offset + lo * L : offset + (1.0 - hi) * L;
    const double s_hi = from_origin ? offset + hi * L : offset + (1.0 - lo) * L;
    for (double j = std::max(1.0, std::floor((s_lo - l_bt) / step));; j += 1.0) {
      const double s = l_bt + j * step;
      if (s > s_hi) break;
      put(s);
    }
  };
  if (bond.origin_transfer) side(bond.origin_offset, true);
  if (bond.extremity_transfer) side(bond.extremity_offset, false);
  if (bond.origin_transfer && bond.extremity_transfer) {
    const double xi = (L + bond.extremity_offset - bond.origin_offset) / (2.0 * L);
    if (xi >= lo && xi <= hi) out.push_back(xi);
  }
  for (double xi : turns)
    if (xi >= lo && xi <= hi) out.push_back(xi);
  std::sort(out.begin(), out.end());
}

// Whether the strand's developed fraction, or that of another strand bonded
// into the bar (at `turns`), turns strictly between lo and hi (relative
// abscissae), away from the bar's ends: as `ramp_cuts` finds its cuts,
// without forming them.
bool strand_turns_between(const PretensionBond& bond, double L, double lo, double hi,
                          std::span<const double> turns) {
  constexpr double kSame = 1e-9;
  const auto inside = [&](double xi) { return xi > lo + kSame && xi < hi - kSame && xi > 0.0 && xi < 1.0; };
  bool turns_inside = false;
  strand_marks(bond, L, [&](double xi) { turns_inside = turns_inside || inside(xi); });
  return turns_inside || std::any_of(turns.begin(), turns.end(), inside);
}

// The strand's places near a bar's ends (wide enough to hold the nearest one
// past each end) and at its middle, and whether a knot of the bar is one.
struct StrandPlacesNear {
  static constexpr double kSame = 1e-9;  // as `strand_loss_knots` merges its knots
  const std::vector<double>& origin;
  const std::vector<double>& extremity;
  const std::vector<double>& middle;
  bool on_place(double xi) const {
    const std::vector<double>& near = xi == 0.0 ? origin : xi == 1.0 ? extremity : middle;
    const auto it = std::lower_bound(near.begin(), near.end(), xi - kSame);
    return it != near.end() && *it <= xi + kSame;
  }
};

// The places near a bar's ends and middle, in buffers kept by the thread (a
// strand is settled at every pass of every increment, and these hold a few
// places each): valid until the thread's next call.
StrandPlacesNear strand_places_near(const PretensionBond& bond, double L, std::span<const double> turns) {
  constexpr double kSame = StrandPlacesNear::kSame;
  const double reach = 2.0 * strand_grid_step(bond, L) / L + kSame;
  thread_local std::vector<double> near_origin, near_extremity, near_middle;
  strand_free_points(bond, L, -reach, reach, turns, near_origin);
  strand_free_points(bond, L, 1.0 - reach, 1.0 + reach, turns, near_extremity);
  strand_free_points(bond, L, 0.5 - kSame, 0.5 + kSame, turns, near_middle);
  return {near_origin, near_extremity, near_middle};
}

// The weight of xi on the line from a to b (relative abscissae of a bar of
// length L) along which a strand's loss is laid: by the strand's developed
// fraction where it develops between them (as its force is laid, so that a
// loss in proportion to the force developed is read exactly), else by the
// abscissa.
double strand_weight(const PretensionBond& bond, double L, double a, double b, double xi) {
  const double fa = bond.fraction_at(a * L, L), fb = bond.fraction_at(b * L, L);
  return std::abs(fb - fa) > 1e-9 ? (bond.fraction_at(xi * L, L) - fa) / (fb - fa) : (xi - a) / (b - a);
}

// Whether a strand has places to settle its bar's losses on: a bar of some
// length, a free end and a transmission length.
bool strand_settles(const PretensionBond& bond, double L) {
  return L > 0.0 && (bond.origin_transfer || bond.extremity_transfer) && std::isfinite(bond.l_bt) && bond.l_bt > 0.0;
}

// The parts of the stretch between a cut end of the bar and the knot it
// reads its loss towards, at whose bounds the loss is read.
constexpr int kCutReadParts = 4;

// The knot a cut end of the bar reads its loss towards: the nearest own
// place inside the bar (the middle and the ends count where they are
// places), else the bar's far end.
double strand_stop(const StrandPlacesNear& places, std::span<const double> xs, bool at_origin) {
  const size_t n = xs.size();
  for (size_t k = 1; k + 1 < n; ++k) {
    const double xi = at_origin ? xs[k] : xs[n - 1 - k];
    if (xi != 0.5 || places.on_place(xi)) return xi;
  }
  return at_origin ? 1.0 : 0.0;
}

}  // namespace

std::vector<double> strand_cut_reads(const PretensionBond& bond, double length, std::span<const double> knots,
                                     std::span<const double> turns) {
  std::vector<double> out;
  if (!strand_settles(bond, length) || knots.size() < 3) return out;
  const StrandPlacesNear places = strand_places_near(bond, length, turns);
  constexpr double kSame = StrandPlacesNear::kSame;
  for (const bool at_origin : {true, false}) {
    const double end = at_origin ? 0.0 : 1.0;
    if (places.on_place(end)) continue;
    // At quarters of the stretch between the cut end and the knot it reads
    // towards, where no knot is already read.
    const double stop = strand_stop(places, knots, at_origin);
    for (int j = 1; j < kCutReadParts; ++j) {
      const double x = end + (stop - end) * j / kCutReadParts;
      const auto it = std::lower_bound(knots.begin(), knots.end(), x - kSame);
      if (it != knots.end() && *it <= x + kSame) continue;
      out.push_back(x);
    }
  }
  // A bar holding no place reads the same quarters for both its ends.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end(), [](double a, double b) { return b - a <= kSame; }), out.end());
  return out;
}

void settle_strand_losses(const PretensionBond& bond, double length, std::span<ForceKnot> knots,
                          std::span<const ForceKnot> reads, std::array<StrandCutEnd, 2>* ends,
                          std::span<const double> turns) {
  if (ends) *ends = {};
  const double L = length;
  if (!strand_settles(bond, L) || knots.size() < 3) return;
  constexpr double kSame = StrandPlacesNear::kSame;
  const StrandPlacesNear places = strand_places_near(bond, L, turns);
  const std::vector<double>& near_origin = places.origin;
  const std::vector<double>& near_extremity = places.extremity;
  const auto on_place = [&](double xi) { return places.on_place(xi); };
  // The knots that follow the cut: the bar's ends and middle, where they
  // are none of the strand's own places.
  const size_t n = knots.size();
  const auto is_cut = [&](size_t j) {
    const double xi = knots[j][0];
    return (xi == 0.0 || xi == 0.5 || xi == 1.0) && !on_place(xi);
  };
  size_t middle = n;
  for (size_t j = 1; j + 1 < n; ++j)
    if (knots[j][0] == 0.5) middle = j;
  const bool cut_origin = is_cut(0), cut_extremity = is_cut(n - 1);
  const bool cut_middle = middle < n && is_cut(middle);
  if (!cut_origin && !cut_extremity && !cut_middle) return;
  const auto own = [&](size_t j) {
    return !(j == 0 && cut_origin) && !(j == n - 1 && cut_extremity) && !(j == middle && cut_middle);
  };
  // Between two places the loss follows `strand_weight`.
  const auto between = [&](const ForceKnot& a, const ForceKnot& b, double xi) {
    return a[1] + (b[1] - a[1]) * strand_weight(bond, L, a[0], b[0], xi);
  };
  // The nearest place past an end of the bar, its loss carried on from the
  // bar's own.  The loss read along the bar kinks at each own place (the
  // force laid between them does), so it is carried on from the stretch
  // between the end and the nearest own place alone (the bar's far end
  // where it holds none): the polynomial through the loss read at the end,
  // at that place and at `reads` (or knots) inside the stretch.  None where
  // the bond law turns inside the stretch.
  const auto past = [&](bool at_origin) -> std::optional<ForceKnot> {
    const std::vector<double>& near = at_origin ? near_origin : near_extremity;
    double x = 0.0;
    if (at_origin) {
      const auto it = std::lower_bound(near.begin(), near.end(), -kSame);
      if (it == near.begin()) return std::nullopt;
      x = *(it - 1);
    } else {
      const auto it = std::upper_bound(near.begin(), near.end(), 1.0 + kSame);
      if (it == near.end()) return std::nullopt;
      x = *it;
    }
    const ForceKnot& end = at_origin ? knots[0] : knots[n - 1];
    const ForceKnot* stop = at_origin ? &knots[n - 1] : &knots[0];
    for (size_t k = 1; k + 1 < n; ++k) {
      const size_t j = at_origin ? k : n - 1 - k;
      if (own(j)) {
        stop = &knots[j];
        break;
      }
    }
    const double lo = std::min(end[0], (*stop)[0]), hi = std::max(end[0], (*stop)[0]);
    if (strand_turns_between(bond, L, lo, hi, turns)) return std::nullopt;
    // The reads strictly inside the stretch: all of them where the stretch
    // reaches a hundredth of the way to the place past the end at least (the
    // polynomial through them then carries the loss on to well within
    // rounding), the one nearest its middle where it reaches a thousandth,
    // none nearer (the line through the end and the stop then misses by
    // less than the loss turns over the stretch).
    const double reach_out = std::abs(x - end[0]);
    std::array<const ForceKnot*, kCutReadParts + 1> through{};
    size_t count = 0;
    through[count++] = &end;
    through[count++] = stop;
    const auto inside = [&](const ForceKnot& q) { return q[0] > lo + kSame && q[0] < hi - kSame; };
    if (hi - lo >= 0.01 * reach_out) {
      for (const ForceKnot& q : knots)
        if (inside(q) && count < through.size()) through[count++] = &q;
      for (const ForceKnot& q : reads)
        if (inside(q) && count < through.size()) through[count++] = &q;
    } else if (hi - lo >= 1e-3 * reach_out) {
      const double aim = 0.5 * (lo + hi);
      const ForceKnot* mid = nullptr;
      const auto consider = [&](const ForceKnot& q) {
        if (inside(q) && (!mid || std::abs(q[0] - aim) < std::abs((*mid)[0] - aim))) mid = &q;
      };
      for (const ForceKnot& q : knots) consider(q);
      for (const ForceKnot& q : reads) consider(q);
      if (mid) through[count++] = mid;
    }
    // Lagrange's polynomial through them, at the place.
    double value = 0.0;
    for (size_t i = 0; i < count; ++i) {
      double w = 1.0;
      for (size_t j = 0; j < count; ++j)
        if (j != i) w *= (x - (*through[j])[0]) / ((*through[i])[0] - (*through[j])[0]);
      value += w * (*through[i])[1];
    }
    return ForceKnot{x, value};
  };
  // The own knot or place on each side of a cut knot.
  std::optional<ForceKnot> before_origin, past_extremity;
  bool carried_origin = false, carried_extremity = false;
  const auto side = [&](size_t j, bool below) -> std::optional<ForceKnot> {
    if (below) {
      for (size_t k = j; k-- > 0;)
        if (own(k)) return knots[k];
      if (!carried_origin) before_origin = past(true), carried_origin = true;
      return before_origin;
    }
    for (size_t k = j + 1; k < n; ++k)
      if (own(k)) return knots[k];
    if (!carried_extremity) past_extremity = past(false), carried_extremity = true;
    return past_extremity;
  };
  // Each cut knot takes the loss of the line through the places around it,
  // all from the losses as read.
  std::array<std::pair<size_t, double>, 3> settled{};
  size_t count = 0;
  for (const size_t j : {size_t{0}, middle, n - 1}) {
    if (j >= n || own(j)) continue;
    if (count > 0 && settled[count - 1].first == j) continue;
    const auto a = side(j, true), b = side(j, false);
    if (!(a && b)) continue;
    settled[count++] = {j, between(*a, *b, knots[j][0])};
    // A cut end between the place past it and an own knot of the bar.
    if (ends && (j == 0 || j == n - 1)) {
      const bool at_origin = j == 0;
      const ForceKnot& out = at_origin ? *a : *b;
      for (size_t k = 1; k + 1 < n; ++k) {
        const size_t i = at_origin ? k : n - 1 - k;
        if (!own(i)) continue;
        const ForceKnot& q = knots[i];
        const double w = strand_weight(bond, L, out[0], q[0], knots[j][0]);
        (*ends)[at_origin ? 0 : 1] = StrandCutEnd{true, i, w, out[1]};
        break;
      }
    }
  }
  for (size_t i = 0; i < count; ++i) knots[settled[i].first][1] = settled[i].second;
}

void settle_strand_middle(const PretensionBond& bond, double length, std::span<ForceKnot> steps,
                          const std::array<StrandCutEnd, 2>& ends, std::span<const double> turns) {
  const double L = length;
  const size_t n = steps.size();
  if (!strand_settles(bond, L) || n < 3) return;
  const StrandPlacesNear places = strand_places_near(bond, L, turns);
  if (places.on_place(0.5)) return;
  const auto own = [&](size_t j) { return j > 0 && j + 1 < n && steps[j][0] != 0.5; };
  const auto on_line = [&](size_t j) {
    return own(j) || (j == 0 && (ends[0].carried || places.on_place(steps[0][0]))) ||
           (j == n - 1 && (ends[1].carried || places.on_place(steps[n - 1][0])));
  };
  for (size_t m = 1; m + 1 < n; ++m) {
    if (steps[m][0] != 0.5) continue;
    size_t below = n, above = n;
    for (size_t k = m; k-- > 0 && below == n;)
      if (on_line(k)) below = k;
    for (size_t k = m + 1; k < n && above == n; ++k)
      if (on_line(k)) above = k;
    if (below == n || above == n) return;
    const double a = steps[below][0], b = steps[above][0];
    const double w = strand_weight(bond, L, a, b, 0.5);
    steps[m][1] = steps[below][1] + (steps[above][1] - steps[below][1]) * w;
    return;
  }
}

}  // namespace vlx_analysis::phasing
