// Where a bonded post-tensioned tendon reads its losses along its bar, and
// how a bar end or middle off those places takes its loss: the one rule that
// keeps a tendon of one force losing the same however it is cut into bars.
#include "analysis/phasing/tendon_loss_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/rounding_scale.hpp"
#include "analysis/phasing/strand_losses.hpp"
#include "analysis/statics/span_recovery.hpp"
#include "elements/local_frame.hpp"

namespace vlx_analysis::phasing {

using vlx_model::prestress::BenchState;

namespace {

// A post-tensioned tendon whose force friction and draw-in make vary along
// its bar (it keeps the profile it was tensioned with, not one force all
// along) reads its losses at knots that follow the tendon, not the cut: the
// knots of that profile a step or more apart, every knot where the profile
// turns over (the end of the draw-in, where its relaxation kinks) and the
// bar's middle, more put evenly where they lie further apart than the step,
// the tendon's length over kTendonLossSteps, and each of the tendon's
// profile points, where it kinks.  A tendon of one force all along its bar
// (no friction) reads its loss on the same grid, the bar's ends and middle
// among it: its eccentricity and the concrete around it vary along the bar
// all the same.  Placed along its tendon (`LiveTendon::along`), it reads at
// the multiples of the step from the jack instead, the same places however
// the tendon is cut.  A loss that varies as the moment of a uniform load is then
// read along a draped span to within a few millionths of the tendon's force however
// the span is cut, and the force profile after the loss keeps the profile's
// knots.
constexpr double kTendonLossSteps = 256.0;

// Whether the profile of `t` as tensioned runs over its whole bar (none
// is one force all along).
bool tensioned_over_bar(const LiveTendon& t) {
  const auto& pr = t.tensioned;
  return pr.size() != 1 && (pr.size() < 2 || (pr.front()[0] == 0.0 && pr.back()[0] == 1.0));
}

// Whether friction and draw-in make the force of `t` as tensioned vary
// along its bar.
bool tensioned_varies(const LiveTendon& t) {
  const auto& pr = t.tensioned;
  return std::any_of(pr.begin(), pr.end(), [&](const ForceKnot& q) { return q[1] != pr.front()[1]; });
}

// The step of the grid along the tendon from its jack on which a bonded
// tendon of one force placed along it reads its losses, and where the bar's
// ends lie along it; none for every other tendon.
struct AlongGrid {
  double u0 = 0.0, u1 = 0.0, h = 0.0;
};
std::optional<AlongGrid> along_grid(const LiveTendon& t, double length) {
  if ((t.losses.pretension && !strand_along_its_chain(t)) || !(length > 0.0) || !t.along) return std::nullopt;
  if (!tensioned_over_bar(t) || tensioned_varies(t)) return std::nullopt;
  const double tendon = std::max(t.losses.tendon_length.value_or(length), length);
  return AlongGrid{(*t.along)[0], (*t.along)[1], tendon / kTendonLossSteps};
}

std::vector<double> post_tensioned_loss_grid(const LiveTendon& t, double length) {
  if ((t.losses.pretension && !strand_along_its_chain(t)) || !(length > 0.0)) return {0.0, 0.5, 1.0};
  const auto& pr = t.tensioned;
  // A profile as tensioned that does not run over the whole bar is none a
  // save point could hold: the bar's ends and middle.
  if (!tensioned_over_bar(t)) return {0.0, 0.5, 1.0};
  const double tendon = std::max(t.losses.tendon_length.value_or(length), length);
  const double step = tendon / (kTendonLossSteps * length);  // relative to the bar
  // The profile's knots a step or more apart, and every knot where its
  // slope turns over (the end of the draw-in), the middle put in; one force
  // all along keeps the bar's ends and middle alone.
  std::vector<double> kept{0.0};
  kept.reserve(pr.size() + 1);
  const auto slope = [&](size_t j) { return pr[j + 1][1] - pr[j][1]; };
  const bool varies = tensioned_varies(t);
  for (size_t j = 1; varies && j + 1 < pr.size(); ++j) {
    const double x = pr[j][0];
    const bool turns = !(slope(j - 1) * slope(j) > 0.0);
    if (kept.back() < 0.5 && x > 0.5) kept.push_back(0.5);
    if (turns || x - kept.back() >= step * (1.0 - 1e-9) || x == 0.5) kept.push_back(x);
  }
  if (kept.back() < 0.5) kept.push_back(0.5);
  kept.push_back(1.0);
  // Where the tendon kinks at its profile points the concrete's stress at
  // its level kinks too: a knot at each, among the others, not a place the
  // even fill below starts over from (the bar then reads its loss at the
  // knots a bar placed along the tendon reads it at, its kinks among them).
  std::vector<double> kinks;
  if (!t.tendon.points.empty()) {
    for (const auto& [x, e] : t.tendon.points)
      if (const double xi = x / length; xi > 0.0 && xi < 1.0) kinks.push_back(xi);
    std::sort(kinks.begin(), kinks.end());
  }
  const auto merge_kinks = [&kinks](std::vector<double>& knots) {
    const auto n = static_cast<std::ptrdiff_t>(knots.size());
    knots.insert(knots.end(), kinks.begin(), kinks.end());
    std::inplace_merge(knots.begin(), knots.begin() + n, knots.end());
    knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
  };
  std::vector<double> out;
  out.reserve(kept.size() + kinks.size() + static_cast<size_t>(1.0 / step) + 2);
  if (t.along && !varies) {
    if (!kinks.empty()) merge_kinks(kept);
    // A bar placed along the tendon reads it at the multiples of the step
    // from the tendon's jack, the same places however the tendon is cut
    // into bars and whichever way they run, among the knots kept above (a
    // grid knot within a rounding of one of those is that knot).  No two
    // knots lie further apart than the step: the bar's ends and middle are
    // knots beside the grid's, not in place of one.
    constexpr double kSame = 1e-9;
    const auto [u0, u1] = *t.along;
    const double h = tendon / kTendonLossSteps;
    const double first = std::ceil(std::min(u0, u1) / h), last = std::floor(std::max(u0, u1) / h);
    std::vector<double> grid;
    grid.reserve(static_cast<size_t>(std::max(0.0, last - first)) + 1);
    for (double j = first; j <= last; j += 1.0) {
      const double xi = (j * h - u0) / (u1 - u0);
      if (xi > kSame && xi < 1.0 - kSame) grid.push_back(xi);
    }
    if (u1 < u0) std::reverse(grid.begin(), grid.end());
    size_t at = 0;
    for (double x : grid) {
      while (at < kept.size() && kept[at] < x - kSame) out.push_back(kept[at++]);
      if (at < kept.size() && kept[at] <= x + kSame) continue;
      out.push_back(x);
    }
    out.insert(out.end(), kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
    return out;
  }
  const auto fill = [&](double a, double b) {
    // A count within a rounding of a whole one is that one.
    const double m = std::max(1.0, std::ceil((b - a) / step - 1e-9));
    for (double q = 0.0; q < m; q += 1.0) out.push_back(a + (b - a) * q / m);
  };
  for (size_t j = 0; j + 1 < kept.size(); ++j)
    if (kept[j + 1] > kept[j]) fill(kept[j], kept[j + 1]);
  out.push_back(1.0);
  if (kinks.empty()) return out;
  // A knot the fill put within a rounding of a kink is that kink (the
  // knots kept above stay, the bar's ends among them).
  constexpr double kSame = 1e-9;
  std::erase_if(out, [&](double x) {
    const auto k = std::lower_bound(kinks.begin(), kinks.end(), x - kSame);
    return k != kinks.end() && *k <= x + kSame && *k != x && !std::binary_search(kept.begin(), kept.end(), x);
  });
  merge_kinks(out);
  return out;
}

}  // namespace

// The value at xi of knots (xi, value) ascending in xi, linear between them
// and held beyond the first and last; one knot is a constant, none is 0.
// `at` is where the knot found last lies: the places are read in ascending
// order as a rule, and a sweep of them so reads the knots once.
double knot_value_at(const std::vector<ForceKnot>& knots, double xi, size_t& at) {
  if (knots.empty()) return 0.0;
  if (xi <= knots.front()[0]) return knots.front()[1];
  if (xi >= knots.back()[0]) return knots.back()[1];
  // The first knot not before xi, as std::lower_bound finds it.
  if (at >= knots.size() || (at > 0 && !(knots[at - 1][0] < xi)))
    at = static_cast<size_t>(
        std::lower_bound(knots.begin(), knots.end(), xi, [](const ForceKnot& q, double x) { return q[0] < x; }) -
        knots.begin());
  else
    while (at < knots.size() && knots[at][0] < xi) ++at;
  if (knots[at][0] == xi) return knots[at][1];
  const ForceKnot &a = knots[at - 1], &b = knots[at];
  return a[1] + (b[1] - a[1]) * ((xi - a[0]) / (b[0] - a[0]));
}

std::vector<double> bonded_loss_knots(std::span<const LiveTendon> tendons, size_t k, double length) {
  const auto strand_in = [](const LiveTendon& t) {
    return t.losses.bonded && t.losses.pretension && t.losses.pretension->state == BenchState::Transferred;
  };
  const LiveTendon& own = tendons[k];
  if (strand_in(own) && !strand_along_its_chain(own)) return strand_loss_knots(*own.losses.pretension, length);
  // A post-tensioned tendon: the concrete at its level turns where the
  // strands bonded into its bar turn, in and past their transmission zones;
  // its loss is read where theirs is, or a long bar would see none of it.
  std::vector<double> out = post_tensioned_loss_grid(own, length);
  for (const LiveTendon& t : tendons) {
    if (&t == &own || t.tendon.bar != own.tendon.bar || !strand_in(t)) continue;
    const std::vector<double> xs = strand_loss_knots(*t.losses.pretension, length);
    const auto n = static_cast<std::ptrdiff_t>(out.size());
    out.insert(out.end(), xs.begin(), xs.end());
    std::inplace_merge(out.begin(), out.begin() + n, out.end());
    // Knots within a rounding of each other are one knot: the bar's ends
    // or middle where one of them is, so that its own three stay.
    constexpr double kSame = 1e-9;
    const auto own_knot = [](double x) { return x == 0.0 || x == 0.5 || x == 1.0; };
    std::vector<double> merged;
    merged.reserve(out.size());
    for (double x : out)
      if (merged.empty() || x - merged.back() > kSame)
        merged.push_back(x);
      else if (own_knot(x))
        merged.back() = x;
    out = std::move(merged);
  }
  return out;
}

bool settles_along_tendon(const LiveTendon& t, double length) { return along_grid(t, length).has_value(); }

namespace {

constexpr double kSameKnot = 1e-9;  // as the grid merges its knots

// Whether relative abscissa xi of a bar lies on the grid `g` along its
// tendon.
bool on_along_grid(const AlongGrid& g, double xi) {
  const double span = g.u1 - g.u0;
  const double j = std::round((g.u0 + xi * span) / g.h);
  return std::abs((j * g.h - g.u0) / span - xi) <= kSameKnot;
}

// The slope de/dxi of a tendon's eccentricity at an end of its bar of the
// given length: of its parabola, or of the polyline's piece there.
double tendon_end_slope(const vlx_model::prestress::Tendon& t, double length, bool at_origin) {
  if (t.points.empty()) {
    const double quad = 2.0 * (t.e_start - 2.0 * t.e_mid + t.e_end);
    const double lin = 4.0 * t.e_mid - 3.0 * t.e_start - t.e_end;
    return at_origin ? lin : lin + 2.0 * quad;
  }
  if (at_origin) return (t.points.front().second - t.e_start) / (t.points.front().first / length);
  return (t.e_end - t.points.back().second) / ((length - t.points.back().first) / length);
}

// The forces and moments at an end of the bar at `pos` in `state`, as
// global vectors, signed for the direction `sign` the tendon runs along the
// bar: the same on both sides of a joint that nothing acts on.
std::array<vlx_elements::Vec3d, 2> joint_end_actions(const statics::CaseResult& state, size_t pos, double xi,
                                               const vlx_elements::LocalFrame& f, double sign) {
  const statics::BarForces bf = state.bar_forces[pos];
  const bool ends_only = std::binary_search(state.ends_only.begin(), state.ends_only.end(), pos);
  const statics::SpanBar* span = ends_only ? nullptr : state.spans.find(pos);
  const std::array<double, 6> q =
      span ? statics::span_forces_along(bf, span, std::span<const double>(&xi, 1))[0] : bf.forces_at(xi);
  return {sign * (q[0] * f.x + q[1] * f.y + q[2] * f.z), sign * (q[3] * f.x + q[4] * f.y + q[5] * f.z)};
}

// The joints of the member, as one reading of the tendons' losses sees
// them: whether a tendon of one force goes on through a joint as along one
// bar, the concrete's stress at its level running on smoothly, so that the
// joint is one no drawing needs.  Where live tendons end is gathered once,
// and each node and bar is looked at once, however many tendons pass there.
class JointReader {
 public:
  JointReader(const PhasingCtx& ctx, const JointLoads& loads, const std::map<int64_t, int64_t>& section_overrides,
              std::span<const LiveTendon> all)
      : ctx_(ctx), loads_(loads), overrides_(section_overrides) {
    if (loads.kind == JointLoads::Kind::Unknown) return;
    const vlx_model::Model& m = ctx.model();
    // Where the tendons an increment tensions are anchored, their calls
    // still to come among them: every call's increment reads the joint as a
    // place alike, or the increments would not add up there.
    held_.reserve(loads.anchors.size() + 2 * all.size());
    held_.insert(held_.end(), loads.anchors.begin(), loads.anchors.end());
    // A live tendon ending at a node loads it (one anchored there; one whose
    // pieces are tensioned one event after another loads it in each event,
    // which its next piece's event takes back, so a node inside a tendon's
    // length along it is not its end).
    for (const LiveTendon& x : all) {
      const auto it = ctx.bar_pos().find(x.tendon.bar);
      if (it == ctx.bar_pos().end()) continue;
      const vlx_model::Bar& bar = m.bars[it->second];
      for (const bool origin : {true, false}) {
        bool inside = x.along && x.losses.tendon_length;
        if (inside) {
          const double u = origin ? (*x.along)[0] : (*x.along)[1];
          const double end = *x.losses.tendon_length, tol = kSameKnot * std::max(end, 1.0);
          inside = u > tol && u < end - tol;
        }
        if (!inside) held_.push_back(origin ? bar.n1 : bar.n2);
      }
    }
    // A tendon over several bars is anchored where its chain of pieces
    // ends, short of its length too: a piece's end no other piece meets.
    // The tendon an increment tensions (the last in the run) may go on
    // with calls still to come; its anchors are those `loads` names.
    for (size_t lo = 0, hi = 0; lo < all.size(); lo = hi + 1) {
      hi = lo;
      while (hi + 1 < all.size() && all[hi + 1].goes_on) ++hi;
      if (hi + 1 == all.size() && !loads.anchors.empty()) break;
      double first = std::numeric_limits<double>::infinity(), last = -first, size = 1.0;
      for (size_t k = lo; k <= hi; ++k)
        if (const auto& u = all[k].along) {
          first = std::min({first, (*u)[0], (*u)[1]});
          last = std::max({last, (*u)[0], (*u)[1]});
          size = std::max({size, std::abs((*u)[0]), std::abs((*u)[1])});
        }
      const double tol = kSameKnot * size;
      for (size_t k = lo; k <= hi; ++k) {
        const auto it = ctx.bar_pos().find(all[k].tendon.bar);
        if (!all[k].along || it == ctx.bar_pos().end()) continue;
        const vlx_model::Bar& bar = m.bars[it->second];
        for (const bool origin : {true, false}) {
          const double u = (*all[k].along)[origin ? 0 : 1];
          if (std::abs(u - first) <= tol || std::abs(u - last) <= tol) held_.push_back(origin ? bar.n1 : bar.n2);
        }
      }
    }
    std::sort(held_.begin(), held_.end());
  }

