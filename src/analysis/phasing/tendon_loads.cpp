// The loads a tendon puts on its bar (its anchor forces, and along the bar
// its balancing load or the record of a force that varies along it), and the
// forces a member's own tendons hold at its bars' ends.
#include "analysis/phasing/tendon_loads.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "analysis/phasing/phasing_ctx.hpp"
#include "elements/force_flow.hpp"
#include "elements/local_frame.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_model::Load;
using vlx_model::prestress::BenchState;
using vlx_model::prestress::PretensionBond;
using vlx_model::prestress::Tendon;

namespace {

using Poly = vlx_elements::FlowPoly;
using ForcePiece = vlx_elements::ForceFlow::Piece;

struct TendonBarFrame {
  const vlx_model::Bar* bar = nullptr;
  vlx_elements::LocalFrame frame;
};

// The frame of the bar's flexible part, over which the tendon's profile
// runs and from whose axis its eccentricities are measured, or nothing when
// the bar is not in the model.
Result<std::optional<TendonBarFrame>, PhasingError> tendon_bar_frame(const vlx_model::Model& model,
                                                                     const vlx_model::Index& index, int64_t bar_id) {
  const auto pos = vlx_model::lookup(index.bars, bar_id);
  if (!pos) return std::optional<TendonBarFrame>{};
  const auto& bar = model.bars[*pos];
  const auto& n1 = model.nodes[*vlx_model::lookup(index.nodes, bar.n1)];
  const auto& n2 = model.nodes[*vlx_model::lookup(index.nodes, bar.n2)];
  auto f = vlx_elements::flexible_frame(model.option, n1.pos, n2.pos, bar);
  if (!f)
    return Err{AnalysisError(vlx_assembly::AssemblyError::bad_reference(
        vlx_text::format("tendon bar {} local frame: {}", bar_id, f.error().printed())))};
  return std::optional<TendonBarFrame>{TendonBarFrame{&bar, *f}};
}

// A local force and moment at a bar end, as a global nodal force at the
// end's node: carried there through the end's rigid offset (when it has one)
// with the moment of the force about the node.  Without the rounding of the
// bar's roll on the components the model does not have (beta = pi keeps y up
// on a plane bar drawn right to left); a component the axes really have (a
// plane bar rolled out of its plane, any axial force in a grillage, which
// tensioning refuses first) stays, and is refused.
Load tendon_nodal_load(vlx_model::AnalysisOption option, const vlx_elements::LocalFrame& fr, int64_t node,
                       const std::optional<vlx_model::Vec3>& offset, const vlx_elements::Vec3d& force,
                       const vlx_elements::Vec3d& moment) {
  const vlx_elements::Vec3d f = vlx_elements::to_global_on(option, fr, force, 0);
  vlx_elements::Vec3d m = vlx_elements::to_global_on(option, fr, moment, 3);
  if (offset) {
    const vlx_elements::Vec3d arm = vlx_elements::arm_moment(offset, f);
    for (int c = 0; c < 3; ++c)
      if (vlx_model::dof_active(option, 3 + c)) m[c] += arm[c];
  }
  return vlx_model::NodalForce{node, f[0], f[1], f[2], m[0], m[1], m[2]};
}

// Whether the bar's end is released about its local y (`about_z` false) or
// z: by the model, or by an open phase hinge.
bool tendon_end_released(const vlx_model::Bar& bar, BarEnd end, bool about_z,
                         std::span<const PhaseHinge> hinges) {
  const bool origin = end == BarEnd::Origin;
  if (about_z ? (origin ? bar.releases.rz_or : bar.releases.rz_ex) : (origin ? bar.releases.ry_or : bar.releases.ry_ex))
    return true;
  return std::any_of(hinges.begin(), hinges.end(), [&](const PhaseHinge& h) {
    return !h.closed && (about_z ? h.rz : h.ry) && h.bar == bar.id && h.end == end;
  });
}

// A tendon's couple at a bar end (the force its anchorage or its developed
// force holds off the axis, `m` about the normal of the tendon's plane, local
// my and mz) acts inside the bar.  Where the bar's end is released about the
// local axis of a component, a load at the node would not reach the bar: that
// component is a load on the bar at that end instead.  A bar on a soil bed
// solves its span by its own lines, which take no couple: there the couple is
// refused.
vlx_base::Status<PhasingError> couple_reaches_bar(const vlx_model::Bar& bar, const Tendon& t, double m_or, double m_ex,
                                                  std::span<const PhaseHinge> hinges) {
  const bool bedded = bar.soil.has_value() || !bar.soil_zones.empty();
  if (!bedded) return vlx_base::Unit{};
  for (const auto& [end, m, name] : {std::tuple{BarEnd::Origin, m_or, "origin"}, std::tuple{BarEnd::Extremity, m_ex, "extremity"}}) {
    const auto [my, mz] = t.couple(m);
    for (const auto& [about_z, c, axis] : {std::tuple{true, mz, "z"}, std::tuple{false, my, "y"}})
      if (c != 0.0 && tendon_end_released(bar, end, about_z, hinges))
        return Err{AnalysisError::invalid_input(vlx_text::format(
            "phasage tendon on bar {}: the bar's {} end is released about its local {}, and the tendon holds its "
            "force off the axis there (a couple of {} acting inside the bar), which the bar's soil bed solution "
            "cannot carry inside a release; anchor the tendon on the axis at that end (e = 0), or put the release "
            "on a short link bar beside this one",
            bar.id, name, axis, c))};
  }
  return vlx_base::Unit{};
}

// The loads at one end of the tendon's bar: the axial force fx, the force
// `tr` along the tendon's direction and the couple m about the normal of its
// plane, at the node, with each couple component whose axis the end releases
// on the bar inside the release instead.
void tendon_end_loads(const PhasingCtx& ctx, const vlx_elements::LocalFrame& fr, const vlx_model::Bar& bar,
                      const Tendon& t, BarEnd end, double fx, double tr, double m, std::span<const PhaseHinge> hinges,
                      std::vector<Load>& out) {
  const bool origin = end == BarEnd::Origin;
  const int64_t node = origin ? bar.n1 : bar.n2;
  const auto& offset = origin ? bar.ecc_or : bar.ecc_ex;
  const auto [fy, fz] = t.transverse(tr);
  const auto [my, mz] = t.couple(m);
  const bool inside_y = my != 0.0 && tendon_end_released(bar, end, false, hinges);
  const bool inside_z = mz != 0.0 && tendon_end_released(bar, end, true, hinges);
  out.push_back(tendon_nodal_load(ctx.model().option, fr, node, offset, vlx_elements::Vec3d(fx, fy, fz),
                      vlx_elements::Vec3d(0.0, inside_y ? 0.0 : my, inside_z ? 0.0 : mz)));
  if (!inside_y && !inside_z) return;
  vlx_model::BarConcentrated c;
  c.bar = bar.id;
  c.at = origin ? 0.0 : 1.0;
  c.my = inside_y ? my : 0.0;
  c.mz = inside_z ? mz : 0.0;
  c.frame = vlx_model::LoadFrame::Local;
  out.push_back(c);
}

}  // namespace

