// The polynomials of a force varying along a bar.
#include "elements/force_flow.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "elements/gauss_legendre.hpp"

namespace vlx_elements {

double poly_at(const FlowPoly& p, double x) {
  double v = 0.0;
  for (size_t k = p.size(); k-- > 0;) v = v * x + p[k];
  return v;
}

namespace {

// One past the highest power of p with a coefficient other than nought.
size_t terms(const FlowPoly& p) {
  size_t n = p.size();
  while (n > 0 && p[n - 1] == 0.0) --n;
  return n;
}

}  // namespace

FlowPoly poly_derivative(const FlowPoly& p) {
  FlowPoly d{};
  for (size_t k = 1; k < p.size(); ++k) d[k - 1] = static_cast<double>(k) * p[k];
  return d;
}

FlowPoly poly_product(const FlowPoly& p, const FlowPoly& q) {
  // The powers beyond each one's degree add noughts only: left out.
  FlowPoly r{};
  const size_t np = terms(p), nq = terms(q);
  for (size_t i = 0; i < np; ++i)
    for (size_t j = 0; j < nq && i + j < r.size(); ++j) r[i + j] += p[i] * q[j];
  return r;
}

bool poly_at_most_linear(const FlowPoly& p) {
  return std::all_of(p.begin() + 2, p.end(), [](double c) { return c == 0.0; });
}

double flow_slope_at(const ForceFlow::Piece& pc, double xi) {
  return poly_at(poly_derivative(pc.m), xi) - poly_at(pc.r, xi);
}

namespace {

// p at x by Horner's rule from its power N - 1 down, N = terms(p): the
// powers above leave the running value a nought (x finite), which the first
// coefficient other than nought then replaces exactly, so the value is bit
// for bit poly_at's.  N = 0: poly_at itself.
template <size_t N>
[[gnu::always_inline]] inline double horner(const FlowPoly& p, double x) {
  if constexpr (N == 0) {
    return poly_at(p, x);
  } else {
    double v = p[N - 1];
    for (size_t k = N - 1; k-- > 0;) v = v * x + p[k];
    return v;
  }
}

template <size_t N>
[[gnu::always_inline]] inline std::array<double, 2> integrals_of(const FlowPoly& p, double a, double b) {
  const double h = b - a;
  double i0 = 0.0, i1 = 0.0;
  for (size_t k = 0; k < kGauss4Nodes.size(); ++k) {
    const double x = a + h * kGauss4Nodes[k];
    const double v = kGauss4Weights[k] * horner<N>(p, x);
    i0 += v;
    i1 += v * x;
  }
  return {h * i0, h * i1};
}

// The integrals of p and of xi p over [a, b], by the 4-point rule: exact for
// p of degree five (the largest a force flow's m reaches).  Each read skips
// the powers of p above its degree (most flows' f are linear, their m
// cubic); ends within 1e300 keep every node finite.
[[gnu::always_inline]] inline std::array<double, 2> integrals(const FlowPoly& p, double a, double b) {
  if (!(std::abs(a) < 1e300 && std::abs(b) < 1e300)) return integrals_of<0>(p, a, b);
  switch (terms(p)) {
    case 1: return integrals_of<1>(p, a, b);
    case 2: return integrals_of<2>(p, a, b);
    case 3: return integrals_of<3>(p, a, b);
    case 4: return integrals_of<4>(p, a, b);
    case 5: return integrals_of<5>(p, a, b);
    case 6: return integrals_of<6>(p, a, b);
    default: return integrals_of<0>(p, a, b);
  }
}

// The running integrals of f alone (ForceFlow::settle without those of m).
void settle_running(ForceFlow& flow) {
  flow.f_before.assign(flow.pieces.size(), 0.0);
  double sum = 0.0;
  for (size_t k = 0; k < flow.pieces.size(); ++k) {
    flow.f_before[k] = sum;
    if (flow.pieces[k].hi > flow.pieces[k].lo) sum += integrals(flow.pieces[k].f, flow.pieces[k].lo, flow.pieces[k].hi)[0];
  }
  flow.m_settled = false;
}

// Within this (relative to the bar) of a knot, a read is at the knot: a
// knot's abscissa and the read's need not round alike (another unit, the
// member placed or cut otherwise).
constexpr double kAtKnot = 1e-9;

// The piece that holds xi, a knot (or a read within a rounding of one) read
// on the piece before it, as a point force at a cut is on the extremity's
// side: the slope of m, hence the shear, is then that of the origin's side
// of the knot whichever way its abscissa rounded.
const ForceFlow::Piece& piece_at(const ForceFlow& flow, double xi) {
  const auto it = std::lower_bound(flow.pieces.begin(), flow.pieces.end() - 1, xi - kAtKnot,
                                   [](const ForceFlow::Piece& pc, double x) { return pc.hi < x; });
  return *it;
}

}  // namespace

std::array<double, 6> flow_end_loads(const ForceFlow& flow) {
  if (flow.pieces.empty() || !(flow.length > 0.0)) return {};
  const double p = flow.force, L = flow.length;
  // h = force f and g = force m along the bar, continuous through the
  // knots.  With N a shape function, int h'/L N dx = [h N] - int h N' and
  // int g''/L^2 N dx = ([g' N] - [g N'] + int g N'') / L over xi: the
  // point forces at the knots are the jumps of g' in the first bracket's
  // integral, so only the ends' values and int h, int g, int xi g remain.
  // int h from the running integrals `settle` formed, summed in the same
  // order as here.
  // int g and int xi g the same way, when `settle` formed them.
  const bool settled = flow.f_before.size() == flow.pieces.size();
  double ih = 0.0, ig = 0.0, ixg = 0.0;
  if (settled && flow.m_settled) {
    ig = flow.m_whole[0];
    ixg = flow.m_whole[1];
  } else {
    for (const ForceFlow::Piece& pc : flow.pieces) {
      if (!(pc.hi > pc.lo)) continue;
      if (!settled) ih += integrals(pc.f, pc.lo, pc.hi)[0];
      const auto [m0, m1] = integrals(pc.m, pc.lo, pc.hi);
      ig += m0;
      ixg += m1;
    }
  }
  if (settled) {
    const ForceFlow::Piece& last = flow.pieces.back();
    ih = flow.f_before.back();
    if (last.hi > last.lo) ih += integrals(last.f, last.lo, last.hi)[0];
  }
  const ForceFlow::Piece& first = flow.pieces.front();
  const ForceFlow::Piece& last = flow.pieces.back();
  const double h0 = poly_at(first.f, 0.0), h1 = poly_at(last.f, 1.0);
  const double g0 = poly_at(first.m, 0.0), g1 = poly_at(last.m, 1.0);
  const double dg0 = poly_at(poly_derivative(first.m), 0.0), dg1 = poly_at(poly_derivative(last.m), 1.0);
  // The couple r = f' e along the bar and the transverse load (m' - r)'
  // come to (m'')' alone but for the ends: r's share, taken away from the
  // transverse load, is a point force r at each end, which the node takes
  // whole (the moments stay those of m).
  const double r0 = poly_at(first.r, 0.0), r1 = poly_at(last.r, 1.0);
  // Shape functions in xi: axial 1 - xi and xi; transverse 1 - 3 xi^2 + 2
  // xi^3, L (xi - 2 xi^2 + xi^3), 3 xi^2 - 2 xi^3, L (xi^3 - xi^2).
  return {p * (ih - h0),
          p * (-dg0 + r0 - 6.0 * ig + 12.0 * ixg) / L,
          p * (g0 - 4.0 * ig + 6.0 * ixg),
          p * (h1 - ih),
          p * (dg1 - r1 + 6.0 * ig - 12.0 * ixg) / L,
          p * (-g1 - 2.0 * ig + 6.0 * ixg)};
}

std::vector<std::array<double, 2>> flow_kinks(const ForceFlow& flow, bool of_moment) {
  std::vector<std::array<double, 2>> out;
  const std::vector<ForceFlow::Piece>& pieces = flow.pieces;
  if (pieces.size() < 2 || !(flow.length > 0.0)) return out;
  out.reserve(pieces.size() - 1);
  const double p = flow.force, inv_l = 1.0 / flow.length;
  for (size_t k = 0; k + 1 < pieces.size(); ++k) {
    const double at = pieces[k].hi;
    const double jump =
        of_moment ? p * (poly_at(poly_derivative(pieces[k + 1].m), at) - poly_at(poly_derivative(pieces[k].m), at)) * inv_l
                  : p * (flow_slope_at(pieces[k + 1], at) - flow_slope_at(pieces[k], at)) * inv_l;
    if (jump != 0.0) out.push_back({at, jump});
  }
  return out;
}

bool summable(const ForceFlow& a, const ForceFlow& b) {
  return a.length == b.length && !a.pieces.empty() && !b.pieces.empty() && a.pieces.front().lo == b.pieces.front().lo &&
         a.pieces.back().hi == b.pieces.back().hi;
}

ForceFlow summed_flows(const ForceFlow& a, double wa, const ForceFlow& b, double wb) {
  const double sa = wa * a.force, sb = wb * b.force;
  ForceFlow out;
  out.force = 1.0;
  out.length = a.length;
  out.f_origin = sa * a.f_origin + sb * b.f_origin;
  out.f_extremity = sa * a.f_extremity + sb * b.f_extremity;
  out.e_origin = a.e_origin;
  out.e_extremity = a.e_extremity;
  out.e_largest = std::max(a.e_largest, b.e_largest);
  // The pieces between the knots of either: each polynomial holds on the
  // parts its piece is cut into.
  out.pieces.reserve(std::max(a.pieces.size(), b.pieces.size()));
  double lo = a.pieces.front().lo;
  for (size_t i = 0, j = 0; i < a.pieces.size() && j < b.pieces.size();) {
    const ForceFlow::Piece &p = a.pieces[i], &q = b.pieces[j];
    const double hi = std::min(p.hi, q.hi);
    ForceFlow::Piece& pc = out.pieces.emplace_back();
    pc.lo = lo;
    pc.hi = hi;
    for (size_t k = 0; k < pc.f.size(); ++k) {
      pc.f[k] = sa * p.f[k] + sb * q.f[k];
      pc.m[k] = sa * p.m[k] + sb * q.m[k];
      pc.r[k] = sa * p.r[k] + sb * q.r[k];
    }
    if (p.hi == hi) ++i;
    if (q.hi == hi) ++j;
    lo = hi;
  }
  settle_running(out);
  return out;
}

namespace {

// Weighs b into a (a = wa a + wb b) over pieces cut alike, each force
// folded into its polynomials (a's own becomes 1); returns the weights as
// applied to a's and b's polynomials.
std::pair<double, double> weigh_pieces_into(ForceFlow& a, double wa, const ForceFlow& b, double wb) {
  const double sa = wa * a.force, sb = wb * b.force;
  a.force = 1.0;
  a.m_settled = false;
  a.f_origin = sa * a.f_origin + sb * b.f_origin;
  a.f_extremity = sa * a.f_extremity + sb * b.f_extremity;
  a.e_largest = std::max(a.e_largest, b.e_largest);
  for (size_t i = 0; i < a.pieces.size(); ++i) {
    ForceFlow::Piece& pc = a.pieces[i];
    const ForceFlow::Piece& q = b.pieces[i];
    for (size_t k = 0; k < pc.f.size(); ++k) {
      pc.f[k] = sa * pc.f[k] + sb * q.f[k];
      pc.m[k] = sa * pc.m[k] + sb * q.m[k];
      pc.r[k] = sa * pc.r[k] + sb * q.r[k];
    }
  }
  return {sa, sb};
}

}  // namespace

bool add_summed_flow(ForceFlow& a, double wa, const ForceFlow& b, double wb) {
  if (a.pieces.size() != b.pieces.size()) return false;
  for (size_t k = 0; k < a.pieces.size(); ++k)
    if (!(a.pieces[k].lo == b.pieces[k].lo) || !(a.pieces[k].hi == b.pieces[k].hi)) return false;
  const auto [sa, sb] = weigh_pieces_into(a, wa, b, wb);
  // The running integrals are linear in the polynomials as well.
  if (a.f_before.size() == a.pieces.size() && b.f_before.size() == b.pieces.size()) {
    for (size_t i = 0; i < a.f_before.size(); ++i) a.f_before[i] = sa * a.f_before[i] + sb * b.f_before[i];
  } else {
    settle_running(a);
  }
  return true;
}

bool add_summed_flows(ForceFlow& a, const std::vector<WeighedFlow>& bs) {
  const size_t n = a.pieces.size();
  if (a.f_before.size() != n) return false;
  for (const WeighedFlow& b : bs) {
    if (b.flow->pieces.size() != n || b.flow->f_before.size() != n) return false;
    for (size_t k = 0; k < n; ++k)
      if (!(a.pieces[k].lo == b.flow->pieces[k].lo) || !(a.pieces[k].hi == b.flow->pieces[k].hi)) return false;
  }
  if (bs.empty()) return true;
  // The weights weigh_pieces_into applies, one b after the other: a's force
  // folded in by the first, 1 after it.
  std::vector<double> sa(bs.size(), 1.0), sb(bs.size());
  sa[0] = 1.0 * a.force;
  for (size_t j = 0; j < bs.size(); ++j) {
    const ForceFlow& b = *bs[j].flow;
    sb[j] = bs[j].w * b.force;
    a.f_origin = sa[j] * a.f_origin + sb[j] * b.f_origin;
    a.f_extremity = sa[j] * a.f_extremity + sb[j] * b.f_extremity;
    a.e_largest = std::max(a.e_largest, b.e_largest);
  }
  a.force = 1.0;
  a.m_settled = false;
  for (size_t i = 0; i < n; ++i) {
    ForceFlow::Piece& pc = a.pieces[i];
    for (size_t k = 0; k < pc.f.size(); ++k) {
      double f = pc.f[k], m = pc.m[k], r = pc.r[k];
      for (size_t j = 0; j < bs.size(); ++j) {
        const ForceFlow::Piece& q = bs[j].flow->pieces[i];
        f = sa[j] * f + sb[j] * q.f[k];
        m = sa[j] * m + sb[j] * q.m[k];
        r = sa[j] * r + sb[j] * q.r[k];
      }
      pc.f[k] = f;
      pc.m[k] = m;
      pc.r[k] = r;
    }
    double fb = a.f_before[i];
    for (size_t j = 0; j < bs.size(); ++j) fb = sa[j] * fb + sb[j] * bs[j].flow->f_before[i];
    a.f_before[i] = fb;
  }
  return true;
}

bool resum_flow_in_place(ForceFlow& a, double wa, const ForceFlow& b, double wb) {
  if (a.pieces.size() != b.pieces.size() || a.pieces.empty()) return false;
  // summed_flows cuts its pieces at the knots of either, each from the end
  // of the one before: the same pieces as a's only when these hold.
  for (size_t k = 0; k < a.pieces.size(); ++k) {
    if (!(a.pieces[k].hi == b.pieces[k].hi)) return false;
    if (k > 0 && !(a.pieces[k].lo == a.pieces[k - 1].hi)) return false;
  }
  weigh_pieces_into(a, wa, b, wb);
  settle_running(a);
  return true;
}

FlowOrigin flow_origin(const ForceFlow& flow) {
  if (flow.pieces.empty()) return {};
  const ForceFlow::Piece& first = flow.pieces.front();
  return {poly_at(first.f, 0.0), poly_at(first.m, 0.0), flow_slope_at(first, 0.0)};
}

double flow_slope_force_at(const ForceFlow& flow, double xi) {
  if (flow.pieces.empty() || !(flow.length > 0.0)) return 0.0;
  const ForceFlow::Piece& at = piece_at(flow, xi);
  const double x = std::clamp(xi, at.lo, at.hi);
  return flow.force * flow_slope_at(at, x) / flow.length;
}

bool flow_carries_force(const ForceFlow& flow) {
  const auto none = [](const FlowPoly& p) { return std::all_of(p.begin(), p.end(), [](double c) { return c == 0.0; }); };
  return std::any_of(flow.pieces.begin(), flow.pieces.end(),
                     [&](const ForceFlow::Piece& pc) { return !none(pc.f) || !none(pc.m); });
}

ForceFlow flow_couple_part(const ForceFlow& flow) {
  ForceFlow out = flow;
  out.f_origin = out.f_extremity = 0.0;
  for (ForceFlow::Piece& pc : out.pieces) pc.f = pc.m = FlowPoly{};
  out.f_before.clear();
  out.m_whole = {};
  out.m_settled = false;
  out.settle();
  return out;
}

FlowSide flow_origin_side(const ForceFlow& flow, double xi) { return flow_origin_side(flow, flow_origin(flow), xi); }

FlowSide flow_origin_side(const ForceFlow& flow, const FlowOrigin& origin, double xi) {
  FlowSide s;
  if (flow.pieces.empty() || !(flow.length > 0.0) || !(xi > 0.0)) return s;
  const double p = flow.force, L = flow.length;
  const double h0 = origin.h0, g0 = origin.g0, dg0 = origin.dg0;
  const ForceFlow::Piece& at = piece_at(flow, xi);
  // int_0^xi h: the whole pieces before the cut's (summed once by
  // `settle`, else here), then its own up to xi.
  const auto index = static_cast<size_t>(&at - flow.pieces.data());
  double ih = 0.0;
  if (flow.f_before.size() == flow.pieces.size()) {
    ih = flow.f_before[index];
  } else {
    for (size_t k = 0; k < index; ++k)
      if (flow.pieces[k].hi > flow.pieces[k].lo) ih += integrals(flow.pieces[k].f, flow.pieces[k].lo, flow.pieces[k].hi)[0];
  }
  // Just past the piece's end (within a rounding of its knot) its own
  // polynomials are read on: f and m are continuous there.
  const double x = xi <= at.hi + kAtKnot ? xi : at.hi;
  if (x > at.lo) ih += integrals(at.f, at.lo, x)[0];
  // Integrated along [0, xi]: h' gives h(xi) - h(0) and, times xi - s,
  // int h - xi h(0); the transverse load (g' - r)' (its knots' jumps
  // included) gives w(xi) - w(0), w = g' - r read on the cut's own piece,
  // and with the couple r the moment g(xi) - g(0) - xi w(0).
  s.force[0] = p * (poly_at(at.f, x) - h0) / L;
  s.arm[0] = p * (ih - xi * h0) / L;
  s.force[1] = p * (flow_slope_at(at, x) - dg0) / (L * L);
  s.arm[1] = p * (poly_at(at.m, x) - g0 - xi * dg0) / (L * L);
  return s;
}

}  // namespace vlx_elements

namespace vlx_model {

// Here, beside the integrals of the pieces that the loads are formed from.
void ForceFlow::settle() {
  f_before.assign(pieces.size(), 0.0);
  double sum = 0.0, m0 = 0.0, m1 = 0.0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    f_before[k] = sum;
    const Piece& pc = pieces[k];
    if (!(pc.hi > pc.lo)) continue;
    sum += vlx_elements::integrals(pc.f, pc.lo, pc.hi)[0];
    const auto m = vlx_elements::integrals(pc.m, pc.lo, pc.hi);
    m0 += m[0];
    m1 += m[1];
  }
  m_whole = {m0, m1};
  m_settled = true;
}

}  // namespace vlx_model
