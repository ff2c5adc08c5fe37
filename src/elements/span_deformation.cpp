// Equilibrium and integrated deformation of a bar between its ends.
#include "elements/span_deformation.hpp"

#include <algorithm>

#include "base/panic.hpp"
#include "elements/gauss_legendre.hpp"
#include "elements/pressure_load.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_elements {

namespace {

using Kind = SpanAction::Kind;

// Integrals of a cubic over [a, b]: of p and of xi p.
struct Moments {
  double i0 = 0.0, i1 = 0.0;
};
Moments moments(const SpanCubic& c, double a, double b) {
  Moments m;
  double pa = a, pb = b;
  for (int k = 0; k < 4; ++k) {
    m.i0 += c[k] * (pb - pa) / (k + 1);
    pa *= a;
    pb *= b;
    m.i1 += c[k] * (pb - pa) / (k + 2);
  }
  return m;
}

struct Rigidities {
  double ea, gj, eiy, eiz, gasy, gasz;
};

Rigidities rigidities_at(const SpanRigidity& r, double xi) {
  if (!r.varying) return {r.ea, r.gj, r.eiy, r.eiz, r.gasy, r.gasz};
  const vlx_model::Props p = vlx_model::props_at(*r.varying, xi);
  return {r.e * p.sx, r.g * p.ix, r.e * p.iy, r.e * p.iz, p.sy ? r.g * *p.sy : 0.0, p.sz ? r.g * *p.sz : 0.0};
}

double over(double num, double den) { return den != 0.0 ? num / den : 0.0; }

}  // namespace

void SpanStatics::add_loads(const std::vector<SpanAction>& actions, const vlx_model::SectionKind* section) {
  for (const SpanAction& a : actions) {
    if (a.kind == Kind::Area) {
      if (!section) vlx_base::panic("a load following the section's area on a bar whose section does not vary");
      if (!(a.hi > a.lo)) continue;
      area_pieces_.push_back({a.lo, a.hi, {a.c[0], a.c[1], a.c[2]}, AreaMoments(*section, a.lo, a.hi)});
      continue;
    }
    if (a.kind == Kind::Pressure) {
      if (!a.pressure) vlx_base::panic("a load following the wind's pressure without its pressure");
      if (!(a.hi > a.lo)) continue;
      pressure_pieces_.push_back({a.lo, a.hi, {a.c[0], a.c[1], a.c[2], a.c[3]}, a.pressure});
      continue;
    }
    if (a.kind == Kind::Flow) {
      if (!a.flow) vlx_base::panic("a tendon force flow action without its record");
      const FlowOrigin origin = flow_origin(*a.flow);
      flows_.push_back({a.flow, {a.c[0], a.c[1], a.c[2]}, flow_origin_side(*a.flow, origin, 1.0), origin});
      continue;
    }
    if (a.kind == Kind::Couple) {
      std::array<double, 3>& c = a.lo == 0.0 ? couple_or_ : couple_ex_;
      if (!(a.lo == a.hi && (a.lo == 0.0 || a.lo == 1.0))) vlx_base::panic("a couple on a bar away from its ends");
      for (size_t k = 0; k < 3; ++k) c[k] += a.c[k];
      continue;
    }
    if (a.kind != Kind::Load) continue;
    if (a.hi > a.lo) {
      SpanPiece p;
      p.lo = a.lo;
      p.hi = a.hi;
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) p.c[k][j] = a.c[3 * k + j];
      add(p);
    } else {
      add(SpanPointForce{a.lo, {a.c[0], a.c[3], a.c[6]}});
    }
  }
}

namespace {

// What the pieces on one side of a cut at xi carry: the integral of each
// intensity (per unit xi) and of the intensity times its distance to the cut.
struct SideSums {
  double force[4] = {0.0, 0.0, 0.0, 0.0};
  double arm[4] = {0.0, 0.0, 0.0, 0.0};
};

void add_piece(const SpanPiece& p, double xi, bool from_origin, SideSums& s) {
  double a, b;
  if (from_origin) {
    a = p.whole_line ? 0.0 : p.lo;
    b = p.whole_line ? xi : std::min(p.hi, xi);
  } else {
    a = p.whole_line ? xi : std::max(p.lo, xi);
    b = p.whole_line ? 1.0 : p.hi;
  }
  if (!p.whole_line && !(b > a)) return;
  for (int k = 0; k < 4; ++k) {
    const Moments m = moments(p.c[k], a, b);
    s.force[k] += m.i0;
    s.arm[k] += from_origin ? xi * m.i0 - m.i1 : m.i1 - xi * m.i0;
  }
}

}  // namespace

