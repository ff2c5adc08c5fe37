// Exact recovery along bars with span actions.
#include "analysis/statics/span_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/panic.hpp"
#include "elements/bed_solution.hpp"
#include "elements/gauss_legendre.hpp"
#include "elements/span_deformation.hpp"

namespace vlx_analysis::statics {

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
  st.add_loads(span.actions, span.varying ? &*span.varying : nullptr);
  return st;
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

// The record's span polynomial as an action over the whole bar, then the
// span's own actions.
std::vector<vlx_elements::SpanAction> all_actions(const BarForces& bf, const SpanBar& span) {
  std::vector<vlx_elements::SpanAction> out;
  out.reserve(span.actions.size() + 1);
  bool any = false;
  for (double v : bf.span_load) any = any || v != 0.0;
  if (any) {
    vlx_elements::SpanAction a;
    a.kind = vlx_elements::SpanAction::Kind::Load;
    a.lo = 0.0;
    a.hi = 1.0;
    for (size_t k = 0; k < 9; ++k) a.c[k] = bf.span_load[k];
    out.push_back(a);
  }
  out.insert(out.end(), span.actions.begin(), span.actions.end());
  return out;
}

// The values of the lines the bed solution holds, inside the bar.
std::optional<vlx_elements::BedValues> bed_values(const BarForces& bf, const SpanBar& span, double xi) {
  if (span.bed.empty() || !(xi > 0.0 && xi < 1.0)) return std::nullopt;
  const vlx_elements::BedBar bed = bed_bar_of(bf, span);
  if (!bed.any_exact()) return std::nullopt;
  vlx_elements::Vec12 d;
  for (int k = 0; k < 12; ++k) d[k] = bf.d_local[static_cast<size_t>(k)];
  return vlx_elements::bed_values_at(bed, d, all_actions(bf, span), xi);
}

// The same at each of `xis`, the bed's pieces integrated once for all.
std::vector<std::optional<vlx_elements::BedValues>> bed_values_each(const BarForces& bf, const SpanBar& span,
                                                                    std::span<const double> xis) {
  std::vector<std::optional<vlx_elements::BedValues>> out(xis.size());
  if (span.bed.empty()) return out;
  const vlx_elements::BedBar bed = bed_bar_of(bf, span);
  if (!bed.any_exact()) return out;
  std::vector<double> inside;
  for (double xi : xis)
    if (xi > 0.0 && xi < 1.0) inside.push_back(xi);
  if (inside.empty()) return out;
  vlx_elements::Vec12 d;
  for (int k = 0; k < 12; ++k) d[k] = bf.d_local[static_cast<size_t>(k)];
  const std::vector<vlx_elements::BedValues> got = vlx_elements::bed_values_along(bed, d, all_actions(bf, span), inside);
  for (size_t k = 0, q = 0; k < xis.size(); ++k)
    if (xis[k] > 0.0 && xis[k] < 1.0) out[k] = got[q++];
  return out;
}

// Replaces the entries of the exact lines of `bed` in `out`.
void take_exact_lines(const BarForces& bf, const SpanBar& span, std::array<double, 6>& out,
                      const std::array<double, 6>& exact) {
  const vlx_elements::BedBar bed = bed_bar_of(bf, span);
  for (vlx_elements::BedLine line : vlx_elements::kBedLines) {
    if (!bed.exact[static_cast<size_t>(line)]) continue;
    const vlx_elements::LineDofs ld = vlx_elements::line_dofs(line);
    for (int i = 0; i < ld.count; ++i) {
      const size_t k = static_cast<size_t>(ld.origin[static_cast<size_t>(i)]);
      out[k] = exact[k];
    }
  }
}

}  // namespace

vlx_elements::BedBar bed_bar_of(const BarForces& bf, const SpanBar& span) {
  vlx_elements::BedBar b;
  b.length = bf.length;
  b.ea = span.ea;
  b.gj = span.gj;
  b.eiy = bf.eiy;
  b.eiz = bf.eiz;
  b.e = span.e;
  b.g = span.g;
  b.varying = span.varying;
  b.bed = vlx_elements::bed_stretches(span.bed, bf.length);
  vlx_elements::mark_exact_lines(b);
  return b;
}

namespace {

// The forces at xi, `out` read from the span polynomial or the record, with
// the bed's exact lines where the bar lies on one.
std::array<double, 6> forces_on(const BarForces& bf, const SpanBar& span, std::array<double, 6> out, double xi,
                                const std::optional<vlx_elements::BedValues>& bv) {
  if (bv) take_exact_lines(bf, span, out, bv->forces);
  // A torsional bed lets the torque vary: the extremity reads its own end.
  if (xi == 1.0 && !span.bed.empty() && bed_bar_of(bf, span).exact[1]) out[3] = bf.f_local[9];
  return out;
}

std::array<double, 6> forces_on(const BarForces& bf, const SpanBar& span, std::array<double, 6> out, double xi) {
  return forces_on(bf, span, out, xi, bed_values(bf, span, xi));
}

}  // namespace

std::array<double, 6> span_forces_at(const BarForces& bf, const SpanBar* span, double xi) {
  if (!span) return bf.forces_at(xi);
  if (!span->has_loads()) return forces_on(bf, *span, bf.forces_at(xi), xi);
  return forces_on(bf, *span, loaded_statics(bf, *span).at(xi), xi);
}

