// Interpolation of section properties along varying bars.
#include "model/section_along_bar.hpp"

#include <cmath>

namespace vlx_model {
namespace {

double lin(double o, double e, double xi) { return (e - o) * xi + o; }

// Height-driven inertia: the height varies linearly, the inertia as its cube.
double cubic_inertia(double o, double e, double xi) {
  const double co = std::cbrt(o);
  const double h = co + (std::cbrt(e) - co) * xi;
  return h * h * h;
}

// Reciprocal of the quadratic through (0, 1/o), (0.5, 1/m), (1, 1/e).
double para(double o, double m, double e, double xi) {
  const double r0 = 1.0 / o;
  const double rm = 1.0 / m;
  const double r1 = 1.0 / e;
  return 1.0 / ((r1 + r0 - 2.0 * rm) * 2.0 * xi * xi + ((-3.0 * r0 + 4.0 * rm - r1) * xi + r0));
}

Props at_varlin(const SectionVarLin& s, double xi) {
  const Props& o = s.or_;
  const Props& e = s.ex;
  Props p;
  p.sx = lin(o.sx, e.sx, xi);
  p.ix = lin(o.ix, e.ix, xi);
  char axis = s.axis;
  if (axis >= 'A' && axis <= 'Z') axis = static_cast<char>(axis - 'A' + 'a');
  if (axis == 'z') {
    p.iy = cubic_inertia(o.iy, e.iy, xi);
    p.iz = lin(o.iz, e.iz, xi);
  } else {
    p.iz = cubic_inertia(o.iz, e.iz, xi);
    p.iy = lin(o.iy, e.iy, xi);
  }
  if (o.sy && e.sy) p.sy = lin(*o.sy, *e.sy, xi);
  if (o.sz && e.sz) p.sz = lin(*o.sz, *e.sz, xi);
  return p;
}

Props at_varpara(const SectionVarPara& s, double xi) {
  const Props& o = s.or_;
  const Props& m = s.mi;
  const Props& e = s.ex;
  Props p;
  p.sx = para(o.sx, m.sx, e.sx, xi);
  p.ix = para(o.ix, m.ix, e.ix, xi);
  p.iy = para(o.iy, m.iy, e.iy, xi);
  p.iz = para(o.iz, m.iz, e.iz, xi);
  if (o.sy && m.sy && e.sy) p.sy = para(*o.sy, *m.sy, *e.sy, xi);
  if (o.sz && m.sz && e.sz) p.sz = para(*o.sz, *m.sz, *e.sz, xi);
  return p;
}

// Gauss-Legendre, 8 points on [0, 1] (nodes and weights as elements' rule).
constexpr double kNodes[8] = {0.019855071751231884, 0.10166676129318664, 0.2372337950418355, 0.4082826787521751,
                              0.591717321247825,    0.7627662049581645,  0.8983332387068134, 0.9801449282487681};
constexpr double kWeights[8] = {0.05061426814518813, 0.11119051722668724, 0.15685332293894363, 0.181341891689181,
                                0.181341891689181,   0.15685332293894363, 0.11119051722668724, 0.05061426814518813};

}  // namespace

std::array<double, 3> weight_area_stations(const SectionVarPara& s) {
  // Moments m_j = integral of xi^j A(xi) over [0, 1].
  constexpr int kStretches = 64;
  double m[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < kStretches; ++k)
    for (int g = 0; g < 8; ++g) {
      const double xi = (k + kNodes[g]) / kStretches;
      const double w = kWeights[g] / kStretches * para(s.or_.sx, s.mi.sx, s.ex.sx, xi);
      m[0] += w;
      m[1] += w * xi;
      m[2] += w * xi * xi;
    }
  // a + b xi + c xi^2 with the same moments: the 3x3 Hilbert system, solved
  // by elimination in exact fractions.
  //   [1 1/2 1/3; 1/2 1/3 1/4; 1/3 1/4 1/5] (a, b, c) = m  has the inverse
  //   [9 -36 30; -36 192 -180; 30 -180 180].
  const double a = 9.0 * m[0] - 36.0 * m[1] + 30.0 * m[2];
  const double b = -36.0 * m[0] + 192.0 * m[1] - 180.0 * m[2];
  const double c = 30.0 * m[0] - 180.0 * m[1] + 180.0 * m[2];
  return {a, a + 0.5 * b + 0.25 * c, a + b + c};
}

Props props_at(const SectionKind& kind, double xi) {
  switch (kind.index()) {
    case 0: return std::get<SectionConstant>(kind).props;
    case 1: return at_varlin(std::get<SectionVarLin>(kind), xi);
    default: return at_varpara(std::get<SectionVarPara>(kind), xi);
  }
}

}  // namespace vlx_model