Result<std::vector<Load>, PhasingError> tendon_anchor_loads(const PhasingCtx& ctx, const Tendon& t,
                                                            std::span<const PhaseHinge> hinges) {
  auto f = tendon_bar_frame(ctx.model(), ctx.index(), t.bar);
  if (!f) return Err{std::move(f).error()};
  std::vector<Load> out;
  if (!*f) return out;
  const auto& fr = (*f)->frame;
  const double p = t.force;
  const auto [s0, s1] = t.anchor_tangents(fr.length);
  const vlx_model::Bar& bar = *(*f)->bar;
  if (auto c = couple_reaches_bar(bar, t, -p * t.e_start, p * t.e_end, hinges); !c)
    return Err{std::move(c).error()};
  tendon_end_loads(ctx, fr, bar, t, BarEnd::Origin, p, p * s0, -p * t.e_start, hinges, out);
  tendon_end_loads(ctx, fr, bar, t, BarEnd::Extremity, -p, -p * s1, p * t.e_end, hinges, out);
  return out;
}

namespace {

// The loads of a force varying along the tendon's bar, on the bar's
// flexible frame: the end forces at the nodes and, between the ends, the
// record itself (one load, whatever the number of its knots).  A bar on a
// soil bed, whose span its own lines solve, takes the record's loads drawn
// as piecewise linear flows and point forces instead, which bend it as the
// record does, and the couple of the force's change (f' e, which bends
// nothing but makes the shear the force times the tendon's slope) as a
// record of that couple alone.
Status<PhasingError> push_varying_force(const PhasingCtx& ctx, const TendonBarFrame& f, const Tendon& t,
                                        vlx_elements::ForceFlow flow, std::span<const PhaseHinge> hinges,
                                        std::vector<Load>& out) {
  const vlx_model::Bar& bar = *f.bar;
  const bool bedded = bar.soil.has_value() || !bar.soil_zones.empty();
  // A bar on a soil bed takes lines that carry no couple, with the ends'
  // holds that go with them (`varying_force_loads`), and the couple beside
  // them where the force changes along the bar: then the ends hold what they
  // hold on any bar.
  std::optional<BondRampLoads> lines;
  if (bedded) lines = varying_force_loads(flow, true);
  const auto no_couple = [](const vlx_elements::ForceFlow::Piece& pc) {
    return std::all_of(pc.r.begin(), pc.r.end(), [](double c) { return c == 0.0; });
  };
  const bool couple = bedded && flow.length > 0.0 && !std::all_of(flow.pieces.begin(), flow.pieces.end(), no_couple);
  const auto [origin, extremity] =
      lines && !couple ? std::pair{lines->origin, lines->extremity} : flow_end_holds(flow);
  if (auto c = couple_reaches_bar(bar, t, origin[2], extremity[2], hinges); !c) return Err{std::move(c).error()};
  tendon_end_loads(ctx, f.frame, bar, t, BarEnd::Origin, origin[0], origin[1], origin[2], hinges, out);
  tendon_end_loads(ctx, f.frame, bar, t, BarEnd::Extremity, extremity[0], extremity[1], extremity[2], hinges, out);
  if (flow.pieces.empty() || !(flow.length > 0.0)) return vlx_base::Unit{};
  const auto push_flow = [&](vlx_elements::ForceFlow&& held) {
    vlx_model::BarForceFlow l;
    l.bar = bar.id;
    l.flow = std::make_shared<const vlx_elements::ForceFlow>(std::move(held));
    l.dir_y = t.dir_y;
    l.dir_z = t.dir_z;
    out.push_back(std::move(l));
  };
  if (!bedded) {
    flow.settle();
    push_flow(std::move(flow));
    return vlx_base::Unit{};
  }
  const BondRampLoads& r = *lines;
  out.reserve(out.size() + r.pieces.size() + r.kinks.size());
  for (const auto& piece : r.pieces) {
    vlx_model::BarLinear b;
    b.bar = bar.id;
    b.wx1 = piece.wx[0];
    b.wx2 = piece.wx[1];
    std::tie(b.wy1, b.wz1) = t.transverse(piece.wy[0]);
    std::tie(b.wy2, b.wz2) = t.transverse(piece.wy[1]);
    b.x1 = piece.lo;
    b.x2 = piece.hi;
    b.frame = vlx_model::LoadFrame::Local;
    out.push_back(b);
  }
  for (const auto& [at, fy] : r.kinks) {
    vlx_model::BarConcentrated c;
    c.bar = bar.id;
    c.at = at;
    std::tie(c.fy, c.fz) = t.transverse(fy);
    c.frame = vlx_model::LoadFrame::Local;
    out.push_back(c);
  }
  if (couple) push_flow(vlx_elements::flow_couple_part(flow));
  return vlx_base::Unit{};
}

}  // namespace