std::array<double, 6> span_closure(const BarForces& bf, const SpanBar& span) {
  std::array<double, 6> d{};
  if (!span.has_loads() || !span.bed.empty()) return d;
  const SpanStatics st = loaded_statics(bf, span);
  const auto from_origin = st.at(1.0, SpanStatics::Side::Origin);
  auto at_end = st.at(1.0, SpanStatics::Side::Extremity);
  // Both readings on the bar's side of a point force at the extremity: the
  // origin's reaches it without passing it, the end forces lie beyond it.
  for (const vlx_elements::SpanAction& a : span.actions)
    if (a.kind == vlx_elements::SpanAction::Kind::Load && a.lo == a.hi && a.lo == 1.0)
      for (size_t k = 0; k < 3; ++k) at_end[k] += a.c[3 * k];
  for (size_t c = 0; c < 6; ++c) d[c] = from_origin[c] - at_end[c];
  return d;
}

namespace {
constexpr size_t kOneByOne = 4;
}  // namespace

std::vector<std::array<double, 6>> span_forces_along(const BarForces& bf, const SpanBar* span,
                                                     std::span<const double> xis) {
  std::vector<std::array<double, 6>> out;
  out.reserve(xis.size());
  if (!span) {
    for (double xi : xis) out.push_back(bf.forces_at(xi));
    return out;
  }
  // On a bed, the bed's values at all the points at once (bit for bit as
  // one by one).
  const auto beds = bed_values_each(bf, *span, xis);
  if (!span->has_loads()) {
    for (size_t k = 0; k < xis.size(); ++k) out.push_back(forces_on(bf, *span, bf.forces_at(xis[k]), xis[k], beds[k]));
    return out;
  }
  // A few points are read one by one, as span_forces_at reads them (bit for
  // bit); many in one sweep of the pieces.
  const SpanStatics st = loaded_statics(bf, *span);
  if (xis.size() <= kOneByOne) {
    for (size_t k = 0; k < xis.size(); ++k) out.push_back(forces_on(bf, *span, st.at(xis[k]), xis[k], beds[k]));
    return out;
  }
  out = st.along(xis);
  for (size_t k = 0; k < xis.size(); ++k) out[k] = forces_on(bf, *span, out[k], xis[k], beds[k]);
  return out;
}

namespace {

// The bed's force on the bar, local axes, from the bar's equilibrium: end
// forces, applied loads and the bed balance.
std::array<double, 3> bed_force_local(const BarForces& bf, const SpanBar& span,
                                      const std::vector<vlx_elements::SpanAction>& actions) {
  const std::array<double, 3> q =
      vlx_elements::action_force_total(actions, bf.length, span.varying ? &*span.varying : nullptr);
  std::array<double, 3> local{};
  for (size_t k = 0; k < 3; ++k) local[k] = -(bf.f_local[k] + bf.f_local[6 + k] + q[k]);
  return local;
}

}  // namespace

std::optional<BedLoadSplit> bed_load_split(const BarForces& bf, const SpanBar* span) {
  if (!span || span->bed.empty()) return std::nullopt;
  const std::vector<vlx_elements::SpanAction> actions = all_actions(bf, *span);
  BedLoadSplit out;
  out.total = bed_force_local(bf, *span, actions);
  const double L = bf.length;
  const auto& f = bf.f_local;
  const std::array<double, 3> mq =
      vlx_elements::action_force_moment(actions, L, span->varying ? &*span->varying : nullptr);
  // Moments about the origin: about z for the forces along y, about y for
  // those along z.
  out.moment[1] = -(f[5] + f[11] + L * f[7] + mq[1]) / L;
  out.moment[2] = (f[4] + f[10] - L * f[8] - mq[2]) / L;
  // Along the axis no moment tells the split: the bed's pressure is summed
  // by 8-point Gauss over quarters of each stretch of bed.
  const vlx_elements::BedBar bed = bed_bar_of(bf, *span);
  if (bed.exact[0]) {
    vlx_elements::Vec12 d;
    for (int k = 0; k < 12; ++k) d[k] = bf.d_local[static_cast<size_t>(k)];
    double m = 0.0;
    for (const vlx_elements::BedStretch& s : bed.bed) {
      if (s.k.kfx == 0.0) continue;
      for (int q = 0; q < 4; ++q) {
        const double a = s.a + (s.b - s.a) * q / 4.0, b = s.a + (s.b - s.a) * (q + 1) / 4.0;
        for (size_t g = 0; g < vlx_elements::kGauss8Nodes.size(); ++g) {
          const double xi = (a + (b - a) * vlx_elements::kGauss8Nodes[g]) / L;
          const double u = vlx_elements::bed_values_at(bed, d, actions, xi).disp[0];
          m += vlx_elements::kGauss8Weights[g] * (b - a) * (-s.k.kfx * u) * xi;
        }
      }
    }
    out.moment[0] = m;
  } else {
    out.moment[0] = 0.5 * out.total[0];
  }
  return out;
}

std::optional<std::array<double, 3>> bed_force(const BarForces& bf, const SpanBar* span) {
  if (!span || span->bed.empty()) return std::nullopt;
  const std::array<double, 3> local = bed_force_local(bf, *span, all_actions(bf, *span));
  std::array<double, 3> global{};
  for (size_t c = 0; c < 3; ++c)
    for (size_t r = 0; r < 3; ++r) global[c] += span->frame[3 * r + c] * local[r];
  return global;
}

std::array<double, 6> span_disp_at(const BarForces& bf, const SpanBar* span, double xi) {
  if (!span) return bf.local_disp_at(xi);
  const double L = bf.length;
  const SpanDeformation def(rigidity_of(bf, *span), loaded_statics(bf, *span), span->actions);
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
  std::array<double, 6> out{u, v, w, thx, thy, thz};
  if (const auto bv = bed_values(bf, *span, xi)) take_exact_lines(bf, *span, out, bv->disp);
  return out;
}

}  // namespace vlx_analysis::statics
