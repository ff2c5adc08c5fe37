// Exact recovery along bars with span actions.
#include "analysis/span_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/panic.hpp"
#include "elements/foundation_block.hpp"
#include "elements/gauss_legendre.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_analysis {

namespace {

using Cubic = std::array<double, 4>;
using Kind = SpanAction::Kind;

// Distributed actions on [lo, hi] as cubics in xi: forces along local x, y,
// z and a torque about x.  The record's span polynomial acts on the whole
// line (it extrapolates beyond the ends, as the record's own formulas do).
struct Piece {
  double lo = 0.0, hi = 0.0;
  bool whole_line = false;
  std::array<Cubic, 4> c{};
};

struct PointForce {
  double at = 0.0;
  std::array<double, 3> f{};
};

// Integrals of a cubic over [a, b]: of p and of xi p.
struct Moments {
  double i0 = 0.0, i1 = 0.0;
};
Moments moments(const Cubic& c, double a, double b) {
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

// Equilibrium of the part of the bar on one side of a cut: from the origin
// up to xi = 0.5, from the extremity beyond, so that each end reads its own
// end force.
class Statics {
 public:
  Statics(double length, const std::array<double, 12>& f) : L_(length), f_(f) {}

  void add(const Piece& p) { pieces_.push_back(p); }
  void add(const PointForce& p) { points_.push_back(p); }
  std::array<double, 12>& end_forces() { return f_; }

  std::array<double, 6> at(double xi) const {
    const double L = L_;
    const auto& f = f_;
    double force[4] = {0.0, 0.0, 0.0, 0.0};  // integral of the intensity (per unit xi)
    double arm[4] = {0.0, 0.0, 0.0, 0.0};    // integral of the intensity times its distance to the cut
    double pf[3] = {0.0, 0.0, 0.0};          // point forces on the side
    double pm[3] = {0.0, 0.0, 0.0};          // point forces times their distance to the cut (per L)
    const bool from_origin = xi <= 0.5;
    for (const Piece& p : pieces_) {
      double a, b;
      if (from_origin) {
        a = p.whole_line ? 0.0 : p.lo;
        b = p.whole_line ? xi : std::min(p.hi, xi);
      } else {
        a = p.whole_line ? xi : std::max(p.lo, xi);
        b = p.whole_line ? 1.0 : p.hi;
      }
      if (!p.whole_line && !(b > a)) continue;
      for (int k = 0; k < 4; ++k) {
        const Moments m = moments(p.c[k], a, b);
        force[k] += m.i0;
        arm[k] += from_origin ? xi * m.i0 - m.i1 : m.i1 - xi * m.i0;
      }
    }
    for (const PointForce& p : points_) {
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
    const double x = xi * L;
    std::array<double, 6> s{};
    if (from_origin) {
      for (int k = 0; k < 3; ++k) s[k] = -f[k] - L * force[k] - pf[k];
      s[3] = -f[3] - L * force[3];
      s[4] = -f[4] - x * f[2] - L * L * arm[2] - L * pm[2];
      s[5] = -f[5] + x * f[1] + L * L * arm[1] + L * pm[1];
    } else {
      for (int k = 0; k < 3; ++k) s[k] = f[6 + k] + L * force[k] + pf[k];
      s[3] = f[9] + L * force[3];
      s[4] = f[10] - (L - x) * f[8] - L * L * arm[2] - L * pm[2];
      s[5] = f[11] + (L - x) * f[7] + L * L * arm[1] + L * pm[1];
    }
    return s;
  }

 private:
  double L_;
  std::array<double, 12> f_;
  std::vector<Piece> pieces_;
  std::vector<PointForce> points_;
};

// The record's span polynomial and the span's force actions.
Statics loaded_statics(const BarForces& bf, const SpanBar& span) {
  Statics st(bf.length, bf.f_local);
  bool any = false;
  for (double v : bf.span_load) any = any || v != 0.0;
  if (any) {
    Piece p;
    p.whole_line = true;
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) p.c[k][j] = bf.span_load[3 * k + j];
    st.add(p);
  }
  for (const SpanAction& a : span.actions) {
    if (a.kind != Kind::Load) continue;
    if (a.hi > a.lo) {
      Piece p;
      p.lo = a.lo;
      p.hi = a.hi;
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) p.c[k][j] = a.c[3 * k + j];
      st.add(p);
    } else {
      st.add(PointForce{a.lo, {a.c[0], a.c[3], a.c[6]}});
    }
  }
  return st;
}

// Cubic coefficients in xi of the Hermite functions (slope functions times L).
Cubic hermite_cubic(int i, double L) {
  switch (i) {
    case 0: return {1.0, 0.0, -3.0, 2.0};
    case 1: return {0.0, L, -2.0 * L, L};
    case 2: return {0.0, 0.0, 3.0, -2.0};
    default: return {0.0, 0.0, -L, L};
  }
}

// The bed's reaction under the end-interpolated displacement, as pieces, and
// its consistent end forces added to the end forces (the record's end forces
// leave the bed to the nodes).
void add_bed(Statics& st, const BarForces& bf, const SpanBar& span) {
  const double L = bf.length;
  const auto& d = bf.d_local;
  const vlx_elements::Mat12 kf = vlx_elements::foundation_stiffness_zones(span.bed, L);
  vlx_elements::Vec12 dl;
  for (int k = 0; k < 12; ++k) dl[k] = d[k];
  const vlx_elements::Vec12 r = kf * dl;
  for (int k = 0; k < 12; ++k) st.end_forces()[k] += r[k];

  // End-interpolated displacements as cubics in xi.
  Cubic v{}, w{}, u{}, t{};
  const double vd[4] = {d[1], d[5], d[7], d[11]};
  const double wd[4] = {d[2], -d[4], d[8], -d[10]};
  for (int i = 0; i < 4; ++i) {
    const Cubic h = hermite_cubic(i, L);
    for (int j = 0; j < 4; ++j) {
      v[j] += vd[i] * h[j];
      w[j] += wd[i] * h[j];
    }
  }
  u = {d[0], d[6] - d[0], 0.0, 0.0};
  t = {d[3], d[9] - d[3], 0.0, 0.0};
  double start = 0.0;
  for (const vlx_model::SoilZone& z : span.bed) {
    const double a = std::clamp(start, 0.0, L), b = std::clamp(z.x_end, 0.0, L);
    if (z.x_end > start) start = z.x_end;
    if (!(b > a)) continue;
    Piece p;
    p.lo = a / L;
    p.hi = b / L;
    const double k[4] = {z.props.kfx, z.props.kfy, z.props.kfz, z.props.kmx};
    const Cubic* disp[4] = {&u, &v, &w, &t};
    for (int c = 0; c < 4; ++c)
      if (k[c] != 0.0)
        for (int j = 0; j < 4; ++j) p.c[c][j] = -k[c] * (*disp[c])[j];
    st.add(p);
  }
}

struct Rigidities {
  double ea, gj, eiy, eiz, gasy, gasz;
};

Rigidities rigidities_at(const BarForces& bf, const SpanBar& span, double xi) {
  if (!span.varying) return {span.ea, span.gj, bf.eiy, bf.eiz, bf.gasy, bf.gasz};
  const vlx_model::Props p = vlx_model::props_at(*span.varying, xi);
  return {span.e * p.sx, span.g * p.ix, span.e * p.iy, span.e * p.iz, p.sy ? span.g * *p.sy : 0.0,
          p.sz ? span.g * *p.sz : 0.0};
}

// Generalized strains of the bar at xi (eps, twist rate, w'', v'') and the
// shear strains (v' and w' beyond the section rotation).
struct Strains {
  double ax = 0.0, tw = 0.0, kw = 0.0, kv = 0.0, gv = 0.0, gw = 0.0;
};

double over(double num, double den) { return den != 0.0 ? num / den : 0.0; }

// Running integrals over a range: of each strain, and of xi times the two
// curvatures.
struct Integrals {
  double ax = 0.0, tw = 0.0, kw = 0.0, kv = 0.0, gv = 0.0, gw = 0.0, kw1 = 0.0, kv1 = 0.0;
  void add(const Integrals& o, double sign) {
    ax += sign * o.ax;
    tw += sign * o.tw;
    kw += sign * o.kw;
    kv += sign * o.kv;
    gv += sign * o.gv;
    gw += sign * o.gw;
    kw1 += sign * o.kw1;
    kv1 += sign * o.kv1;
  }
};

class Deformation {
 public:
  Deformation(const BarForces& bf, const SpanBar& span) : bf_(bf), span_(span), st_(loaded_statics(bf, span)) {
    if (!span.bed.empty()) add_bed(st_, bf, span);
  }

