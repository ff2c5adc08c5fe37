// Derivative tables and the flat plate.
#include "analysis/wind/aero_derivatives.hpp"

#include <cmath>
#include <limits>

#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using vlx_text::format;

// Stops at the first fault in row order. Within a row the finiteness check comes first, so the
// tests on K below compare finite numbers.
WindStatus AeroDerivatives::validate() const {
  if (kind == Kind::FlatPlate) return vlx_base::Unit{};
  auto bad = [](std::string t) { return vlx_base::Err{WindError::with_text(K::DerivativeTable, std::move(t))}; };
  if (rows.empty()) return bad("flutter-derivative table is empty");
  // Minus infinity lets the first row pass the ordering test without a special case.
  double prev = -std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < rows.size(); ++i) {
    for (double v : rows[i])
      if (!std::isfinite(v)) return bad(format("row {} has a non-finite value", i));
    const double k = rows[i][0];
    if (!(k > 0.0)) return bad(format("row {} reduced frequency K = {} must be > 0", i, k));
    // Equal neighbours are refused as well as descending ones: eval divides by the difference of
    // two adjacent K values and takes the first and last rows as the ends of the range.
    if (!(k > prev))
      return bad(format("reduced-frequency column must be strictly ascending (row {} K = {} <= previous {})", i, k,
                        prev));
    prev = k;
  }
  return vlx_base::Unit{};
}

namespace {

Derivatives row_values(const DerivativeRow& r) {
  Derivatives d{};
  // Column 0 holds K, so derivative i comes from column i + 1.
  for (size_t i = 0; i < 8; ++i) d[i] = r[i + 1];
  return d;
}

// sum_{i} c[i] t^i by Horner, c ascending in powers.
template <size_t N>
double poly(const std::array<double, N>& c, double t) {
  double s = c[N - 1];
  // For three coefficients s runs through c2, c2 t + c1 and (c2 t + c1) t + c0. The test comes
  // before the decrement, so the unsigned index ends after 0 without wrapping inside the body.
  for (size_t i = N - 1; i-- > 0;) s = s * t + c[i];
  return s;
}

constexpr double kTwoOverPi = 0.6366197723675814;

// Polynomial fits of J0, J1, Y0 and Y1 (coefficients ascending in powers).
// Below 3 in t = (x/3)^2: J0, J1/x, Y0 - (2/pi) ln(x/2) J0 and
// x (Y1 - (2/pi) ln(x/2) J1).
constexpr std::array<double, 7> kJ0Series{1.0, -2.2499997, 1.2656208, -0.3163866, 0.0444479, -0.0039444, 0.0002100};
constexpr std::array<double, 7> kJ1Series{0.5,        -0.56249985, 0.21093573, -0.03954289,
                                          0.00443319, -0.00031761, 0.00001109};
constexpr std::array<double, 7> kY0Series{0.36746691,  0.60559366, -0.74350384, 0.25300117,
                                          -0.04261214, 0.00427916, -0.00024846};
constexpr std::array<double, 7> kY1Series{-0.6366198, 0.2212091,  2.1682709, -1.3164827,
                                          0.3123951,  -0.0400976, 0.0027873};
// From 3 up, in u = 3/x: the modulus f and the phase shift theta - x of
// J = f cos(theta) / sqrt(x) and Y = f sin(theta) / sqrt(x), orders 0 and 1.
constexpr std::array<double, 7> kF0{0.79788456,  -0.00000077, -0.00552740, -0.00009512,
                                    0.00137237,  -0.00072805, 0.00014476};
constexpr std::array<double, 7> kTheta0{-0.78539816, -0.04166397, -0.00003954, 0.00262573,
                                        -0.00054125, -0.00029333, 0.00013558};
constexpr std::array<double, 7> kF1{0.79788456,  0.00000156, 0.01659667, 0.00017105,
                                    -0.00249511, 0.00113653, -0.00020033};
constexpr std::array<double, 7> kTheta1{-2.35619449, 0.12499612, 0.00005650, -0.00637879,
                                        0.00074348,  0.00079824, -0.00029166};

// Modulus and phase of orders 0 and 1 at x >= 3.
struct ModulusPhase {
  double f0, th0, f1, th1;
};

ModulusPhase modulus_phase(double x) {
  // With x at least 3, u stays within (0, 1]; x = 6 gives 0.5. Smaller x would leave the range of
  // these fits.
  const double u = 3.0 / x;
  return {poly(kF0, u), x + poly(kTheta0, u), poly(kF1, u), x + poly(kTheta1, u)};
}

}  // namespace

