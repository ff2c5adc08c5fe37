// Integrals of loads proportional to the area of a varying section.
#include "elements/area_load.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "model/section_along_bar.hpp"

namespace vlx_elements {

namespace {

// A stretch is short enough when its length is at most this share of its
// distance to the nearest pole: the ellipse of analyticity about it then has
// a parameter of about 10, and the 8-point rule errs by about 10^-16
// relative.
constexpr double kShare = 0.5;
// Halvings of [0, 1] at most (a stretch of 2^-40 lies far below any pole a
// section with positive areas along the bar can have).
constexpr int kDepth = 40;

// Zeros of the reciprocal of the law, r0 + (4 rm - 3 r0 - r1) xi
// + 2 (r0 + r1 - 2 rm) xi^2, the same parabola the section law inverts.
std::vector<std::complex<double>> poles(double o, double m, double e) {
  const double r0 = 1.0 / o, rm = 1.0 / m, r1 = 1.0 / e;
  const double c0 = r0, c1 = -3.0 * r0 + 4.0 * rm - r1, c2 = 2.0 * (r1 + r0 - 2.0 * rm);
  std::vector<std::complex<double>> out;
  if (c2 == 0.0) {
    if (c1 != 0.0) out.emplace_back(-c0 / c1, 0.0);
    return out;
  }
  const double disc = c1 * c1 - 4.0 * c2 * c0;
  if (disc >= 0.0) {
    const double t = -0.5 * (c1 + std::copysign(std::sqrt(disc), c1));
    out.emplace_back(t / c2, 0.0);
    if (t != 0.0) out.emplace_back(c0 / t, 0.0);
  } else {
    const double re = -c1 / (2.0 * c2), im = std::sqrt(-disc) / (2.0 * std::fabs(c2));
    out.emplace_back(re, im);
  }
  return out;
}

double distance(const std::complex<double>& z, double a, double b) {
  const double x = std::clamp(z.real(), a, b);
  return std::hypot(z.real() - x, z.imag());
}

void cut(const std::vector<std::complex<double>>& p, double a, double b, int depth, std::vector<double>& out,
         int max_depth = kDepth) {
  double d = INFINITY;
  for (const auto& z : p) d = std::min(d, distance(z, a, b));
  // (A pole the areas leave undefined, NaN, asks for no cut.)
  if (!(b - a > kShare * d) || depth >= max_depth) return;
  const double m = 0.5 * (a + b);
  cut(p, a, m, depth + 1, out, max_depth);
  out.push_back(m);
  cut(p, m, b, depth + 1, out, max_depth);
}

}  // namespace

double section_area_at(const vlx_model::SectionKind& kind, double xi) { return vlx_model::area_at(kind, xi); }

std::vector<double> reciprocal_parabola_cuts(double o, double m, double e) {
  std::vector<double> out;
  cut(poles(o, m, e), 0.0, 1.0, 0, out);
  return out;
}

std::vector<double> stretch_cuts(const std::vector<std::complex<double>>& singular, double a, double b,
                                 int max_depth) {
  std::vector<double> out;
  cut(singular, a, b, 0, out, max_depth);
  return out;
}

std::vector<double> area_cuts(const vlx_model::SectionKind& kind) {
  if (const auto* s = std::get_if<vlx_model::SectionVarPara>(&kind))
    return reciprocal_parabola_cuts(s->or_.sx, s->mi.sx, s->ex.sx);
  return {};
}

StretchMoments::StretchMoments(std::function<double(double)> f, const std::vector<double>& cuts, double lo,
                               double hi)
    : f_(std::move(f)), lo_(lo) {
  for (double c : cuts)
    if (c > lo && c < hi) cuts_.push_back(c);
  prefix_.reserve(cuts_.size());
  std::array<double, 2> sum{0.0, 0.0};
  double from = lo;
  for (double c : cuts_) {
    for_each_area_point({}, from, c, [&](double xi, double w) {
      const double a = w * f_(xi);
      sum[0] += a;
      sum[1] += a * xi;
    });
    prefix_.push_back(sum);
    from = c;
  }
}

std::array<double, 2> StretchMoments::from_start(double x) const {
  const auto it = std::upper_bound(cuts_.begin(), cuts_.end(), x);
  const size_t k = static_cast<size_t>(it - cuts_.begin());
  std::array<double, 2> s = k > 0 ? prefix_[k - 1] : std::array<double, 2>{0.0, 0.0};
  const double from = k > 0 ? cuts_[k - 1] : lo_;
  if (x > from)
    for_each_area_point({}, from, x, [&](double xi, double w) {
      const double a = w * f_(xi);
      s[0] += a;
      s[1] += a * xi;
    });
  return s;
}

std::array<double, 2> StretchMoments::over(double a, double b) const {
  if (!(b > a)) return {0.0, 0.0};
  const std::array<double, 2> hi = from_start(b);
  if (!(a > lo_)) return hi;
  const std::array<double, 2> lo = from_start(a);
  return {hi[0] - lo[0], hi[1] - lo[1]};
}

AreaMoments::AreaMoments(const vlx_model::SectionKind& kind, double lo, double hi)
    : StretchMoments([kind](double xi) { return section_area_at(kind, xi); }, area_cuts(kind), lo, hi) {}

std::array<double, 3> shape_strain_numerators(const std::array<double, 12>& c, const vlx_model::SectionKind& kind,
                                              double xi) {
  // f(xi) less the parabola through f(0) = 0, f(0.5) and f(1).
  auto less_parabola = [xi](double f, double fm, double f1) {
    return f - ((4.0 * fm - f1) + (2.0 * f1 - 4.0 * fm) * xi) * xi;
  };
  double g0 = 0.0, g1 = 0.0;
  if (!(c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0)) {
    const AreaMoments m(kind, 0.0, 1.0);
    auto shapes = [&](double x) {
      const std::array<double, 2> i = m.over(0.0, x);
      return std::array<double, 2>{i[0], x * i[0] - i[1]};
    };
    const auto at = shapes(xi), mid = shapes(0.5), end = shapes(1.0);
    g0 = less_parabola(at[0], mid[0], end[0]);
    g1 = less_parabola(at[1], mid[1], end[1]);
  }
  const double h = less_parabola(xi * xi * xi, 0.125, 1.0);
  return {c[0] * g0 + c[3] * h, c[1] * g1 + c[4] * h, c[2] * g1 + c[5] * h};
}

}  // namespace vlx_elements
