/*
 * Builds uniaxial stress-strain laws from material parameters and evaluates them at a given
 * strain. Each factory checks its inputs, returns the first failure as an error, and otherwise
 * fills the slots of p with the constants its shape needs. Evaluation then switches on shape and
 * reads the same slots, so the slot order is a contract between a factory and every function that
 * handles its shape. Stress, tangent and energy split the strain axis at the same break strains
 * and have to be changed together. The evaluators keep no history: the result depends on the law
 * and the strain alone.
 */
#include "fiber/ambient.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "text/format.hpp"

namespace vlx_fiber::ambient {

using vlx_base::Err;
using K = AmbientLawError::Kind;

std::string AmbientLawError::message() const {
  switch (kind) {
    case K::NonFinite:
      return vlx_text::format("{} must be finite", name);
    case K::NotPositive:
      return vlx_text::format("{} must be > 0", name);
    case K::FckOutOfRange:
      return vlx_text::format("f_ck = {} Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]", fck);
    case K::UltimateBelowYield:
      return "eps_u must exceed the yield strain f_y/E";
    case K::HardeningRatio:
      return "hardening ratio k = f_t/f_y must be > 1";
    case K::EpsUdAboveEpsUk:
      return "eps_ud must not exceed eps_uk (the inclined branch ends at eps_uk)";
  }
  return {};
}

Table31 table31(double fck) {
  // The constants up to 50 MPa also keep f - 50 from going negative below, where pow with exponent
  // 0.53 would give NaN. The formulas nearly join them: at f = 50, l = 0.4^4 = 0.0256, giving
  // eps_cu2 = 0.003496 and n = 1.999.
  if (fck <= 5.0e7) return {0.002, 0.0035, 2.0};
  const double f = fck / 1.0e6;
  const double l = std::pow((90.0 - f) / 100.0, 4.0);
  return {(2.0 + 0.085 * std::pow(f - 50.0, 0.53)) / 1000.0, (2.6 + 35.0 * l) / 1000.0, 1.4 + 23.4 * l};
}

namespace {

Err<AmbientLawError> fail(K k, const char* name = "") { return Err{AmbientLawError{k, name, 0.0}}; }

// Finite, then > 0; the name of the first failure.
std::optional<AmbientLawError> positive(const char* name, double v) {
  if (!std::isfinite(v)) return AmbientLawError{K::NonFinite, name, 0.0};
  // Written as a negated comparison, as in the factories, so that a NaN would fail it too.
  if (!(v > 0.0)) return AmbientLawError{K::NotPositive, name, 0.0};
  return std::nullopt;
}

// The first of the named values, in order, that is not finite and > 0.
std::optional<AmbientLawError> first_not_positive(std::initializer_list<std::pair<const char*, double>> named) {
  for (const auto& [name, v] : named)
    if (auto e = positive(name, v)) return e;
  return std::nullopt;
}

// Concrete compression of the parabola-rectangle shape (eps < 0).
// u^e, the square (the exponent of every strength up to C50/60) as a product:
// exactly rounded, and several times faster than pow.
double power(double u, double e) { return e == 2.0 ? u * u : e == 1.0 ? u : std::pow(u, e); }

double parabola_stress(double fcd, double eps_c2, double eps_cu2, double n, double eps) {
  const double c = -eps;
  if (c <= eps_c2) return -fcd * (1.0 - power(1.0 + eps / eps_c2, n));
  if (c <= eps_cu2) return -fcd;
  return 0.0;
}
// Derivative of the parabola branch. Plateau and crushed range both have zero slope, so eps_cu2
// isn't needed. Zero strain counts as the tension side and gives 0, not the initial slope.
double parabola_tangent(double fcd, double eps_c2, double n, double eps) {
  if (eps < 0.0 && -eps <= eps_c2) return (fcd * n / eps_c2) * power(1.0 + eps / eps_c2, n - 1.0);
  return 0.0;
}

}  // namespace

AmbientLaw::R AmbientLaw::parabola_rectangle(double fck, double fcd) {
  if (!std::isfinite(fck)) return fail(K::NonFinite, "fck");
  if (auto e = positive("fcd", fcd)) return Err{*e};
  // fck is in Pa and only selects the strain limits and the exponent; the peak stress is the given
  // fcd. This error is built directly because fail leaves its fck field at zero.
  if (!(fck > 0.0 && fck <= 9.0e7)) return Err{AmbientLawError{K::FckOutOfRange, "", fck}};
  const Table31 t = table31(fck);
  AmbientLaw law;
  law.shape = Shape::ParabolaRectangle;
  law.p[0] = fcd;
  law.p[1] = t.eps_c2;
  law.p[2] = t.eps_cu2;
  law.p[3] = t.n;
  return law;
}

AmbientLaw::R AmbientLaw::bilinear(double e, double fy, std::optional<double> eps_u) {
  if (!std::isfinite(e)) return fail(K::NonFinite, "e");
  if (!std::isfinite(fy)) return fail(K::NonFinite, "fy");
  if (!(e > 0.0)) return fail(K::NotPositive, "e");
  if (!(fy > 0.0)) return fail(K::NotPositive, "fy");
  if (eps_u) {
    if (!std::isfinite(*eps_u)) return fail(K::NonFinite, "eps_u");
    // The limit must lie strictly beyond yield. It is only reported through eps_min and eps_max;
    // stress and tangent stay on the plateau past it.
    if (!(*eps_u > fy / e)) return fail(K::UltimateBelowYield);
  }
  AmbientLaw law;
  law.shape = Shape::Bilinear;
  law.p[0] = e;
  law.p[1] = fy;
  law.eps_u = eps_u;
  return law;
}

AmbientLaw::R AmbientLaw::concrete_tension_softening(double fcd, double eps_c2, double eps_cu2, double n,
                                                     double e_ct, double ft, double gf, double lc) {
  if (auto e = first_not_positive({{"fcd", fcd}, {"eps_c2", eps_c2}, {"eps_cu2", eps_cu2}, {"n", n}, {"e_ct", e_ct},
                                   {"ft", ft}, {"gf", gf}, {"lc", lc}}))
    return Err{*e};
  if (eps_c2 > eps_cu2) return fail(K::UltimateBelowYield);
  AmbientLaw law;
  law.shape = Shape::TensionSoftening;
  law.p[0] = fcd;
  law.p[1] = eps_c2;
  law.p[2] = eps_cu2;
  law.p[3] = n;
  law.p[4] = e_ct;
  law.p[5] = ft;
  // Strain at which the tensile stress reaches zero, set so that the softening triangle holds gf /
  // lc per unit volume. With gf = 100 N/m, lc = 0.1 m, ft = 2 MPa and e_ct = 20 GPa it is 0.001 +
  // 0.0001 = 0.0011, and the triangle holds 0.5 * 2e6 * 0.001 = 1000 J/m3.
  law.p[6] = (gf + gf) / (lc * ft) + ft / e_ct;
  return law;
}

AmbientLaw::R AmbientLaw::ec2_strain_hardening(double e, double fy, double k, double eps_uk, double eps_ud) {
  const char* names[] = {"e", "fy", "k", "eps_uk", "eps_ud"};
  const double vals[] = {e, fy, k, eps_uk, eps_ud};
  for (int i = 0; i < 5; ++i)
    if (!std::isfinite(vals[i])) return fail(K::NonFinite, names[i]);
  // Index 2, the ratio k, is left out because it has the stricter test against 1 below.
  for (int i : {0, 1, 3, 4})
    if (!(vals[i] > 0.0)) return fail(K::NotPositive, names[i]);
  if (!(k > 1.0)) return fail(K::HardeningRatio);
  const double eps_y = fy / e;
  // Also keeps the divisor of the hardening slope positive.
  if (!(eps_uk > eps_y) || !(eps_ud > eps_y)) return fail(K::UltimateBelowYield);
  if (eps_ud > eps_uk) return fail(K::EpsUdAboveEpsUk);
  AmbientLaw law;
  law.shape = Shape::StrainHardening;
  law.p[0] = e;
  law.p[1] = fy;
  // The slope aims at k fy at eps_uk, although the branch is cut at eps_ud. With e = 200 GPa, fy =
  // 500 MPa, k = 1.08 and eps_uk = 0.05 it is 40 / 0.0475, about 842 MPa.
  law.p[2] = (k * fy - fy) / (eps_uk - fy / e);
  law.p[3] = eps_ud;
  return law;
}

AmbientLaw::R AmbientLaw::sargin(double fcm, double ecm, double eps_c1, double eps_cu1) {
  if (auto e = first_not_positive({{"fcm", fcm}, {"ecm", ecm}, {"eps_c1", eps_c1}, {"eps_cu1", eps_cu1}}))
    return Err{*e};
  if (eps_cu1 < eps_c1) return fail(K::UltimateBelowYield);
  AmbientLaw law;
  law.shape = Shape::Sargin;
  law.p[0] = fcm;
  law.p[1] = ecm;
  law.p[2] = eps_c1;
  law.p[3] = eps_cu1;
  law.p[4] = ((ecm * 1.05) * eps_c1) / fcm;
  return law;
}

double AmbientLaw::stress(double eps) const {
  switch (shape) {
    case Shape::ParabolaRectangle:
      if (eps >= 0.0) return 0.0;
      return parabola_stress(p[0], p[1], p[2], p[3], eps);
    case Shape::Bilinear: {
      const double ey = p[1] / p[0];
      if (eps >= ey) return p[1];
      if (eps <= -ey) return -p[1];
      return p[0] * eps;
    }
    case Shape::TensionSoftening: {
      // At exactly zero the parabola formula would return negative zero, hence the separate case.
      if (eps <= 0.0) return eps == 0.0 ? 0.0 : parabola_stress(p[0], p[1], p[2], p[3], eps);
      const double e_ct = p[4], ft = p[5], eps_tu = p[6], ecr = ft / e_ct;
      if (eps <= ecr) return e_ct * eps;
      if (eps >= eps_tu) return 0.0;
      return ft * (eps_tu - eps) / (eps_tu - ecr);
    }
    case Shape::StrainHardening: {
      const double e = p[0], fy = p[1], h = p[2], eps_ud = p[3], eps_y = fy / e;
      // Stress at the cut-off strain, held constant beyond eps_ud on both sides instead of
      // dropping to zero.
      const double sigma_ud = (eps_ud - eps_y) * h + fy;
      if (eps >= eps_ud) return sigma_ud;
      if (eps > eps_y) return fy + h * (eps - eps_y);
      if (eps >= -eps_y) return e * eps;
      if (eps <= -eps_ud) return -sigma_ud;
      return h * (eps + eps_y) - fy;
    }
    case Shape::Sargin: {
      if (eps >= 0.0 || -eps > p[3]) return 0.0;
      const double fcm = p[0], eps_c1 = p[2], k = p[4], eta = -eps / eps_c1;
      // At eta = 1 numerator and denominator are both k - 1, so the stress at eps_c1 is -fcm.
      return -fcm * (k * eta - eta * eta) / (1.0 + (k - 2.0) * eta);
    }
  }
  return 0.0;
}

double AmbientLaw::tangent(double eps) const {
  switch (shape) {
    case Shape::ParabolaRectangle:
      return parabola_tangent(p[0], p[1], p[3], eps);
    case Shape::Bilinear:
      // Strict, so the yield strain itself already has the plateau's zero slope, as in
      // stress_tangent.
      return std::fabs(eps) < p[1] / p[0] ? p[0] : 0.0;
    case Shape::TensionSoftening: {
      // Zero strain falls to the tension side here and gives e_ct.
      if (eps < 0.0) return parabola_tangent(p[0], p[1], p[3], eps);
      const double e_ct = p[4], ft = p[5], eps_tu = p[6], ecr = ft / e_ct;
      if (eps <= ecr) return e_ct;
      if (eps >= eps_tu) return 0.0;
      // Negative on the softening branch; callers have to accept a negative stiffness.
      return -ft / (eps_tu - ecr);
    }
    case Shape::StrainHardening: {
      const double a = std::fabs(eps);
      if (a < p[1] / p[0]) return p[0];
      if (a < p[3]) return p[2];
      return 0.0;
    }
    case Shape::Sargin: {
      if (eps >= 0.0 || -eps > p[3]) return 0.0;
      const double fcm = p[0], eps_c1 = p[2], k = p[4], eta = -eps / eps_c1;
      const double d = 1.0 + (k - 2.0) * eta;
      // Quotient rule on the stress. The minus signs of eta and of the stress cancel, so the slope
      // is positive before the peak, zero at eta = 1 and falls below zero after it.
      return (fcm / eps_c1) * (d * (k - 2.0 * eta) - (k - 2.0) * (k * eta - eta * eta)) / (d * d);
    }
  }
  return 0.0;
}

// Repeats the formulas of stress and tangent for two shapes and calls both for the others. A
// change to either shape's branches must be made here as well.
void AmbientLaw::stress_tangent(double eps, double& s, double& t) const {
  if (shape == Shape::ParabolaRectangle) {
    // The two branches share 1 + eps / eps_c2.
    if (eps >= 0.0) {
      s = 0.0;
      t = 0.0;
      return;
    }
    const double c = -eps;
    if (c <= p[1]) {
      const double u = 1.0 + eps / p[1];
      s = -p[0] * (1.0 - power(u, p[3]));
      t = (p[0] * p[3] / p[1]) * power(u, p[3] - 1.0);
      return;
    }
    s = c <= p[2] ? -p[0] : 0.0;
    t = 0.0;
    return;
  }
  if (shape == Shape::Bilinear) {
    const double ey = p[1] / p[0];
    s = eps >= ey ? p[1] : (eps <= -ey ? -p[1] : p[0] * eps);
    t = std::fabs(eps) < ey ? p[0] : 0.0;
    return;
  }
  s = stress(eps);
  t = tangent(eps);
}

namespace {
// The integral of the parabola-rectangle stress from 0 to eps < 0.
double parabola_energy(double fcd, double eps_c2, double eps_cu2, double n, double eps) {
  auto parabola = [&](double e) {  // e in [-eps_c2, 0]
    // Antiderivative chosen to vanish at e = 0. At -eps_c2 it equals fcd eps_c2 n / (n + 1).
    return -fcd * e + fcd * eps_c2 / (n + 1.0) * (power(1.0 + e / eps_c2, n + 1.0) - 1.0);
  };
  const double c = -eps;
  if (c <= eps_c2) return parabola(eps);
  // The plateau adds a rectangle; capping at eps_cu2 keeps the energy constant once the stress is
  // zero.
  return parabola(-eps_c2) + fcd * (std::fmin(c, eps_cu2) - eps_c2);
}
}  // namespace

double AmbientLaw::energy(double eps) const {
  switch (shape) {
    case Shape::ParabolaRectangle:
      return eps >= 0.0 ? 0.0 : parabola_energy(p[0], p[1], p[2], p[3], eps);
    case Shape::Bilinear: {
      const double e = p[0], fy = p[1], ey = fy / e, a = std::fabs(eps);
      return a <= ey ? 0.5 * e * eps * eps : fy * (a - ey) + 0.5 * fy * ey;
    }
    case Shape::TensionSoftening: {
      if (eps <= 0.0) return eps == 0.0 ? 0.0 : parabola_energy(p[0], p[1], p[2], p[3], eps);
      const double e_ct = p[4], ft = p[5], eps_tu = p[6], ecr = ft / e_ct;
      if (eps <= ecr) return 0.5 * e_ct * eps * eps;
      const double x = std::fmin(eps, eps_tu);
      // Elastic triangle plus the integral of the falling line from ecr to x. Capping x at eps_tu
      // stops the growth where the stress ends.
      return 0.5 * ft * ecr + ft / (eps_tu - ecr) * (eps_tu * (x - ecr) - 0.5 * (x * x - ecr * ecr));
    }
    case Shape::StrainHardening: {
      const double e = p[0], fy = p[1], h = p[2], eps_ud = p[3], ey = fy / e, a = std::fabs(eps);
      if (a <= ey) return 0.5 * e * eps * eps;
      const double x = std::fmin(a, eps_ud) - ey;
      const double w = 0.5 * fy * ey + fy * x + 0.5 * h * x * x;
      // Past eps_ud the stress is constant, so the energy grows linearly.
      return a <= eps_ud ? w : w + ((eps_ud - ey) * h + fy) * (a - eps_ud);
    }
    case Shape::Sargin: {
      if (eps >= 0.0) return 0.0;
      const double fcm = p[0], eps_c1 = p[2], k = p[4], a = k - 2.0;
      const double eta = std::fmin(-eps, p[3]) / eps_c1;
      // The integral over eta of (k eta - eta^2) / (1 + a eta), times fcm eps_c1.
      double g;
      // The general form divides by a, which vanishes at k = 2; there the integrand is simply k
      // eta - eta^2.
      if (std::fabs(a) < 1e-12) {
        g = 0.5 * k * eta * eta - eta * eta * eta / 3.0;
      } else {
        // Coefficients of the division: the integrand equals qa eta + qb - qb / (1 + a eta),
        // integrated term by term below.
        const double qa = -1.0 / a, qb = (k - qa) / a;
        g = 0.5 * qa * eta * eta + qb * eta - qb * std::log1p(a * eta) / a;
      }
      return fcm * eps_c1 * g;
    }
  }
  return 0.0;
}

// Compression limit as a signed strain, hence the minus on the stored magnitudes. Empty means the
// law sets no limit.
std::optional<double> AmbientLaw::eps_min() const {
  switch (shape) {
    case Shape::ParabolaRectangle:
    case Shape::TensionSoftening:
      return -p[2];
    case Shape::Bilinear:
      if (eps_u) return -*eps_u;
      return std::nullopt;
    case Shape::StrainHardening:
      return -p[3];
    case Shape::Sargin:
      return -p[3];
  }
  return std::nullopt;
}

std::optional<double> AmbientLaw::eps_max() const {
  switch (shape) {
    case Shape::Bilinear:
      return eps_u;
    case Shape::StrainHardening:
      return p[3];
    // The concrete shapes report no tension limit, even the softening one whose stress ends at
    // eps_tu.
    default:
      return std::nullopt;
  }
}

double AmbientLaw::tangent_sup() const {
  switch (shape) {
    case Shape::ParabolaRectangle:
      // Slope approached as eps tends to zero from compression; tangent at zero itself returns 0.
      return (p[0] * p[3]) / p[1];
    case Shape::Bilinear:
      return p[0];
    case Shape::TensionSoftening:
      return std::max((p[0] * p[3]) / p[1], p[4]);
    case Shape::StrainHardening:
      // The hardening slope can exceed e when eps_uk lies close to the yield strain.
      return std::max(p[0], p[2]);
    case Shape::Sargin:
      // Slope at the origin, which reduces to 1.05 ecm.
      return (p[0] * p[4]) / p[2];
  }
  return 0.0;
}

}  // namespace vlx_fiber::ambient