void SpanStatics::add_flows(double xi, bool from_origin, double (&force)[4], double (&arm)[4]) const {
  for (const SpanFlow& f : flows_) {
    // The origin side's sums, beyond the extremity those of the whole bar
    // carried to the cut; the extremity side's the whole bar's less them
    // (a kink force at the cut so on the extremity's side).
    FlowSide o = flow_origin_side(*f.flow, f.origin, std::min(xi, 1.0));
    if (xi > 1.0)
      for (int k = 0; k < 2; ++k) o.arm[k] += (xi - 1.0) * o.force[k];
    double fx = o.force[0], ax = o.arm[0], ft = o.force[1], at = o.arm[1];
    if (!from_origin) {
      fx = f.whole.force[0] - fx;
      ft = f.whole.force[1] - ft;
      ax = f.whole.force[0] * (1.0 - xi) - f.whole.arm[0] + ax;
      at = f.whole.force[1] * (1.0 - xi) - f.whole.arm[1] + at;
    }
    force[0] += f.c[0] * fx;
    arm[0] += f.c[0] * ax;
    force[1] += f.c[1] * ft;
    arm[1] += f.c[1] * at;
    force[2] += f.c[2] * ft;
    arm[2] += f.c[2] * at;
  }
}

std::array<double, 6> SpanStatics::at(double xi, Side side) const {
  const bool from_origin = side == Side::Nearer ? xi <= 0.5 : side == Side::Origin;
  SideSums s;
  for (const SpanPiece& p : pieces_) add_piece(p, xi, from_origin, s);
  add_flows(xi, from_origin, s.force, s.arm);
  return finish(xi, from_origin, s.force, s.arm);
}