  Strains at(double xi) const {
    const std::array<double, 6> s = st_.at(xi);
    const Rigidities r = rigidities_at(bf_, span_, xi);
    Strains e;
    if (span_.ea != 0.0) e.ax = over(s[0], r.ea);
    if (span_.gj != 0.0) e.tw = over(s[3], r.gj);
    if (bf_.eiy != 0.0) e.kw = over(-s[4], r.eiy);
    if (bf_.eiz != 0.0) e.kv = over(s[5], r.eiz);
    if (bf_.gasy != 0.0) e.gv = over(s[1], r.gasy);
    if (bf_.gasz != 0.0) e.gw = over(s[2], r.gasz);
    for (const SpanAction& a : span_.actions) {
      if (a.kind != Kind::Strain || xi < a.lo || xi > a.hi) continue;
      double imposed[4];
      for (int k = 0; k < 4; ++k) imposed[k] = a.c[3 * k] + (a.c[3 * k + 1] + a.c[3 * k + 2] * xi) * xi;
      if (span_.ea != 0.0) e.ax += imposed[0];
      if (span_.gj != 0.0) e.tw += imposed[1];
      if (bf_.eiy != 0.0) e.kw += imposed[2];
      if (bf_.eiz != 0.0) e.kv += imposed[3];
    }
    return e;
  }