namespace {

// The record of a tendon whose force varies along its bar of flexible length
// L: a transferred strand ramping up from a free end (`bond` with a free
// end, no `profile`), or a force P + dP(xi) linear between the knots of
// `profile` (a post-tensioned tendon's friction and draw-in, the losses read
// along a bonded tendon), times the developed fraction of a strand ramping
// up from a free end.
Result<vlx_elements::ForceFlow, PhasingError> varying_tendon_flow(const Tendon& t,
                                                                  const std::optional<PretensionBond>& bond, double L,
                                                                  std::span<const ForceKnot> profile) {
  const bool ramps = bond && (bond->origin_transfer || bond->extremity_transfer);
  if (profile.size() < 2) return strand_ramp_flow(t, *bond, L);
  // The force as a fraction of the tendon's own (of one newton where that
  // is nought: a change that moves the bar's ends only).
  Tendon ref = t;
  if (!(t.force != 0.0)) ref.force = 1.0;
  const auto fraction = [&](double d) { return (t.force + d) / ref.force; };
  // Read through a cursor of its own at each place that reads it in
  // ascending order along the bar.
  const auto linear_at = [&](KnotCursor& cursor, double xi) {
    if (xi <= profile.front()[0]) return fraction(profile.front()[1]);
    if (xi >= profile.back()[0]) return fraction(profile.back()[1]);
    const size_t i = cursor.after(xi);
    const ForceKnot &a = profile[i - 1], &b = profile[i];
    const double f0 = fraction(a[1]), f1 = fraction(b[1]);
    return f0 + (f1 - f0) * (xi - a[0]) / (b[0] - a[0]);
  };
  KnotCursor at_a{profile}, at_b{profile}, at_piece{profile};
  std::vector<ForcePiece> pieces;
  double f_start = fraction(profile.front()[1]), f_end = fraction(profile.back()[1]);
  if (ramps) {
    // A knot within a rounding of a cut of the ramps (the losses read at the
    // bar's middle where the governing free end changes, say) is that cut:
    // a sliver between them would take the force's slope from rounding
    // noise, and a section read there that noise times the force.
    constexpr double kSame = 1e-9;
    const std::vector<double> cuts = strand_ramp_cuts(*bond, L);
    std::vector<double> knots;
    knots.reserve(profile.size());
    for (const auto& k : profile) {
      const auto near = std::lower_bound(cuts.begin(), cuts.end(), k[0] - kSame);
      knots.push_back(near != cuts.end() && *near <= k[0] + kSame ? *near : k[0]);
    }
    auto ramp = strand_ramp_pieces(t, *bond, L, knots);
    if (!ramp) return Err{std::move(ramp).error()};
    pieces.reserve(ramp->size());
    for (ForcePiece& pc : *ramp) {
      // The piece lies between two knots a, b.  Where the strand develops
      // between them, its force there follows the developed fraction from
      // one knot's to the other's (a loss the concrete gives in proportion
      // to the force developed is read exactly so); elsewhere it is linear.
      const auto hi_knot = std::lower_bound(knots.begin(), knots.end(), pc.hi);
      const double b = hi_knot == knots.end() ? 1.0 : *hi_knot;
      const double a = hi_knot == knots.begin() ? 0.0 : *(hi_knot - 1);
      const double ga = linear_at(at_a, a), gb = linear_at(at_b, b);
      const double fa = bond->fraction_at(a * L, L), fb = bond->fraction_at(b * L, L);
      Poly g{};
      if (std::abs(fb - fa) > 1e-9 && a <= pc.lo && pc.hi <= b) {
        const double slope = (gb - ga) / (fb - fa);
        g = pc.f;
        for (double& c : g) c *= slope;
        g[0] += ga - slope * fa;
      } else {
        const double g0 = linear_at(at_piece, pc.lo), g1 = linear_at(at_piece, pc.hi);
        const double slope = (g1 - g0) / (pc.hi - pc.lo);
        g = Poly{g0 - slope * pc.lo, slope, 0.0, 0.0, 0.0, 0.0};
      }
      pc.f = vlx_elements::poly_product(pc.f, g);
      pieces.push_back(pc);
    }
    f_start *= bond->fraction_at(0.0, L);
    f_end *= bond->fraction_at(L, L);
  } else {
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
      const auto [x0, d0] = profile[k];
      const auto [x1, d1] = profile[k + 1];
      if (!(x1 > x0)) continue;
      const double f0 = fraction(d0), f1 = fraction(d1);
      const double slope = (f1 - f0) / (x1 - x0);
      pieces.push_back(ForcePiece{x0, x1, Poly{f0 - slope * x0, slope, 0.0, 0.0, 0.0, 0.0}, {}, {}});
    }
  }
  return tendon_force_flow(ref, std::move(pieces), f_start, f_end, L);
}

}  // namespace