std::vector<std::array<double, 6>> SpanStatics::along(std::span<const double> xis) const {
  std::vector<std::array<double, 6>> out(xis.size());
  // Each side's cuts in the order a sweep meets them: from the origin up to
  // the middle, from the extremity down to it.  A piece wholly on the cut's
  // side adds its whole integrals, summed once as the sweep passes it; the
  // pieces the cut crosses (and those over the whole line) are integrated
  // up to the cut.  A bar with many pieces is so read in one pass.
  for (const bool from_origin : {true, false}) {
    std::vector<size_t> cuts;
    for (size_t i = 0; i < xis.size(); ++i)
      if ((xis[i] <= 0.5) == from_origin) cuts.push_back(i);
    if (cuts.empty()) continue;
    std::stable_sort(cuts.begin(), cuts.end(), [&](size_t a, size_t b) {
      return from_origin ? xis[a] < xis[b] : xis[a] > xis[b];
    });
    // Pieces by where the sweep reaches them (their near end) and by where
    // it leaves them behind (their far end).
    std::vector<size_t> by_near, by_far;
    std::vector<const SpanPiece*> whole;
    for (size_t i = 0; i < pieces_.size(); ++i) {
      if (pieces_[i].whole_line) {
        whole.push_back(&pieces_[i]);
        continue;
      }
      if (!(pieces_[i].hi > pieces_[i].lo)) continue;
      by_near.push_back(i);
      by_far.push_back(i);
    }
    const auto near_end = [&](size_t i) { return from_origin ? pieces_[i].lo : -pieces_[i].hi; };
    const auto far_end = [&](size_t i) { return from_origin ? pieces_[i].hi : -pieces_[i].lo; };
    std::stable_sort(by_near.begin(), by_near.end(), [&](size_t a, size_t b) { return near_end(a) < near_end(b); });
    std::stable_sort(by_far.begin(), by_far.end(), [&](size_t a, size_t b) { return far_end(a) < far_end(b); });
    // Point forces by where the sweep passes them; a point at the
    // extremity is on that side of every cut but the extremity's own.
    std::vector<size_t> by_at(points_.size());
    for (size_t i = 0; i < by_at.size(); ++i) by_at[i] = i;
    std::stable_sort(by_at.begin(), by_at.end(), [&](size_t a, size_t b) {
      return from_origin ? points_[a].at < points_[b].at : points_[a].at > points_[b].at;
    });
    const auto point_on_side = [&](const SpanPointForce& p, double xi) {
      return from_origin ? p.at < xi : p.at >= xi && (p.at < 1.0 || xi < 1.0);
    };
    double pf[3] = {0.0, 0.0, 0.0}, pa[3] = {0.0, 0.0, 0.0};  // sums of f and of at f
    size_t next_point = 0;
    std::vector<char> passed(pieces_.size(), 0);
    std::vector<size_t> crossed;
    double i0[4] = {0.0, 0.0, 0.0, 0.0}, i1[4] = {0.0, 0.0, 0.0, 0.0};
    size_t next_near = 0, next_far = 0;
    for (const size_t q : cuts) {
      const double xi = xis[q], t = from_origin ? xi : -xi;
      while (next_far < by_far.size() && far_end(by_far[next_far]) <= t) {
        const SpanPiece& p = pieces_[by_far[next_far]];
        passed[by_far[next_far++]] = 1;
        for (int k = 0; k < 4; ++k) {
          const Moments m = moments(p.c[k], p.lo, p.hi);
          i0[k] += m.i0;
          i1[k] += m.i1;
        }
      }
      while (next_near < by_near.size() && near_end(by_near[next_near]) < t) crossed.push_back(by_near[next_near++]);
      std::erase_if(crossed, [&](size_t i) { return passed[i] != 0; });
      SideSums s;
      for (int k = 0; k < 4; ++k) {
        s.force[k] = i0[k];
        s.arm[k] = from_origin ? xi * i0[k] - i1[k] : i1[k] - xi * i0[k];
      }
      for (const size_t i : crossed) add_piece(pieces_[i], xi, from_origin, s);
      for (const SpanPiece* p : whole) add_piece(*p, xi, from_origin, s);
      add_flows(xi, from_origin, s.force, s.arm);
      while (next_point < by_at.size() && point_on_side(points_[by_at[next_point]], xi)) {
        const SpanPointForce& p = points_[by_at[next_point++]];
        for (int k = 0; k < 3; ++k) {
          pf[k] += p.f[k];
          pa[k] += p.at * p.f[k];
        }
      }
      double pm[3];
      for (int k = 0; k < 3; ++k) pm[k] = from_origin ? xi * pf[k] - pa[k] : pa[k] - xi * pf[k];
      out[q] = finish(xi, from_origin, s.force, s.arm, pf, pm);
    }
  }
  return out;
}

std::array<double, 6> SpanStatics::finish(double xi, bool from_origin, double (&force)[4], double (&arm)[4]) const {
  double pf[3] = {0.0, 0.0, 0.0};  // point forces on the side
  double pm[3] = {0.0, 0.0, 0.0};  // point forces times their distance to the cut (per L)
  for (const SpanPointForce& p : points_) {
    // At a point force's own abscissa the origin side's value is read;
    // the ends read their end forces.
    const bool on_side = from_origin ? p.at < xi : p.at >= xi && (p.at < 1.0 || xi < 1.0);
    if (!on_side) continue;
    const double dist = from_origin ? xi - p.at : p.at - xi;
    for (int k = 0; k < 3; ++k) {
      pf[k] += p.f[k];
      pm[k] += dist * p.f[k];
    }
  }
  return finish(xi, from_origin, force, arm, pf, pm);
}

