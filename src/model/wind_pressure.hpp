// The velocity pressure of the mean wind over height: the mean-wind profiles
// U(z), the turbulence intensities I_v(z), and q(z) = rho/2 U^2, times
// (1 + 7 I_v) for a peak pressure.  A bar's mean wind load follows it along
// the bar, so the load records and the kernels below the wind analyses read
// it here; its checks (and their texts) belong to the wind analyses.
#pragma once
#include <optional>
#include <variant>
#include <vector>

namespace vlx_model {

struct LogProfile {
  double u_star = 0.0, z0 = 0.0, kappa = 0.40;
  bool operator==(const LogProfile&) const = default;
};
struct PowerProfile {
  double u_ref = 0.0, z_ref = 0.0, alpha = 0.0;
  bool operator==(const PowerProfile&) const = default;
};
// EN 1991-1-4 mean wind v_m(z) = c_r(z) c_o v_b, held at z_min below it.
struct En1991Profile {
  double v_b = 0.0, z0 = 0.0, z0_ii = 0.05, c_o = 1.0, z_min = 0.0;
  bool operator==(const En1991Profile&) const = default;
};
using WindProfile = std::variant<LogProfile, PowerProfile, En1991Profile>;

// U(z), absent outside the profile's range or when not finite.
std::optional<double> mean_velocity(const WindProfile& p, double z);
// Lowest evaluable height, exclusive: z0, 0, or -inf for the EN profile.
double min_height(const WindProfile& p);

struct ConstantTurbulence {
  double iv = 0.0;
  bool operator==(const ConstantTurbulence&) const = default;
};
// EN 1991-1-4 eq. 4.7, held at z_min below it.
struct En1991Turbulence {
  double k_i = 0.0, c_o = 0.0, z0 = 0.0, z_min = 0.0;
  bool operator==(const En1991Turbulence&) const = default;
};
using Turbulence = std::variant<ConstantTurbulence, En1991Turbulence>;

std::optional<double> intensity(const Turbulence& t, double z);

// q(z) = rho/2 U^2, times (1 + 7 I_v(z)) with a turbulence model.
std::optional<double> velocity_pressure(const WindProfile& p, const Turbulence* t, double rho, double z);

struct WindPressure {
  WindProfile profile;
  std::optional<Turbulence> turbulence;  // present: peak pressures
  double rho = 1.225;

  std::optional<double> at(double z) const {
    return velocity_pressure(profile, turbulence ? &*turbulence : nullptr, rho, z);
  }
  // Whether q is the same at every height between za and zb (both
  // included): the profile and the intensity both held there.
  bool constant_between(double za, double zb) const;
  // The heights where q is not analytic: where a law is held below a height
  // (q has a kink there), ascending; and the points of the real axis where
  // the laws that hold about height z are singular (the ground of a power
  // law, the roughness length of a logarithm that is not held there).
  std::vector<double> kinks() const;
  std::vector<double> singular_heights(double z) const;
  bool operator==(const WindPressure&) const = default;
};

// The pressure along a bar whose height runs linearly from z1 at its origin
// to z2 at its extremity: q at (1 - xi) z1 + xi z2.
struct PressureAlong {
  WindPressure law;
  double z1 = 0.0, z2 = 0.0;

  double height(double xi) const { return (1.0 - xi) * z1 + xi * z2; }
  // q at xi; NaN where the profile is not defined (a height the load case
  // did not check).
  double at(double xi) const;
  bool operator==(const PressureAlong&) const = default;
};

}  // namespace vlx_model