Result<std::vector<Load>, PhasingError> tendon_full_load_set(const PhasingCtx& ctx, const Tendon& t,
                                                             const std::optional<PretensionBond>& bond,
                                                             double length, std::span<const ForceKnot> profile,
                                                             std::span<const PhaseHinge> hinges) {
  std::vector<Load> out;
  if (auto fault = t.points_fault(length)) return Err{AnalysisError::invalid_input("phasage " + *fault)};
  if (bond) {
    if (auto reason = bond_profile_fault(*bond, length))
      return Err{PhasingError::bond_profile_invalid(t.bar, std::move(*reason))};
    if (bond->state == BenchState::OnBench) return out;
  }
  const bool ramps = bond && (bond->origin_transfer || bond->extremity_transfer);
  const bool varies = profile.size() >= 2;
  if (!ramps && !varies) {
    out = t.balancing_loads(length);
    auto a = tendon_anchor_loads(ctx, t, hinges);
    if (!a) return Err{std::move(a).error()};
    for (auto& l : *a) out.push_back(std::move(l));
    return out;
  }
  auto f = tendon_bar_frame(ctx.model(), ctx.index(), t.bar);
  if (!f) return Err{std::move(f).error()};
  if (!*f) return out;
  auto flow = varying_tendon_flow(t, bond, (*f)->frame.length, profile);
  if (!flow) return Err{std::move(flow).error()};
  if (auto s = push_varying_force(ctx, **f, t, std::move(*flow), hinges, out); !s) return Err{std::move(s).error()};
  return out;
}