std::array<double, 6> SpanStatics::finish(double xi, bool from_origin, double (&force)[4], double (&arm)[4],
                                          const double (&pf)[3], const double (&pm)[3]) const {
  const double L = L_;
  const auto& f = f_;
  for (const SpanAreaPiece& p : area_pieces_) {
    const double a = from_origin ? p.lo : std::max(p.lo, xi);
    const double b = from_origin ? std::min(p.hi, xi) : p.hi;
    if (!(b > a)) continue;
    const std::array<double, 2> m = p.moments.over(a, b);
    for (int k = 0; k < 3; ++k) {
      force[k] += p.c[static_cast<size_t>(k)] * m[0];
      arm[k] += p.c[static_cast<size_t>(k)] * (from_origin ? xi * m[0] - m[1] : m[1] - xi * m[0]);
    }
  }
  for (const SpanPressurePiece& p : pressure_pieces_) {
    const double a = from_origin ? p.lo : std::max(p.lo, xi);
    const double b = from_origin ? std::min(p.hi, xi) : p.hi;
    if (!(b > a)) continue;
    const std::array<double, 2> m = p.pressure->over(a, b);
    for (int k = 0; k < 3; ++k) {
      force[k] += p.c[static_cast<size_t>(k)] * m[0];
      arm[k] += p.c[static_cast<size_t>(k)] * (from_origin ? xi * m[0] - m[1] : m[1] - xi * m[0]);
    }
    force[3] += p.c[3] * m[0];
  }
  const double x = xi * L;
  std::array<double, 6> s{};
  if (from_origin) {
    for (int k = 0; k < 3; ++k) s[k] = -f[k] - L * force[k] - pf[k];
    s[3] = -f[3] - L * force[3];
    s[4] = -f[4] - x * f[2] - L * L * arm[2] - L * pm[2];
    s[5] = -f[5] + x * f[1] + L * L * arm[1] + L * pm[1];
    for (size_t k = 0; k < 3; ++k)
      if (couple_or_[k] != 0.0) s[3 + k] -= couple_or_[k];
  } else {
    for (int k = 0; k < 3; ++k) s[k] = f[6 + k] + L * force[k] + pf[k];
    s[3] = f[9] + L * force[3];
    s[4] = f[10] - (L - x) * f[8] - L * L * arm[2] - L * pm[2];
    s[5] = f[11] + (L - x) * f[7] + L * L * arm[1] + L * pm[1];
    for (size_t k = 0; k < 3; ++k)
      if (couple_ex_[k] != 0.0) s[3 + k] += couple_ex_[k];
  }
  return s;
}

void SpanIntegrals::add(const SpanIntegrals& o, double sign) {
  ax += sign * o.ax;
  tw += sign * o.tw;
  kw += sign * o.kw;
  kv += sign * o.kv;
  gv += sign * o.gv;
  gw += sign * o.gw;
  kw1 += sign * o.kw1;
  kv1 += sign * o.kv1;
}

void SpanDeformation::form_flow_stations() {
  for (size_t k = 0; k < actions_.size(); ++k) {
    const SpanAction& a = actions_[k];
    if (!(a.kind == Kind::FlowStrain || a.kind == Kind::FlowRigidityStrain)) continue;
    if (!a.flow) vlx_base::panic("a tendon force flow strain without its record");
    flow_stations_.emplace_back(k, FlowStations{});
    flow_stations_.back().second.form(*a.flow, flow_kinks(*a.flow));
  }
}

