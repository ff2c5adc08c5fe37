// Tendon load sets, the concrete stress at tendon level and the section
// rigidities in force.
#include "analysis/phasing/tendon_loads.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/rounding_scale.hpp"
#include "analysis/statics/span_recovery.hpp"
#include "base/panic.hpp"
#include "elements/area_load.hpp"
#include "elements/force_flow.hpp"
#include "elements/local_frame.hpp"
#include "model/bar_chord.hpp"
#include "model/section_along_bar.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_model::Load;
using vlx_model::prestress::BenchState;
using vlx_model::prestress::BondLaw;
using vlx_model::prestress::PretensionBond;
using vlx_model::prestress::Tendon;

namespace {

struct BarFrame {
  const vlx_model::Bar* bar = nullptr;
  vlx_elements::LocalFrame frame;
};

// The frame of the bar's flexible part, over which the tendon's profile
// runs and from whose axis its eccentricities are measured, or nothing when
// the bar is not in the model.
Result<std::optional<BarFrame>, PhasingError> frame_of(const PhasingCtx& ctx, int64_t bar_id) {
  auto it = ctx.bar_pos().find(bar_id);
  if (it == ctx.bar_pos().end()) return std::optional<BarFrame>{};
  const vlx_model::Model& model = ctx.model();
  const auto& bar = model.bars[it->second];
  const auto& n1 = model.nodes[*vlx_model::lookup(ctx.index().nodes, bar.n1)];
  const auto& n2 = model.nodes[*vlx_model::lookup(ctx.index().nodes, bar.n2)];
  auto f = vlx_elements::flexible_frame(ctx.model().option, n1.pos, n2.pos, bar);
  if (!f)
    return Err{AnalysisError(vlx_assembly::AssemblyError::bad_reference(
        vlx_text::format("tendon bar {} local frame: {}", bar_id, f.error().printed())))};
  return std::optional<BarFrame>{BarFrame{&bar, *f}};
}

// A local force and moment at a bar end, as a global nodal force at the
// end's node: carried there through the end's rigid offset (when it has one)
// with the moment of the force about the node.  Without the rounding of the
// bar's roll on the components the model does not have (beta = pi keeps y up
// on a plane bar drawn right to left); a component the axes really have (a
// plane bar rolled out of its plane, any axial force in a grillage, which
// tensioning refuses first) stays, and is refused.
Load nodal(vlx_model::AnalysisOption option, const vlx_elements::LocalFrame& fr, int64_t node,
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

}  // namespace

std::optional<std::string> bond_law_fault(const BondLaw& law, double l_bt) {
  if (!(std::isfinite(l_bt) && l_bt > 0.0))
    return vlx_text::format("pretension transmission length l_bt = {} is not strictly positive", l_bt);
  if (law.kind == BondLaw::Kind::Bilineaire) {
    if (!(std::isfinite(law.lg1) && law.lg1 > 0.0 && law.lg1 < l_bt))
      return vlx_text::format("bilinear bond breakpoint lg1 = {} must lie in (0, l_bt = {})", law.lg1, l_bt);
    if (!(law.alpha >= 0.0 && law.alpha <= 1.0))
      return vlx_text::format("bilinear bond ratio alpha = {} must lie in [0, 1]", law.alpha);
  }
  return std::nullopt;
}

namespace {

// The first of a list of knots (ascending) that lies beyond xi, as
// std::upper_bound finds it, searched forward from the one found last: the
// places along a bar are read in ascending order as a rule, and a sweep of
// them so reads the list once.
struct KnotCursor {
  std::span<const ForceKnot> knots;
  size_t next = 0;
  size_t after(double xi) {
    if (next > 0 && knots[next - 1][0] > xi) {
      next = static_cast<size_t>(
          std::upper_bound(knots.begin(), knots.end(), xi, [](double x, const ForceKnot& k) { return x < k[0]; }) -
          knots.begin());
      return next;
    }
    while (next < knots.size() && !(xi < knots[next][0])) ++next;
    return next;
  }
};

// The polynomials of a force varying along the bar (elements/force_flow).
using Poly = vlx_elements::FlowPoly;
using ForcePiece = vlx_elements::ForceFlow::Piece;

double eval(const Poly& p, double x) { return vlx_elements::poly_at(p, x); }
Poly derivative(const Poly& p) { return vlx_elements::poly_derivative(p); }
Poly product(const Poly& p, const Poly& q) { return vlx_elements::poly_product(p, q); }
bool at_most_linear(const Poly& p) { return vlx_elements::poly_at_most_linear(p); }

// The integrals of p(x) and of p(x) (x - a) over [a, b], by three-point
// Gauss, exact for the flows here (p of degree three at most).
std::array<double, 2> moments(const Poly& p, double a, double b) {
  const double h = b - a, r = std::sqrt(0.6);
  double i0 = 0.0, i1 = 0.0;
  for (const auto& [u, w] : {std::pair{-r, 5.0 / 9.0}, std::pair{0.0, 8.0 / 9.0}, std::pair{r, 5.0 / 9.0}}) {
    const double d = 0.5 * h * (1.0 + u);
    const double q = eval(p, a + d);
    i0 += w * q;
    i1 += w * q * d;
  }
  return {0.5 * h * i0, 0.5 * h * i1};
}

// At most how many equal sub-pieces carry a load of higher degree than
// linear: the linear load on each has the flow's resultant and its moment,
// so the section forces at the sub-pieces' ends are exact.  A piece takes
// the fewest (1, 2, 4 or 8) that keep the section forces in between within
// kSubPieceError of the largest force along the bar (and of its moment about
// the axis at the largest eccentricity): a short piece of a strand's
// transmission zone whose flow is nearly linear is carried whole.
constexpr int kSubPieces = 8;
constexpr double kSubPieceError = 1e-8;

// The developed fraction on one piece of the bar as a polynomial in xi: the
// law's formula on the stretch of distances s = a + b xi the piece covers,
// `s_mid` the distance at the piece's middle, which tells the law's stretch.
Poly fraction_piece(const BondLaw& law, double l_bt, double a, double b, double s_mid) {
  // f = c0 + c1 s + c2 s^2 on the stretch.
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  if (s_mid >= l_bt) {
    c0 = 1.0;
  } else if (s_mid > 0.0) {
    switch (law.kind) {
      case BondLaw::Kind::Lineaire: c1 = 1.0 / l_bt; break;
      case BondLaw::Kind::Parabol:
        c1 = 2.0 / l_bt;
        c2 = -1.0 / (l_bt * l_bt);
        break;
      case BondLaw::Kind::Bilineaire:
        if (s_mid <= law.lg1) {
          c1 = law.alpha / law.lg1;
        } else {
          c1 = (1.0 - law.alpha) / (l_bt - law.lg1);
          c0 = law.alpha - law.lg1 * c1;
        }
        break;
    }
  }
  return Poly{c0 + c1 * a + c2 * a * a, c1 * b + 2.0 * c2 * a * b, c2 * b * b, 0.0, 0.0, 0.0};
}

// The record of a tendon whose force is P f(xi) along its bar, f one
// polynomial on each piece (of degree at most 2, and 1 on a curved tendon),
// `f0`, `f1` its values at the ends: the pieces cut further where the
// tendon's eccentricity profile changes its polynomial (a polyline's kinks),
// each with m = f e.  One home for the bond ramps of strands, the losses
// read along a bonded tendon and the friction and draw-in profile of
// post-tensioned tendons.
vlx_elements::ForceFlow force_flow(const Tendon& t, std::vector<ForcePiece> pieces, double f0, double f1, double L) {
  vlx_elements::ForceFlow out;
  out.force = t.force;
  out.length = L;
  out.f_origin = f0;
  out.f_extremity = f1;
  out.e_origin = t.e_start;
  out.e_extremity = t.e_end;
  if (pieces.empty() || !(L > 0.0)) return out;
  const std::vector<vlx_model::prestress::EccentricityPiece> profile = t.pieces(L);
  if (profile.size() > 1) {
    std::vector<ForcePiece> cut;
    for (const ForcePiece& pc : pieces)
      for (const auto& ep : profile) {
        const double lo = std::max(pc.lo, ep.lo), hi = std::min(pc.hi, ep.hi);
        if (hi > lo) cut.push_back(ForcePiece{lo, hi, pc.f, {}});
      }
    pieces = std::move(cut);
  }
  for (ForcePiece& pc : pieces) {
    const double mid = 0.5 * (pc.lo + pc.hi);
    const auto& ep = *std::find_if(profile.begin(), profile.end() - 1, [&](const auto& q) { return mid <= q.hi; });
    pc.m = product(pc.f, Poly{ep.c0, ep.c1, ep.c2, 0.0, 0.0, 0.0});
  }
  for (const auto& ep : profile)
    for (const double x : {ep.lo, 0.5 * (ep.lo + ep.hi), ep.hi})
      out.e_largest = std::max(out.e_largest, std::abs(ep.c0 + (ep.c1 + ep.c2 * x) * x));
  out.pieces = std::move(pieces);
  return out;
}

// What a force varying along the bar holds at its ends, (x, t, r) at the
// origin then at the extremity: its force along the bar, the force across it
// the slope of its moment there gives and its moment about the axis.
std::pair<std::array<double, 3>, std::array<double, 3>> flow_end_holds(const vlx_elements::ForceFlow& flow) {
  const double p = flow.force, L = flow.length;
  if (flow.pieces.empty() || !(L > 0.0)) return {};
  const double inv_l = 1.0 / L;
  const ForcePiece& first = flow.pieces.front();
  const ForcePiece& last = flow.pieces.back();
  const double f0 = flow.f_origin, f1 = flow.f_extremity;
  return {{p * f0, p * eval(derivative(first.m), 0.0) * inv_l, -p * f0 * flow.e_origin},
          {-p * f1, -p * eval(derivative(last.m), 1.0) * inv_l, p * f1 * flow.e_extremity}};
}

// The equivalent loads of a force varying along the bar: the sections then
// carry N = -P f and Mz = P f e wherever they are read.  The axial flow
// (P f)' and the transverse load (P f e)'' along each piece, a point force
// where the slope of P f e jumps, and at the ends the force and moment the
// tendon holds there.  `finest` gives every piece of higher degree the most
// sub-pieces: a bar on a soil bed, whose deflection carries what each
// sub-piece's line departs from the flow along its whole span, not only
// between the sub-pieces' ends.
BondRampLoads varying_force_loads(const vlx_elements::ForceFlow& flow, bool finest = false) {
  BondRampLoads out;
  const double p = flow.force, L = flow.length;
  const std::vector<ForcePiece>& pieces = flow.pieces;
  if (pieces.empty() || !(L > 0.0)) return out;
  out.pieces.reserve(pieces.size());
  out.kinks.reserve(pieces.size());
  // The largest force fraction and eccentricity along the bar: the scales
  // a sub-divided piece is fitted to.
  double f_scale = 0.0;
  for (const ForcePiece& pc : pieces)
    f_scale = std::max({f_scale, std::abs(eval(pc.f, pc.lo)), std::abs(eval(pc.f, pc.hi))});
  const double e_scale = flow.e_largest;
  const double inv_l = 1.0 / L, inv_l2 = 1.0 / (L * L);
  const auto push = [&](const BondRampLoads::Piece& q) {
    if (q.wx[0] == 0.0 && q.wx[1] == 0.0 && q.wy[0] == 0.0 && q.wy[1] == 0.0) return;
    out.pieces.push_back(q);
  };
  for (const ForcePiece& pc : pieces) {
    const Poly df = derivative(pc.f), d2m = derivative(derivative(pc.m));
    if (at_most_linear(df) && at_most_linear(d2m)) {
      push({pc.lo, pc.hi, {p * eval(df, pc.lo) * inv_l, p * eval(df, pc.hi) * inv_l},
            {p * eval(d2m, pc.lo) * inv_l2, p * eval(d2m, pc.hi) * inv_l2}});
      continue;
    }
    // A force that varies along a transmission zone as well as along the
    // bar: the flows are of higher degree, each sub-piece carries the linear
    // load of the same resultant and moment.
    const auto fit = [](const Poly& q, double a, double b, double scale) {
      const auto [i0, i1] = moments(q, a, b);
      const double h = b - a;
      const double wb = 6.0 * i1 / (h * h) - 2.0 * i0 / h;
      return std::array<double, 2>{(2.0 * i0 / h - wb) * scale, wb * scale};
    };
    const auto sub_end = [&](int k, int n) { return k == n ? pc.hi : pc.lo + (pc.hi - pc.lo) * k / n; };
    // The largest departure of a flow from its fitted line on [a, b],
    // sampled at five points (twice that, for what falls between them).
    const auto departure = [&](const Poly& q, double a, double b) {
      const auto w = fit(q, a, b, 1.0);
      double r = 0.0;
      for (int j = 0; j <= 4; ++j) r = std::max(r, std::abs(eval(q, a + (b - a) * j / 4.0) - (w[0] + (w[1] - w[0]) * j / 4.0)));
      return 2.0 * r;
    };
    // N departs from the fit by at most h max|r| of the axial flow, m = f e
    // by h^2 max|r| of the transverse one (h and the flows in xi).
    const auto close_enough = [&](int n) {
      for (int k = 0; k < n; ++k) {
        const double a = sub_end(k, n), b = sub_end(k + 1, n), h = b - a;
        if (!(b > a)) continue;
        if (h * departure(df, a, b) > kSubPieceError * f_scale) return false;
        if (h * h * departure(d2m, a, b) > kSubPieceError * f_scale * e_scale) return false;
      }
      return true;
    };
    int n = finest ? kSubPieces : 1;
    while (n < kSubPieces && !close_enough(n)) n *= 2;
    for (int k = 0; k < n; ++k) {
      const double a = sub_end(k, n), b = sub_end(k + 1, n);
      if (!(b > a)) continue;
      push({a, b, fit(df, a, b, p * inv_l), fit(d2m, a, b, p * inv_l2)});
    }
  }
  for (const auto& [at, jump] : vlx_elements::flow_kinks(flow)) out.kinks.emplace_back(at, jump);
  std::tie(out.origin, out.extremity) = flow_end_holds(flow);
  return out;
}

}  // namespace

namespace {

// Where a strand's developed fraction changes its formula, as relative
// abscissae of a bar of length L, inside the bar or beyond its ends, each
// measured from the strand's own free end: its free ends, the ends of its
// transmission zones, its bilinear breakpoints and where the governing free
// end changes.  Given to `put` one by one, unsorted.
template <class Put>
void strand_marks(const PretensionBond& bond, double L, Put&& put) {
  const double marks[3] = {0.0, bond.l_bt, bond.law.lg1};
  const int count = bond.law.kind == BondLaw::Kind::Bilineaire ? 3 : 2;
  for (int k = 0; k < count; ++k) {
    if (bond.origin_transfer) put((marks[k] - bond.origin_offset) / L);
    if (bond.extremity_transfer) put(1.0 - (marks[k] - bond.extremity_offset) / L);
  }
  if (bond.origin_transfer && bond.extremity_transfer) put((L + bond.extremity_offset - bond.origin_offset) / (2.0 * L));
}

// The relative abscissae where a strand's developed fraction changes its
// formula along a bar of length L: the bar's ends, the ends of the
// transmission zones and the bilinear breakpoints that fall inside it, and
// where the governing free end changes.
std::vector<double> ramp_cuts(const PretensionBond& bond, double L) {
  std::vector<double> cuts{0.0, 1.0};
  strand_marks(bond, L, [&](double xi) { cuts.push_back(xi); });
  std::erase_if(cuts, [](double x) { return !(x >= 0.0 && x <= 1.0); });
  std::sort(cuts.begin(), cuts.end());
  // A cut within a rounding of another (of a bar end: a free end's distance
  // and the bar's length need not round alike) is that cut: a sliver of a
  // piece between them would take its force's slope from rounding noise and
  // load the bar with a kink of that noise times the force.
  constexpr double kSame = 1e-9;
  std::vector<double> out{0.0};
  for (double x : cuts) {
    if (x - out.back() > kSame) out.push_back(x);
    else if (x == 1.0) out.back() = 1.0;
  }
  return out;
}

// The pieces of a transferred strand's developed fraction along its bar, cut
// further at `more` (ascending, inside [0, 1]).  A parabolic law on a curved
// strand is refused.
Result<std::vector<ForcePiece>, PhasingError> ramp_pieces(const Tendon& t, const PretensionBond& bond, double L,
                                                          std::span<const double> more) {
  const double l_bt = bond.l_bt;
  const BondLaw& law = bond.law;
  const double inf = std::numeric_limits<double>::infinity();
  // The distance from the governing free end: the developed fraction is the
  // law at the nearer of the two (the law grows with the distance).
  auto s_or = [&](double xi) { return bond.origin_transfer ? bond.origin_offset + xi * L : inf; };
  auto s_ex = [&](double xi) { return bond.extremity_transfer ? bond.extremity_offset + (1.0 - xi) * L : inf; };
  std::vector<double> cuts = ramp_cuts(bond, L);
  const size_t own = cuts.size();
  for (double x : more)
    if (x > 0.0 && x < 1.0) cuts.push_back(x);
  if (cuts.size() > own) {
    // The knots come ascending (as a profile holds them): merged, not sorted.
    if (std::is_sorted(cuts.begin() + static_cast<std::ptrdiff_t>(own), cuts.end()))
      std::inplace_merge(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(own), cuts.end());
    else
      std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  }
  // Whether the profile curves anywhere (a parabola not straight; a
  // polyline is straight between its points).
  const auto profile = t.pieces(L);
  const bool curved = std::any_of(profile.begin(), profile.end(), [](const auto& q) { return q.c2 != 0.0; });
  std::vector<ForcePiece> pieces;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double lo = cuts[k], hi = cuts[k + 1];
    if (!(hi > lo)) continue;
    const double mid = 0.5 * (lo + hi);
    const bool origin_governs = s_or(mid) <= s_ex(mid);
    const double a = origin_governs ? bond.origin_offset : bond.extremity_offset + L;
    const double b = origin_governs ? L : -L;
    ForcePiece pc{lo, hi, fraction_piece(law, l_bt, a, b, a + b * mid)};
    if (pc.f[2] != 0.0 && curved)
      return Err{PhasingError::bond_profile_invalid(
          t.bar, "a parabolic bond law on a curved strand (e_mid not midway between e_start and e_end) has no "
                 "exact equivalent load; give the strand a straight profile on the bars that hold its "
                 "transmission zones (put a node at the end of the transmission length), or use the "
                 "linear or bilinear bond law")};
    pieces.push_back(pc);
  }
  return pieces;
}

}  // namespace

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
  std::vector<double> anchors = ramp_cuts(bond, L);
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
double end_slope(const vlx_model::prestress::Tendon& t, double length, bool at_origin) {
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
std::array<vlx_elements::Vec3d, 2> end_actions(const statics::CaseResult& state, size_t pos, double xi,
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
      return vlx_elements::Vec3d((length * f.x + end_slope(t.tendon, length, origin) * d) / du);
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
    const auto ea = end_actions(st, pa, a_origin ? 0.0 : 1.0, *fa, sa);
    const auto eb = end_actions(st, pb, b_origin ? 0.0 : 1.0, *fb, sb);
    const auto ga = end_actions(st, pa, a_origin ? 1.0 : 0.0, *fa, sa);
    const auto gb = end_actions(st, pb, b_origin ? 1.0 : 0.0, *fb, sb);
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

namespace {

// The record of a strand ramping up from its free ends.
Result<vlx_elements::ForceFlow, PhasingError> bond_ramp_flow(const Tendon& t, const PretensionBond& bond, double length) {
  const double L = length;
  if (!(L > 0.0)) return vlx_elements::ForceFlow{};
  auto pieces = ramp_pieces(t, bond, L, {});
  if (!pieces) return Err{std::move(pieces).error()};
  // The force the strand holds at each end, by the law at that end's own
  // distance: a free end holds exactly none (the pieces' polynomials would
  // leave the rounding of their stretch there).
  return force_flow(t, std::move(*pieces), bond.fraction_at(0.0, L), bond.fraction_at(L, L), L);
}

}  // namespace

Result<BondRampLoads, PhasingError> bond_ramp_loads(const Tendon& t, const PretensionBond& bond, double length) {
  auto flow = bond_ramp_flow(t, bond, length);
  if (!flow) return Err{std::move(flow).error()};
  return varying_force_loads(*flow);
}

namespace {

// Whether the bar's end is released about its local y (`about_z` false) or
// z: by the model, or by an open phase hinge.
bool released_about(const vlx_model::Bar& bar, BarEnd end, bool about_z, std::span<const PhaseHinge> hinges) {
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
      if (c != 0.0 && released_about(bar, end, about_z, hinges))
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
void end_loads(const PhasingCtx& ctx, const vlx_elements::LocalFrame& fr, const vlx_model::Bar& bar, const Tendon& t,
               BarEnd end, double fx, double tr, double m, std::span<const PhaseHinge> hinges,
               std::vector<Load>& out) {
  const bool origin = end == BarEnd::Origin;
  const int64_t node = origin ? bar.n1 : bar.n2;
  const auto& offset = origin ? bar.ecc_or : bar.ecc_ex;
  const auto [fy, fz] = t.transverse(tr);
  const auto [my, mz] = t.couple(m);
  const bool inside_y = my != 0.0 && released_about(bar, end, false, hinges);
  const bool inside_z = mz != 0.0 && released_about(bar, end, true, hinges);
  out.push_back(nodal(ctx.model().option, fr, node, offset, vlx_elements::Vec3d(fx, fy, fz),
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
  auto f = frame_of(ctx, t.bar);
  if (!f) return Err{std::move(f).error()};
  std::vector<Load> out;
  if (!*f) return out;
  const auto& fr = (*f)->frame;
  const double p = t.force;
  const auto [s0, s1] = t.anchor_tangents(fr.length);
  const vlx_model::Bar& bar = *(*f)->bar;
  if (auto c = couple_reaches_bar(bar, t, -p * t.e_start, p * t.e_end, hinges); !c)
    return Err{std::move(c).error()};
  end_loads(ctx, fr, bar, t, BarEnd::Origin, p, p * s0, -p * t.e_start, hinges, out);
  end_loads(ctx, fr, bar, t, BarEnd::Extremity, -p, -p * s1, p * t.e_end, hinges, out);
  return out;
}

namespace {

// The loads of a force varying along the tendon's bar, on the bar's
// flexible frame: the end forces at the nodes and, between the ends, the
// record itself (one load, whatever the number of its knots).  A bar on a
// soil bed, whose span its own lines solve, takes the record's loads drawn
// as piecewise linear flows and point forces instead.
Status<PhasingError> push_varying(const PhasingCtx& ctx, const BarFrame& f, const Tendon& t,
                                  vlx_elements::ForceFlow flow, std::span<const PhaseHinge> hinges,
                                  std::vector<Load>& out) {
  const vlx_model::Bar& bar = *f.bar;
  const auto [origin, extremity] = flow_end_holds(flow);
  if (auto c = couple_reaches_bar(bar, t, origin[2], extremity[2], hinges); !c) return Err{std::move(c).error()};
  end_loads(ctx, f.frame, bar, t, BarEnd::Origin, origin[0], origin[1], origin[2], hinges, out);
  end_loads(ctx, f.frame, bar, t, BarEnd::Extremity, extremity[0], extremity[1], extremity[2], hinges, out);
  if (flow.pieces.empty() || !(flow.length > 0.0)) return vlx_base::Unit{};
  const bool bedded = bar.soil.has_value() || !bar.soil_zones.empty();
  if (!bedded) {
    flow.settle();
    vlx_model::BarForceFlow l;
    l.bar = bar.id;
    l.flow = std::make_shared<const vlx_elements::ForceFlow>(std::move(flow));
    l.dir_y = t.dir_y;
    l.dir_z = t.dir_z;
    out.push_back(std::move(l));
    return vlx_base::Unit{};
  }
  const BondRampLoads r = varying_force_loads(flow, true);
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
  return vlx_base::Unit{};
}

}  // namespace

Result<std::vector<Load>, PhasingError> tendon_full_load_set(const PhasingCtx& ctx, const Tendon& t,
                                                             const std::optional<PretensionBond>& bond,
                                                             double length, std::span<const ForceKnot> profile,
                                                             std::span<const PhaseHinge> hinges) {
  std::vector<Load> out;
  if (auto fault = t.points_fault(length)) return Err{AnalysisError::invalid_input("phasage " + *fault)};
  if (bond) {
    if (auto reason = bond_law_fault(bond->law, bond->l_bt)) return Err{PhasingError::bond_profile_invalid(t.bar, std::move(*reason))};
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
  auto f = frame_of(ctx, t.bar);
  if (!f) return Err{std::move(f).error()};
  if (!*f) return out;
  const auto& fr = (*f)->frame;
  if (ramps && !varies) {
    // A transferred strand ramping up from at least one free end.
    auto ramp = bond_ramp_flow(t, *bond, fr.length);
    if (!ramp) return Err{std::move(ramp).error()};
    if (auto r = push_varying(ctx, **f, t, std::move(*ramp), hinges, out); !r) return Err{std::move(r).error()};
    return out;
  }
  // A tendon whose force varies along the bar: P + dP(xi), linear between
  // the knots (a post-tensioned tendon's friction and draw-in, the losses
  // read along a bonded tendon), times the developed fraction of a strand
  // ramping up from a free end.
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
    const std::vector<double> cuts = ramp_cuts(*bond, fr.length);
    std::vector<double> knots;
    knots.reserve(profile.size());
    for (const auto& k : profile) {
      const auto near = std::lower_bound(cuts.begin(), cuts.end(), k[0] - kSame);
      knots.push_back(near != cuts.end() && *near <= k[0] + kSame ? *near : k[0]);
    }
    auto ramp = ramp_pieces(t, *bond, fr.length, knots);
    if (!ramp) return Err{std::move(ramp).error()};
    const double L = fr.length;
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
      pc.f = product(pc.f, g);
      pieces.push_back(pc);
    }
    f_start *= bond->fraction_at(0.0, fr.length);
    f_end *= bond->fraction_at(fr.length, fr.length);
  } else {
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
      const auto [x0, d0] = profile[k];
      const auto [x1, d1] = profile[k + 1];
      if (!(x1 > x0)) continue;
      const double f0 = fraction(d0), f1 = fraction(d1);
      const double slope = (f1 - f0) / (x1 - x0);
      pieces.push_back(ForcePiece{x0, x1, Poly{f0 - slope * x0, slope, 0.0, 0.0, 0.0, 0.0}});
    }
  }
  if (auto s = push_varying(ctx, **f, t, force_flow(ref, std::move(pieces), f_start, f_end, fr.length), hinges, out); !s)
    return Err{std::move(s).error()};
  return out;
}

namespace {

// The strain at the tendon's level times E: N / A minus the bending at the
// level y = e cy, z = e cz (a zero inertia reads no bending).  `rig` is
// (EA, EIy, EIz), scaled by the section along a varying bar.
double level_strain(const Tendon& t, double xi, const std::array<double, 3>& rig, const vlx_model::SectionKind* varying,
                    const vlx_model::Props& mid, double length, double n, double my, double mz) {
  double a = rig[0], iy = rig[1], iz = rig[2];
  if (varying) {
    const vlx_model::Props p = vlx_model::props_at(*varying, xi);
    if (mid.sx != 0.0) a = rig[0] * (p.sx / mid.sx);
    if (mid.iy != 0.0) iy = rig[1] * (p.iy / mid.iy);
    if (mid.iz != 0.0) iz = rig[2] * (p.iz / mid.iz);
  }
  const double axial = a == 0.0 ? 0.0 : n / a;
  const double e = t.e_at(xi, length);
  double bending = iz == 0.0 ? 0.0 : (e * t.dir_y) * mz / iz;
  if (!t.in_xy_plane() && iy != 0.0) bending -= (e * t.dir_z) * my / iy;
  return axial - bending;
}

}  // namespace

std::vector<double> tendon_level_stresses_at(const statics::CaseResult& c, size_t pos, const Tendon& t,
                                             std::span<const double> xis, double modulus,
                                             const std::array<double, 3>& rig, const vlx_model::SectionKind* varying) {
  const statics::BarForces bf = c.bar_forces[pos];
  const bool ends_only = std::binary_search(c.ends_only.begin(), c.ends_only.end(), pos);
  const statics::SpanBar* span = ends_only ? nullptr : c.spans.find(pos);
  std::vector<std::array<double, 6>> forces;
  if (span) {
    forces = statics::span_forces_along(bf, span, xis);
  } else {
    for (double xi : xis) forces.push_back(bf.forces_at(xi));
  }
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  const double length = c.bar_forces.length(pos);
  std::vector<double> out;
  out.reserve(xis.size());
  for (size_t k = 0; k < xis.size(); ++k)
    out.push_back(modulus * level_strain(t, xis[k], rig, varying, mid, length, forces[k][0], forces[k][4], forces[k][5]));
  return out;
}

double tendon_level_stress_at(const statics::CaseResult& c, size_t pos, const Tendon& t, double xi, double modulus,
                              const std::array<double, 3>& rig, const vlx_model::SectionKind* varying) {
  return tendon_level_stresses_at(c, pos, t, std::span<const double>(&xi, 1), modulus, rig, varying)[0];
}

namespace {

// The level strain `sigma(xi)` read as the creep of a tendon reads it: at
// mid-span for a bonded tendon, the 3-point Gauss mean over the bar (piece by
// piece along a polyline) for an unbonded one.  `breaks`: where the forces
// along the bar kink inside it (the knots of force profiles), between
// which the mean is read piece by piece too: the strain is a polynomial of
// degree five at most between kinks, which the 3-point rule reads exactly.
template <class Sigma>
double coupled_level(const Tendon& t, bool bonded, double length, const Sigma& sigma,
                     std::span<const double> breaks = {}) {
  if (bonded) return sigma(0.5);
  const double h = std::sqrt(15.0) / 10.0;
  if (t.points.empty() && breaks.empty())
    return 5.0 / 18.0 * sigma(0.5 - h) + 8.0 / 18.0 * sigma(0.5) + 5.0 / 18.0 * sigma(0.5 + h);
  const auto gauss = [&](double lo, double hi) {
    const double m = 0.5 * (lo + hi), r = hi - lo;
    return r * (5.0 / 18.0 * sigma(m - h * r) + 8.0 / 18.0 * sigma(m) + 5.0 / 18.0 * sigma(m + h * r));
  };
  // A polyline kinks at its points: the mean is read piece by piece.
  std::vector<std::pair<double, double>> pieces;
  if (t.points.empty())
    pieces.emplace_back(0.0, 1.0);
  else
    for (const auto& q : t.pieces(length)) pieces.emplace_back(q.lo, q.hi);
  double mean = 0.0;
  for (const auto& [lo, hi] : pieces) {
    double from = lo;
    for (double x : breaks)
      if (x > from && x < hi) {
        mean += gauss(from, x);
        from = x;
      }
    mean += gauss(from, hi);
  }
  return mean;
}

}  // namespace

std::vector<size_t> unbonded_tendon_heads(std::span<const LiveTendon> tendons) {
  std::vector<size_t> heads(tendons.size(), kNoUnbondedTendon);
  const auto unbonded = [&](size_t k) { return !tendons[k].losses.bonded && !tendons[k].losses.pretension; };
  for (size_t k = 0; k < tendons.size();) {
    size_t end = k + 1;
    while (end < tendons.size() && tendons[end].goes_on) ++end;
    // One tendon: pieces k..end; its unbonded pieces share their mean (a
    // grouted piece is bonded to its bar).
    size_t head = kNoUnbondedTendon, count = 0;
    for (size_t j = k; j < end; ++j)
      if (unbonded(j)) {
        if (head == kNoUnbondedTendon) head = j;
        ++count;
      }
    if (count > 1)
      for (size_t j = k; j < end; ++j)
        if (unbonded(j)) heads[j] = head;
    k = end;
  }
  return heads;
}

bool unbonded_mean_along(const LiveTendon& tendon, size_t head) {
  if (head != kNoUnbondedTendon) return true;
  return !tendon.losses.bonded && !tendon.losses.pretension && !tendon.profile.empty();
}

std::vector<double> force_profile_breaks(std::span<const LiveTendon> tendons, int64_t bar) {
  std::vector<double> breaks;
  for (const LiveTendon& t : tendons)
    if (t.tendon.bar == bar && !t.losses.pretension)
      for (const ForceKnot& q : t.profile)
        if (q[0] > 0.0 && q[0] < 1.0) breaks.push_back(q[0]);
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  return breaks;
}

bool unbonded_tendon_means(std::span<const size_t> heads, std::span<const double> lengths,
                           const std::vector<bool>& counted, std::span<double> values) {
  bool any = false;
  for (size_t k = 0; k < heads.size(); ++k) {
    if (heads[k] != k) continue;
    double sum = 0.0, length = 0.0;
    for (size_t j = k; j < heads.size(); ++j)
      if (heads[j] == k && counted[j]) {
        sum += lengths[j] * values[j];
        length += lengths[j];
      }
    if (!(length > 0.0)) continue;
    const double mean = sum / length;
    for (size_t j = k; j < heads.size(); ++j)
      if (heads[j] == k && counted[j]) {
        values[j] = mean;
        any = true;
      }
  }
  return any;
}

double tendon_level_stress_coupled(const statics::CaseResult& c, size_t pos, const Tendon& t, bool bonded,
                                   double modulus, const std::array<double, 3>& rig,
                                   const vlx_model::SectionKind* varying, std::span<const double> breaks) {
  const statics::BarForces bf = c.bar_forces[pos];
  const bool ends_only = std::binary_search(c.ends_only.begin(), c.ends_only.end(), pos);
  const statics::SpanBar* span = ends_only ? nullptr : c.spans.find(pos);
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  const double length = c.bar_forces.length(pos);
  auto sigma = [&](double xi) {
    if (!span) return level_strain(t, xi, rig, varying, mid, length, bf.force_at(0, xi), bf.force_at(4, xi),
                                   bf.force_at(5, xi));
    // The bar's forces at xi read once: N, My and Mz from the same sweep.
    const std::array<double, 6> f = statics::span_forces_at(bf, span, xi);
    return level_strain(t, xi, rig, varying, mid, length, f[0], f[4], f[5]);
  };
  return modulus * coupled_level(t, bonded, length, sigma, breaks);
}

double tendon_level_stress_of_actions(const Tendon& t, bool bonded, double xi, double length,
                                      const StationActions& s, const PointParts& points,
                                      const ShapeAmplitudes& shape, double modulus, const std::array<double, 3>& rig,
                                      const vlx_model::SectionKind* varying, std::span<const FlowPart> flows,
                                      std::span<const double> breaks) {
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  // What a varying bar's loads leave out of the parabola, scaled as its
  // creep loads scale them.
  std::array<double, 12> amp{};
  bool shaped = false;
  if (varying) {
    amp = {-length * shape[0], length * length * shape[1], length * length * shape[2],
           -length * shape[3] / 3.0, length * length * shape[4] / 6.0, length * length * shape[5] / 6.0};
    for (size_t c = 0; c < 6; ++c) shaped = shaped || !(amp[c] == 0.0);
  }
  auto sigma = [&](double x) {
    // The parabola through the stations, exact at them.
    const double w0 = (1.0 - x) * (1.0 - 2.0 * x), w1 = 4.0 * x * (1.0 - x), w2 = x * (2.0 * x - 1.0);
    const auto station = [&](size_t k) {
      if (x == 0.0) return s[k];
      if (x == 0.5) return s[3 + k];
      if (x == 1.0) return s[6 + k];
      return w0 * s[k] + w1 * s[3 + k] + w2 * s[6 + k];
    };
    double n = station(0), my = station(1), mz = station(2);
    for (const PointPart& p : points) {
      if (!(x > p.at)) continue;
      n -= p.f[0];
      my -= length * (x - p.at) * p.f[2];
      mz += length * (x - p.at) * p.f[1];
    }
    if (shaped) {
      const std::array<double, 3> d = vlx_elements::shape_strain_numerators(amp, *varying, x);
      n += d[0];
      my -= d[1];
      mz += d[2];
    }
    for (const FlowPart& f : flows) {
      const std::array<double, 3> r = flow_residual(f, length, x);
      n += r[0];
      my += r[1];
      mz += r[2];
    }
    return level_strain(t, x, rig, varying, mid, length, n, my, mz);
  };
  return modulus * (std::isnan(xi) ? coupled_level(t, bonded, length, sigma, breaks) : sigma(xi));
}

std::array<double, 3> tendon_level_per_action(const Tendon& t, double xi, double length, double modulus,
                                              const std::array<double, 3>& rig, const vlx_model::SectionKind* varying) {
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  return {modulus * level_strain(t, xi, rig, varying, mid, length, 1.0, 0.0, 0.0),
          modulus * level_strain(t, xi, rig, varying, mid, length, 0.0, 1.0, 0.0),
          modulus * level_strain(t, xi, rig, varying, mid, length, 0.0, 0.0, 1.0)};
}

vlx_base::Status<PhasingError> lose_tendon_force(LiveTendon& live, size_t index, double loss, TendonForceCause cause) {
  const double before = live.tendon.force;
  const double after = before - loss;
  const auto& l = live.losses;
  const double strength = l.fpk > 0.0 && l.ap > 0.0 ? l.fpk * l.ap : 0.0;
  const bool none_left = !(after > 0.0);
  // Only a force the change takes beyond the steel's strength is the
  // event's: one already above it was tensioned so.
  if (none_left || (strength > 0.0 && after > strength && !(before > strength)))
    return Err{PhasingError::tendon_force_rejected(TendonForceRejectKind{
        live.tendon.bar, index, live.t0, before, after, none_left ? 0.0 : strength, cause})};
  live.tendon.force = after;
  return vlx_base::Unit{};
}

namespace {

// Lowers a live tendon's force by `mid` at the bar's middle and by `mid` +
// extra(xi) elsewhere, extra linear between the knots `xs` (ascending).
template <class Extra>
Status<PhasingError> lose_along(const PhasingCtx& ctx, LiveTendon& live, size_t index, double mid, const Extra& extra,
                                std::vector<double> xs, double length, TendonForceCause cause,
                                std::vector<Load>& loads, std::span<const PhaseHinge> hinges) {
  KnotCursor cursor{live.profile};
  const auto before = [&](double xi) {
    const auto& pr = live.profile;
    if (pr.empty()) return 0.0;
    if (xi <= pr.front()[0]) return pr.front()[1];
    if (xi >= pr.back()[0]) return pr.back()[1];
    const size_t i = cursor.after(xi);
    const ForceKnot &a = pr[i - 1], &b = pr[i];
    return a[1] + (b[1] - a[1]) * (xi - a[0]) / (b[0] - a[0]);
  };
  const auto own = static_cast<std::ptrdiff_t>(xs.size());
  for (const auto& k : live.profile) xs.push_back(k[0]);
  // Both come ascending as a rule: merged, not sorted.
  if (std::is_sorted(xs.begin(), xs.begin() + own) && std::is_sorted(xs.begin() + own, xs.end()))
    std::inplace_merge(xs.begin(), xs.begin() + own, xs.end());
  else
    std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  const double strength = live.losses.fpk > 0.0 && live.losses.ap > 0.0 ? live.losses.fpk * live.losses.ap : 0.0;
  std::vector<ForceKnot> after, change;
  after.reserve(xs.size());
  change.reserve(xs.size());
  for (double xi : xs) {
    after.push_back({xi, before(xi) - extra(xi)});
    change.push_back({xi, -extra(xi)});
    const double left = live.tendon.force - mid + after.back()[1];
    const double here = live.tendon.force + before(xi);
    // Nowhere along the bar may the change leave no prestress, or take the
    // steel beyond its strength (one already above it was tensioned so).
    if (!(left > 0.0) || (strength > 0.0 && left > strength && !(here > strength)))
      return Err{PhasingError::tendon_force_rejected(TendonForceRejectKind{
          live.tendon.bar, index, live.t0, here, left, left > 0.0 ? strength : 0.0, cause})};
  }
  Tendon t = live.tendon;
  t.force = -mid;
  auto set = tendon_full_load_set(ctx, t, live.losses.pretension, length, change, hinges);
  if (!set) return Err{std::move(set).error()};
  if (auto r = lose_tendon_force(live, index, mid, cause); !r) return r;
  live.profile = std::move(after);
  for (auto& l : *set) loads.push_back(std::move(l));
  return vlx_base::Unit{};
}

}  // namespace

Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                             const std::array<double, 3>& loss, double length, TendonForceCause cause,
                                             std::vector<Load>& loads, std::span<const PhaseHinge> hinges) {
  const double mid = loss[1];
  // The loss beyond the middle's, linear over each half of the bar.
  const auto extra = [&](double xi) {
    return xi <= 0.5 ? (loss[0] - mid) * (1.0 - 2.0 * xi) : (loss[2] - mid) * (2.0 * xi - 1.0);
  };
  return lose_along(ctx, live, index, mid, extra, {0.0, 0.5, 1.0}, length, cause, loads, hinges);
}

Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                             std::span<const ForceKnot> loss, double length, TendonForceCause cause,
                                             std::vector<Load>& loads, std::span<const PhaseHinge> hinges) {
  if (loss.size() < 2) vlx_base::panic("a loss along a bar has its two ends at least");
  // The loss at the middle, the knots' own where one lies there.
  KnotCursor cursor{loss};
  const auto at = [&](double xi) {
    if (xi <= loss.front()[0]) return loss.front()[1];
    if (xi >= loss.back()[0]) return loss.back()[1];
    const size_t i = cursor.after(xi);
    const ForceKnot &a = loss[i - 1], &b = loss[i];
    return a[0] == xi ? a[1] : a[1] + (b[1] - a[1]) * (xi - a[0]) / (b[0] - a[0]);
  };
  const double mid = at(0.5);
  const auto extra = [&](double xi) { return at(xi) - mid; };
  std::vector<double> xs;
  xs.reserve(loss.size() + 1 + live.profile.size());
  for (const auto& k : loss) xs.push_back(k[0]);
  if (!std::binary_search(xs.begin(), xs.end(), 0.5)) xs.insert(std::upper_bound(xs.begin(), xs.end(), 0.5), 0.5);
  return lose_along(ctx, live, index, mid, extra, std::move(xs), length, cause, loads, hinges);
}

std::array<double, 3> effective_rig(const vlx_model::Model& model, const vlx_model::Index& index,
                                    const std::vector<double>& bar_e,
                                    const std::vector<std::array<double, 3>>& rigidities,
                                    const std::map<int64_t, int64_t>& section_overrides, size_t pos) {
  if (!section_overrides.empty()) {
    auto it = section_overrides.find(model.bars[pos].id);
    if (it != section_overrides.end()) {
      auto s = vlx_model::lookup(index.sections, it->second);
      if (!s) vlx_base::panic("ModifySection validated the section id at event time");
      const vlx_model::Props p = vlx_model::props_at(model.sections[*s].kind, 0.5);
      const double e = bar_e[pos];
      return {e * p.sx, e * p.iy, e * p.iz};
    }
  }
  return rigidities[pos];
}

}  // namespace vlx_analysis::phasing
