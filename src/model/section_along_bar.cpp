// Interpolation of section properties along varying bars.
#include "model/section_along_bar.hpp"

#include <algorithm>
#include <cmath>

namespace vlx_model {
namespace {

double lin(double o, double e, double xi) { return (e - o) * xi + o; }

// Height-driven inertia: the height varies linearly, the inertia as its cube.
double cubic_inertia(double o, double e, double xi) {
  // Inertias of 1 and 8 stand for depths 1 and 2, so midway the depth is 1.5 and the inertia
  // 3.375, not the 4.5 of a linear blend.
  const double co = std::cbrt(o);
  const double h = co + (std::cbrt(e) - co) * xi;
  return h * h * h;
}

// Reciprocal of the quadratic through (0, 1/o), (0.5, 1/m), (1, 1/e).
double para(double o, double m, double e, double xi) {
  // The three values must be nonzero. With o = e = 1 and m = 2, xi = 0.5 gives 1 / (0.5 - 1 + 1) =
  // 2, the middle value back.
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
  // Either letter case selects the same axis; anything but z takes the branch where iz is the
  // cubic one.
  if (axis >= 'A' && axis <= 'Z') axis = static_cast<char>(axis - 'A' + 'a');
  if (axis == 'z') {
    p.iy = cubic_inertia(o.iy, e.iy, xi);
    p.iz = lin(o.iz, e.iz, xi);
  } else {
    p.iz = cubic_inertia(o.iz, e.iz, xi);
    p.iy = lin(o.iy, e.iy, xi);
  }
  // A shear area missing at one end stays absent in the result. ipol is not set here either;
  // polar_at interpolates it.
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

// Places in (0, 1) where the positive quantity varying linearly from o to e
// stands at geometric steps of at most kPieceRatio between its end values.
constexpr double kPieceRatio = 3.0;
// A bound on the pieces of one quantity, for ratios no section reaches.
constexpr double kMostPieces = 64.0;
void geometric_cuts(double o, double e, std::vector<double>& cuts) {
  // Written as a negation so that a NaN also leaves here.
  if (!(o > 0.0 && e > 0.0) || !std::isfinite(o) || !std::isfinite(e)) return;
  const double ratio = std::max(o, e) / std::min(o, e);
  // The 1e-9 keeps a ratio that is an exact power of 3 from being rounded up to an extra piece.
  // From 1 to 9, n is 2 and the single cut falls at value 3, so xi = (3 - 1) / (9 - 1) = 0.25;
  // equal ends give no cut.
  const double n = std::min(kMostPieces, std::ceil(std::log(ratio) / std::log(kPieceRatio) - 1e-9));
  for (int k = 1; k < static_cast<int>(n); ++k) {
    const double f = o * std::pow(e / o, k / n);
    cuts.push_back((f - o) / (e - o));
  }
}

}  // namespace

std::vector<double> rigidity_pieces(const SectionKind& kind) {
  std::vector<double> cuts{0.0, 1.0};
  const auto* s = std::get_if<SectionVarLin>(&kind);
  if (!s) return cuts;
  const Props& o = s->or_;
  const Props& e = s->ex;
  geometric_cuts(o.sx, e.sx, cuts);
  geometric_cuts(o.ix, e.ix, cuts);
  // One inertia varies linearly, the other as the cube of a linear depth.
  const bool cubic_iy = s->axis == 'z' || s->axis == 'Z';
  // The cuts are placed on the depth because that is what varies linearly: an inertia ratio of 27
  // is a depth ratio of 3 and needs no cut.
  geometric_cuts(cubic_iy ? std::cbrt(o.iy) : o.iy, cubic_iy ? std::cbrt(e.iy) : e.iy, cuts);
  geometric_cuts(cubic_iy ? o.iz : std::cbrt(o.iz), cubic_iy ? e.iz : std::cbrt(e.iz), cuts);
  if (o.sy && e.sy) geometric_cuts(*o.sy, *e.sy, cuts);
  if (o.sz && e.sz) geometric_cuts(*o.sz, *e.sz, cuts);
  // The quantities share one list and may repeat a cut; unique drops only neighbouring duplicates,
  // so the sort comes first.
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

std::optional<double> polar_at(const SectionKind& kind, double xi) {
  auto given = [](const Props& p) { return p.ipol && *p.ipol > 0.0; };
  // The cases rely on the variant's order: constant, linear, parabolic. Reordering it would make
  // std::get throw.
  switch (kind.index()) {
    case 0: {
      const Props& p = std::get<SectionConstant>(kind).props;
      return given(p) ? p.ipol : std::nullopt;
    }
    case 1: {
      const auto& s = std::get<SectionVarLin>(kind);
      if (!given(s.or_) || !given(s.ex)) return std::nullopt;
      return lin(*s.or_.ipol, *s.ex.ipol, xi);
    }
    default: {
      const auto& s = std::get<SectionVarPara>(kind);
      if (!given(s.or_) || !given(s.mi) || !given(s.ex)) return std::nullopt;
      return para(*s.or_.ipol, *s.mi.ipol, *s.ex.ipol, xi);
    }
  }
}

double area_at(const SectionKind& kind, double xi) {
  // This must stay the same formula as sx in at_varpara; it only skips the other interpolations.
  if (const auto* s = std::get_if<SectionVarPara>(&kind)) return para(s->or_.sx, s->mi.sx, s->ex.sx, xi);
  return props_at(kind, xi).sx;
}

Props props_at(const SectionKind& kind, double xi) {
  switch (kind.index()) {
    // xi is ignored and the whole record is copied, including fields the varying kinds drop.
    case 0: return std::get<SectionConstant>(kind).props;
    case 1: return at_varlin(std::get<SectionVarLin>(kind), xi);
    default: return at_varpara(std::get<SectionVarPara>(kind), xi);
  }
}

}  // namespace vlx_model
