// Exact recovery along bars with span actions.
#include "analysis/statics/span_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/panic.hpp"
#include "elements/foundation_block.hpp"
#include "elements/span_deformation.hpp"

namespace vlx_analysis {

namespace {

using vlx_elements::SpanAccrued;
using vlx_elements::SpanCubic;
using vlx_elements::SpanDeformation;
using vlx_elements::SpanIntegrals;
using vlx_elements::SpanPiece;
using vlx_elements::SpanRigidity;
using vlx_elements::SpanStatics;
using vlx_elements::SpanStrains;

// The record's span polynomial and the span's force actions.
SpanStatics loaded_statics(const BarForces& bf, const SpanBar& span) {
  SpanStatics st(bf.length, bf.f_local);
  bool any = false;
  for (double v : bf.span_load) any = any || v != 0.0;
  if (any) {
    SpanPiece p;
    p.whole_line = true;
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) p.c[k][j] = bf.span_load[3 * k + j];
    st.add(p);
  }
  st.add_loads(span.actions);
  return st;
}

// Cubic coefficients in xi of the Hermite functions (slope functions times L).
SpanCubic hermite_cubic(int i, double L) {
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
void add_bed(SpanStatics& st, const BarForces& bf, const SpanBar& span) {
  const double L = bf.length;
  const auto& d = bf.d_local;
  const vlx_elements::Mat12 kf = vlx_elements::foundation_stiffness_zones(span.bed, L);
  vlx_elements::Vec12 dl;
  for (int k = 0; k < 12; ++k) dl[k] = d[k];
  const vlx_elements::Vec12 r = kf * dl;
  for (int k = 0; k < 12; ++k) st.end_forces()[k] += r[k];

  // End-interpolated displacements as cubics in xi.
  SpanCubic v{}, w{}, u{}, t{};
  const double vd[4] = {d[1], d[5], d[7], d[11]};
  const double wd[4] = {d[2], -d[4], d[8], -d[10]};
  for (int i = 0; i < 4; ++i) {
    const SpanCubic h = hermite_cubic(i, L);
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
    SpanPiece p;
    p.lo = a / L;
    p.hi = b / L;
    const double k[4] = {z.props.kfx, z.props.kfy, z.props.kfz, z.props.kmx};
    const SpanCubic* disp[4] = {&u, &v, &w, &t};
    for (int c = 0; c < 4; ++c)
      if (k[c] != 0.0)
        for (int j = 0; j < 4; ++j) p.c[c][j] = -k[c] * (*disp[c])[j];
    st.add(p);
  }
}

SpanRigidity rigidity_of(const BarForces& bf, const SpanBar& span) {
  SpanRigidity r;
  r.length = bf.length;
  r.ea = span.ea;
  r.gj = span.gj;
  r.eiy = bf.eiy;
  r.eiz = bf.eiz;
  r.gasy = bf.gasy;
  r.gasz = bf.gasz;
  r.e = span.e;
  r.g = span.g;
  r.varying = span.varying ? &*span.varying : nullptr;
  return r;
}

SpanStatics statics_with_bed(const BarForces& bf, const SpanBar& span) {
  SpanStatics st = loaded_statics(bf, span);
  if (!span.bed.empty()) add_bed(st, bf, span);
  return st;
}

}  // namespace

std::array<double, 6> span_forces_at(const BarForces& bf, const SpanBar* span, double xi) {
  if (!span || !span->has_loads()) return bf.forces_at(xi);
  return loaded_statics(bf, *span).at(xi);
}

std::array<double, 6> span_disp_at(const BarForces& bf, const SpanBar* span, double xi) {
  if (!span) return bf.local_disp_at(xi);
  const double L = bf.length;
  const SpanDeformation def(rigidity_of(bf, *span), statics_with_bed(bf, *span), span->actions);
  std::vector<double> bed_cuts;
  for (const vlx_model::SoilZone& z : span->bed) bed_cuts.push_back(z.x_end / L);
  const auto [whole, upto] = def.integrate_to(xi, bed_cuts);
  const SpanAccrued end = def.accrued(whole, 1.0);
  const SpanAccrued cut = def.accrued(upto, xi);

  // The end displacements interpolated as for a bar without span actions,
  // then the accrued deformation less its own interpolation from the ends.
  const auto& d = bf.d_local;
  const double x2 = xi * xi, x3 = x2 * xi;
  const double h1 = 1.0 - 3.0 * x2 + 2.0 * x3, h2 = L * (xi - 2.0 * x2 + x3);
  const double h3 = 3.0 * x2 - 2.0 * x3, h4 = L * (x3 - x2);
  const double h1d = 6.0 * x2 - 6.0 * xi, h2d = L * (1.0 - 4.0 * xi + 3.0 * x2);
  const double h3d = 6.0 * xi - 6.0 * x2, h4d = L * (3.0 * x2 - 2.0 * xi);

  const SpanStrains here = def.at(xi);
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