  // Whether the tendon of pieces `a` and `b` (on bars of lengths la and lb)
  // goes on through the joint where end `a_origin` of a's bar meets end
  // `b_origin` of b's: a node the two bars alone reach, no support, no
  // offset, the same section and material on both sides all along (none
  // swapped, none varying), no live tendon ending there, no load there
  // (`loads`), and the tendon heading on alike (not kinked there, nor the
  // member).
  bool plain(const LiveTendon& a, double la, bool a_origin, const LiveTendon& b, double lb, bool b_origin) {
    if (loads_.kind == JointLoads::Kind::Unknown || !a.along || !b.along) return false;
    const auto pa = ctx_.bar_pos().find(a.tendon.bar), pb = ctx_.bar_pos().find(b.tendon.bar);
    if (pa == ctx_.bar_pos().end() || pb == ctx_.bar_pos().end() || pa->second == pb->second) return false;
    const vlx_model::Model& m = ctx_.model();
    const vlx_model::Bar &ba = m.bars[pa->second], &bb = m.bars[pb->second];
    const vlx_model::Id node = a_origin ? ba.n1 : ba.n2;
    if (node != (b_origin ? bb.n1 : bb.n2)) return false;
    const auto known = node_plain_.find(node);
    const bool node_plain = known != node_plain_.end()
                                ? known->second
                                : node_plain_.emplace(node, plain_node(node, pa->second, a_origin, a,
                                                                       pb->second, b_origin, b))
                                      .first->second;
    if (!node_plain) return false;
    const auto &fa = frame(pa->second), &fb = frame(pb->second);
    if (!fa || !fb) return false;
    const auto heading = [](const LiveTendon& t, double length, bool origin, const vlx_elements::LocalFrame& f) {
      const vlx_elements::Vec3d d = t.tendon.dir_y * f.y + t.tendon.dir_z * f.z;
      const double du = (*t.along)[1] - (*t.along)[0];
      return vlx_elements::Vec3d((length * f.x + tendon_end_slope(t.tendon, length, origin) * d) / du);
    };
    const vlx_elements::Vec3d ha = heading(a, la, a_origin, *fa), hb = heading(b, lb, b_origin, *fb);
    return (ha - hb).norm() <= 1e-9 * std::max(1.0, ha.norm());
  }

