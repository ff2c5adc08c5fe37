// Mean-wind profiles, turbulence intensities and the velocity pressure.
#include "model/wind_pressure.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlx_model {

namespace {

// max(z, z_min) taking z_min when z is NaN.
double held(double z, double z_min) { return (std::isnan(z) || z < z_min) ? z_min : z; }

}  // namespace

std::optional<double> mean_velocity(const WindProfile& p, double z) {
  double u = 0.0;
  if (auto* l = std::get_if<LogProfile>(&p)) {
    // The negated comparison also refuses a NaN height, and kappa = 0 is refused before the
    // division.
    if (!(z > l->z0) || l->kappa == 0.0) return std::nullopt;
    u = (l->u_star / l->kappa) * std::log(z / l->z0);
  } else if (auto* w = std::get_if<PowerProfile>(&p)) {
    // The ground itself is on the profile: U(0) = 0 (u_ref for alpha = 0).
    if (!(z >= 0.0)) return std::nullopt;
    // The conditional turns a height of -0.0 into +0.0, so the sign of a zero height cannot reach
    // the power.
    u = w->u_ref * std::pow((z == 0.0 ? 0.0 : z) / w->z_ref, w->alpha);
  } else {
    const auto& n = std::get<En1991Profile>(p);
    const double ze = held(z, n.z_min);
    if (!(n.z0 < ze)) return std::nullopt;
    const double kr = 0.19 * std::pow(n.z0 / n.z0_ii, 0.07);
    // With z0 = z0_ii = 0.05, kr is 0.19; at ze = 10 the logarithm is ln 200 = 5.298, so u is
    // about 1.007 c_o v_b.
    u = std::log(ze / n.z0) * kr * n.c_o * n.v_b;
  }
  // Catches what the range tests let through, such as a negative alpha at z = 0, where the power
  // is infinite.
  if (!std::isfinite(u)) return std::nullopt;
  return u;
}

double min_height(const WindProfile& p) {
  if (auto* l = std::get_if<LogProfile>(&p)) return l->z0;
  if (std::holds_alternative<PowerProfile>(p)) return 0.0;
  return -std::numeric_limits<double>::infinity();
}

std::optional<double> intensity(const Turbulence& t, double z) {
  if (auto* c = std::get_if<ConstantTurbulence>(&t)) return c->iv;
  const auto& n = std::get<En1991Turbulence>(t);
  const double d = std::log(held(z, n.z_min) / n.z0) * n.c_o;
  // With a positive c_o, a height at or below z0 gives d <= 0; the negated test drops that, and a
  // NaN, before the division.
  if (!(d > 0.0)) return std::nullopt;
  return n.k_i / d;
}

std::optional<double> velocity_pressure(const WindProfile& p, const Turbulence* t, double rho, double z) {
  const auto u = mean_velocity(p, z);
  if (!u) return std::nullopt;
  const double q = (rho * 0.5) * *u * *u;
  if (!t) return q;
  const auto iv = intensity(*t, z);
  if (!iv) return std::nullopt;
  // For u = 20, rho = 1.225 and iv = 0.2, q is 245 and the factor 2.4, giving 588.
  return q * (1.0 + 7.0 * *iv);
}

bool WindPressure::constant_between(double za, double zb) const {
  // The EN laws are held up to z_min, so the higher end alone decides.
  const double top = std::max(za, zb);
  bool profile_held = false;
  if (const auto* w = std::get_if<PowerProfile>(&profile)) profile_held = w->alpha == 0.0;
  else if (const auto* n = std::get_if<En1991Profile>(&profile)) profile_held = top <= n->z_min;
  if (!profile_held) return false;
  if (!turbulence) return true;
  if (const auto* n = std::get_if<En1991Turbulence>(&*turbulence)) return top <= n->z_min;
  return true;
}

std::vector<double> WindPressure::kinks() const {
  std::vector<double> out;
  if (const auto* n = std::get_if<En1991Profile>(&profile)) out.push_back(n->z_min);
  if (turbulence)
    if (const auto* n = std::get_if<En1991Turbulence>(&*turbulence)) out.push_back(n->z_min);
  // A z_min shared by the profile and the turbulence appears twice, as sorting does not merge
  // duplicates.
  std::sort(out.begin(), out.end());
  return out;
}

// For the EN laws the test against z_min is strict: at z_min and below the value is constant, so
// z0 is no singularity of the law that holds there.
std::vector<double> WindPressure::singular_heights(double z) const {
  std::vector<double> out;
  if (const auto* l = std::get_if<LogProfile>(&profile)) out.push_back(l->z0);
  else if (std::holds_alternative<PowerProfile>(profile)) out.push_back(0.0);
  else if (const auto& n = std::get<En1991Profile>(profile); z > n.z_min) out.push_back(n.z0);
  if (turbulence)
    if (const auto* n = std::get_if<En1991Turbulence>(&*turbulence); n && z > n->z_min) out.push_back(n->z0);
  std::sort(out.begin(), out.end());
  return out;
}

double PressureAlong::at(double xi) const {
  return law.at(height(xi)).value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace vlx_model
