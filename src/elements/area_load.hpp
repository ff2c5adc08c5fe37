// Loads proportional to the area of a bar's own section, as the self weight
// of a bar whose section varies along it.  The area of a 1/P-parabolic
// section is the reciprocal of a parabola, so that its zeros (outside the
// bar, real or complex) are poles no polynomial rule integrates exactly:
// the integrals of such a load are taken by 8-point Gauss-Legendre on
// stretches each at most half their distance to the nearest pole,
// which leaves them exact to rounding whatever the haunch.
#pragma once
#include <array>
#include <complex>
#include <functional>
#include <vector>

#include "elements/gauss_legendre.hpp"
#include "model/model.hpp"

namespace vlx_elements {

// The bar's own area at xi, as the section law gives it.
double section_area_at(const vlx_model::SectionKind& kind, double xi);

// The abscissae strictly inside (0, 1) that cut the bar into such
// stretches; none for a constant or linearly varying section, whose area
// the rule integrates exactly as it is.
std::vector<double> area_cuts(const vlx_model::SectionKind& kind);

// The same cuts for any property of a 1/P-parabolic section: the law whose
// reciprocal is the parabola through (0, 1/o), (0.5, 1/m) and (1, 1/e).
std::vector<double> reciprocal_parabola_cuts(double o, double m, double e);

// The cuts strictly inside (a, b), ascending, that leave every stretch at
// most half its distance to the nearest of `singular` (points of the complex
// plane where the integrand is not analytic): halvings of [a, b], at most
// `max_depth` deep, so that a stretch ending at such a point stops
// 2^-max_depth of (a, b) short of it.
std::vector<double> stretch_cuts(const std::vector<std::complex<double>>& singular, double a, double b,
                                 int max_depth = 40);

// f(xi, weight) at every point of the rule over [a, b] (within [0, 1]) cut
// at `cuts`, in ascending order; the weights sum to b - a.
template <class F>
void for_each_area_point(const std::vector<double>& cuts, double a, double b, F&& f) {
  auto stretch = [&](double lo, double hi) {
    for (size_t i = 0; i < kGauss8Nodes.size(); ++i) f(lo + kGauss8Nodes[i] * (hi - lo), kGauss8Weights[i] * (hi - lo));
  };
  double lo = a;
  for (double c : cuts) {
    if (!(c > lo)) continue;
    if (!(c < b)) break;
    stretch(lo, c);
    lo = c;
  }
  if (b > lo) stretch(lo, b);
}

// The integrals of a function f and of xi f over a range, built once per
// load and read over [lo, xi] at the cost of one stretch: the sums up to
// each cut, then the rule on the stretch that holds xi.  The cuts are those
// that keep the 8-point rule exact to rounding on f.
class StretchMoments {
 public:
  StretchMoments() = default;
  StretchMoments(std::function<double(double)> f, const std::vector<double>& cuts, double lo, double hi);
  // (integral of f, integral of xi f) over [a, b], lo <= a <= b <= hi.
  std::array<double, 2> over(double a, double b) const;
  const std::vector<double>& cuts() const { return cuts_; }

 private:
  std::array<double, 2> from_start(double x) const;
  std::function<double(double)> f_;
  double lo_ = 0.0;
  std::vector<double> cuts_;                    // inside (lo, hi), ascending
  std::vector<std::array<double, 2>> prefix_;   // integrals over [lo, cuts_[k]]
};

// The moments of the area of a section along its bar.
class AreaMoments : public StretchMoments {
 public:
  AreaMoments() = default;
  AreaMoments(const vlx_model::SectionKind& kind, double lo, double hi);
};

// The numerators of a ShapeStrain action at xi on a bar of section `kind`:
// those of (eps_x, kappa_y, kappa_z), before the division by the rigidities.
std::array<double, 3> shape_strain_numerators(const std::array<double, 12>& c, const vlx_model::SectionKind& kind,
                                              double xi);

}  // namespace vlx_elements