 private:
  const std::optional<vlx_elements::LocalFrame>& frame(size_t pos) {
    const auto known = frames_.find(pos);
    if (known != frames_.end()) return known->second;
    const vlx_model::Model& m = ctx_.model();
    const vlx_model::Bar& x = m.bars[pos];
    std::optional<vlx_elements::LocalFrame> f;
    const auto n1 = vlx_model::lookup(ctx_.index().nodes, x.n1), n2 = vlx_model::lookup(ctx_.index().nodes, x.n2);
    if (n1 && n2)
      if (auto got = vlx_elements::flexible_frame(m.option, m.nodes[*n1].pos, m.nodes[*n2].pos, x)) f = *got;
    return frames_.emplace(pos, std::move(f)).first->second;
  }

  // The node of a joint between the bars at `pa` and `pb` holds nothing that
  // turns the concrete's stress there (the same for every tendon through
  // it: the two bars are the only ones there).
  bool plain_node(vlx_model::Id node, size_t pa, bool a_origin, const LiveTendon& a, size_t pb, bool b_origin,
                  const LiveTendon& b) {
    // The two bars alone (no third bar, cable or support).
    if (std::binary_search(held_.begin(), held_.end(), node)) return false;
    const auto reach = ctx_.node_reach().find(node);
    if (reach == ctx_.node_reach().end() || reach->second != 2) return false;
    const vlx_model::Model& m = ctx_.model();
    const vlx_model::Bar &ba = m.bars[pa], &bb = m.bars[pb];
    if ((a_origin ? ba.ecc_or : ba.ecc_ex) || (b_origin ? bb.ecc_or : bb.ecc_ex)) return false;
    if (ba.section != bb.section || ba.material != bb.material || overrides_.count(ba.id) || overrides_.count(bb.id))
      return false;
    if (ctx_.bar_e()[pa] != ctx_.bar_e()[pb] || ctx_.rigidities()[pa] != ctx_.rigidities()[pb]) return false;
    if (varying_section(m, ctx_.index(), overrides_, pa) || varying_section(m, ctx_.index(), overrides_, pb))
      return false;
    if (loads_.kind == JointLoads::Kind::None) return true;
    // The same forces and moments on both sides in the loads' state,
    // measured by what the two bars carry at all their ends (a joint where
    // the forces pass through zero has them at rounding size).  A bar's
    // shear is the difference of its end moments over its length: the
    // rounding of those (`bar_moment_scale`, the bending terms they are the
    // sum of among them) over its length counts among the forces' (a short
    // bar's, beside a long one, far above the forces' own).
    const auto &fa = frame(pa), &fb = frame(pb);
    if (!fa || !fb) return false;
    const double sa = (*a.along)[1] > (*a.along)[0] ? 1.0 : -1.0, sb = (*b.along)[1] > (*b.along)[0] ? 1.0 : -1.0;
    const statics::CaseResult& st = *loads_.state;
    const auto ea = joint_end_actions(st, pa, a_origin ? 0.0 : 1.0, *fa, sa);
    const auto eb = joint_end_actions(st, pb, b_origin ? 0.0 : 1.0, *fb, sb);
    const auto ga = joint_end_actions(st, pa, a_origin ? 1.0 : 0.0, *fa, sa);
    const auto gb = joint_end_actions(st, pb, b_origin ? 1.0 : 0.0, *fb, sb);
    const double forces = std::max({ea[0].norm(), eb[0].norm(), ga[0].norm(), gb[0].norm()});
    const double moments = std::max({ea[1].norm(), eb[1].norm(), ga[1].norm(), gb[1].norm()});
    const double la = st.bar_forces.length(pa), lb = st.bar_forces.length(pb);
    if (!(la > 0.0 && lb > 0.0)) return false;
    const double turn_a = bar_moment_scale(st.bar_forces, pa), turn_b = bar_moment_scale(st.bar_forces, pb);
    const double force = std::max({forces, turn_a / la, turn_b / lb});
    const double moment = std::max({moments + forces * std::max(fa->length, fb->length), turn_a, turn_b});
    constexpr double kRounding = 1e-9;
    return (ea[0] - eb[0]).norm() <= kRounding * force && (ea[1] - eb[1]).norm() <= kRounding * moment;
  }