  // Gauss-Legendre over [a, b]; a varying section is integrated on four
  // sub-ranges.
  Integrals integrate(double a, double b) const {
    Integrals out;
    const int parts = span_.varying ? 4 : 1;
    const double h = (b - a) / parts;
    for (int q = 0; q < parts; ++q) {
      const double lo = a + q * h;
      for (size_t i = 0; i < vlx_elements::kGauss8Nodes.size(); ++i) {
        const double xi = lo + vlx_elements::kGauss8Nodes[i] * h;
        const double wt = vlx_elements::kGauss8Weights[i] * h;
        const Strains e = at(xi);
        out.ax += wt * e.ax;
        out.tw += wt * e.tw;
        out.kw += wt * e.kw;
        out.kv += wt * e.kv;
        out.gv += wt * e.gv;
        out.gw += wt * e.gw;
        out.kw1 += wt * xi * e.kw;
        out.kv1 += wt * xi * e.kv;
      }
    }
    return out;
  }

  const Statics& statics() const { return st_; }

 private:
  const BarForces& bf_;
  const SpanBar& span_;
  Statics st_;
};

// What the strains and jumps add between 0 and xi: axial and twist
// displacements, and per bending plane the deflection and its slope.
struct Accrued {
  double u = 0.0, tx = 0.0, v = 0.0, sv = 0.0, w = 0.0, sw = 0.0;
};

Accrued accrued(const Integrals& in, const SpanBar& span, double L, double xi) {
  Accrued a;
  a.u = L * in.ax;
  a.tx = L * in.tw;
  a.sv = L * in.kv;
  a.v = L * L * (xi * in.kv - in.kv1) + L * in.gv;
  a.sw = L * in.kw;
  a.w = L * L * (xi * in.kw - in.kw1) + L * in.gw;
  for (const SpanAction& j : span.actions) {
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

}  // namespace

std::array<double, 6> span_forces_at(const BarForces& bf, const SpanBar* span, double xi) {
  if (!span || !span->has_loads()) return bf.forces_at(xi);
  return loaded_statics(bf, *span).at(xi);
}

std::array<double, 6> span_disp_at(const BarForces& bf, const SpanBar* span, double xi) {
  if (!span) return bf.local_disp_at(xi);
  const double L = bf.length;
  const Deformation def(bf, *span);

  // Breakpoints: the ends, the cut, mid-span (where the statics change side)
  // and every place an action or a bed zone starts or stops.
  const double first = std::min(0.0, xi), last = std::max(1.0, xi);
  std::vector<double> cuts{first, last, 0.0, 1.0, 0.5, xi};
  for (const SpanAction& a : span->actions) {
    cuts.push_back(a.lo);
    cuts.push_back(a.hi);
  }
  for (const vlx_model::SoilZone& z : span->bed) cuts.push_back(z.x_end / L);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  Integrals whole, upto;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double a = cuts[k], b = cuts[k + 1];
    if (a < first || b > last || !(b > a)) continue;
    const bool in_bar = a >= 0.0 && b <= 1.0;
    const bool to_cut = xi >= 0.0 ? a >= 0.0 && b <= xi : a >= xi && b <= 0.0;
    if (!in_bar && !to_cut) continue;
    const Integrals part = def.integrate(a, b);
    if (in_bar) whole.add(part, 1.0);
    if (to_cut) upto.add(part, xi >= 0.0 ? 1.0 : -1.0);
  }
  const Accrued end = accrued(whole, *span, L, 1.0);
  const Accrued cut = accrued(upto, *span, L, xi);

  // The end displacements interpolated as for a bar without span actions,
  // then the accrued deformation less its own interpolation from the ends.
  const auto& d = bf.d_local;
  const double x2 = xi * xi, x3 = x2 * xi;
  const double h1 = 1.0 - 3.0 * x2 + 2.0 * x3, h2 = L * (xi - 2.0 * x2 + x3);
  const double h3 = 3.0 * x2 - 2.0 * x3, h4 = L * (x3 - x2);
  const double h1d = 6.0 * x2 - 6.0 * xi, h2d = L * (1.0 - 4.0 * xi + 3.0 * x2);
  const double h3d = 6.0 * xi - 6.0 * x2, h4d = L * (3.0 * x2 - 2.0 * xi);

  const Strains here = def.at(xi);
  const double u = (1.0 - xi) * d[0] + xi * d[6] + cut.u - xi * end.u;
  const double thx = (1.0 - xi) * d[3] + xi * d[9] + cut.tx - xi * end.tx;
  const double v = h1 * d[1] + h2 * d[5] + h3 * d[7] + h4 * d[11] + cut.v - h3 * end.v - h4 * end.sv;
  const double thz = (h1d * d[1] + h2d * d[5] + h3d * d[7] + h4d * d[11]) / L + cut.sv + here.gv -
                     (h3d * end.v + h4d * end.sv) / L;
  const double w = h1 * d[2] - h2 * d[4] + h3 * d[8] - h4 * d[10] + cut.w - h3 * end.w - h4 * end.sw;
  const double thy = -((h1d * d[2] - h2d * d[4] + h3d * d[8] - h4d * d[10]) / L + cut.sw + here.gw -
                       (h3d * end.w + h4d * end.sw) / L);
  return {u, v, w, thx, thy, thz};
}

}  // namespace vlx_analysis
