// Recovery of internal forces and displacements along a bar, node queries
// and the superposition of case results.
#include "analysis/statics/static_results.hpp"

#include <cmath>

#include "base/panic.hpp"

namespace vlx_analysis::statics {

namespace {

// Linear and quadratic span-load coefficients of local component k (0..2).
struct SpanCoef {
  // Component k carries the load a + b xi + d xi^2, with xi running from 0 at the origin end to 1.
  // The constant a is left out because a uniform load already follows from the end forces alone;
  // for k = 2 the two values read are s[7] and s[8].
  double b, d;
};
SpanCoef span_coef(const std::array<double, 9>& s, size_t k) { return {s[3 * k + 1], s[3 * k + 2]}; }

// Moment contributions of the linear and quadratic span terms.
double e0_of(double xi) { return (xi * xi * xi - xi) / 6.0 - (xi * xi - xi) / 4.0; }
// Both functions are zero at xi = 0 and 1, so they leave the end moments alone. Their second
// derivatives are xi - 1/2 and xi^2 - 1/3, the load less its mean, because the mean already acts
// through the sum of the end shears.
double e1_of(double xi) { return (xi * xi * xi * xi - xi) / 12.0 - (xi * xi - xi) / 6.0; }

// Particular deflections (times L^4/EI) of a fixed-fixed bar under the linear
// and quadratic parts of the span load, and their xi-derivatives.
double p1_of(double x) {
  // The fourth derivative is xi - 1/2, again the load less its mean. Value and slope are zero at
  // both ends, so adding this shape never disturbs the end displacements that the Hermite part
  // reproduces; p2_of keeps the same property with xi^2 - 1/3.
  return -x * x * x * x / 48.0 + x * x * x * x * x / 120.0 + x * x * x / 60.0 - x * x / 240.0;
}
double p2_of(double x) {
  return -x * x * x * x / 72.0 + x * x * x * x * x * x / 360.0 + x * x * x / 60.0 - x * x / 180.0;
}
double p1d_of(double x) { return x * x / 20.0 - x * x * x / 12.0 + x * x * x * x / 24.0 - x / 120.0; }
double p2d_of(double x) { return x * x / 20.0 - x * x * x / 18.0 + x * x * x * x * x / 60.0 - x / 90.0; }

}  // namespace

// Turns end forces into internal forces: the sign of the origin end is reversed and that of the
// far end kept, so xi = 0 gives -f[c] and xi = 1 gives f[6 + c]. Every span term vanishes at both
// ends. The range of xi is not checked.
double BarForces::force_at(size_t c, double xi) const {
  const double L = length;
  const auto& f = f_local;
  switch (c) {
    case 0:
    case 1:
    case 2: {
      double v = xi * f[6 + c] - (1.0 - xi) * f[c];
      const SpanCoef s = span_coef(span_load, c);
      // Bends the straight line between the end values. With L = 2, b = 6, f[c] = -6 and f[6 + c]
      // = 0, the line gives 3 at xi = 0.5 and this term adds 1.5; the 4.5 is the load lying beyond
      // that point.
      if (s.b != 0.0 || s.d != 0.0) v -= L * (s.b * (xi * xi - xi) / 2.0 + s.d * (xi * xi * xi - xi) / 3.0);
      return v;
    }
    // Torsion is taken from the origin end and is constant along the bar, as the span load has no
    // twisting part.
    case 3: return -f[3];
    case 4: {
      // The end shears sum to minus the total load, so the last term is the parabola of its mean:
      // a uniform q gives q L^2 / 8 at xi = 0.5. Case 5 has the opposite sign throughout its span
      // terms, which must be changed together.
      double m = xi * f[10] - (1.0 - xi) * f[4] - 0.5 * L * xi * (1.0 - xi) * (f[2] + f[8]);
      const SpanCoef s = span_coef(span_load, 2);
      if (s.b != 0.0 || s.d != 0.0) m -= L * L * (e0_of(xi) * s.b + e1_of(xi) * s.d);
      return m;
    }
    case 5: {
      double m = xi * f[11] - (1.0 - xi) * f[5] + 0.5 * L * xi * (1.0 - xi) * (f[1] + f[7]);
      const SpanCoef s = span_coef(span_load, 1);
      if (s.b != 0.0 || s.d != 0.0) m += L * L * (e0_of(xi) * s.b + e1_of(xi) * s.d);
      return m;
    }
    default: vlx_base::panic("BarForces::force_at: component out of range 0..5");
  }
}

std::array<double, 6> BarForces::forces_at(double xi) const {
  std::array<double, 6> out{};
  for (size_t c = 0; c < 6; ++c) out[c] = force_at(c, xi);
  return out;
}

// Superposes cubic Hermite shapes through the end displacements and load shapes that add no
// deflection at the ends. The rotations follow the deflections as thz = dv/dx and thy = -dw/dx, so
// a term added to v or w needs its derivative in the matching rotation. A zero rigidity drops its
// term instead of dividing by it.
std::array<double, 6> BarForces::local_disp_at(double xi) const {
  const double L = length;
  const auto& d = d_local;
  const auto& f = f_local;
  const double x2 = xi * xi, x3 = x2 * xi;
  const double h1 = 1.0 - 3.0 * x2 + 2.0 * x3, h2 = L * (xi - 2.0 * x2 + x3);
  const double h3 = 3.0 * x2 - 2.0 * x3, h4 = L * (x3 - x2);
  const double h1d = 6.0 * x2 - 6.0 * xi, h2d = L * (1.0 - 4.0 * xi + 3.0 * x2);
  const double h3d = 6.0 * xi - 6.0 * x2, h4d = L * (3.0 * x2 - 2.0 * xi);

  double u = (1.0 - xi) * d[0] + xi * d[6];
  const double thx = (1.0 - xi) * d[3] + xi * d[9];
  double v = h1 * d[1] + h2 * d[5] + h3 * d[7] + h4 * d[11];
  double thz = (h1d * d[1] + h2d * d[5] + h3d * d[7] + h4d * d[11]) / L;
  double w = h1 * d[2] - h2 * d[4] + h3 * d[8] - h4 * d[10];
  double thy = -(h1d * d[2] - h2d * d[4] + h3d * d[8] - h4d * d[10]) / L;

  // Deflection shape of a fixed-fixed bar under uniform load. At xi = 0.5 it is 1/16, which with
  // the 24 in q gives the familiar total load times L^3 / (384 EI).
  const double bub = x2 * (1.0 - xi) * (1.0 - xi);
  const double bubd = 2.0 * xi * (1.0 - xi) * (1.0 - 2.0 * xi);
  if (eiz != 0.0) {
    const double q = (-f[1] - f[7]) * L * L * L / (24.0 * eiz);
    const SpanCoef s = span_coef(span_load, 1);
    v += bub * q + (L * L * L * L / eiz) * (p1_of(xi) * s.b + p2_of(xi) * s.d);
    thz += bubd * q / L + (L * L * L / eiz) * (p1d_of(xi) * s.b + p2d_of(xi) * s.d);
  }
  if (eiy != 0.0) {
    const double q = (-f[2] - f[8]) * L * L * L / (24.0 * eiy);
    const SpanCoef s = span_coef(span_load, 2);
    w += bub * q + (L * L * L * L / eiy) * (p1_of(xi) * s.b + p2_of(xi) * s.d);
    thy -= bubd * q / L + (L * L * L / eiy) * (p1d_of(xi) * s.b + p2d_of(xi) * s.d);
  }
  // Shear strain of the shear force, which the end shears give linear; the
  // quadratic term of a span load makes it cubic, which adds c2 L^2 bub / 12
  // (deflection against the load's direction, as the shear force runs).
  if (gasy != 0.0) {
    const double sy = (f[7] - f[1]) * L / (2.0 * gasy);
    // Integrates the linear shear force from the origin; the integral reaches sy at xi = 1, and h3
    // * sy takes it back so that the far end stays where d_local puts it. The linear load
    // coefficient needs no term, as its integral is a multiple of h3 and cancels.
    v += (f[7] * x2 / 2.0 - f[1] * (xi - x2 / 2.0)) * L / gasy - h3 * sy;
    thz += (xi * f[7] - (1.0 - xi) * f[1]) / gasy - h3d * sy / L;
    const double c2 = span_load[5];
    if (c2 != 0.0) {
      v -= c2 * L * L * bub / (12.0 * gasy);
      thz -= c2 * L * bubd / (12.0 * gasy);
    }
  }
  if (gasz != 0.0) {
    const double sz = (f[8] - f[2]) * L / (2.0 * gasz);
    w += (f[8] * x2 / 2.0 - f[2] * (xi - x2 / 2.0)) * L / gasz - h3 * sz;
    thy -= (xi * f[8] - (1.0 - xi) * f[2]) / gasz - h3d * sz / L;
    const double c2 = span_load[8];
    if (c2 != 0.0) {
      w -= c2 * L * L * bub / (12.0 * gasz);
      thy += c2 * L * bubd / (12.0 * gasz);
    }
  }
  // Axial strain of the axial force that a span load along the bar makes
  // vary: u'' = -q / EA with u fixed at both ends.
  if (ea != 0.0 && (span_load[0] != 0.0 || span_load[1] != 0.0 || span_load[2] != 0.0)) {
    const double x4 = x2 * x2;
    u += (L * L / ea) * (span_load[0] * (xi - x2) / 2.0 + span_load[1] * (xi - x3) / 6.0 +
                         span_load[2] * (xi - x4) / 12.0);
  }
  return {u, v, w, thx, thy, thz};
}

// Checks every term before summing, so a mismatch never leaves a partial result. The case pointers
// must not be null. Bars are summed by position, hence the demand for equal ids in equal order;
// that scan is skipped when the constants tables compare equal.
std::optional<CaseResult> combine_caseresults(const std::vector<std::pair<const CaseResult*, double>>& terms) {
  if (terms.empty()) return std::nullopt;
  const CaseResult& first = *terms.front().first;
  const size_t n = first.u_full.size();
  const size_t m = first.bar_forces.size();
  bool finite = true;
  for (const auto& [c, factor] : terms) {
    if (c->non_superposable || c->u_full.size() != n || c->reactions.size() != n || c->bar_forces.size() != m)
      return std::nullopt;
    if (c->bar_forces.constants_table() != first.bar_forces.constants_table())
      for (size_t b = 0; b < m; ++b)
        if (c->bar_forces.bar(b) != first.bar_forces.bar(b)) return std::nullopt;
    finite = finite && std::isfinite(factor);
  }
  CaseResult out;
  out.u_full.assign(n, 0.0);
  out.reactions.assign(n, 0.0);
  // Bar id, length and rigidities of the first term, shared with it.
  out.bar_forces = BarResults(first.bar_forces.constants_table());
  for (const auto& [c, factor] : terms) {
    for (size_t k = 0; k < n; ++k) {
      out.u_full[k] += factor * c->u_full[k];
      out.reactions[k] += factor * c->reactions[k];
    }
    const BarResults& src = c->bar_forces;
    BarResults& dst = out.bar_forces;
    for (size_t b = 0; b < m; ++b) {
      const auto& sf = src.f_local(b);
      const auto& sd = src.d_local(b);
      auto& df = dst.f_local(b);
      auto& dd = dst.d_local(b);
      for (size_t k = 0; k < 12; ++k) {
        df[k] += factor * sf[k];
        dd[k] += factor * sd[k];
      }
    }
    // A sum that starts at +0.0 is never -0.0, so a term without span
    // coefficients leaves every sum as it is (for a finite factor).
    if (finite) {
      src.for_each_span_load([&](size_t b, const BarResults::SpanLoad& s) {
        BarResults::SpanLoad acc = dst.span_load(b);
        for (size_t k = 0; k < 9; ++k) acc[k] += factor * s[k];
        dst.set_span_load(b, acc);
      });
    } else {
      // An infinite or NaN factor times 0.0 is NaN, so here bars without span coefficients have to
      // be visited too. One such factor sends all terms down this path.
      for (size_t b = 0; b < m; ++b) {
        BarResults::SpanLoad acc = dst.span_load(b);
        const BarResults::SpanLoad s = src.span_load(b);
        for (size_t k = 0; k < 9; ++k) acc[k] += factor * s[k];
        dst.set_span_load(b, acc);
      }
    }
    add_scaled(out.spans, c->spans, factor);
  }
  out.case_id = -1;
  out.non_superposable = false;
  return out;
}

namespace {
std::optional<double> node_value(const StaticResults& r, const std::vector<double> CaseResult::*field,
                                 size_t case_index, int64_t node, size_t component) {
  if (component >= r.dofs_per_node || case_index >= r.cases.size()) return std::nullopt;
  auto it = r.node_index.find(node);
  if (it == r.node_index.end()) return std::nullopt;
  const std::vector<double>& v = r.cases[case_index].*field;
  // Values lie node after node: position 2 with 6 components per node puts component 1 at index
  // 13.
  const size_t k = it->second * r.dofs_per_node + component;
  if (k >= v.size()) return std::nullopt;
  return v[k];
}
}  // namespace

void StaticResults::index_bars() {
  bar_index.clear();
  if (cases.empty()) return;
  const BarResults& bars = cases.front().bar_forces;
  bar_index.reserve(bars.size());
  // emplace leaves an existing key alone, which is how the first of a repeated id wins; plain
  // assignment would keep the last.
  for (size_t p = 0; p < bars.size(); ++p) bar_index.emplace(bars.bar(p), p);
}

std::optional<size_t> StaticResults::bar_position(size_t case_index, int64_t bar) const {
  if (case_index >= cases.size()) return std::nullopt;
  const BarResults& bars = cases[case_index].bar_forces;
  auto it = bar_index.find(bar);
  // The id found at the indexed position is checked again, so an index that is empty or does not
  // fit this case costs a scan but never returns the wrong bar.
  if (it != bar_index.end() && it->second < bars.size() && bars.bar(it->second) == bar) return it->second;
  for (size_t p = 0; p < bars.size(); ++p)
    if (bars.bar(p) == bar) return p;
  return std::nullopt;
}

std::optional<BarForces> StaticResults::bar_forces(size_t case_index, int64_t bar) const {
  auto p = bar_position(case_index, bar);
  if (!p) return std::nullopt;
  return cases[case_index].bar_forces[*p];
}

std::optional<double> StaticResults::node_disp(size_t case_index, int64_t node, size_t component) const {
  return node_value(*this, &CaseResult::u_full, case_index, node, component);
}

std::optional<double> StaticResults::reaction(size_t case_index, int64_t node, size_t component) const {
  return node_value(*this, &CaseResult::reactions, case_index, node, component);
}

}  // namespace vlx_analysis::statics