SpanStrains SpanDeformation::at(double xi) const {
  const std::array<double, 6> s = st_.at(xi);
  const Rigidities r = rigidities_at(r_, xi);
  SpanStrains e;
  if (r_.ea != 0.0) e.ax = over(s[0], r.ea);
  if (r_.gj != 0.0) e.tw = over(s[3], r.gj);
  if (r_.eiy != 0.0) e.kw = over(-s[4], r.eiy);
  if (r_.eiz != 0.0) e.kv = over(s[5], r.eiz);
  if (r_.gasy != 0.0) e.gv = over(s[1], r.gasy);
  if (r_.gasz != 0.0) e.gw = over(s[2], r.gasz);
  for (const auto& [k, stations] : flow_stations_) {
    if (xi < 0.0 || xi > 1.0) continue;
    // Strains per unit coefficient, then over the section's own rigidities
    // on a varying bar.
    const SpanAction& a = actions_[k];
    const auto u = flow_residual_unit(*a.flow, stations, a.flow->length, xi);
    double imposed[3] = {a.c[0] * u[0], a.c[1] * u[1], a.c[2] * u[1]};
    if (a.kind == Kind::FlowRigidityStrain) {
      imposed[0] = over(imposed[0], r.ea);
      imposed[1] = over(imposed[1], r.eiy);
      imposed[2] = over(imposed[2], r.eiz);
    }
    if (r_.ea != 0.0) e.ax += imposed[0];
    if (r_.eiy != 0.0) e.kw += imposed[1];
    if (r_.eiz != 0.0) e.kv += imposed[2];
    // The shear that part carries creeps as its moment does: the slope of
    // the curvature's numerator (kappa times EI), -1/L of it over G As.
    if ((r_.gasy != 0.0 && r_.eiz != 0.0) || (r_.gasz != 0.0 && r_.eiy != 0.0)) {
      const double L = a.flow->length;
      const double db = flow_residual_slope_unit(*a.flow, stations, L, xi);
      double nw = a.c[1] * db, nv = a.c[2] * db;
      if (a.kind == Kind::FlowStrain) {
        nw *= r.eiy;
        nv *= r.eiz;
      }
      if (r_.gasy != 0.0 && r_.eiz != 0.0) e.gv += over(-nv / L, r.gasy);
      if (r_.gasz != 0.0 && r_.eiy != 0.0) e.gw += over(-nw / L, r.gasz);
    }
  }
  for (const SpanAction& a : actions_) {
    if (a.kind == Kind::ShapeStrain) {
      if (!r_.varying || xi < a.lo || xi > a.hi) continue;
      const std::array<double, 3> n = shape_strain_numerators(a.c, *r_.varying, xi);
      if (r_.ea != 0.0) e.ax += over(n[0], r.ea);
      if (r_.eiy != 0.0) e.kw += over(n[1], r.eiy);
      if (r_.eiz != 0.0) e.kv += over(n[2], r.eiz);
      continue;
    }
    if (a.kind == Kind::ShearTwistStrain || a.kind == Kind::ShearStepStrain) {
      if (xi < a.lo || xi > a.hi || (a.kind == Kind::ShearStepStrain && xi == a.lo)) continue;
      const auto poly = [&](int k) { return a.c[3 * k] + (a.c[3 * k + 1] + a.c[3 * k + 2] * xi) * xi; };
      if (r_.gj != 0.0) e.tw += over(poly(1), r.gj);
      if (r_.gasz != 0.0) e.gw += over(poly(2), r.gasz);
      if (r_.gasy != 0.0) e.gv += over(poly(3), r.gasy);
      continue;
    }
    const bool over_rigidity = a.kind == Kind::RigidityStrain;
    if (!(a.kind == Kind::Strain || over_rigidity) || xi < a.lo || xi > a.hi) continue;
    double imposed[4];
    for (int k = 0; k < 4; ++k) imposed[k] = a.c[3 * k] + (a.c[3 * k + 1] + a.c[3 * k + 2] * xi) * xi;
    if (over_rigidity) {
      imposed[0] = over(imposed[0], r.ea);
      imposed[1] = over(imposed[1], r.gj);
      imposed[2] = over(imposed[2], r.eiy);
      imposed[3] = over(imposed[3], r.eiz);
    }
    if (r_.ea != 0.0) e.ax += imposed[0];
    if (r_.gj != 0.0) e.tw += imposed[1];
    if (r_.eiy != 0.0) e.kw += imposed[2];
    if (r_.eiz != 0.0) e.kv += imposed[3];
  }
  return e;
}

SpanIntegrals SpanDeformation::integrate(double a, double b) const {
  SpanIntegrals out;
  // A constant section's strains are polynomials the 8-point rule takes
  // exactly; a varying one's flexibilities are read as its stiffness reads
  // them.
  const bool varying = !pieces_.empty();
  const size_t n = varying ? kGauss16Nodes.size() : kGauss8Nodes.size();
  const double* nodes = varying ? kGauss16Nodes.data() : kGauss8Nodes.data();
  const double* weights = varying ? kGauss16Weights.data() : kGauss8Weights.data();
  const auto piece = [&](double lo, double hi) {
    const double h = hi - lo;
    for (size_t i = 0; i < n; ++i) {
      const double xi = lo + nodes[i] * h;
      const double wt = weights[i] * h;
      const SpanStrains e = at(xi);
      out.ax += wt * e.ax;
      out.tw += wt * e.tw;
      out.kw += wt * e.kw;
      out.kv += wt * e.kv;
      out.gv += wt * e.gv;
      out.gw += wt * e.gw;
      out.kw1 += wt * xi * e.kw;
      out.kv1 += wt * xi * e.kv;
    }
  };
  // [a, b] cut where the section's pieces end inside it.
  double lo = a;
  for (double c : pieces_)
    if (c > a && c < b) {
      piece(lo, c);
      lo = c;
    }
  piece(lo, b);
  return out;
}