Bessel01 bessel01(double x) {
  Bessel01 b{};
  const double ax = std::fabs(x);
  // J0 is even and J1 odd, so the magnitude picks their branch and J1 gets its sign back: from the
  // factor x here, and by an explicit negation for large arguments.
  if (ax < 3.0) {
    const double t = (x / 3.0) * (x / 3.0);
    b.j0 = poly(kJ0Series, t);
    b.j1 = x * poly(kJ1Series, t);
  } else {
    const ModulusPhase m = modulus_phase(ax);
    const double s = std::sqrt(ax);
    b.j0 = m.f0 * std::cos(m.th0) / s;
    b.j1 = x < 0.0 ? -(m.f1 * std::cos(m.th1) / s) : m.f1 * std::cos(m.th1) / s;
  }
  if (x < 3.0) {
    const double t = (x / 3.0) * (x / 3.0);
    // The logarithm is what confines Y0 and Y1 to x > 0. Both reuse b.j0 and b.j1, so the J values
    // must be set before this point.
    const double lg = kTwoOverPi * std::log(x / 2.0);
    b.y0 = lg * b.j0 + poly(kY0Series, t);
    b.y1 = lg * b.j1 + poly(kY1Series, t) / x;
  } else {
    const ModulusPhase m = modulus_phase(x);
    const double s = std::sqrt(x);
    b.y0 = m.f0 * std::sin(m.th0) / s;
    b.y1 = m.f1 * std::sin(m.th1) / s;
  }
  return b;
}

// Evaluates C = H1 / (H1 + i H0) with Hn = Jn - i Yn. The denominator is (J1 + Y0) + i (J0 - Y1),
// that is a + i c; multiplying by its conjugate leaves d = a^2 + c^2 under both parts.
Theodorsen theodorsen(double k) {
  const Bessel01 b = bessel01(k);
  const double a = b.j1 + b.y0, c = b.j0 - b.y1;
  const double d = a * a + c * c;
  return {((b.y1 - b.j0) * b.y1 + (b.j1 + b.y0) * b.j1) / d, -(b.y1 * b.y0 + b.j0 * b.j1) / d};
}

Derivatives AeroDerivatives::eval(double K) const {
  if (kind == Kind::Tabulated) {
    if (rows.empty()) return Derivatives{};
    // Must follow the empty check, since front() needs a row. A single row serves for every K, and
    // values at or below the first K are held rather than extrapolated.
    if (rows.size() == 1 || K <= rows.front()[0]) return row_values(rows.front());
    if (K >= rows.back()[0]) return row_values(rows.back());
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      const auto& r0 = rows[i];
      const auto& r1 = rows[i + 1];
      if (r0[0] <= K && K <= r1[0]) {
        // With rows at K = 0.5 and 1.0, K = 0.6 gives t = 0.1 / 0.5 = 0.2, so each derivative
        // moves a fifth of the way from r0 to r1.
        const double t = (K - r0[0]) / (r1[0] - r0[0]);
        Derivatives d{};
        for (size_t j = 0; j < 8; ++j) d[j] = r0[j + 1] + t * (r1[j + 1] - r0[j + 1]);
        return d;
      }
    }
    return row_values(rows.back());  // NaN K
  }
  constexpr double pi = 3.141592653589793;
  // K is based on the full width and Theodorsen's k on half of it, so K = 0.4 becomes k = 0.2. K
  // must be positive, because k appears in denominators below and in the logarithm of bessel01.
  const double k = K / 2.0;
  const auto [F, G] = theodorsen(k);
  const double k2 = k * k;
  // The constants 1.5707963267948966 (pi / 2) and 0.04908738521234052 (pi / 64) are the terms that
  // do not depend on the circulation.
  return Derivatives{
      -pi * F / k,
      -pi * (1.0 + F) / (4.0 * k) - pi * G / (2.0 * k2),
      -pi * F / (2.0 * k2) + pi * G / (4.0 * k),
      1.5707963267948966 + pi * G / k,
      pi * F / (4.0 * k),
      pi * (F - 1.0) / (16.0 * k) + pi * G / (8.0 * k2),
      pi * F / (8.0 * k2) + 0.04908738521234052 - pi * G / (16.0 * k),
      -pi * G / (4.0 * k),
  };
}

}  // namespace vlx_analysis::wind
