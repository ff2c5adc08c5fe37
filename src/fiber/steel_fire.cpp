/*
 * Evaluates the stress-strain law of hot steel in two stages. hot_params scales the material's
 * reference modulus and strengths by factors read from the constant tables at one temperature, and
 * derives the coefficients of the elliptic branch. The stress, secant and tangent functions then
 * work from those parameters alone, so one set serves many strains at the same temperature. The
 * free thermal strain is computed separately from the temperature.
 */
#include "fiber/steel_fire.hpp"

#include <cmath>

#include "fiber/hot_table.hpp"

namespace vlx_fiber::steel_fire {

namespace {

// The tables below are initialised by position, so their columns must keep this order; swapping
// two would compile and silently exchange the factors.
struct Rows {
  HotColumn strength, proportional, modulus;
};

ReductionFactors read(const Rows& r, double theta) {
  return {read_hot(r.strength, theta), read_hot(r.proportional, theta), read_hot(r.modulus, theta)};
}

constexpr Rows kCarbon = {
    {1.0, 1.0, 1.0, 1.0, 1.0, 0.78, 0.47, 0.23, 0.11, 0.06, 0.04, 0.02, 0.0},
    {1.0, 1.0, 0.807, 0.613, 0.42, 0.36, 0.18, 0.075, 0.05, 0.0375, 0.025, 0.0125, 0.0},
    {1.0, 1.0, 0.9, 0.8, 0.7, 0.6, 0.31, 0.13, 0.09, 0.0675, 0.045, 0.0225, 0.0},
};

constexpr Rows kRebar[3] = {
    {{1.0, 1.0, 1.0, 1.0, 1.0, 0.78, 0.47, 0.23, 0.11, 0.06, 0.04, 0.02, 0.0},
     {1.0, 1.0, 0.81, 0.61, 0.42, 0.36, 0.18, 0.07, 0.05, 0.04, 0.02, 0.01, 0.0},
     {1.0, 1.0, 0.9, 0.8, 0.7, 0.6, 0.31, 0.13, 0.09, 0.07, 0.04, 0.02, 0.0}},
    {{1.0, 1.0, 1.0, 1.0, 0.94, 0.67, 0.4, 0.12, 0.11, 0.08, 0.05, 0.03, 0.0},
     {1.0, 0.96, 0.92, 0.81, 0.63, 0.44, 0.26, 0.08, 0.06, 0.05, 0.03, 0.02, 0.0},
     {1.0, 1.0, 0.87, 0.72, 0.56, 0.4, 0.24, 0.08, 0.06, 0.05, 0.03, 0.02, 0.0}},
    {{1.0, 1.0, 1.0, 1.0, 0.9, 0.7, 0.47, 0.23, 0.11, 0.06, 0.04, 0.02, 0.0},
     {1.0, 1.0, 0.87, 0.74, 0.7, 0.51, 0.18, 0.07, 0.05, 0.04, 0.02, 0.01, 0.0},
     {1.0, 1.0, 0.95, 0.9, 0.75, 0.6, 0.31, 0.13, 0.09, 0.07, 0.04, 0.02, 0.0}},
};

// Cold-worked classes A and B share the proportional-limit and modulus columns.
constexpr HotColumn kColdWorkedPp = {1.0, 0.68, 0.51, 0.32, 0.13, 0.07, 0.05, 0.03, 0.02, 0.01, 0.0, 0.0, 0.0};
constexpr HotColumn kColdWorkedPe = {1.0, 0.98, 0.95, 0.88, 0.81, 0.54, 0.41, 0.1, 0.07, 0.03, 0.0, 0.0, 0.0};
constexpr Rows kPrestress[3] = {
    {{1.0, 1.0, 0.87, 0.7, 0.5, 0.3, 0.14, 0.06, 0.04, 0.02, 0.0, 0.0, 0.0}, kColdWorkedPp, kColdWorkedPe},
    {{1.0, 0.99, 0.87, 0.72, 0.46, 0.22, 0.1, 0.08, 0.05, 0.03, 0.0, 0.0, 0.0}, kColdWorkedPp, kColdWorkedPe},
    {{1.0, 0.98, 0.92, 0.86, 0.69, 0.26, 0.21, 0.15, 0.09, 0.04, 0.0, 0.0, 0.0},
     {1.0, 0.77, 0.62, 0.58, 0.52, 0.14, 0.11, 0.09, 0.06, 0.03, 0.0, 0.0, 0.0},
     {1.0, 0.76, 0.61, 0.52, 0.41, 0.2, 0.15, 0.1, 0.06, 0.03, 0.0, 0.0, 0.0}},
};

// Each entry of kEpsU lies 0.05 above its kEpsT entry, which keeps the descending branch from
// having zero length.
constexpr HotColumn kEpsT = {0.05, 0.05, 0.05, 0.055, 0.06, 0.065, 0.07, 0.075, 0.08, 0.085, 0.09, 0.095, 0.1};
constexpr HotColumn kEpsU = {0.1, 0.1, 0.1, 0.105, 0.11, 0.115, 0.12, 0.125, 0.13, 0.135, 0.14, 0.145, 0.15};

// The stress magnitude at x = |eps|.
double magnitude(const HotSteelParams& p, double x) {
  // The tests run in order of rising strain: a line up to eps_p, an ellipse up to eps_y, a plateau
  // up to eps_t, a straight drop to zero at eps_u.
  if (x <= p.eps_p) return p.e * x;
  if (x < p.eps_y) {
    if (p.a > 0.0) {
      const double r = p.eps_y - x;
      // The clamp keeps rounding from putting a negative number under the root. At x = eps_y, r is
      // 0 and the value is f_p - c + b, which is f_y because b = f_y - f_p + c.
      return (p.f_p - p.c) + (p.b / p.a) * std::sqrt(std::fmax(p.a * p.a - r * r, 0.0));
    }
    return p.f_y;
  }
  if (x <= p.eps_t) return p.f_y;
  // With eps_t = 0.05 and eps_u = 0.1, a strain of 0.075 leaves half of f_y.
  if (x < p.eps_u) return p.f_y * (1.0 - (x - p.eps_t) / (p.eps_u - p.eps_t));
  return 0.0;
}

}  // namespace

ReductionFactors rebar_reduction_factors(uint8_t class_row, double theta) {
  // Rows above 2 read the last row, so the index stays inside the table: 7 reads row 2.
  return read(kRebar[class_row > 2 ? 2 : class_row], theta);
}
ReductionFactors carbon_reduction_factors(double theta) { return read(kCarbon, theta); }
ReductionFactors prestress_reduction_factors(uint8_t class_row, double theta) {
  return read(kPrestress[class_row > 2 ? 2 : class_row], theta);
}

ReductionFactors reduction_factors(const SteelFireMaterial& m, double theta) {
  switch (static_cast<uint8_t>(m.kind)) {
    case 0:
      return rebar_reduction_factors(m.class_row, theta);
    case 1:
      return prestress_reduction_factors(m.class_row, theta);
    default:
      return carbon_reduction_factors(theta);
  }
}

double tabulated_eps_t(double theta) { return read_hot(kEpsT, theta); }
double tabulated_eps_u(double theta) { return read_hot(kEpsU, theta); }

HotSteelParams SteelFireMaterial::hot_params(double theta) const {
  const ReductionFactors k = reduction_factors(*this, theta);
  HotSteelParams p;
  p.e = k.modulus * e_20;
  p.f_y = k.strength * f_ref;
  p.f_p = k.proportional * f_ref;
  p.eps_t = tabulated_limits ? tabulated_eps_t(theta) : eps_t;
  p.eps_u = tabulated_limits ? tabulated_eps_u(theta) : eps_u;
  p.eps_y = 0.02;
  if (p.e > 0.0) {
    p.eps_p = p.f_p / p.e;
    const double d = p.eps_y - p.eps_p, g = p.f_y - p.f_p;
    const double den = p.e * d - 2.0 * g;
    // With e * d = 4 and g = 1, den is 2, c = 0.5 and b = sqrt(2 + 0.25) = 1.5, which is g + c as
    // the ellipse needs to end at f_y. With g = 0, c and b vanish and the branch stays at f_p,
    // equal to f_y.
    p.c = (g > 0.0 && den > 0.0) ? g * g / den : 0.0;
    p.a = std::sqrt(std::fmax(d * (d + p.c / p.e), 0.0));
    p.b = std::sqrt(std::fmax(p.c * d * p.e + p.c * p.c, 0.0));
  } else {
    // Without stiffness there is no f_p / e to form. Setting eps_p to eps_y leaves the elliptic
    // branch empty.
    p.eps_p = 0.02;
    p.a = p.b = p.c = 0.0;
  }
  return p;
}

double thermal_strain(bool prestressing, double theta) {
  // Both polynomials start from zero: at 20 degC their linear and quadratic terms cancel the
  // constant.
  const double t = clamp_hot(theta);
  if (prestressing) return -2.016e-4 + 1e-5 * t + 4e-9 * t * t;
  if (t <= 750.0) return -2.416e-4 + 1.2e-5 * t + 4e-9 * t * t;
  // A plateau that the last line leaves without a jump: 2e-5 * 860 - 0.0062 = 0.011.
  if (t <= 860.0) return 0.011;
  return 2e-5 * t - 0.0062;
}

double steel_stress_params(const HotSteelParams& p, double eps) {
  const double s = magnitude(p, std::fabs(eps));
  return eps < 0.0 ? -s : s;
}

double steel_secant_params(const HotSteelParams& p, double eps) {
  const double x = std::fabs(eps);
  // Besides giving the elastic modulus, this returns before the division below at zero strain.
  if (x <= p.eps_p) return p.e;
  if (x >= p.eps_u) return 0.0;
  return magnitude(p, x) / x;
}

double steel_tangent_params(const HotSteelParams& p, double eps) {
  // Same branch limits as magnitude, whose slope this is; the two must change together.
  const double x = std::fabs(eps);
  if (x <= p.eps_p) return p.e;
  if (x < p.eps_y) {
    if (!(p.a > 0.0)) return 0.0;
    const double r = p.eps_y - x, q = p.a * p.a - r * r;
    // At r = 0 the slope is zero, so the ellipse runs smoothly into the plateau.
    return q > 0.0 ? (p.b / p.a) * r / std::sqrt(q) : 0.0;
  }
  if (x <= p.eps_t) return 0.0;
  // Negative on the descending branch: f_y = 500 over a strain of 0.05 gives -10000.
  if (x < p.eps_u) return -p.f_y / (p.eps_u - p.eps_t);
  return 0.0;
}

}  // namespace vlx_fiber::steel_fire
