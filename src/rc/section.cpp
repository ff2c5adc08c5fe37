// Laws, the mirror of a layout and the shared input checks.
#include "rc/section.hpp"

#include <cmath>

namespace vlx_rc {

using K = RcError::Kind;

void RebarLayout::mirror(bool flip_y) {
  // The count is taken before the list grows; testing bars.size() in the loop would mirror the
  // copies too, without end. A bar lying on the mirror line gets a second bar at its own place.
  const size_t n = bars.size();
  // Room for the copies first: a layout that cannot double stays as it was.
  bars.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    Rebar b = bars[i];
    if (flip_y)
      b.y = -b.y;
    else
      b.z = -b.z;
    bars.push_back(b);
  }
}

// Compression gives a negative stress. On the parabola u falls from 1 at zero strain to 0 at
// -eps_c2: with n = 2, eps_c2 = 0.002 and eps = -0.001, u is 0.5 and the stress -0.75 fcd.
double stress(const RcConcreteLaw& law, double eps) {
  if (auto* p = std::get_if<ParabolaRectangle>(&law)) {
    if (eps >= 0.0) return 0.0;
    const double c = -eps;
    // The square (every strength up to C50/60) as a product: the same
    // correctly rounded value as pow, several times faster.
    const double u = 1.0 + eps / p->eps_c2;
    if (c <= p->eps_c2) return -p->fcd * (1.0 - (p->n == 2.0 ? u * u : std::pow(u, p->n)));
    // The slight margin keeps a fibre whose strain rounds just beyond eps_cu2 on the plateau
    // instead of dropping it to zero. past_crushing in the descent uses the same factor, so the
    // two must change together.
    if (c <= p->eps_cu2 * 1.000000000001) return -p->fcd;
    return 0.0;
  }
  if (auto* b = std::get_if<Bilinear>(&law)) {
    const double ey = b->fy / b->e;
    if (eps >= ey) return b->fy;
    if (eps <= -ey) return -b->fy;
    return b->e * eps;
  }
  return std::get<LinearElastic>(law).e * eps;
}

// The slope of stress() at the same strain, zero on the plateau, past crushing and after yield. At
// exactly zero strain the parabola counts as uncompressed and gives 0, so concrete of this law
// adds no stiffness at the zero plane where the solve starts.
double tangent(const RcConcreteLaw& law, double eps) {
  if (auto* p = std::get_if<ParabolaRectangle>(&law)) {
    const double c = -eps;
    if (c > 0.0 && c <= p->eps_c2) return (p->fcd * p->n / p->eps_c2) * std::pow(1.0 + eps / p->eps_c2, p->n - 1.0);
    return 0.0;
  }
  if (auto* b = std::get_if<Bilinear>(&law)) {
    const double ey = b->fy / b->e;
    return (-ey < eps && eps < ey) ? b->e : 0.0;
  }
  return std::get<LinearElastic>(law).e;
}

// Strictly positive for checked parameters whatever the strain, which is why the solve can fall
// back on it where the tangent is singular. For the parabola it is the slope approached as
// compression tends to zero: 1000 fcd with n = 2 and eps_c2 = 0.002.
double sup_tangent(const RcConcreteLaw& law) {
  if (auto* p = std::get_if<ParabolaRectangle>(&law)) return p->fcd * p->n / p->eps_c2;
  if (auto* b = std::get_if<Bilinear>(&law)) return b->e;
  return std::get<LinearElastic>(law).e;
}

namespace {
bool fpos(double x) { return std::isfinite(x) && x > 0.0; }
}  // namespace

// The first failed check decides the error, so the order of the checks is part of the result.
vlx_base::Result<std::vector<Point>, RcError> checked_points(const ConcreteSection& s, const RebarLayout& l,
                                                             const Action& a, bool need_ultimate) {
  const char* names[3] = {"N", "My", "Mz"};
  for (size_t i = 0; i < 3; ++i)
    if (!std::isfinite(a[i])) return vlx_base::Err{RcError::named(K::NonFiniteAction, names[i])};
  if (need_ultimate && !std::holds_alternative<ParabolaRectangle>(s.law))
    return vlx_base::Err{RcError::of(K::NoUltimateStrain)};
  auto bad = [](const char* n) { return vlx_base::Err{RcError::named(K::LawParameter, n)}; };
  if (auto* p = std::get_if<ParabolaRectangle>(&s.law)) {
    if (!fpos(p->fcd)) return bad("fcd");
    if (!fpos(p->eps_c2)) return bad("eps_c2");
    if (!fpos(p->eps_cu2)) return bad("eps_cu2");
    if (!fpos(p->n)) return bad("n");
    // Equal strains pass: the parabola then runs straight to crushing with no plateau.
    if (p->eps_c2 > p->eps_cu2) return bad("eps_cu2");
  } else if (auto* b = std::get_if<Bilinear>(&s.law)) {
    if (!fpos(b->e)) return bad("e");
    if (!fpos(b->fy)) return bad("fy");
  } else if (!fpos(std::get<LinearElastic>(s.law).e)) {
    return bad("e");
  }
  if (!fpos(s.steel_e)) return bad("steel_e");
  std::vector<Point> pts;
  pts.reserve(s.fibres.size() + l.bars.size());
  for (size_t i = 0; i < s.fibres.size(); ++i) {
    const ConcreteFibre& f = s.fibres[i];
    if (!std::isfinite(f.y) || !std::isfinite(f.z) || !std::isfinite(f.area))
      return vlx_base::Err{RcError::indexed(K::Fibre, i, "non-finite")};
    // A fibre of zero area is accepted and carries nothing, whereas a bar needs a positive area.
    if (f.area < 0.0) return vlx_base::Err{RcError::indexed(K::Fibre, i, "negative area")};
    pts.push_back({f.y, f.z, f.area, s.law});
  }
  for (size_t i = 0; i < l.bars.size(); ++i) {
    const Rebar& b = l.bars[i];
    if (!std::isfinite(b.y) || !std::isfinite(b.z) || !std::isfinite(b.area) || !std::isfinite(b.fyk))
      return vlx_base::Err{RcError::named(K::NonFiniteRebar, "rebar")};
    if (b.area <= 0.0) return vlx_base::Err{RcError::indexed(K::RebarArea, i)};
    if (b.fyk <= 0.0) return vlx_base::Err{RcError::indexed(K::RebarFyk, i)};
    // Each bar takes the section's one modulus and yields at its own fyk, used undivided.
    pts.push_back({b.y, b.z, b.area, Bilinear{s.steel_e, b.fyk}});
  }
  return pts;
}

}  // namespace vlx_rc