  const PhasingCtx& ctx_;
  const JointLoads& loads_;
  const std::map<int64_t, int64_t>& overrides_;
  std::vector<vlx_model::Id> held_;  // where a tendon ends, ascending
  std::unordered_map<vlx_model::Id, bool> node_plain_;
  std::unordered_map<size_t, std::optional<vlx_elements::LocalFrame>> frames_;
};

}  // namespace

void settle_tendon_losses(const PhasingCtx& ctx, const JointLoads& loads,
                          const std::map<int64_t, int64_t>& section_overrides, std::span<const LiveTendon> tendons,
                          std::span<const LiveTendon> all, std::span<const double> lengths,
                          std::span<std::vector<ForceKnot>> knots) {
  constexpr double kSame = kSameKnot;
  const size_t n = tendons.size();
  std::optional<JointReader> reader;
  const auto joints = [&]() -> JointReader& {
    if (!reader) reader.emplace(ctx, loads, section_overrides, all.empty() ? tendons : all);
    return *reader;
  };
  // The bars strands with free ends are bonded into: a tendon there reads
  // its losses at their places too, and keeps them as read.
  std::optional<std::unordered_set<vlx_model::Id>> stranded;
  const auto strand_bars = [&]() -> const std::unordered_set<vlx_model::Id>& {
    if (!stranded) {
      stranded.emplace();
      for (const LiveTendon& t : all.empty() ? tendons : all)
        if (t.losses.bonded && t.losses.pretension && t.losses.pretension->state == BenchState::Transferred &&
            !strand_along_its_chain(t))
          stranded->insert(t.tendon.bar);
    }
    return *stranded;
  };
  // The knot of the bar's middle among `ks`, none (past the end) where it
  // holds none.
  const auto middle_of = [](const std::vector<ForceKnot>& ks) {
    const auto it = std::lower_bound(ks.begin(), ks.end(), 0.5, [](const ForceKnot& q, double x) { return q[0] < x; });
    return it != ks.end() && (*it)[0] == 0.5 ? static_cast<size_t>(it - ks.begin()) : ks.size();
  };
  for (size_t lo = 0, hi = 0; lo < n; lo = hi + 1) {
    // The pieces of one tendon, lo to hi: those that go on from one another.
    hi = lo;
    while (hi + 1 < n && tendons[hi + 1].goes_on) ++hi;
    // Every piece read and placed along it, or the tendon keeps its losses
    // as read (a piece tensioned apart, or sharing its bar with a strand).
    if (tendons[lo].goes_on && lo == 0) continue;
    // Which knots of each piece are places: its grid's knots and its
    // profile points, every knot but the bar's ends and middle (its loss
    // knots are those alone where no strand is bonded into its bar).
    const size_t count = hi - lo + 1;
    std::vector<AlongGrid> grid;
    grid.reserve(count);
    std::vector<std::array<char, 3>> place(count);  // origin, middle, extremity
    bool whole = true;
    for (size_t k = lo; k <= hi && whole; ++k) {
      const std::optional<AlongGrid> g = along_grid(tendons[k], lengths[k]);
      const std::vector<ForceKnot>& ks = knots[k];
      whole = g && ks.size() >= 3 && ks.front()[0] == 0.0 && ks.back()[0] == 1.0 && std::abs(g->u1 - g->u0) > 0.0 &&
              g->h > 0.0 && !strand_bars().count(tendons[k].tendon.bar);
      if (!whole) break;
      grid.push_back(*g);
      const auto& points = tendons[k].tendon.points;
      const bool kinked_middle = std::any_of(points.begin(), points.end(), [&](const auto& q) {
        return std::abs(q.first / lengths[k] - 0.5) <= kSame;
      });
      place[k - lo] = {on_along_grid(*g, 0.0), static_cast<char>(on_along_grid(*g, 0.5) || kinked_middle),
                       on_along_grid(*g, 1.0)};
    }
    if (!whole) continue;
    const auto u_of = [&](size_t k, double xi) {
      const AlongGrid& g = grid[k - lo];
      return g.u0 + xi * (g.u1 - g.u0);
    };
    const double tol = kSame * std::max(std::abs(grid.front().h) * kTendonLossSteps, 1.0);
    // The piece each bar end meets (its end there), none at the tendon's
    // ends.  Where a bar's end meets another piece: the tendon turns there
    // where the two head apart (a kink of its profile, or of the member),
    // the concrete's stress at its level where the joint is none a drawing
    // could leave out (`JointReader`); its loss is then read there as at a
    // profile point.  An end that meets no piece is read as it stands.
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    std::vector<std::array<std::pair<size_t, bool>, 2>> meets(count, {std::pair{kNone, false}, std::pair{kNone, false}});
    for (size_t k = lo; k <= hi; ++k)
      for (const bool at_origin : {true, false}) {
        const double u = at_origin ? grid[k - lo].u0 : grid[k - lo].u1;
        std::pair<size_t, bool> found{kNone, false};
        const auto try_piece = [&](size_t j) {
          if (j < lo || j > hi || j == k || found.first != kNone) return;
          for (const bool other_origin : {true, false})
            if (std::abs((other_origin ? grid[j - lo].u0 : grid[j - lo].u1) - u) <= tol) found = {j, other_origin};
        };
        // The pieces next to it in the run's order first: a tendon's calls
        // are written along it as a rule.
        try_piece(k - 1);
        try_piece(k + 1);
        for (size_t j = lo; j <= hi && found.first == kNone; ++j) try_piece(j);
        meets[k - lo][at_origin ? 0 : 1] = found;
        char& end = place[k - lo][at_origin ? 0 : 2];
        if (!end)
          end = found.first == kNone ||
                !joints().plain(tendons[k], lengths[k], at_origin, tendons[found.first], lengths[found.first],
                                found.second);
      }
    // Whether knot i of piece k is a place.
    const auto is_place = [&](size_t k, size_t i) {
      const std::vector<ForceKnot>& ks = knots[k];
      const double xi = ks[i][0];
      return i == 0 ? place[k - lo][0] : i + 1 == ks.size() ? place[k - lo][2] : xi != 0.5 || place[k - lo][1];
    };
    // The nearest place from knot j of piece k towards the far end of the
    // bar (`up`) or its origin, on to the pieces its ends meet: (u, loss).
    const auto nearest = [&](size_t k, size_t j, bool up) -> std::optional<ForceKnot> {
      for (size_t steps = 0; steps <= count; ++steps) {
        const std::vector<ForceKnot>& ks = knots[k];
        if (up) {
          for (size_t i = j + 1; i < ks.size(); ++i)
            if (is_place(k, i)) return ForceKnot{u_of(k, ks[i][0]), ks[i][1]};
        } else {
          for (size_t i = j; i-- > 0;)
            if (is_place(k, i)) return ForceKnot{u_of(k, ks[i][0]), ks[i][1]};
        }
        const auto [next, origin] = meets[k - lo][up ? 1 : 0];
        if (next == kNone) return std::nullopt;
        // On into the piece met there, from its end at the joint (none of
        // its places: the joint is a place for both or for neither).
        k = next;
        up = origin;
        j = origin ? 0 : knots[next].size() - 1;
      }
      return std::nullopt;
    };
    // Each other knot (a bar's end or middle the drawing puts off the
    // tendon's places) takes the loss of the line through the places
    // around it, all from the losses as read.
    std::vector<std::tuple<size_t, size_t, double>> laid;
    for (size_t k = lo; k <= hi; ++k)
      for (const size_t j : {size_t{0}, middle_of(knots[k]), knots[k].size() - 1}) {
        if (j >= knots[k].size() || is_place(k, j)) continue;
        const auto a = nearest(k, j, false), b = nearest(k, j, true);
        if (!a || !b || !(std::abs(b->at(0) - a->at(0)) > 0.0)) continue;
        const double u = u_of(k, knots[k][j][0]);
        laid.emplace_back(k, j, (*a)[1] + ((*b)[1] - (*a)[1]) * ((u - (*a)[0]) / ((*b)[0] - (*a)[0])));
      }
    for (const auto& [k, j, value] : laid) knots[k][j][1] = value;
  }
}

}  // namespace vlx_analysis::phasing