std::pair<SpanIntegrals, SpanIntegrals> SpanDeformation::integrate_to(double xi,
                                                                      const std::vector<double>& extra_cuts) const {
  // Breakpoints: the ends, the cut, mid-span (where the statics change side)
  // and every place an action starts or stops.
  const double first = std::min(0.0, xi), last = std::max(1.0, xi);
  std::vector<double> cuts{first, last, 0.0, 1.0, 0.5, xi};
  for (const SpanAction& a : actions_) {
    cuts.push_back(a.lo);
    cuts.push_back(a.hi);
    if ((a.kind == Kind::Area || a.kind == Kind::ShapeStrain) && r_.varying)
      for (double c : area_cuts(*r_.varying))
        if (c > a.lo && c < a.hi) cuts.push_back(c);
    if (a.kind == Kind::Pressure && a.pressure)
      for (double c : a.pressure->cuts())
        if (c > a.lo && c < a.hi) cuts.push_back(c);
    // A force flow's moment changes its polynomial, and its slope, at its
    // knots.
    if ((a.kind == Kind::Flow || a.kind == Kind::FlowStrain || a.kind == Kind::FlowRigidityStrain) && a.flow)
      for (const ForceFlow::Piece& pc : a.flow->pieces)
        if (pc.lo > 0.0 && pc.lo < 1.0) cuts.push_back(pc.lo);
  }
  cuts.insert(cuts.end(), extra_cuts.begin(), extra_cuts.end());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  SpanIntegrals whole, upto;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double a = cuts[k], b = cuts[k + 1];
    if (a < first || b > last || !(b > a)) continue;
    const bool in_bar = a >= 0.0 && b <= 1.0;
    const bool to_cut = xi >= 0.0 ? a >= 0.0 && b <= xi : a >= xi && b <= 0.0;
    if (!in_bar && !to_cut) continue;
    const SpanIntegrals part = integrate(a, b);
    if (in_bar) whole.add(part, 1.0);
    if (to_cut) upto.add(part, xi >= 0.0 ? 1.0 : -1.0);
  }
  return {whole, upto};
}

SpanAccrued SpanDeformation::accrued(const SpanIntegrals& in, double xi) const {
  const double L = r_.length;
  SpanAccrued a;
  a.u = L * in.ax;
  a.tx = L * in.tw;
  a.sv = L * in.kv;
  a.v = L * L * (xi * in.kv - in.kv1) + L * in.gv;
  a.sw = L * in.kw;
  a.w = L * L * (xi * in.kw - in.kw1) + L * in.gw;
  for (const SpanAction& j : actions_) {
    if (j.kind != Kind::Jump) continue;
    if (!(j.lo < xi || (xi >= 1.0 && j.lo <= xi))) continue;
    const double arm = L * (xi - j.lo);
    a.u += j.c[0];
    a.tx += j.c[1];
    a.sw += j.c[2];
    a.sv += j.c[3];
    a.v += j.c[3] * arm + j.c[4];
    a.w += j.c[2] * arm + j.c[5];
  }
  return a;
}

namespace {

// The origin forces that balance the extremity forces of `st` and its span
// forces: minus the internal forces at the origin read from the extremity.
void close_at_origin(SpanStatics& st) {
  const std::array<double, 6> s = st.at(0.0, SpanStatics::Side::Extremity);
  for (int k = 0; k < 6; ++k) st.end_forces()[k] = -s[k];
  // A couple at the origin is read on the origin's side of every cut.
  for (size_t k = 0; k < 3; ++k)
    if (st.origin_couple()[k] != 0.0) st.end_forces()[3 + k] -= st.origin_couple()[k];
}

}  // namespace

std::array<double, 12> clamped_end_forces(const SpanRigidity& r, const std::vector<SpanAction>& actions,
                                          const Mat12& k) {
  // The bar clamped at the origin and free at the extremity.
  SpanStatics free_end(r.length, {});
  free_end.add_loads(actions, r.varying);
  close_at_origin(free_end);
  const SpanDeformation def(r, free_end, actions);
  const SpanAccrued tip = def.accrued(def.integrate_to(1.0, {}).first, 1.0);
  const double d[6] = {tip.u, tip.v, tip.w, tip.tx, -tip.sw, tip.sv};

  // The extremity forces that bring the extremity back, then the origin.
  std::array<double, 12> f{};
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += k(6 + i, 6 + j) * d[j];
    f[6 + i] = -s;
  }
  SpanStatics clamped(r.length, f);
  clamped.add_loads(actions, r.varying);
  close_at_origin(clamped);
  return clamped.end_forces();
}

}  // namespace vlx_elements
