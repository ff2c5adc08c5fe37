// A tendon's force along its bar held as one record (a force that friction,
// draw-in or losses read along it make vary, and a strand's bond ramps from
// its free ends), the loads equivalent to it and what it holds at the bar's
// ends; the faults of a strand's bond.
#include "analysis/phasing/tendon_flow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "elements/force_flow.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::prestress::BondLaw;
using vlx_model::prestress::PretensionBond;
using vlx_model::prestress::Tendon;

std::optional<std::string> bond_law_fault(const BondLaw& law, double l_bt) {
  if (!(std::isfinite(l_bt) && l_bt > 0.0))
    return vlx_text::format("pretension transmission length l_bt = {} is not {}", l_bt,
                            std::isfinite(l_bt) ? "strictly positive" : "a finite length");
  if (law.kind == BondLaw::Kind::Bilineaire) {
    if (!(std::isfinite(law.lg1) && law.lg1 > 0.0 && law.lg1 < l_bt))
      return vlx_text::format("bilinear bond breakpoint lg1 = {} must lie in (0, l_bt = {})", law.lg1, l_bt);
    if (!(law.alpha >= 0.0 && law.alpha <= 1.0))
      return vlx_text::format("bilinear bond ratio alpha = {} must lie in [0, 1]", law.alpha);
  }
  return std::nullopt;
}

std::optional<std::string> bond_profile_fault(const PretensionBond& bond, double length) {
  if (auto fault = bond_law_fault(bond.law, bond.l_bt)) return fault;
  // A distance worked out as a difference of lengths may fall a rounding
  // short of 0: it is 0.
  const double rounding = 1e-9 * (std::max(length, 0.0) + (std::isfinite(bond.l_bt) ? bond.l_bt : 0.0));
  for (const auto& [name, offset] : {std::pair{"origin_offset", bond.origin_offset},
                                     std::pair{"extremity_offset", bond.extremity_offset}})
    if (!(std::isfinite(offset) && offset >= -rounding))
      return vlx_text::format("pretension {} = {} is not a distance from the strand's free end (finite and not "
                              "negative)",
                              name, offset);
  if ((bond.origin_transfer || bond.extremity_transfer) && length > 0.0 &&
      !(bond.l_bt >= kShortestTransmission * length))
    return vlx_text::format("pretension transmission length l_bt = {} is shorter than 1/{} of its bar ({} long): the "
                            "places the strand reads its losses at (sixteenths of l_bt in a transmission zone, "
                            "eighths past it) would crowd the bar beyond what can be laid and read along it; check "
                            "the units of l_bt, or cut the bar near the free end (a bar the bond does not reach from "
                            "a free end may leave that end's transfer flag off)",
                            bond.l_bt, 1.0 / kShortestTransmission, length);
  // Free at both ends, the strand is origin_offset + length +
  // extremity_offset long: a transmission length beyond that never
  // develops the strand anywhere, a slip of units (millimetres given in a
  // model in metres) more than a strand.
  if (bond.origin_transfer && bond.extremity_transfer && length > 0.0) {
    const double strand = bond.origin_offset + length + bond.extremity_offset;
    if (bond.l_bt > strand + rounding)
      return vlx_text::format("pretension transmission length l_bt = {} is longer than the strand between its two "
                              "free ends ({} long, origin_offset + bar length + extremity_offset): the strand would "
                              "develop nowhere; check the units of l_bt",
                              bond.l_bt, strand);
  }
  return std::nullopt;
}

