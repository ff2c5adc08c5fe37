// Path-independent uniaxial laws of the fibre models at ambient temperature:
// EN 1992-1-1 parabola-rectangle and Sargin concrete, a tension-softening
// concrete, elastic-perfectly plastic steel and the EN 1992-1-1 inclined-
// branch reinforcement.  Strains are dimensionless, stresses in Pa, tension
// positive; compression parameters are stored as positive magnitudes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vlx_fiber::ambient {

struct AmbientLawError {
  enum class Kind { NonFinite, NotPositive, FckOutOfRange, UltimateBelowYield, HardeningRatio, EpsUdAboveEpsUk };
  Kind kind = Kind::NonFinite;
  std::string name;  // NonFinite, NotPositive
  double fck = 0.0;  // FckOutOfRange
  std::string message() const;
};

// The EN 1992-1-1 Table 3.1 parabola-rectangle parameters of a strength fck (Pa).
struct Table31 {
  double eps_c2 = 0.0, eps_cu2 = 0.0, n = 0.0;
};
Table31 table31(double fck);

struct AmbientLaw {
  enum class Shape : uint8_t { ParabolaRectangle, Bilinear, TensionSoftening, StrainHardening, Sargin };
  Shape shape = Shape::Bilinear;
  // ParabolaRectangle: fcd, eps_c2, eps_cu2, n
  // Bilinear: e, fy (eps_u in eps_u)
  // TensionSoftening: fcd, eps_c2, eps_cu2, n, e_ct, ft, eps_tu
  // StrainHardening: e, fy, hardening_slope, eps_ud
  // Sargin: fcm, ecm, eps_c1, eps_cu1, k
  double p[7] = {0, 0, 0, 0, 0, 0, 0};
  std::optional<double> eps_u;

  using R = vlx_base::Result<AmbientLaw, AmbientLawError>;
  static R parabola_rectangle(double fck, double fcd);
  static R bilinear(double e, double fy, std::optional<double> eps_u);
  static R concrete_tension_softening(double fcd, double eps_c2, double eps_cu2, double n, double e_ct, double ft,
                                      double gf, double lc);
  static R ec2_strain_hardening(double e, double fy, double k, double eps_uk, double eps_ud);
  static R sargin(double fcm, double ecm, double eps_c1, double eps_cu1);

  double stress(double eps) const;
  double tangent(double eps) const;
  // Both at once, each equal to its own call.
  void stress_tangent(double eps, double& stress, double& tangent) const;
  // The work of the stress from zero strain to eps (the integral of the
  // stress over the strain): the strain-energy density of the fibre.
  double energy(double eps) const;
  std::optional<double> eps_min() const;
  std::optional<double> eps_max() const;
  double tangent_sup() const;
};

}  // namespace vlx_fiber::ambient
