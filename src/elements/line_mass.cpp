// Consistent mass blocks from sampled line densities.
#include "elements/line_mass.hpp"

#include <algorithm>
#include <vector>

#include "elements/area_load.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_elements {

void add_linear_mass(Mat12& m, int i, int j, std::span<const MassPoint> pts) {
  double oo = 0.0, oe = 0.0, ee = 0.0;
  for (const MassPoint& p : pts) {
    const double no = 1.0 - p.xi, ne = p.xi;
    oo += p.w * no * no;
    oe += p.w * no * ne;
    ee += p.w * ne * ne;
  }
  m(i, i) += oo;
  m(i, j) += oe;
  m(j, i) += oe;
  m(j, j) += ee;
}

void add_hermite_mass(Mat12& m, const BlockIndex& idx, std::span<const MassPoint> pts, double L, double sign) {
  const double s = sign * L;
  for (const MassPoint& p : pts) {
    const double x = p.xi, x2 = x * x, x3 = x2 * x;
    const double h[4] = {1.0 - 3.0 * x2 + 2.0 * x3, s * (x - 2.0 * x2 + x3), 3.0 * x2 - 2.0 * x3, s * (x3 - x2)};
    // Each product formed once and added to both mirrors: the block is
    // symmetric bit for bit.
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b) {
        const double v = p.w * h[a] * h[b];
        m(idx[a], idx[b]) += v;
        if (b != a) m(idx[b], idx[a]) += v;
      }
  }
}

namespace {

// The cuts of every law the mass reads: the area, the bending inertias and
// the polar moment when it is given; the union keeps each stretch short
// against the poles of all of them.
std::vector<double> mass_cuts(const vlx_model::SectionKind& kind) {
  const auto* s = std::get_if<vlx_model::SectionVarPara>(&kind);
  if (!s) return {};
  std::vector<double> out;
  auto add = [&](double o, double m, double e) {
    const std::vector<double> c = reciprocal_parabola_cuts(o, m, e);
    out.insert(out.end(), c.begin(), c.end());
  };
  add(s->or_.sx, s->mi.sx, s->ex.sx);
  add(s->or_.iy, s->mi.iy, s->ex.iy);
  add(s->or_.iz, s->mi.iz, s->ex.iz);
  if (vlx_model::polar_at(kind, 0.5)) add(*s->or_.ipol, *s->mi.ipol, *s->ex.ipol);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

Mat12 local_mass_varying(const vlx_model::SectionKind& kind, double rho, double L) {
  Mat12 me = Mat12::Zero();
  if (rho == 0.0) return me;
  std::vector<MassPoint> m, rx, ry, rz;
  for_each_area_point(mass_cuts(kind), 0.0, 1.0, [&](double xi, double w) {
    const vlx_model::Props p = vlx_model::props_at(kind, xi);
    const double wl = w * L;
    const double polar = vlx_model::polar_at(kind, xi).value_or(p.iy + p.iz);
    m.push_back({xi, wl * (rho * p.sx)});
    rx.push_back({xi, wl * (rho * polar)});
    ry.push_back({xi, wl * (rho * p.iy)});
    rz.push_back({xi, wl * (rho * p.iz)});
  });
  add_linear_mass(me, 0, 6, m);
  add_linear_mass(me, 3, 9, rx);
  add_hermite_mass(me, kPlaneXY, m, L, kSignXY);
  add_hermite_mass(me, kPlaneXZ, m, L, kSignXZ);
  add_linear_mass(me, 5, 11, rz);
  add_linear_mass(me, 4, 10, ry);
  return me;
}

}  // namespace vlx_elements