namespace {

// The polynomials of a force varying along the bar (elements/force_flow).
using Poly = vlx_elements::FlowPoly;
using ForcePiece = vlx_elements::ForceFlow::Piece;
using vlx_elements::poly_at;
using vlx_elements::poly_at_most_linear;
using vlx_elements::poly_derivative;
using vlx_elements::poly_product;

// The integrals of p(x) and of p(x) (x - a) over [a, b], by three-point
// Gauss, exact for the flows here (p of degree three at most).
std::array<double, 2> flow_gauss_moments(const Poly& p, double a, double b) {
  const double h = b - a, r = std::sqrt(0.6);
  double i0 = 0.0, i1 = 0.0;
  for (const auto& [u, w] : {std::pair{-r, 5.0 / 9.0}, std::pair{0.0, 8.0 / 9.0}, std::pair{r, 5.0 / 9.0}}) {
    const double d = 0.5 * h * (1.0 + u);
    const double q = poly_at(p, a + d);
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
Poly bond_fraction_piece(const BondLaw& law, double l_bt, double a, double b, double s_mid) {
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

}  // namespace

// The record of a tendon whose force is P f(xi) along its bar, f one
// polynomial on each piece (of degree at most 2, and 1 on a curved tendon),
// `f0`, `f1` its values at the ends: the pieces cut further where the
// tendon's eccentricity profile changes its polynomial (a polyline's kinks),
// each with m = f e.  One home for the bond ramps of strands, the losses
// read along a bonded tendon and the friction and draw-in profile of
// post-tensioned tendons.
vlx_elements::ForceFlow tendon_force_flow(const Tendon& t, std::vector<ForcePiece> pieces, double f0, double f1,
                                          double L) {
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
        if (hi > lo) cut.push_back(ForcePiece{lo, hi, pc.f, {}, {}});
      }
    pieces = std::move(cut);
  }
  for (ForcePiece& pc : pieces) {
    const double mid = 0.5 * (pc.lo + pc.hi);
    const auto& ep = *std::find_if(profile.begin(), profile.end() - 1, [&](const auto& q) { return mid <= q.hi; });
    const Poly e{ep.c0, ep.c1, ep.c2, 0.0, 0.0, 0.0};
    pc.m = poly_product(pc.f, e);
    pc.r = poly_product(vlx_elements::poly_derivative(pc.f), e);
  }
  for (const auto& ep : profile)
    for (const double x : {ep.lo, 0.5 * (ep.lo + ep.hi), ep.hi})
      out.e_largest = std::max(out.e_largest, std::abs(ep.c0 + (ep.c1 + ep.c2 * x) * x));
  out.pieces = std::move(pieces);
  return out;
}

// What a force varying along the bar holds at its ends, (x, t, r) at the
// origin then at the extremity: its force along the bar, the force across it
// (the force times the tendon's slope there) and its moment about the axis.
std::pair<std::array<double, 3>, std::array<double, 3>> flow_end_holds(const vlx_elements::ForceFlow& flow) {
  const double p = flow.force, L = flow.length;
  if (flow.pieces.empty() || !(L > 0.0)) return {};
  const double inv_l = 1.0 / L;
  const ForcePiece& first = flow.pieces.front();
  const ForcePiece& last = flow.pieces.back();
  const double f0 = flow.f_origin, f1 = flow.f_extremity;
  return {{p * f0, p * vlx_elements::flow_slope_at(first, 0.0) * inv_l, -p * f0 * flow.e_origin},
          {-p * f1, -p * vlx_elements::flow_slope_at(last, 1.0) * inv_l, p * f1 * flow.e_extremity}};
}

// The equivalent loads of a force varying along the bar: the sections then
// carry N = -P f and Mz = P f e wherever they are read.  The axial flow
// (P f)' and the transverse load (P f e)'' along each piece, a point force
// where the slope of P f e jumps, and at the ends the force and moment the
// tendon holds there.  `finest` gives every piece of higher degree the most
// sub-pieces: a bar on a soil bed, whose deflection carries what each
// sub-piece's line departs from the flow along its whole span, not only
// between the sub-pieces' ends.
BondRampLoads varying_force_loads(const vlx_elements::ForceFlow& flow, bool finest) {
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
    f_scale = std::max({f_scale, std::abs(poly_at(pc.f, pc.lo)), std::abs(poly_at(pc.f, pc.hi))});
  const double e_scale = flow.e_largest;
  const double inv_l = 1.0 / L, inv_l2 = 1.0 / (L * L);
  const auto push = [&](const BondRampLoads::Piece& q) {
    if (q.wx[0] == 0.0 && q.wx[1] == 0.0 && q.wy[0] == 0.0 && q.wy[1] == 0.0) return;
    out.pieces.push_back(q);
  };
  for (const ForcePiece& pc : pieces) {
    const Poly df = poly_derivative(pc.f), d2m = poly_derivative(poly_derivative(pc.m));
    if (poly_at_most_linear(df) && poly_at_most_linear(d2m)) {
      push({pc.lo, pc.hi, {p * poly_at(df, pc.lo) * inv_l, p * poly_at(df, pc.hi) * inv_l},
            {p * poly_at(d2m, pc.lo) * inv_l2, p * poly_at(d2m, pc.hi) * inv_l2}});
      continue;
    }
    // A force that varies along a transmission zone as well as along the
    // bar: the flows are of higher degree, each sub-piece carries the linear
    // load of the same resultant and moment.
    const auto fit = [](const Poly& q, double a, double b, double scale) {
      const auto [i0, i1] = flow_gauss_moments(q, a, b);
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
      for (int j = 0; j <= 4; ++j) r = std::max(r, std::abs(poly_at(q, a + (b - a) * j / 4.0) - (w[0] + (w[1] - w[0]) * j / 4.0)));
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
  // Lines that carry no couple: the transverse load (P f e)'' with its
  // kinks and the ends' slope of P f e, the couple r = f' e of the force's
  // change along the bar folded into them (the moments are the same; the
  // shear is that of the moment's slope).
  for (const auto& [at, jump] : vlx_elements::flow_kinks(flow, true)) out.kinks.emplace_back(at, jump);
  std::tie(out.origin, out.extremity) = flow_end_holds(flow);
  out.origin[1] += p * poly_at(pieces.front().r, 0.0) * inv_l;
  out.extremity[1] -= p * poly_at(pieces.back().r, 1.0) * inv_l;
  return out;
}

// The relative abscissae where a strand's developed fraction changes its
// formula along a bar of length L: the bar's ends, the ends of the
// transmission zones and the bilinear breakpoints that fall inside it, and
// where the governing free end changes.
std::vector<double> strand_ramp_cuts(const PretensionBond& bond, double L) {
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
Result<std::vector<ForcePiece>, PhasingError> strand_ramp_pieces(const Tendon& t, const PretensionBond& bond, double L,
                                                          std::span<const double> more) {
  const double l_bt = bond.l_bt;
  const BondLaw& law = bond.law;
  const double inf = std::numeric_limits<double>::infinity();
  // The distance from the governing free end: the developed fraction is the
  // law at the nearer of the two (the law grows with the distance).
  auto s_or = [&](double xi) { return bond.origin_transfer ? bond.origin_offset + xi * L : inf; };
  auto s_ex = [&](double xi) { return bond.extremity_transfer ? bond.extremity_offset + (1.0 - xi) * L : inf; };
  std::vector<double> cuts = strand_ramp_cuts(bond, L);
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
    ForcePiece pc{lo, hi, bond_fraction_piece(law, l_bt, a, b, a + b * mid), {}, {}};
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

// The record of a strand ramping up from its free ends.
Result<vlx_elements::ForceFlow, PhasingError> strand_ramp_flow(const Tendon& t, const PretensionBond& bond,
                                                               double length) {
  const double L = length;
  if (!(L > 0.0)) return vlx_elements::ForceFlow{};
  auto pieces = strand_ramp_pieces(t, bond, L, {});
  if (!pieces) return Err{std::move(pieces).error()};
  // The force the strand holds at each end, by the law at that end's own
  // distance: a free end holds exactly none (the pieces' polynomials would
  // leave the rounding of their stretch there).
  return tendon_force_flow(t, std::move(*pieces), bond.fraction_at(0.0, L), bond.fraction_at(L, L), L);
}

Result<BondRampLoads, PhasingError> bond_ramp_loads(const Tendon& t, const PretensionBond& bond, double length) {
  auto flow = strand_ramp_flow(t, bond, length);
  if (!flow) return Err{std::move(flow).error()};
  return varying_force_loads(*flow);
}

}  // namespace vlx_analysis::phasing
