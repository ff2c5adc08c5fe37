// The pieces of one pre-tensioned strand drawn bar by bar, gathered into the
// one strand they form (released at once), and the strand a run leaves open.
#include <algorithm>
#include <cmath>

#include "analysis/phasing/tendon_calls.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing::tendon_calls {

namespace {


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

}  // namespace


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
  // The model's length tolerance (`AlongTol`): a strand at site coordinates
  // meets itself at a node to the rounding of those coordinates.
  const double tol = AlongTol::of(std::max(x.tol, bar.tol), x.length + bar.length).tol;
  const bool ends_alike = same_free_ends(strand_ends(a, x, joint), strand_ends(c, bar, joint), tol);
  const auto at_a = strand_offset(a, x, joint), at_b = strand_offset(c, bar, joint);
  const bool meets = std::abs(at_a[0] - at_b[0]) <= tol && std::abs(at_a[1] - at_b[1]) <= tol &&
                     std::abs(at_a[2] - at_b[2]) <= tol;
  return joint != used && ends_alike && meets;
}

// Whether strand call c on `bar` runs on from the piece `a` on bar x (the
// same inputs, one node shared other than `used`, the strand meeting itself
// there, no free end at it) while the two place the strand's free ends
// apart: one strand whose pieces disagree on where it is free, a
// transmission length given in other units than the bars, or a transfer
// flag left off on a bar the bond reaches.  Read apart, the strand's force
// would step at a node where it has no anchor.
bool strand_ends_clash(const Call& a, const TendonBar& x, int64_t used, const Call& c, const TendonBar& bar) {
  if (!same_strand_inputs(a, c)) return false;
  const int shared = (x.n1 == bar.n1 || x.n1 == bar.n2) + (x.n2 == bar.n1 || x.n2 == bar.n2);
  if (shared != 1) return false;
  const int64_t joint = x.n1 == bar.n1 || x.n1 == bar.n2 ? x.n1 : x.n2;
  if (joint == used) return false;
  const double tol = AlongTol::of(std::max(x.tol, bar.tol), x.length + bar.length).tol;
  const StrandEnds ea = strand_ends(a, x, joint), ec = strand_ends(c, bar, joint);
  if ((ea.beyond && ea.beyond_at <= tol) || (ec.beyond && ec.beyond_at <= tol)) return false;
  const auto at_a = strand_offset(a, x, joint), at_c = strand_offset(c, bar, joint);
  for (int k = 0; k < 3; ++k)
    if (!(std::abs(at_a[k] - at_c[k]) <= tol)) return false;
  return !same_free_ends(ea, ec, tol);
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
      if (!goes_on && !strand.empty() && strand_ends_clash(strand.back(), on.back(), last_joint, c, *bar)) {
        out[i][j].refusal = vlx_text::format(
            "phasage PrestressLosses pre-tensioned strand on bar {} runs on from the one on bar {} (the same "
            "inputs and the same point at their node, no free end there) but the two place the strand's free ends "
            "apart: a bar may leave an end's transfer flag off only where that free end lies more than l_bt = {} "
            "beyond it; check the units of l_bt and each bar's transfer flags and offsets",
            t.bar, strand.back().tendon->bar, l.pretension->l_bt);
        return std::nullopt;
      }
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
                                0, {}, false, {}, {}, {}}};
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

}  // namespace vlx_analysis::phasing::tendon_calls
