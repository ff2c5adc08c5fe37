// Rotation-vector chart: coefficients, rotation, tangent operator and the
// derivative of J^T g.
#include "analysis/corot/rotation.hpp"

#include <cmath>

namespace vlx_analysis::corot {

// At t = 0 the series branch has no division by t and gives 1, 1/2, 1/6, -1/12, -1/60, so a zero
// rotation vector yields R = J = I.
std::array<double, 5> rot_coeffs(double t) {
  if (t < 0.25) {
    const double x = t * t;
    const double c1 = 1.0 - x / 6.0 + x * x / 120.0 - x * x * x / 5040.0 + x * x * x * x / 362880.0 -
                      x * x * x * x * x / 39916800.0;
    const double c2 = 0.5 - x / 24.0 + x * x / 720.0 - x * x * x / 40320.0 + x * x * x * x / 3628800.0 -
                      x * x * x * x * x / 479001600.0;
    const double c3 = 1.0 / 6.0 - x / 120.0 + x * x / 5040.0 - x * x * x / 362880.0 + x * x * x * x / 39916800.0 -
                      x * x * x * x * x / 6227020800.0;
    // c4 and c5 are the c2 and c3 series differentiated term by term and divided by t: -x/24
    // becomes -1/12.
    const double c4 =
        -1.0 / 12.0 + x / 180.0 - x * x / 6720.0 + x * x * x / 453600.0 - x * x * x * x / 47900160.0;
    const double c5 =
        -1.0 / 60.0 + x / 1260.0 - x * x / 60480.0 + x * x * x / 4989600.0 - x * x * x * x / 622702080.0;
    return {c1, c2, c3, c4, c5};
  }
  double s = 0.0, c = 0.0;
  ::sincos(t, &s, &c);
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double t4 = t2 * t2;
  const double t5 = t4 * t;
  // The cancellation in c4 at t = 0.25: 0.061851 - 0.062175 leaves -0.000324 to divide by t^4.
  return {s / t, (1.0 - c) / t2, (t - s) / t3, (t * s - 2.0 * (1.0 - c)) / t4, (1.0 - c) / t4 - 3.0 * (t - s) / t5};
}

Mat3 skew(const Vec3d& v) {
  Mat3 m;
  m << 0.0, -v(2), v(1), v(2), 0.0, -v(0), -v(1), v(0), 0.0;
  return m;
}

Mat3 rotation_of(const Vec3d& theta, const std::array<double, 5>& c) {
  const Mat3 w = skew(theta);
  return Mat3::Identity() + c[0] * w + c[1] * (w * w);
}

Mat3 tangent_of(const Vec3d& theta, const std::array<double, 5>& c) {
  return c[0] * Mat3::Identity() + c[1] * skew(theta) + c[2] * (theta * theta.transpose());
}

Mat3 d_jl_t_g(const Vec3d& theta, const Vec3d& g) {
  const std::array<double, 5> c = rot_coeffs(theta.norm());
  const double tg = theta.dot(g);
  const Vec3d gxt = g.cross(theta);
  // Product rule on J^T g = c1 g + c2 (g x theta) + c3 (theta . g) theta, where c3 - c2 equals
  // c1'(t) / t. The result is not symmetric in general: at theta = 0 it is [g x] / 2.
  return c[2] * tg * Mat3::Identity() + c[2] * (theta * g.transpose()) + (c[2] - c[1]) * (g * theta.transpose()) +
         c[4] * tg * (theta * theta.transpose()) + c[3] * (gxt * theta.transpose()) + c[1] * skew(g);
}

Mat3 arm_geometric(const Vec3d& theta, const Mat3& m, const Vec3d& b, const Vec3d& f) {
  // The first term holds the moment b x f fixed; in the second the spin dw = M dtheta moves the
  // arm by dw x b, which changes the moment by [f x] [b x] dw.
  return d_jl_t_g(theta, b.cross(f)) + m.transpose() * skew(f) * skew(b) * m;
}

}  // namespace vlx_analysis::corot