Result<std::vector<std::array<double, 12>>, PhasingError> tendon_own_end_forces(const vlx_model::Model& model,
                                                                                const vlx_model::Index& index,
                                                                                std::span<const LiveTendon> tendons) {
  std::vector<std::array<double, 12>> out;
  for (const LiveTendon& live : tendons) {
    const Tendon& t = live.tendon;
    const auto& bond = live.losses.pretension;
    if (bond && bond->state == BenchState::OnBench) continue;
    auto f = tendon_bar_frame(model, index, t.bar);
    if (!f) return Err{std::move(f).error()};
    if (!*f) continue;
    const double L = (*f)->frame.length;
    if (bond)
      if (auto reason = bond_profile_fault(*bond, L))
        return Err{PhasingError::bond_profile_invalid(t.bar, std::move(*reason))};
    // (x, t) at each end: the force along the bar and across it, what the
    // tendon's load set puts at the bar's ends.
    std::array<double, 3> origin{}, extremity{};
    if (!(bond && (bond->origin_transfer || bond->extremity_transfer)) && live.profile.size() < 2) {
      const double p = t.force;
      const auto [s0, s1] = t.anchor_tangents(L);
      origin = {p, p * s0, 0.0};
      extremity = {-p, -p * s1, 0.0};
    } else {
      auto flow = varying_tendon_flow(t, bond, L, live.profile);
      if (!flow) return Err{std::move(flow).error()};
      std::tie(origin, extremity) = flow_end_holds(*flow);
    }
    if (out.empty()) out.assign(model.bars.size(), std::array<double, 12>{});
    std::array<double, 12>& own = out[*vlx_model::lookup(index.bars, t.bar)];
    const auto [oy, oz] = t.transverse(origin[1]);
    const auto [ey, ez] = t.transverse(extremity[1]);
    own[0] += origin[0];
    own[1] += oy;
    own[2] += oz;
    own[6] += extremity[0];
    own[7] += ey;
    own[8] += ez;
  }
  return out;
}

}  // namespace vlx_analysis::phasing
